// The progress sheet: its bar, counter and time left as a caller reports, the stop request that the
// caller's loop receives as the quiet exception, and, on a real display, a click on Stop.
#include "app/CProgressSheet.h"

#include "AppFixture.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "support/ui/XDisplay.h"

#include "DisplayWindows.h"

#include <QAbstractButton>
#include <QTimer>
#include <gmock/gmock.h>

#include <memory>
#include <optional>

namespace {

using namespace xdisplay;

// A caller's loop on the main thread: reports until it is stopped or done; answers the steps it made.
int64_t RunJob(CProgressIndicator& progress, int64_t steps, int msPerStep)
{
    // Gives the sheet its total before the first step, so the bar has a range to measure progress
    // against.
    progress.SetTotalToDo(steps);
    int64_t done = 0;
    try {
        for (; done < steps; ++done) {
            // Events run before the check, so a click or timer that falls due during a step is
            // seen at the end of that same step.
            RunEventsFor(msPerStep);
            progress.SetProgress(done);
            progress.CheckCancelCondition();
        }
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrQuietCancel);
    }
    // A stop leaves the loop before the increment, so the answer is below steps; a job that runs
    // through answers steps itself.
    return done;
}

class ProgressSheet : public testing::Test {
protected:
    void SetUp() override
    {
        fApp->InitializeApp();
        fSheet->IProgressSheet(nullptr, TCFString("Vesko"), TCFString("ProgressSheet"), true);
    }
    // Declared before the sheet, so the application is built first and destroyed last.
    std::unique_ptr<CApplication> fApp = std::make_unique<CApplication>();
    std::unique_ptr<CProgressSheet> fSheet = std::make_unique<CProgressSheet>();
};

TEST_F(ProgressSheet, ABarWithoutATotalIsIndeterminateUntilATotalComes)
{
    // A total of zero counts as no total.
    fSheet->SetTotalToDo(0);
    EXPECT_TRUE(fSheet->IsIndeterminate());
    fSheet->SetTotalToDo(100);
    EXPECT_FALSE(fSheet->IsIndeterminate());
    // A whole dual-layer disc in bytes does not overflow the bar.
    const int64_t dualLayer = int64_t(8'547'991'552);
    // Both the total and its half, 4,273,995,776, are above the signed 32-bit limit of
    // 2,147,483,647, so the count must be kept in 64 bits to come back exactly.
    fSheet->SetTotalToDo(dualLayer);
    fSheet->SetProgress(dualLayer / 2);
    EXPECT_EQ(fSheet->GetTotalDone(), dualLayer / 2);
    EXPECT_FALSE(fSheet->IsIndeterminate());
}

// UpdateCounter takes an increment, not a new value, and the text follows once the sum is at least
// 10 past what is shown: 4 stays hidden, 4 + 7 = 11 is shown, and 14 is just 3 past that, so it
// waits until StopCounting writes it out.
TEST_F(ProgressSheet, TheCounterMovesByItsStepAndAlwaysShowsItsLastValue)
{
    fSheet->StartCounting(0, 10);
    EXPECT_TRUE(fSheet->IsCounterVisible());
    EXPECT_EQ(fSheet->GetCounterText().Ref(), "0");
    fSheet->UpdateCounter(4);
    EXPECT_EQ(fSheet->GetCounterText().Ref(), "0");
    fSheet->UpdateCounter(7);
    EXPECT_EQ(fSheet->GetCounterText().Ref(), "11");
    fSheet->UpdateCounter(3);
    EXPECT_EQ(fSheet->GetCounterText().Ref(), "11");
    fSheet->StopCounting();
    EXPECT_EQ(fSheet->GetCounterText().Ref(), "14");
    EXPECT_FALSE(fSheet->IsCounterVisible());
}

TEST_F(ProgressSheet, TheTimeLeftShowsAtARateAndNeverGoesNegative)
{
    fSheet->SetTotalToDo(6000);
    fSheet->SetTimer(0.0);
    EXPECT_FALSE(fSheet->IsCounterVisible());
    fSheet->SetTimer(10.0);
    EXPECT_TRUE(fSheet->IsCounterVisible());
    // 5000 units remain at 10 a second, which is 500 seconds, or 08:20.
    fSheet->SetProgress(1000);
    EXPECT_EQ(fSheet->GetCounterText().Ref(), "08:20");
    fSheet->SetProgress(7000);  // past the total
    // The value itself does go negative, (6000 - 7000) / 10 = -100; it is the text that keeps the
    // last time it showed.
    EXPECT_LT(fSheet->CalcTimerValue(), 0);
    EXPECT_EQ(fSheet->GetCounterText().Ref(), "08:20");
}

// The command asks through the alert and at most records a request; the exception comes later,
// from CheckCancelCondition.
TEST_F(ProgressSheet, StopWithAConfirmationStopsOnlyWhenTheUserConfirms)
{
    fSheet->SetCancelConfirmationAlert(CProgressSheet::kStopConfirmAlert, CProgressSheet::kStopConfirmItem);
    AlertsSeen alerts;
    alerts.fAnswer = "Continue";
    fSheet->DoCommand(CProgressSheet::kCmdStop);
    EXPECT_EQ(alerts.fTexts.size(), 1u);
    EXPECT_NO_THROW(fSheet->CheckCancelCondition());
    alerts.fAnswer = "Stop";
    fSheet->DoCommand(CProgressSheet::kCmdStop);
    EXPECT_THROW(fSheet->CheckCancelCondition(), LException);
}

TEST_F(ProgressSheet, TheStopButtonEndsTheCallersLoopQuietly)
{
    fSheet->BringUp();
    EXPECT_TRUE(fSheet->IsShown());
    fSheet->SetString(TCFString("Checking the disc"), false);
    EXPECT_EQ(fSheet->GetTitleText().Ref(), "Checking the disc");
    auto* stop = fSheet->GetNibDialog()->GetMacWindow()->findChild<QAbstractButton*>("not!");
    ASSERT_NE(stop, nullptr);
    // The click is queued before the loop starts and is delivered by the events RunJob runs. A
    // thousand steps of 5 ms last about five seconds, so 300 ms falls well inside the job.
    QTimer::singleShot(300, stop, [stop] { stop->click(); });
    const int64_t done = RunJob(*fSheet, 1000, 5);
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 1000);
    fSheet->BringDown();
    EXPECT_FALSE(fSheet->IsShown());
}

