// The dividers, the theme buttons and the file drop target in a real window, driven by real mouse
// input. The ControlsDisplay suite starts Xvfb and openbox and runs the OnControlsDisplay tests in a
// child of this program; run on their own, without a display, those skip.
#include "ThemeButtonHost.h"
#include "platform/windowing/DragDrop.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"
#include "views/controls/TDividerViews.h"
#include "views/dnd/HIViewFSDropTarget.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <fstream>

namespace {

using realdrag::At;

// xdotool, with the event loop going on for a moment so that the window sees what it does.
void Xdo(const QStringList& arguments)
{
    realdrag::Xdo(arguments, 150);
}

// Presses at `from` in the view, moves by `steps` in a few moves and releases.
void DragBy(QWidget* view, QPoint from, QPoint by)
{
    QStringList drag = QStringList{"mousemove", "--sync"} + At(view, from) + QStringList{"mousedown", "1"};
    for (int step = 1; step <= 4; ++step)
        drag += QStringList{"mousemove", "--sync"} + At(view, from + by * step / 4) +
                QStringList{"sleep", "0.05"};
    drag += QStringList{"mouseup", "1"};
    Xdo(drag);
}

bool ShowWindow(QWidget& window)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowExposed(&window))
        return false;
    RunEventsFor(300);
    return xdisplay::WaitUntilSettled(&window);
}

// Starts a drag of files when pressed.
class FileSource : public QWidget {
public:
    FileSource(QWidget* parent, std::vector<std::string> files) : QWidget(parent), fFiles(std::move(files)) {}
    void mousePressEvent(QMouseEvent*) override { result = platform::RunDrag(this, fFiles, QPixmap()); }
    Qt::DropAction result = Qt::IgnoreAction;

private:
    std::vector<std::string> fFiles;
};

// Keeps the drop targets' change notices that reach the window.
class ChangeListener {
public:
    explicit ChangeListener(QWidget* window)
    {
        fHandler.Install(window, {{HIViewFSDropTarget::kEventClass, HIViewFSDropTarget::kEventItemChanged}});
    }
    int changes = 0;
    uint32_t folder = 99;

private:
    OSStatus Heard(views::HICallRef, TCarbonEvent& event)
    {
        ++changes;
        event.GetParameter(HIViewFSDropTarget::kParamFolder, folder);
        return noErr;
    }
    views::TViewEventHandler<ChangeListener> fHandler{this, &ChangeListener::Heard};
};

void DragFilesOnto(FileSource* source, QWidget* target)
{
    QStringList drag = QStringList{"mousemove", "--sync"} + At(source, {20, 20}) +
                       QStringList{"mousedown", "1", "sleep", "0.3"};
    for (int step = 1; step <= 6; ++step)
        drag += QStringList{"mousemove"} + At(target, {20 + 20 * step, 20}) + QStringList{"sleep", "0.15"};
    drag += QStringList{"mouseup", "1"};
    Xdo(drag);
    RunEventsFor(300);
}

TEST(OnControlsDisplay, TheDividerIsDraggedWithinItsLimitsAndThePanesFollow)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("CONTROLS_VIEWS_DISPLAY");
    QWidget window;
    window.resize(640, 380);
    const TRect verticalFrame(10, 10, 600, 200);
    auto* vertical = CreateTViewPlus<TVerticalDividerView>(&verticalFrame, &window);
    vertical->minSize1 = 100;
    vertical->maxSize1 = 300;
    vertical->minSize2 = 100;
    const TRect thinFrame(10, 300, 401, 60);
    auto* thin = CreateTViewPlus<TThinVerticalDividerView>(&thinFrame, &window);
    const TRect horizontalFrame(10, 220, 600, 70);
    auto* horizontal = CreateTViewPlus<THorizontalDividerView>(&horizontalFrame, &window);
    horizontal->minSize1 = 20;
    horizontal->minSize2 = 20;
    ASSERT_TRUE(ShowWindow(window));

    const CHIView left = vertical->GetSubview1();
    const CHIView right = vertical->GetSubview2();
    const float gap = right.Frame().MinX() - left.Frame().MaxX();
    const float rightEdge = right.Frame().MaxX();
    const auto grab = [&] {
        const TRect divider = vertical->CalcDividerRect();
        return QPoint(int(divider.MinX()) + 3, 100);
    };
    // Dragged right past the first pane's maximum: it stops at 300 and the second pane follows.
    DragBy(vertical->GetView(), grab(), {200, 0});
    EXPECT_EQ(left.Frame().Width(), 300);
    EXPECT_EQ(right.Frame().MinX() - left.Frame().MaxX(), gap);
    EXPECT_EQ(right.Frame().MaxX(), rightEdge);
    // Dragged left past its minimum: it stops at 100.
    DragBy(vertical->GetView(), grab(), {-280, 0});
    EXPECT_EQ(left.Frame().Width(), 100);
    EXPECT_EQ(right.Frame().MaxX(), rightEdge);
    // A drag inside a pane moves nothing.
    DragBy(vertical->GetView(), {50, 100}, {100, 0});
    EXPECT_EQ(left.Frame().Width(), 100);
    // With resizing switched off the divider cannot be grabbed.
    vertical->SetResizingEnabled(false);
    DragBy(vertical->GetView(), grab(), {60, 0});
    EXPECT_EQ(left.Frame().Width(), 100);

    // The horizontal divider moves the lower pane's top edge.
    const CHIView upper = horizontal->GetSubview1();
    const CHIView lower = horizontal->GetSubview2();
    const TRect divider = horizontal->CalcDividerRect();
    const float bottom = lower.Frame().MaxY();
    DragBy(horizontal->GetView(), QPoint(300, int(divider.MinY()) + 3), {0, -40});
    EXPECT_EQ(upper.Frame().Height(), 20);
    EXPECT_EQ(lower.Frame().MinY() - upper.Frame().MaxY(), TDividerView::kGap + 2 * TDividerView::kPaneInset);
    EXPECT_EQ(lower.Frame().MaxY(), bottom);

    // The thin divider is grabbed through the helper view that lies over its line.
    const float thinStart = thin->GetSubview1().Frame().Width();
    DragBy(thin->GetView(), QPoint(int(thin->CalcDividerRect().Center().x), 30), {-50, 0});
    EXPECT_EQ(thin->GetSubview1().Frame().Width(), thinStart - 50);
    EXPECT_EQ(thin->GetSubview2().Frame().MinX() - thin->GetSubview1().Frame().MaxX(), 1);
}

