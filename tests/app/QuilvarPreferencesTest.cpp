// The Preferences command of the copy program opens its own preferences window, and only one.
#include "AppFixture.h"

#include "app/CQuilvarApp.h"
#include "dvdcopy/ui/CQuilvarPrefsDialog.h"
#include "framework/app/CBartender.h"

#include <gtest/gtest.h>

TEST(QuilvarPreferences, TheCommandIsOfferedAndOpensTheCopyPreferencesOnce)
{
    StartedApp<CQuilvarApp> app;
    gBartender->UpdateAllMenus();
    ASSERT_TRUE(gBartender->IsCmdEnabled(cmdAppPreferences));
    app->DoCommand(cmdAppPreferences);
    auto* dialog = dynamic_cast<CQuilvarPrefsDialog*>(ZivaCommonPrefsDialog::GetPrefsDialog());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->GetNibDialog()->GetMacWindow()->isVisible());
    app->DoCommand(cmdAppPreferences);
    EXPECT_EQ(ZivaCommonPrefsDialog::GetPrefsDialog(), dialog);
    dialog->GetNibDialog()->UserClose();
    EXPECT_EQ(ZivaCommonPrefsDialog::GetPrefsDialog(), nullptr);
}
