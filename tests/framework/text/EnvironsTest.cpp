/*
 * Checks a chain of drawing environments, and the kinds that change text settings, colours,
 * patterns and pen. Links that log their calls show the order in which a call travels along the
 * chain. The other tests create an OffscreenPort first and then look at its painter: Setup is
 * never handed that painter, so the port has to exist before it runs.
 */
#include "framework/text/CEnvirons.h"

#include "platform/windowing/Graphics.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <string>
#include <vector>

namespace {

// A link that logs when each of its steps runs.
class Logged : public CEnvirons {
public:
    // The log is borrowed and shared by the links of a chain, so its entries keep the real order
    // of calls; it must outlive them.
    Logged(std::string name, std::vector<std::string>* log) : fName(std::move(name)), fLog(log) {}
    void Restore() override { fLog->push_back("restore " + fName); }
    void PutBack() override { fLog->push_back("put back " + fName); }
    void DrawBefore(CPane*, Rect*) override { fLog->push_back("before " + fName); }
    void DrawAfter(CPane*, Rect*) override { fLog->push_back("after " + fName); }

    std::string fName;
    std::vector<std::string>* fLog = nullptr;
};

}  // namespace

TEST(Environs, SetupAndBackgroundRunForwardTeardownAndForegroundBack)
{
    std::vector<std::string> log;
    Logged first("1", &log);
    first.Append(new Logged("2", &log));
    // Append adds at the far end: called twice on the first link, it gives 1, 2, 3 and not 1, 3,
    // 2.
    first.Append(new Logged("3", &log));
    first.Setup();
    first.Background(nullptr, nullptr);
    first.Foreground(nullptr, nullptr);
    first.Teardown();
    // The way back is reversed so that steps nest: link 3, set up last, is put back first.
    EXPECT_EQ(log, (std::vector<std::string>{"restore 1", "restore 2", "restore 3", "before 1", "before 2",
                                             "before 3", "after 3", "after 2", "after 1", "put back 3",
                                             "put back 2", "put back 1"}));
}

TEST(Environs, TextSettingsApplyAndTheSavedOnesComeBack)
{
    platform::OffscreenPort port(20, 20);
    QFont original = QApplication::font();
    // A fixed size, as the application's font differs between machines and might already be 17.
    original.setPointSize(9);
    port.Painter().setFont(original);
    CTextEnvirons text(true);
    TextInfoRec info;
    info.size = 17;
    info.face = 1;  // bold
    text.SetTextInfo(&info);
    text.Setup();
    EXPECT_EQ(port.Painter().font().pointSize(), 17);
    EXPECT_TRUE(port.Painter().font().bold());
    text.Teardown();
    EXPECT_EQ(port.Painter().font().pointSize(), 9);
    EXPECT_FALSE(port.Painter().font().bold());
}

TEST(Environs, ColoursPatternsAndPenAreKeptAndApplied)
{
    platform::OffscreenPort port(20, 20);
    CColorTextEnvirons colours;
    bool changeFore = true;
    bool changeBack = true;
    RGBColor fore;
    RGBColor back;
    colours.GetColorInfo(&changeFore, &changeBack, &fore, &back);
    EXPECT_FALSE(changeFore);
    EXPECT_FALSE(changeBack);
    const RGBColor red{0xFFFF, 0, 0};
    // A null colour leaves its change flag false.
    colours.SetColorInfo(&red, nullptr);
    colours.GetColorInfo(&changeFore, &changeBack, &fore, &back);
    EXPECT_TRUE(changeFore);
    EXPECT_FALSE(changeBack);
    EXPECT_EQ(fore, red);
    colours.SetForePatRes(128, 0);
    int16_t ids[4] = {};
    colours.GetPatInfo(&ids[0], &ids[1], &ids[2], &ids[3]);
    EXPECT_EQ(ids[0], 0);  // a pattern needs both its id and its index
    colours.SetPenInfo(8, 3, 3);
    colours.Setup();
    EXPECT_EQ(port.Painter().pen().color(), QColor(Qt::red));
    EXPECT_EQ(port.Painter().pen().width(), 3);
    EXPECT_EQ(port.Painter().background().color(), QColor(Qt::white));

    // Capture takes the port's settings as its own.
    port.Painter().setPen(QColor(Qt::black));
    // Black replaces the red set earlier and clears the fore flag, while blue raises the back
    // flag.
    port.Painter().setBackground(QColor(Qt::blue));
    colours.Capture();
    EXPECT_TRUE(colours.GetChangeBack());
    colours.GetColorInfo(&changeFore, &changeBack, &fore, &back);
    EXPECT_FALSE(changeFore);
    EXPECT_EQ(back.blue, 0xFFFF);
}
