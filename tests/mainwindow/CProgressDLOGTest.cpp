/*
 * Runs the progress dialog and its caption inside a real application object and reads the results
 * back from the widgets. The fixture gives each of its tests a new application and dialog; totals,
 * rates, counts and commands go in, and the bar, the caption text and a thrown LException show
 * what came of them. The time left and the counter share one caption, which is hidden while
 * neither has anything to show. A stop takes two steps: the command records it, and the working
 * code meets it at its next CheckCancelCondition.
 */
#include "mainwindow/CProgressDLOG.h"
#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CStaticTextControl.h"
#include "mainwindow/CCaption.h"
#include "mainwindow/CProgressBar.h"

#include <QProgressBar>
#include <gmock/gmock.h>

#include <memory>

namespace {

// Nearly twice the largest unsigned 32-bit value, 4,294,967,295, so a total or a done count cut to
// 32 bits would break the expectations below.
constexpr int64_t kDualLayerBytes = 8'547'991'552;

class ConfirmWith : public CCancelConfirmation {
public:
    explicit ConfirmWith(bool answer) : fAnswer(answer) {}
    bool ConfirmCancel() override
    {
        ++asked;
        return fAnswer;
    }
    int asked = 0;

private:
    bool fAnswer;
};

class ProgressDialog : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
        fDialog = new CProgressDLOG;
        fDialog->IProgressDLOG(0, true, true);
    }
    void TearDown() override
    {
        // The reverse of SetUp: the dialog's widgets must be gone before the application they were
        // made under.
        delete fDialog;
        fApp.reset();
    }

    std::unique_ptr<CApplication> fApp;
    CProgressDLOG* fDialog = nullptr;
};

}  // namespace

TEST_F(ProgressDialog, TheStandardDialogHasItsFourItems)
{
    EXPECT_NE(fDialog->GetTextItem(), nullptr);
    ASSERT_NE(fDialog->GetBar(), nullptr);
    ASSERT_NE(fDialog->GetStopButton(), nullptr);
    ASSERT_NE(fDialog->GetCaption(), nullptr);
    EXPECT_FALSE(fDialog->GetCaption()->IsVisible());
    EXPECT_EQ(fDialog->GetStopButton()->GetClickCmd(), cmdCancel);
}

TEST_F(ProgressDialog, TheBarAndTheTimeHoldForADualLayerDiscInBytes)
{
    fDialog->SetTotalToDo(kDualLayerBytes);
    fDialog->SetTimer(1'385'000.0 * 2);  // bytes per second of a 2x DVD
    fDialog->SetProgress(kDualLayerBytes / 2);
    const CProgressBar* bar = fDialog->GetBar();
    EXPECT_EQ(bar->GetLength(), (bar->GetBar()->maximum()) / 2);
    EXPECT_EQ(fDialog->GetTotalDone(), kDualLayerBytes / 2);
    // Half the disc is 4,273,995,776 bytes; at 2,770,000 a second that is 1542.96 seconds, cut to
    // 1542, or 25 minutes and 42 seconds.
    EXPECT_EQ(fDialog->CalcTimerValue(), 1542);
    EXPECT_TRUE(fDialog->GetCaption()->IsVisible());
    EXPECT_EQ(fDialog->GetCaption()->GetDescriptor().Ref(), QStringLiteral("25:42 left"));
    // 3,725 seconds left read 62:05.
    fDialog->SetTotalToDo(3725);
    fDialog->SetTimer(1);
    // With nothing done and one unit a second, all 3725 units count as seconds; the minutes run
    // past 59 instead of turning into hours.
    fDialog->SetProgress(0);
    EXPECT_EQ(fDialog->GetCaption()->GetDescriptor().Ref(), QStringLiteral("62:05 left"));
    fDialog->SetTimer(0);
    EXPECT_FALSE(fDialog->GetCaption()->IsVisible());
    EXPECT_EQ(fDialog->CalcTimerValue(), 0);
    // A total of 0 shows a full bar; a negative one an indeterminate bar.
    fDialog->SetTotalToDo(0);
    EXPECT_EQ(bar->GetBar()->value(), bar->GetBar()->maximum());
    fDialog->SetTotalToDo(-1);
    EXPECT_EQ(bar->GetBar()->maximum(), 0);
}

