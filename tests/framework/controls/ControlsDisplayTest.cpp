// Controls in a document window on a real X server with a window manager, driven by real clicks.
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/controls/CArrowPopupPane.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CEditTextControl.h"
#include "framework/controls/CPopupMenu.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/views/CWindow.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QTimer>
#include <gmock/gmock.h>

#include <memory>
#include <vector>

using xdisplay::ClickAt;
using xdisplay::PressKey;
using xdisplay::Screenshot;
using xdisplay::WaitUntil;
using xdisplay::WaitUntilSettled;

namespace {

// Takes every command it is given and passes none on. Its UpdateMenus enables 7102, the command
// the test later picks from the bevel button's menu.
class Recorder : public CBureaucrat {
public:
    void DoCommand(int32_t command) override { commands.push_back(command); }
    void UpdateMenus() override { gBartender->EnableCmd(7102); }
    std::vector<int32_t> commands;
};

// Takes a point in the pane's own coordinates and goes through global ones to those of the
// top-level window, which ClickAt expects. This accounts for the pane's place and for whatever the
// window puts above its content.
void ClickPane(CPane* pane, int x, int y)
{
    QWidget* widget = pane->GetWidget();
    const QPoint at = widget->window()->mapFromGlobal(widget->mapToGlobal(QPoint(x, y)));
    ClickAt(widget->window(), at.x(), at.y());
}

}  // namespace

TEST(OnDisplay, ButtonsAndPopupsSendTheirCommands)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    // The name must be the same as the one the Display test passes to RunChildOnXvfb.
    UseChildDisplay("CONTROLS_DISPLAY");
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    Recorder recorder;
    // Menu updates and menu commands start from the gopher, so the recorder gets them without a
    // director.
    gGopher = &recorder;
    const Rect bounds{120, 160, 330, 560};
    // Declared after the application and the recorder, so it is destroyed before both.
    CWindow window(&bounds, false, CWindow::kDocumentProc, true, true, nullptr);
    window.SetTitle(TCFString(QStringLiteral("Controls")));
    auto* write = new CButton;
    // The numbers are width, height, left and top, so the later click at 50, 14 lands in the
    // middle of this button.
    write->INewButton(100, 28, 20, 20, TCFString(QStringLiteral("Write")), true, kPushButProc, &window,
                      &recorder);
    write->SetClickCmd(1234);
    auto* kind = new CButton;
    kind->INewButton(110, 28, 140, 20, TCFString(QStringLiteral("Kind")), true, kFirstBevelProc, &window,
                     &recorder, 1001, 0, 0);
    auto* box = new CCheckBox;
    box->INewCheckBox(200, 24, 20, 70, TCFString(QStringLiteral("Eject when done")), true, &window,
                      &recorder);
    auto* text = new CStaticTextControl;
    text->IStaticTextControl(&window, &recorder, 240, 20, 20, 110,
                             TCFString(QStringLiteral("Recorder name:")), 0, -1, -1, -100, nullptr, nullptr,
                             false);
    auto* name = new CEditTextControl;
    name->IEditTextControl(&window, &recorder, 200, 26, 150, 106, false);
    auto* arrow = new CArrowPopupPane;
    arrow->IPane(&window, &recorder, 24, 20, 360, 20, kSizingKeepLeft, kSizingKeepTop);
    arrow->IArrowPopupPaneX();
    arrow->SetMenu(new CPopupMenu(1001, arrow, true, false, false));
    window.Select();
    // The window manager may still move or resize the window; clicks worked out before it settles
    // could miss.
    ASSERT_TRUE(WaitUntilSettled(window.GetMacWindow()));
    Screenshot("controls.png");

    ClickPane(write, 50, 14);
    // Clicks travel through the X server and arrive later, so the result is polled for.
    ASSERT_TRUE(WaitUntil([&] { return !recorder.commands.empty(); }));
    EXPECT_THAT(recorder.commands, testing::ElementsAre(1234));
    ClickPane(box, 8, 12);
    EXPECT_TRUE(WaitUntil([&] { return box->GetValue() == 1; }));
    // The bevel button's menu opens under it; the chosen item's command is sent.
    QTimer watcher;
    bool answered = false;
    // The menu is answered from a timer, which still fires if the open menu runs an event loop of
    // its own and holds up the code after the click.
    QObject::connect(&watcher, &QTimer::timeout, [&answered] {
        if (answered || QApplication::activePopupWidget() == nullptr)
            return;
        // Set before the keys go out, so that a further tick during them does not send them twice.
        answered = true;
        Screenshot("bevel-menu.png");
        PressKey(QStringLiteral("Down"));
        PressKey(QStringLiteral("Down"));
        PressKey(QStringLiteral("Return"));
    });
    watcher.start(100);
    ClickPane(kind, 50, 14);
    // The result is not checked here: on a timeout the comparison of commands below fails and
    // shows what arrived.
    WaitUntil([&] { return recorder.commands.size() == 2; });
    watcher.stop();
    EXPECT_TRUE(answered);
    EXPECT_THAT(recorder.commands, testing::ElementsAre(1234, 7102));
    // The recorder is destroyed before the application, which must not find it as the gopher while
    // shutting down.
    gGopher = nullptr;
}

TEST(Display, ControlsUnderXvfbWithAWindowManager)
{
    // Runs the OnDisplay tests in a child process with an X server of its own, so they are
    // exercised even where the test above would skip itself.
    RunChildOnXvfb("OnDisplay.*", "CONTROLS_DISPLAY", 290, {"Xvfb", "openbox", "xdotool"});
}
