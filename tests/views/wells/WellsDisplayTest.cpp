// The wells on a real display: a picture file dragged onto the image well, and images and icons through
// the system clipboard, judged and fed by xclip. The WellsDisplay suite starts Xvfb and openbox and runs
// the OnWellsDisplay tests in a child of this program on the X platform; run on their own, without a
// display, those skip.
#include "../RealMouse.h"
#include "platform/windowing/DragDrop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "views/images/UIconFactory.h"
#include "views/wells/TCustomImageView.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTest>
#include <gmock/gmock.h>

namespace {

// ffmpeg's colour source passes through YUV, so a channel may be off by one or two.
bool Near(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) <= 3 && std::abs(a.green() - b.green()) <= 3 &&
           std::abs(a.blue() - b.blue()) <= 3;
}

// Starts a drag of one file when pressed.
class FileSource : public QWidget {
public:
    FileSource(QWidget* parent, std::string file) : QWidget(parent), fFile(std::move(file)) {}
    void mousePressEvent(QMouseEvent*) override { platform::RunDrag(this, {fFile}, QPixmap()); }

private:
    std::string fFile;
};

// What xclip reads of the clipboard for a type, into a file, while this program serves it.
QByteArray ClipboardAs(const TempFolder& folder, const QString& type)
{
    const QString out = QString::fromStdString((folder / "clip.out").string());
    RunTool(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("xclip -o -selection clipboard -t %1 > '%2'").arg(type, out)});
    QFile file(out);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(OnWellsDisplay, PicturesArriveByDragAndGoThroughTheSystemClipboard)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("WELLS_DISPLAY");
    TempFolder folder;
    const std::string picture = (folder / "dropped.png").string();
    ShellOutput("ffmpeg -v error -f lavfi -i color=c=0x3050d0:size=48x36 -frames:v 1 " + Quoted(picture));

    QWidget window;
    window.resize(360, 200);
    const TRect frame(160, 20, 160, 120);
    auto* well = CreateTViewPlus<TCustomImageView>(&frame, &window);
    auto* source = new FileSource(&window, picture);
    source->setGeometry(20, 40, 60, 60);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(&window));

    // A real drag of the file from the other widget onto the well.
    QStringList drag = At(source, {30, 30}) + QStringList{"mousedown", "1", "sleep", "0.3"};
    for (int step = 1; step <= 6; ++step) {
        const QPoint global = well->GetView()->mapToGlobal(QPoint(20 * step, 60));
        drag += QStringList{"mousemove", QString::number(global.x()), QString::number(global.y()), "sleep",
                            "0.15"};
    }
    drag += QStringList{"mouseup", "1"};
    Xdo(drag);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return well->HasCustomImage(); }));
    EXPECT_EQ(well->GetCustomImageSpec().GetPOSIXPath(), picture);
    EXPECT_TRUE(Near(well->GetCustomImage().Get()->pixelColor(10, 10), QColor(0x30, 0x50, 0xd0)));

    // A click gives the well the keyboard; Copy puts a PNG on the system clipboard.
    Xdo(At(well->GetView(), {80, 60}) + QStringList{"click", "1"});
    ASSERT_TRUE(well->HasFocus());
    ASSERT_TRUE(well->DoCopy());
    const QImage copied = QImage::fromData(ClipboardAs(folder, QStringLiteral("image/png")), "PNG");
    ASSERT_FALSE(copied.isNull());
    EXPECT_EQ(copied.size(), QSize(48, 36));
    EXPECT_TRUE(Near(copied.pixelColor(5, 5), QColor(0x30, 0x50, 0xd0)));
    EXPECT_EQ(copied.pixelColor(5, 5), well->GetCustomImage().Get()->pixelColor(5, 5));

    // Another program's picture is pasted, with no file.
    const std::string outside = (folder / "outside.png").string();
    ShellOutput("ffmpeg -v error -f lavfi -i color=c=0xe08020:size=20x10 -frames:v 1 " + Quoted(outside));
    ASSERT_EQ(
        0,
        Shell("xclip -selection clipboard -t image/png -i " + Quoted(outside) + " >/dev/null 2>&1").status);
    // The well's own copy is still on the clipboard until xclip has taken it over: a paste before then
    // would bring back the well's picture.
    ASSERT_TRUE(xdisplay::WaitUntil(
        [&] { return !QGuiApplication::clipboard()->ownsClipboard() && well->CanPaste(); }));
    well->DoPaste();
    ASSERT_TRUE(well->HasCustomImage());
    EXPECT_EQ(well->GetCustomImage().Get()->size(), QSize(20, 10));
    EXPECT_TRUE(Near(well->GetCustomImage().Get()->pixelColor(3, 3), QColor(0xe0, 0x80, 0x20)));
    EXPECT_FALSE(well->GetCustomImageSpec().IsValid());

    // An icon goes out as its family, which xclip reads whole.
    UIconFactory::IconToScrap(TIconRef(TCFString("128.svg"), TCFString("icons")));
    const QByteArray family = ClipboardAs(folder, QStringLiteral("application/x-quilvar-69636e73"));
    ASSERT_GT(family.size(), 8);
    EXPECT_TRUE(family.startsWith("icns"));
    EXPECT_FALSE(UIconFactory::IconFromBuffer(
                     std::span(reinterpret_cast<const uint8_t*>(family.constData()), size_t(family.size())))
                     .IsNull());
    EXPECT_TRUE(UIconFactory::HavePasteableIcon());
    xdisplay::Screenshot(QStringLiteral("wells"));
}

TEST(WellsDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnWellsDisplay.*", "WELLS_DISPLAY", 770,
                   {"Xvfb", "openbox", "xdotool", "xclip", "ffmpeg"});
}

}  // namespace
