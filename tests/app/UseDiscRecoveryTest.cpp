// The sheet that confirms disc recovery: only its confirming button answers cmdOK. On a real display it
// is answered by keys: Return confirms, Escape does not.
#include "dvdcopy/ui/UseDiscRecoveryDialog.h"

#include "AppFixture.h"
#include "CopyDocument.h"

#include "framework/app/Commands.h"
#include "framework/views/CWindow.h"
#include "support/ui/XDisplay.h"

#include <QAbstractButton>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers a modal sheet from inside its own event loop: a timer is queued first, because the call
// that opens the sheet returns only once it is answered. One test clicks a button found by its
// object name, the other presses real keys and is skipped without an X display. The last test
// starts that one again in a child process under Xvfb.
void AnswerWith(const char* button)
{
    QTimer::singleShot(50, [button] {
        UseDiscRecoveryDialog* dialog = UseDiscRecoveryDialog::GetRunning();
        ASSERT_NE(dialog, nullptr);
        auto* found = dialog->GetNibDialog()->GetMacWindow()->findChild<QAbstractButton*>(button);
        ASSERT_NE(found, nullptr) << button;
        found->click();
    });
}

}  // namespace

TEST(UseDiscRecovery, OnlyTheConfirmingButtonConfirms)
{
    StartedApp<CZivaCommonApp> app;
    AnswerWith("okay");
    EXPECT_EQ(UseDiscRecoveryDialog::DoUseDiscRecoveryDialog(), cmdOK);
    AnswerWith("cncl");
    EXPECT_NE(UseDiscRecoveryDialog::DoUseDiscRecoveryDialog(), cmdOK);
    EXPECT_EQ(UseDiscRecoveryDialog::GetRunning(), nullptr);
}

TEST(OnUseDiscRecoveryDisplay, ASheetOfTheMainWindowAnsweredByKeys)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("DISC_RECOVERY_DISPLAY");
    CopyDocument copy;
    QWidget* const window = copy.fDocument->GetWindow()->GetMacWindow();
    window->resize(900, 640);
    window->show();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(window));
    for (const char* key : {"Escape", "Return"}) {
        QTimer::singleShot(300, [key] {
            UseDiscRecoveryDialog* dialog = UseDiscRecoveryDialog::GetRunning();
            ASSERT_NE(dialog, nullptr);
            QWidget* sheet = dialog->GetNibDialog()->GetMacWindow();
            xdisplay::WaitUntilSettled(sheet);
            // Keys go to the active window, so the sheet is activated and events run for 200 ms
            // before the press.
            sheet->activateWindow();
            RunEventsFor(200);
            xdisplay::Screenshot(QStringLiteral("disc-recovery-sheet.png"));
            xdisplay::PressKey(QString::fromLatin1(key));
        });
        // If the key does not answer the sheet, this closes it after 20 seconds, so the test fails
        // instead of hanging.
        QTimer::singleShot(20000, [] {
            if (UseDiscRecoveryDialog* dialog = UseDiscRecoveryDialog::GetRunning())
                dialog->GetNibDialog()->GetMacWindow()->close();
        });
        const int32_t answer = UseDiscRecoveryDialog::DoUseDiscRecoveryDialog();
        EXPECT_EQ(answer == cmdOK, std::string(key) == "Return") << key;
    }
}

TEST(UseDiscRecoveryDisplay, UnderXvfbWithAWindowManager)
{
    // The pattern begins with "On", which this test's own suite name lacks, so the child does not
    // start itself again.
    RunChildOnXvfb("OnUseDiscRecoveryDisplay.*", "DISC_RECOVERY_DISPLAY", 1460,
                   {"Xvfb", "openbox", "xdotool"});
}
