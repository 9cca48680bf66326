// The save's progress sheet: the time left it shows from the copy's rate, its Pause and Resume over the
// process-wide pause switch, and its Stop, which asks first.
#include "dvdcopy/ui/CQuilvarProgressSheet.h"

#include "core/LException.h"
#include "core/types/TCFString.h"
#include "media/convert/UPauseEncoder.h"
#include "platform/Errors.h"

#include <QProgressBar>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>

TEST(CQuilvarProgressSheet, TheTimeLeftComesFromTheRateAndStartsAfreshWithEachStage)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Saving"));
    EXPECT_TRUE(sheet.TimeLeftText().isEmpty()) << "nothing to tell before the copy knows its rate";
    sheet.SetTotalToDo(10000);
    sheet.SetProgress(2500);
    sheet.SetTimer(500);
    EXPECT_EQ(sheet.TimeLeftText(), QStringLiteral("00:15 left"));
    sheet.SetProgress(5000);
    EXPECT_EQ(sheet.TimeLeftText(), QStringLiteral("00:10 left")) << "it falls as the work goes on";

    // The writing of a full dual-layer image, in sectors, at a slow rate: hours, without wrapping.
    sheet.SetTotalToDo(4173824);
    EXPECT_TRUE(sheet.TimeLeftText().isEmpty()) << "the encoding's rate says nothing of the writing";
    sheet.SetProgress(173824);
    sheet.SetTimer(400);
    EXPECT_EQ(sheet.TimeLeftText(), QStringLiteral("166:40 left"));
    EXPECT_EQ(sheet.Dialog().findChild<QProgressBar*>()->value(), 41);
}

// A stage that counts sectors of the image (its writing and its verification) shows its speed; the
// encoding, whose units are no sectors, shows none.
TEST(CQuilvarProgressSheet, AWriteAndItsVerificationShowTheirSpeedTheEncodingNone)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Saving"));
    sheet.SetString(TCFString("Copying and compressing"), false);
    sheet.SetTotalToDo(10000);
    sheet.SetProgress(100);
    sheet.SetTimer(50);
    EXPECT_TRUE(sheet.SpeedText().isEmpty());
    EXPECT_FALSE(sheet.TimeLeftText().isEmpty());

    sheet.SetString(TCFString("Writing \u201cCopy.iso\u201d\u2026"), true);
    EXPECT_EQ(sheet.StageText(), QStringLiteral("Writing \u201cCopy.iso\u201d\u2026"));
    sheet.SetTotalToDo(20000);
    EXPECT_TRUE(sheet.SpeedText().isEmpty()) << "a new stage has no speed before its first rate";
    sheet.SetProgress(5000);
    sheet.SetTimer(2500);  // 2,500 sectors of 2,048 bytes a second
    EXPECT_EQ(sheet.SpeedText(), QStringLiteral("5.1 MB/s"));
    EXPECT_EQ(sheet.TimeLeftText(), QStringLiteral("00:06 left"));

    sheet.SetString(TCFString("Verifying \u201cCopy.iso\u201d\u2026"), true);
    sheet.SetTotalToDo(20001);
    EXPECT_TRUE(sheet.SpeedText().isEmpty());
    sheet.SetProgress(1000);
    sheet.SetTimer(10000);
    EXPECT_EQ(sheet.SpeedText(), QStringLiteral("20.5 MB/s"));
}

TEST(CQuilvarProgressSheet, PauseHoldsTheEncodingUntilResumeOrTheSheetGoes)
{
    {
        CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Saving"));
        QPushButton* pause = sheet.PauseButton();
        const QString pauseText = pause->text();
        ASSERT_TRUE(pause->isEnabled());
        pause->click();
        EXPECT_TRUE(UPauseEncoder::IsPaused());
        EXPECT_NE(pause->text(), pauseText) << "the button now resumes";
        pause->click();
        EXPECT_FALSE(UPauseEncoder::IsPaused());
        EXPECT_EQ(pause->text(), pauseText);
        pause->click();
        EXPECT_TRUE(UPauseEncoder::IsPaused());
    }
    EXPECT_FALSE(UPauseEncoder::IsPaused()) << "a sheet that goes takes its pause with it";
}

TEST(CQuilvarProgressSheet, OnceWritingDisablesPausingAPauseIsLiftedAndTheButtonDisabled)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Saving"));
    sheet.PauseButton()->click();
    ASSERT_TRUE(UPauseEncoder::IsPaused());
    {
        StDisablePauseEncoder writing;
        sheet.SetTotalToDo(2294922);
        EXPECT_FALSE(sheet.PauseButton()->isEnabled());
        sheet.PauseButton()->click();
        EXPECT_FALSE(UPauseEncoder::IsPaused());
    }
    EXPECT_FALSE(UPauseEncoder::IsPaused()) << "the pause does not come back after the writing";
}

TEST(CQuilvarProgressSheet, StopAsksTheCopyToStopAndTheSheetStaysUntilItHas)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Saving"));
    EXPECT_NO_THROW(sheet.CheckCancelCondition());
    sheet.StopButton()->click();
    EXPECT_TRUE(sheet.IsCancelled());
    EXPECT_TRUE(sheet.Dialog().isVisible());
    EXPECT_FALSE(sheet.StopButton()->isEnabled());
    EXPECT_FALSE(sheet.PauseButton()->isEnabled());
    try {
        sheet.CheckCancelCondition();
        ADD_FAILURE() << "no stop";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrUserCanceled);
    }
}

// The Stop button, Escape (a reject) and the close box each ask; only a yes stops, and the sheet stays
// on show either way until the copy ends and takes it down.
TEST(CQuilvarProgressSheet, AStopTakesEffectOnlyWhenTheUserConfirmsIt)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Copying"));
    int asked = 0;
    bool answer = false;
    sheet.SetStopConfirmation([&] {
        ++asked;
        return answer;
    });
    QDialog& dialog = sheet.Dialog();
    QPushButton* const stop = sheet.StopButton();

    const std::function<void()> ways[] = {[stop] { stop->click(); }, [&dialog] { dialog.reject(); },
                                          [&dialog] { dialog.close(); }};
    for (const auto& way : ways) {
        way();
        EXPECT_FALSE(sheet.IsCancelled());
        EXPECT_TRUE(dialog.isVisible());
    }
    EXPECT_EQ(asked, 3);
    EXPECT_NO_THROW(sheet.CheckCancelCondition());

    answer = true;
    dialog.reject();
    EXPECT_TRUE(sheet.IsCancelled());
    EXPECT_TRUE(dialog.isVisible());
    try {
        sheet.CheckCancelCondition();
        ADD_FAILURE() << "a confirmed stop must end the copy";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrUserCanceled);
    }
    // A stop once taken is not asked about again.
    stop->click();
    EXPECT_EQ(asked, 4);
}

TEST(CQuilvarProgressSheet, WithoutAConfirmationAStopIsTakenAtOnce)
{
    CQuilvarProgressSheet sheet(nullptr, QStringLiteral("Copying"));
    sheet.Dialog().reject();
    EXPECT_TRUE(sheet.IsCancelled());
}
