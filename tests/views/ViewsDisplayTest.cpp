// Views in a real window, driven by real clicks and a real drag. The ViewsDisplay suite starts Xvfb and
// openbox and runs the OnViewsDisplay tests in a child of this program on the X platform; run on their
// own, without a display, those skip.
#include "platform/windowing/DragDrop.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"
#include "views/hiview/TViewRegistrar.h"

#include <QCoreApplication>
#include <QDir>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <fstream>

namespace {

constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

using realdrag::At;

// xdotool, with the event loop going on for a moment so that the window sees what it does.
void Xdo(const QStringList& arguments)
{
    realdrag::Xdo(arguments, 150);
}

// A button-like view: its whole face is part 1, and it counts the hits and the ticks of the event loop
// while the mouse is held.
class PressView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.quilvar.test.PressView";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("Prss")};
    explicit PressView(QWidget* view) : TViewPlus(view, false) {}
    int16_t HitTest(const CGPoint& where) override { return Bounds().Contains(where) ? 1 : 0; }
    OSStatus ControlHit(int16_t part, uint32_t) override
    {
        hits.push_back(part);
        return noErr;
    }
    std::vector<int16_t> hits;
};

// Accepts files and keeps what is dropped.
class DropView : public TContainerView {
public:
    static constexpr const char* kClassID = "com.quilvar.test.DropView";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("Drop")};
    explicit DropView(QWidget* view) : TContainerView(view, true) {}
    OSStatus ProcessHICommand(HICommandExtended& command, views::HICallRef, TCarbonEvent& event) override
    {
        if (command.commandID != kDropCommand)
            return eventNotHandledErr;
        EventParamValue value;
        event.GetParameter(ev::kParamDropData, ev::kTypeDropData, value);
        dropped = std::get<std::shared_ptr<CDropData>>(value);
        return noErr;
    }
    std::shared_ptr<CDropData> dropped;
};

// Starts a drag of one file when pressed.
class FileSource : public QWidget {
public:
    FileSource(QWidget* parent, std::string file) : QWidget(parent), fFile(std::move(file)) {}
    void mousePressEvent(QMouseEvent*) override { result = platform::RunDrag(this, {fFile}, QPixmap()); }
    Qt::DropAction result = Qt::IgnoreAction;

private:
    std::string fFile;
};

TEST(OnViewsDisplay, ClicksAreTrackedAndFilesDropOnADropTarget)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("VIEWS_DISPLAY");
    QWidget window;
    window.resize(400, 200);
    const TRect pressFrame(20, 20, 120, 40);
    auto* press = CreateTViewPlus<PressView>(&pressFrame, &window);
    const TRect dropFrame(200, 20, 180, 160);
    auto* drop = CreateTViewPlus<DropView>(&dropFrame, &window);
    drop->AcceptFlavors({flavors::kFiles});
    drop->ActivateInterface(TView::kDragAndDrop);
    // A folder of this run's own: runs side by side must not share or remove each other's files.
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const std::string file = scratch.filePath(QStringLiteral("views-display-drop.txt")).toStdString();
    std::ofstream(file) << "dropped";
    auto* source = new FileSource(&window, file);
    source->setGeometry(20, 120, 60, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    RunEventsFor(400);

    // A click on the face hits part 1; a press dragged off before the release hits nothing.
    Xdo(QStringList{"mousemove", "--sync"} + At(press->GetView(), {30, 20}) + QStringList{"click", "1"});
    EXPECT_THAT(press->hits, testing::ElementsAre(1));
    Xdo(QStringList{"mousemove", "--sync"} + At(press->GetView(), {60, 25}) + QStringList{"mousedown", "1"});
    EXPECT_EQ(press->GetCHIView().GetHilite(), 1);
    Xdo(QStringList{"mousemove", "--sync"} + At(press->GetView(), {60, 90}));
    EXPECT_EQ(press->GetCHIView().GetHilite(), 0);
    Xdo({"mouseup", "1"});
    EXPECT_THAT(press->hits, testing::ElementsAre(1));

    // A file dragged from the source onto the drop target, in one run of the tool: the source's drag
    // holds the event loop until the button comes up.
    QStringList drag = QStringList{"mousemove", "--sync"} + At(source, {30, 30}) +
                       QStringList{"mousedown", "1", "sleep", "0.3"};
    for (int step = 1; step <= 6; ++step)
        drag +=
            QStringList{"mousemove"} + At(drop->GetView(), {15 * step, 60}) + QStringList{"sleep", "0.15"};
    drag += QStringList{"mouseup", "1"};
    bool hilitedDuringDrag = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { hilitedDuringDrag |= drop->HasDragHilite(); });
    watch.start(20);
    Xdo(drag);
    EXPECT_TRUE(hilitedDuringDrag);
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !drop->HasDragHilite(); }));
    EXPECT_EQ(TViewPlus::DragEnteredViews(), 0);
    ASSERT_TRUE(drop->dropped);
    ASSERT_EQ(drop->dropped->files.size(), 1u);
    EXPECT_EQ(drop->dropped->files[0].GetPOSIXPath(), file);
}

TEST(ViewsDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnViewsDisplay.*", "VIEWS_DISPLAY", 230, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
