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
#include "support/ui/XDisplay.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QWidget>
#include <gmock/gmock.h>

#include <csignal>
#include <memory>
#include <unistd.h>

namespace {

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
    RunEventsFor(150);
}

}  // namespace

TEST(OnDisplay, RealClicksWheelKeysAndTheClipboard)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("VIEWS_DISPLAY");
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
    RunEventsFor(300);

    // The server hands the window what the tool did when the window next reads its events, late on a
    // loaded machine: each check waits for the state it wants.
    ClickAt(widget, 150, 130);  // where both overlap
    xdisplay::WaitUntil([&] { return front->clicks + back->clicks > 0; });
    EXPECT_EQ(front->clicks, 1);
    EXPECT_EQ(back->clicks, 0);
    EXPECT_EQ(front->last, (Point{30, 30}));
    ClickAt(widget, 40, 40);
    xdisplay::WaitUntil([&] { return back->clicks > 0; });
    EXPECT_EQ(back->clicks, 1);

    // The wheel over the picture scrolls it.
    const QPoint over = widget->mapToGlobal(QPoint(300, 60));
    RunTool("xdotool",
            {"mousemove", "--sync", QString::number(over.x()), QString::number(over.y()), "click", "5"});
    LongPt position;
    xdisplay::WaitUntil([&] {
        picture->GetPosition(&position);
        return position.v > 0;
    });
    EXPECT_GT(position.v, 0);

    // Keys reach the gopher.
    gGopher = picture;
    widget->activateWindow();
    xdisplay::WaitUntil([&] { return widget->isActiveWindow(); });
    RunTool("xdotool", {"key", "--window", QString::number(widget->winId()), "End"});
    int16_t hSpan = 0;
    int16_t vSpan = 0;
    picture->GetFrameSpan(&hSpan, &vSpan);
    xdisplay::WaitUntil([&] {
        picture->GetPosition(&position);
        return position.v == 600 - vSpan;
    });
    EXPECT_EQ(position.v, 600 - vSpan);
    gGopher = nullptr;

    // The window manager resizes; the panes follow.
    RunTool("xdotool", {"windowsize", "--sync", QString::number(widget->winId()), "460", "340"});
    xdisplay::WaitUntil([&] { return front->GetWidget()->geometry() == QRect(180, 140, 100, 80); });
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
    xdisplay::WaitUntil([&] { return clipboard.GetString().Ref() == QStringLiteral("from outside"); });
    EXPECT_EQ(clipboard.GetString().Ref(), QStringLiteral("from outside"));
}

TEST(Display, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnDisplay.*", "VIEWS_DISPLAY", 90, {"Xvfb", "openbox", "xdotool", "xclip"});
}