TEST_F(ProgressDialog, TheCounterMovesInStepsAndEndsOnItsLastValue)
{
    CCaption* caption = fDialog->GetCaption();
    fDialog->StartCounting(0, 10);
    EXPECT_TRUE(caption->IsVisible());
    EXPECT_EQ(caption->GetValue(), 0);
    // The step is 10, so 7 is kept but not shown. Adding 5 makes 12, which is a full step past the
    // 0 on show. The 15 is only 3 further on, and StopCounting writes it before hiding the
    // caption.
    fDialog->SetCounter(7);
    EXPECT_EQ(caption->GetValue(), 0);
    fDialog->UpdateCounter(5);
    EXPECT_EQ(caption->GetValue(), 12);
    fDialog->SetCounter(15);
    fDialog->StopCounting();
    EXPECT_EQ(caption->GetValue(), 15);
    EXPECT_FALSE(caption->IsVisible());
}

TEST_F(ProgressDialog, StopAsksTheConfirmationAndTheWorkSeesTheSilentFailure)
{
    auto* refuse = new ConfirmWith(false);
    fDialog->SetCancelConfirmation(refuse);
    fDialog->DoCommand(cmdCancel);
    // The first confirmation is read before the second replaces it, so the test does not depend on
    // how long a replaced one lives.
    EXPECT_EQ(refuse->asked, 1);
    EXPECT_NO_THROW(fDialog->CheckCancelCondition());
    fDialog->SetCancelConfirmation(new ConfirmWith(true));
    fDialog->DoCommand(cmdCancel);
    try {
        fDialog->CheckCancelCondition();
        ADD_FAILURE() << "the stop was not reported";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), 1);
    }
}

TEST(ProgressDialogResources, ADialogWithoutABarIsRefused)
{
    CApplication app;
    app.InitializeApp();
    // The framework's sample dialog has no progress bar as item 2.
    auto* dialog = new CProgressDLOG;
    // A plain TEST, because the fixture would already have set up a good dialog. After the throw
    // the object must still be deletable.
    EXPECT_THROW(dialog->IProgressDLOG(1000, false, false), LException);
    delete dialog;
}

TEST_F(ProgressDialog, ACaptionFitsItsTextAndTruncatesOnlyToAMaximum)
{
    CCaption* caption = fDialog->GetCaption();
    caption->SetTruncCode(CCaption::kNoTruncation);
    caption->SetDescriptor(TCFString(QStringLiteral("Copying the main title of the disc")));
    caption->AdjustWidth(0);
    int16_t width = 0, height = 0;
    caption->GetLengths(&width, &height);
    EXPECT_GT(width, 100);
    EXPECT_EQ(caption->GetDescriptor().Ref(), QStringLiteral("Copying the main title of the disc"));
    // A maximum shortens the stored text itself, not just its drawing: fewer than the original 34
    // characters remain, even with truncation switched off.
    caption->AdjustWidth(60);
    caption->GetLengths(&width, &height);
    EXPECT_EQ(width, 60);
    EXPECT_TRUE(caption->GetDescriptor().Ref().startsWith(QStringLiteral("Copy")));
    EXPECT_LT(caption->GetDescriptor().Length(), 34);
    caption->SetDescriptor(TCFString(QStringLiteral("-12")));
    EXPECT_EQ(caption->GetValue(), -12);
    caption->SetValue(8'547'991'552);
    EXPECT_EQ(caption->GetDescriptor().Ref(), QStringLiteral("8547991552"));
}