// ---- on a real display

TEST(OnProgressSheetDisplay, AClickOnStopEndsTheJobAndTheSheetStaysResponsive)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("PROGRESS_SHEET_DISPLAY");
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    CDirector* owner = ShowDocumentWindow(app.get(), "Holiday Disc");

    auto sheet = std::make_unique<CProgressSheet>();
    sheet->IProgressSheet(owner->GetWindow(), TCFString("Vesko"), TCFString("ProgressSheet"), true);
    sheet->BringUp();
    sheet->SetString(TCFString("Verifying the written disc…"), false);
    sheet->SetTimer(20.0);
    QWidget* window = sheet->GetNibDialog()->GetMacWindow();
    // The job looks at the sheet when it is part way, and the user stops it there.
    constexpr int64_t kSteps = 600;
    // At 20 units a second the 240 steps left here make 12 seconds, so the screenshot is taken
    // with time still on the counter.
    constexpr int64_t kStopAt = 360;
    sheet->SetTotalToDo(kSteps);
    int64_t done = 0;
    try {
        for (; done < kSteps; ++done) {
            sheet->SetProgress(done);
            sheet->CheckCancelCondition();
            if (done == kStopAt) {
                WaitUntilSettled(window);
                RunEventsFor(300);
                Screenshot("progress-sheet.png");
                auto* stop = window->findChild<QAbstractButton*>("not!");
                ASSERT_NE(stop, nullptr);
                // This step's check has already passed, so the request is met by the check of a
                // later step, once the click has been handled.
                ClickAt(stop, stop->width() / 2, stop->height() / 2);
            }
            RunEventsFor(5);
        }
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrQuietCancel);
    }
    EXPECT_GE(done, kStopAt);
    EXPECT_LT(done, kSteps);
    // The request stays set after the exception has been thrown.
    EXPECT_TRUE(sheet->IsStopRequested());
    // The sheet was given the owner's window, so it goes before the owner, and both go before the
    // application.
    sheet.reset();
    delete owner;
}

TEST(ProgressSheetDisplay, UnderXvfbWithAWindowManager)
{
    // The variable name must match the one the child test passes to UseChildDisplay.
    RunChildOnXvfb("OnProgressSheetDisplay.*", "PROGRESS_SHEET_DISPLAY", 1340,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
