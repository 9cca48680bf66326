// Tests with a real X server and window manager. The Display suite starts Xvfb and openbox and runs
// the OnDisplay tests in a child of this program on the X platform; run on their own, without a
// display, the OnDisplay tests skip.
#include "framework/views/CClipboard.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CPicture.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ui/EventLoopTools.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gmock/gmock.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

bool OnX()
{
    return QGuiApplication::platformName() == QStringLiteral("xcb");
}

class ClickPane : public CPane {
public:
    using CPane::CPane;
    void DoClick(Point where, int16_t, int32_t) override
    {
        ++clicks;
        last = where;
    }
    void Draw(Rect*) override
    {
        if (QPainter* painter = CurrentPainter())
            painter->fillRect(QRect(fFrame.left, fFrame.top, fWidth, fHeight), color);
    }
    int clicks = 0;
    Point last;
    QColor color = Qt::white;
};

void ClickAt(QWidget* window, int x, int y)
{
    const QPoint global = window->mapToGlobal(QPoint(x, y));
    RunTool("xdotool",
            {"mousemove", "--sync", QString::number(global.x()), QString::number(global.y()), "click", "1"});
    Wait(150);
}

}  // namespace

TEST(OnDisplay, RealClicksWheelKeysAndTheClipboard)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    // The test main keeps tests off the caller's display; the tools get the one this program was given.
    if (const char* display = getenv("VIEWS_DISPLAY"))
        setenv("DISPLAY", display, 1);
    const Rect bounds{80, 80, 380, 480};
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    window.SetTitle(TCFString(QStringLiteral("Panes")));
    auto* back = new ClickPane(&window, &window, 200, 150, 20, 20, kSizingStretch, kSizingStretch);
    back->SetWantsClicks(true);
    back->color = QColor(0x30, 0x60, 0xC0);
    back->SetBorder(new CPaneBorder(CPaneBorder::kBorderFrame));
    auto* front = new ClickPane(&window, &window, 100, 80, 120, 100, kSizingKeepRight, kSizingKeepBottom);
    front->SetWantsClicks(true);
    front->color = QColor(0xE0, 0x40, 0x30);
    auto* scroll = new CScrollPane(&window, &window, 150, 120, 240, 20, kSizingKeepRight, kSizingKeepTop,
                                   true, true, true);
    auto* picture = new CPicture(scroll, scroll, 0, 0, 0, 0, kSizingStretch, kSizingStretch);
    QImage image(600, 600, QImage::Format_RGB32);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 600; ++x)
            image.setPixelColor(x, y, QColor((x / 30) % 2 ? 250 : 40, (y / 30) % 2 ? 200 : 60, 90));
    picture->SetMacPicture(image);
    picture->FitToEnclosure(true, true);
    scroll->InstallPanorama(picture);
    window.Select();
    QWidget* widget = window.GetMacWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget));
    Wait(300);

    ClickAt(widget, 150, 130);  // where both overlap
    EXPECT_EQ(front->clicks, 1);
    EXPECT_EQ(back->clicks, 0);
    EXPECT_EQ(front->last, (Point{30, 30}));
    ClickAt(widget, 40, 40);
    EXPECT_EQ(back->clicks, 1);

    // The wheel over the picture scrolls it.
    const QPoint over = widget->mapToGlobal(QPoint(300, 60));
    RunTool("xdotool",
            {"mousemove", "--sync", QString::number(over.x()), QString::number(over.y()), "click", "5"});
    Wait(200);
    LongPt position;
    picture->GetPosition(&position);
    EXPECT_GT(position.v, 0);

    // Keys reach the gopher.
    gGopher = picture;
    widget->activateWindow();
    Wait(200);
    RunTool("xdotool", {"key", "--window", QString::number(widget->winId()), "End"});
    Wait(200);
    picture->GetPosition(&position);
    int16_t hSpan = 0;
    int16_t vSpan = 0;
    picture->GetFrameSpan(&hSpan, &vSpan);
    EXPECT_EQ(position.v, 600 - vSpan);
    gGopher = nullptr;

    // The window manager resizes; the panes follow.
    RunTool("xdotool", {"windowsize", "--sync", QString::number(widget->winId()), "460", "340"});
    Wait(300);
    EXPECT_EQ(front->GetWidget()->geometry(), QRect(180, 140, 100, 80));
    int16_t w = 0;
    int16_t h = 0;
    back->GetLengths(&w, &h);
    EXPECT_EQ(w, 260);
    EXPECT_EQ(h, 190);

    if (const char* shot = getenv("VIEWS_SCREENSHOT"))
        RunTool("import", {"-window", "root", QString::fromUtf8(shot)});

    // Text and a picture through the system clipboard, as another program sees them.
    CClipboard clipboard;
    clipboard.PutString(TCFString(QStringLiteral("Track \u00e9t\u00e9 ^1")));
    EXPECT_EQ(RunTool("xclip", {"-o", "-selection", "clipboard"}), "Track \u00e9t\u00e9 ^1");
    QImage green(4, 3, QImage::Format_RGB32);
    green.fill(Qt::green);
    clipboard.PutPicture(green);
    const std::string png = RunTool("xclip", {"-o", "-selection", "clipboard", "-t", "image/png"});
    QImage fromOther;
    ASSERT_TRUE(fromOther.loadFromData(reinterpret_cast<const uchar*>(png.data()), int(png.size())));
    EXPECT_EQ(fromOther.size(), QSize(4, 3));
    // And what another program puts comes back.
    Shell("printf 'from outside' | xclip -selection clipboard -i >/dev/null 2>&1");
    Wait(300);
    EXPECT_EQ(clipboard.GetString().Ref(), QStringLiteral("from outside"));
}

TEST(Display, UnderXvfbWithAWindowManager)
{
    if (OnX())
        GTEST_SKIP() << "already on a display";
    for (const char* tool : {"Xvfb", "openbox", "xdotool", "xclip"}) {
        if (Shell(std::string("command -v ") + tool + " >/dev/null").status != 0)
            GTEST_SKIP() << tool << " is not installed";
    }
    const int display = 90 + getpid() % 100;
    const QString name = QStringLiteral(":%1").arg(display);
    QProcess server;
    server.start("Xvfb", {name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(server.waitForStarted(5000));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("DISPLAY", name);
    environment.insert("VIEWS_DISPLAY", name);
    environment.remove("QT_QPA_PLATFORM");
    bool ready = false;
    for (int i = 0; i < 50 && !ready; ++i) {
        ready =
            Shell("DISPLAY=" + name.toStdString() + " xdotool getmouselocation >/dev/null 2>&1").status == 0;
        if (!ready)
            usleep(100000);
    }
    ASSERT_TRUE(ready) << "Xvfb did not start";
    QProcess manager;
    manager.setProcessEnvironment(environment);
    manager.start("openbox", {});
    ASSERT_TRUE(manager.waitForStarted(5000));
    usleep(500000);

    QProcess child;
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=OnDisplay.*", "--gtest_also_run_disabled_tests=0", "-platform", "xcb",
                 "-display", name});
    ASSERT_TRUE(child.waitForStarted(5000));
    const bool finished = child.waitForFinished(60000);
    const std::string output = child.readAll().toStdString();
    manager.kill();
    manager.waitForFinished(2000);
    server.kill();
    server.waitForFinished(2000);
    ASSERT_TRUE(finished) << output;
    EXPECT_EQ(child.exitCode(), 0) << output;
    EXPECT_THAT(output, testing::HasSubstr("[  PASSED  ] 1 test")) << output;
}
