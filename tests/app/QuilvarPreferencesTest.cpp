// The Preferences command of the copy program opens its own preferences window, and only one.
#include "AppFixture.h"

#include "app/CQuilvarApp.h"
#include "dvdcopy/ui/CQuilvarPrefsDialog.h"
#include "export/device/UQ2Exporter.h"
#include "framework/app/CBartender.h"

#include <gtest/gtest.h>

#include <QLabel>

// Opens the preferences window by sending the command to a started application, then reads it back
// through the static GetPrefsDialog, which gives null once the window is closed. Each case casts
// that pointer to the copy program's own dialog class, so a different preferences window would
// fail the cast. Both end with UserClose.
TEST(QuilvarPreferences, TheCommandIsOfferedAndOpensTheCopyPreferencesOnce)
{
    StartedApp<CQuilvarApp> app;
    gBartender->UpdateAllMenus();
    ASSERT_TRUE(gBartender->IsCmdEnabled(cmdAppPreferences));
    app->DoCommand(cmdAppPreferences);
    auto* dialog = dynamic_cast<CQuilvarPrefsDialog*>(ZivaCommonPrefsDialog::GetPrefsDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetNibDialog()->GetMacWindow()->isVisible());
    // The second command must find the open window: the same pointer, not merely another dialog of
    // the same class.
    app->DoCommand(cmdAppPreferences);
    EXPECT_EQ(ZivaCommonPrefsDialog::GetPrefsDialog(), dialog);
    dialog->GetNibDialog()->UserClose();
    EXPECT_EQ(ZivaCommonPrefsDialog::GetPrefsDialog(), nullptr);
}

// The program gives the window its recordings' device: the row shows, and names the target chosen
// for recordings.
TEST(QuilvarPreferences, TheRecordingsDeviceRowNamesTheRecordingsTarget)
{
    StartedApp<CQuilvarApp> app;
    UQ2Exporter::Initialize();
    // Chosen before the window opens, with the same true flag that the expected name is read with
    // below.
    UQ2Exporter::SelectExportFormat(q2::kIPhone, true);
    app->DoCommand(cmdAppPreferences);
    auto* dialog = dynamic_cast<CQuilvarPrefsDialog*>(ZivaCommonPrefsDialog::GetPrefsDialog());
    ASSERT_NE(dialog, nullptr);
    QWidget* window = dialog->GetNibDialog()->GetMacWindow();
    auto* button = window->findChild<QWidget*>(QStringLiteral("TivB"));
    ASSERT_NE(button, nullptr);
    // isHidden asks whether the row itself was hidden, not whether it is on screen now.
    EXPECT_FALSE(button->isHidden());
    auto* text = qobject_cast<QLabel*>(window->findChild<QWidget*>(QStringLiteral("TivT")));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), UQ2Exporter::GetSelectedExporter(true)->GetName(true).Ref());
    dialog->GetNibDialog()->UserClose();
    UQ2Exporter::Dispose();
}
