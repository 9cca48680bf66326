// The progress dialog on a real display: a long job is stopped by a real click on Stop and by a real
// Escape, and reports itself as stopped. Each runs in a child of this program under Xvfb and openbox of
// its own; run on their own, without a display, they skip.
#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/controls/CButton.h"
#include "mainwindow/CProgressDLOG.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/XDisplay.h"

#include "support/ui/AlertLog.h"

#include <QTimer>
#include <QWidget>
#include <gmock/gmock.h>

#include <thread>

namespace {

using namespace xdisplay;

constexpr int64_t kDualLayerBytes = 8'547'991'552;

enum class Outcome { kFinished, kStopped, kFailed };

// A job that copies a whole dual-layer disc in small steps, as the disc tools do: it reports progress,
// checks for a stop, and answers how it ended.
Outcome CopyWholeDisc(CProgressDLOG& progress, int64_t* reached)
{
    constexpr int kSteps = 600;
    try {
        progress.SetTotalToDo(kDualLayerBytes);
        progress.SetString(TCFString(QStringLiteral("Copying “Holiday 2019” to the disc image")), false);
        progress.SetTimer(double(kDualLayerBytes) / 60);
        for (int step = 1; step <= kSteps; ++step) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            progress.SetProgress(kDualLayerBytes / kSteps * step);
            progress.CheckCancelCondition();
            *reached = progress.GetTotalDone();
        }
        return Outcome::kFinished;
    } catch (const LException& failure) {
        return failure.GetErrorCode() == 1 ? Outcome::kStopped : Outcome::kFailed;
    }
}

// Shows the dialog, runs the job while `act` plays the user once the window is up, and hides it.
Outcome RunStoppedJob(bool processEvents, const std::function<void(CProgressDLOG&)>& act, int64_t* reached)
{
    auto* dialog = new CProgressDLOG;
    dialog->IProgressDLOG(0, processEvents, true);
    QWidget* window = dialog->GetDLOGDialog()->GetMacWindow();
    QTimer::singleShot(300, window, [dialog, window, &act] {
        WaitUntilSettled(window);
        window->activateWindow();
        RunEventsFor(300);
        act(*dialog);
    });
    dialog->ShowProgressDLOG(true);
    const Outcome outcome = CopyWholeDisc(*dialog, reached);
    dialog->HideProgressDLOG();
    delete dialog;
    return outcome;
}

}  // namespace

TEST(OnProgressClickDisplay, AClickOnStopEndsTheJobAsStopped)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("PROGRESS_CLICK_DISPLAY");
    AlertLog alerts;
    CApplication app;
    app.InitializeApp();
    int64_t reached = 0;
    const Outcome outcome = RunStoppedJob(
        true,
        [](CProgressDLOG& dialog) {
            Screenshot("progress-dialog.png");
            QWidget* stop = dialog.GetStopButton()->GetWidget();
            ClickAt(stop, stop->width() / 2, stop->height() / 2);
        },
        &reached);
    EXPECT_EQ(outcome, Outcome::kStopped);
    EXPECT_GT(reached, 0);
    EXPECT_LT(reached, kDualLayerBytes);
    EXPECT_TRUE(alerts.messages.empty());
}

TEST(OnProgressEscapeDisplay, EscapeEndsTheJobAsStoppedWithoutAnEventLoop)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("PROGRESS_ESCAPE_DISPLAY");
    CApplication app;
    app.InitializeApp();
    int64_t reached = 0;
    const Outcome outcome = RunStoppedJob(
        false, [](CProgressDLOG&) { PressKey("Escape"); }, &reached);
    EXPECT_EQ(outcome, Outcome::kStopped);
    EXPECT_LT(reached, kDualLayerBytes);
}

TEST(ProgressClickDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnProgressClickDisplay.*", "PROGRESS_CLICK_DISPLAY", 710, {"Xvfb", "openbox", "xdotool"});
}

TEST(ProgressEscapeDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnProgressEscapeDisplay.*", "PROGRESS_ESCAPE_DISPLAY", 720,
                   {"Xvfb", "openbox", "xdotool"});
}
