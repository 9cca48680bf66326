// The encoder's window services: its own progress dialog, shown while it lives, and the free-space
// question of the converted-items folder, installed for the life of the guard.
#include "videodisc/ui/MediaAssetEncoderWindowServices.h"

#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "framework/app/CApplication.h"
#include "framework/views/CWindow.h"
#include "mainwindow/CProgressDLOG.h"
#include "platform/windowing/Sheets.h"
#include "support/TestFiles.h"
#include "support/ui/AlertLog.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

TEST(MediaAssetEncoderWindowServices, TheEncodeShowsItsOwnProgressDialogWhileTheGuardLives)
{
    auto application = std::make_unique<CApplication>();
    application->InitializeApp();
    EXPECT_EQ(GetMediaAssetEncoderServices().MakeProgressDialog(), nullptr);
    {
        StMediaAssetEncoderWindowServices installed;
        std::unique_ptr<CProgressIndicator> progress = GetMediaAssetEncoderServices().MakeProgressDialog();
        auto* dialog = dynamic_cast<CProgressDLOG*>(progress.get());
        ASSERT_NE(dialog, nullptr);
        dialog->SetTotalToDo(400);
        dialog->SetProgress(100);
        dialog->SetString(TCFString("Copying \"Beach\""), false);
        QApplication::processEvents();
        ASSERT_NE(dialog->GetWindow(), nullptr);
        QWidget* window = dialog->GetWindow()->GetMacWindow();
        ASSERT_NE(window, nullptr);
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(dialog->GetTotalDone(), 100);
        // The folder's disk has room for a small encode; no one is asked.
        EXPECT_GE(GetMediaAssetEncoderServices().SpaceNeeded(1024, true), 1024);
    }
    EXPECT_EQ(GetMediaAssetEncoderServices().MakeProgressDialog(), nullptr);
}

// A question about the disc's TV standard warns: the write can go on, so it shows the caution icon, not
// the one of a failure.
TEST(MediaAssetEncoderWindowServices, TheTVStandardQuestionsShowTheCautionIcon)
{
    auto application = std::make_unique<CApplication>();
    application->InitializeApp();
    StMediaAssetEncoderWindowServices installed;
    for (const int16_t alert : {kAlertMixedStandards, kAlertNTSCSourcesOnPAL, kAlertPALSourcesOnNTSC}) {
        AlertLog log;
        GetMediaAssetEncoderServices().PresentStopAlert(alert, 2);
        ASSERT_EQ(log.types.size(), 1u) << alert;
        EXPECT_EQ(log.types[0], kAlertCautionAlert) << alert;
        EXPECT_FALSE(log.messages[0].isEmpty()) << alert;
    }
}