TEST(OnControlsDisplay, ThemeButtonsToggleOnAClickReleasedInside)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("CONTROLS_VIEWS_DISPLAY");
    QWidget window;
    window.resize(200, 80);
    auto* host = new ThemeButtonHost(&window);
    host->move(20, 20);
    ASSERT_TRUE(ShowWindow(window));
    const Rect triangle = UThemeButton::GetThemeButtonRect(
        kThemeDisclosureButton, ThemeButtonHost::kTriangleAt.h, ThemeButtonHost::kTriangleAt.v);
    const Rect check = UThemeButton::GetThemeButtonRect(kThemeMiniCheckBox, ThemeButtonHost::kCheckBoxAt.h,
                                                        ThemeButtonHost::kCheckBoxAt.v);
    const QPoint triangleMiddle((triangle.left + triangle.right) / 2, (triangle.top + triangle.bottom) / 2);
    const QPoint checkMiddle((check.left + check.right) / 2, (check.top + check.bottom) / 2);

    Xdo(QStringList{"mousemove", "--sync"} + At(host, triangleMiddle) + QStringList{"click", "1"});
    EXPECT_TRUE(host->triangleOn);
    Xdo(QStringList{"mousemove", "--sync"} + At(host, checkMiddle) + QStringList{"click", "1"});
    EXPECT_TRUE(host->checkBoxOn);
    // Pressed inside, dragged out (the button no longer looks pressed) and released there: no click.
    Xdo({"mousedown", "1"});  // the pointer is still on the check box
    EXPECT_TRUE(host->tracker.IsPressed());
    Xdo(QStringList{"mousemove", "--sync"} + At(host, checkMiddle + QPoint(0, 40)));
    EXPECT_FALSE(host->tracker.IsPressed());
    Xdo({"mouseup", "1"});
    EXPECT_TRUE(host->checkBoxOn);
    // Out and back in before the release still counts.
    Xdo(QStringList{"mousemove", "--sync"} + At(host, triangleMiddle) + QStringList{"mousedown", "1"} +
        QStringList{"mousemove", "--sync"} + At(host, triangleMiddle + QPoint(60, 0)) +
        QStringList{"mousemove", "--sync"} + At(host, triangleMiddle) + QStringList{"mouseup", "1"});
    EXPECT_FALSE(host->triangleOn);
    EXPECT_EQ(host->clicks, 3);
}

TEST(OnControlsDisplay, AFileDroppedOnTheDropTargetIsKeptAndTheHighlightGoes)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("CONTROLS_VIEWS_DISPLAY");
    // A folder of this run's own: runs side by side must not share or remove each other's files.
    const QTemporaryDir scratch;
    ASSERT_TRUE(scratch.isValid());
    const QString folder = scratch.path();
    const std::string file = QDir(folder).filePath(QStringLiteral("dropped.txt")).toStdString();
    const std::string other = QDir(folder).filePath(QStringLiteral("other.txt")).toStdString();
    std::ofstream(file) << "dropped";
    std::ofstream(other) << "other";

    QWidget window;
    window.resize(520, 200);
    HIViewFSDropTarget* target = HIViewFSDropTarget::Create(&window, TRect(10, 10, 500, 60));
    ChangeListener listener(&window);
    auto* one = new FileSource(&window, {file});
    one->setGeometry(10, 110, 60, 60);
    auto* two = new FileSource(&window, {file, other});
    two->setGeometry(100, 110, 60, 60);
    ASSERT_TRUE(ShowWindow(window));

    bool highlighted = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] { highlighted |= target->IsDragHighlighted(); });
    watch.start(20);
    // Two files at once are refused and never highlight the target.
    DragFilesOnto(two, target->GetView());
    EXPECT_FALSE(highlighted);
    EXPECT_FALSE(target->GetFSSpec().IsValid());
    EXPECT_EQ(listener.changes, 0);

    DragFilesOnto(one, target->GetView());
    EXPECT_TRUE(highlighted);
    EXPECT_FALSE(target->IsDragHighlighted());
    EXPECT_EQ(target->GetFSSpec().GetPOSIXPath(), file);
    EXPECT_EQ(listener.changes, 1);
    EXPECT_EQ(listener.folder, 0u);
}

// Each child runs one of the tests above on a server of its own.
void RunOnXvfb(const char* filter, int displayBase)
{
    RunChildOnXvfb(filter, "CONTROLS_VIEWS_DISPLAY", displayBase, {"Xvfb", "openbox", "xdotool"});
}

TEST(ControlsDisplay, DividerDragUnderXvfb)
{
    RunOnXvfb("OnControlsDisplay.TheDivider*", 710);
}

TEST(ControlsDisplay, ThemeButtonsUnderXvfb)
{
    RunOnXvfb("OnControlsDisplay.ThemeButtons*", 720);
}

TEST(ControlsDisplay, FileDropUnderXvfb)
{
    RunOnXvfb("OnControlsDisplay.AFileDropped*", 730);
}

}  // namespace
