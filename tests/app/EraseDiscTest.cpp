#include "AppFixture.h"
#include "DiscInfoFixture.h"

#include "app/CRecorderMenu.h"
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
    // The question names the disc by its kind and the recorder as the recorder list does.
    EXPECT_THAT(alerts.fTexts[0].toStdString(),
                HasSubstr("Erase the DVD-RW in " + CRecorderMenu::CurrentRecorderName().UTF8() + "?"));
    EXPECT_THAT(alerts.fTexts[1].toStdString(), HasSubstr("erased and ready"));
    EXPECT_EQ(alerts.fTypes[1], kAlertNoteAlert) << "a notice, not an error";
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

// A disc that can be written only once is not offered for erasing; asked all the same (by a script), the
// program names the disc and leaves it alone.
TEST_F(EraseDisc, AWriteOnceDiscIsNotOfferedAndARequestAnywayNamesTheDisc)
{
    Start(MediumKind::kDvdPlusR);
    EXPECT_FALSE(gBartender->IsCmdEnabled(cmdEraseDisc));
    AlertsSeen alerts;
    alerts.fAnswer = QStringLiteral("Erase Quickly");
    (*fApp)->DoCommand(cmdEraseDisc);
    ASSERT_EQ(alerts.fTexts.size(), 1u) << "no question to erase what cannot be erased";
    EXPECT_THAT(alerts.fTexts[0].toStdString(),
                HasSubstr("the DVD+R in " + CRecorderMenu::CurrentRecorderName().UTF8() + " is not one"));
    EXPECT_EQ(alerts.fTypes[0], kAlertStopAlert);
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
