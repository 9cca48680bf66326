#include "AppFixture.h"
#include "DiscInfoFixture.h"

#include "app/CVeskoApp.h"
#include "app/CZivaCommonApp.h"
#include "framework/app/CBartender.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using platform::scsi::DiscStatus;
using platform::scsi::MediumKind;
using testing::HasSubstr;

namespace {

class EraseDisc : public DiscInfoApp {
protected:
    // The medium as the test laid it out, in the application's current recorder.
    void Start(MediumKind kind)
    {
        Load(kind, {{1, "OLD_BACKUP", false}}, false);
        ASSERT_NO_FATAL_FAILURE(StartApp());
        gBartender->UpdateAllMenus();
    }
};

}  // namespace

TEST_F(EraseDisc, TheDiscMenuErasesARewritableDiscAfterAskingAndSaysSo)
{
    Start(MediumKind::kDvdMinusRw);
    EXPECT_TRUE(gBartender->IsCmdEnabled(cmdEraseDisc));
    AlertsSeen alerts;
    alerts.fAnswer = QStringLiteral("Erase Quickly");
    (*fApp)->DoCommand(cmdEraseDisc);
    ASSERT_EQ(alerts.fTexts.size(), 2u);
    EXPECT_THAT(alerts.fTexts[0].toStdString(), HasSubstr("Erase the disc"));
    EXPECT_THAT(alerts.fTexts[1].toStdString(), HasSubstr("erased and ready"));
    EXPECT_EQ(State().status, DiscStatus::kBlank);
    EXPECT_EQ(State().written, 0u);
    EXPECT_FALSE((*fApp)->IsBlanking());
}

TEST_F(EraseDisc, CancelLeavesTheDiscAsItWas)
{
    Start(MediumKind::kDvdMinusRw);
    AlertsSeen alerts;
    alerts.fAnswer = QStringLiteral("Cancel");
    (*fApp)->DoCommand(cmdEraseDisc);
    EXPECT_EQ(alerts.fTexts.size(), 1u) << "nothing more is said after Cancel";
    EXPECT_EQ(State().status, DiscStatus::kComplete);
    EXPECT_EQ(int32_t(State().written), fUsed);
}

TEST_F(EraseDisc, AWriteOnceDiscIsNotErasedAndTheFailureIsExplained)
{
    Start(MediumKind::kDvdPlusR);
    AlertsSeen alerts;
    alerts.fAnswer = QStringLiteral("Erase Quickly");
    (*fApp)->DoCommand(cmdEraseDisc);
    ASSERT_EQ(alerts.fTexts.size(), 2u);
    EXPECT_THAT(alerts.fTexts[1].toStdString(), HasSubstr("could not be erased. The disc in the drive"));
    EXPECT_THAT(alerts.fTexts[1].toStdString(), testing::Not(HasSubstr("^0")));
    EXPECT_EQ(State().status, DiscStatus::kComplete);
    EXPECT_EQ(int32_t(State().written), fUsed);
    EXPECT_FALSE((*fApp)->IsBlanking());
}

TEST(EraseDiscMenu, DimmedWithoutARecorder)
{
    StartedApp<CVeskoApp> app;
    URecorder::SetCurrentRecorder(nullptr);
    gBartender->UpdateAllMenus();
    EXPECT_FALSE(gBartender->IsCmdEnabled(cmdEraseDisc));
    app->DoCommand(cmdEraseDisc);  // nothing to erase: no question, no crash
}
