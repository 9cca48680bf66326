// The DVD copy's setup assistant: its pages in order, the recordings page never shown, completion only
// by Finish, and one assistant at a time. On a real display a new user goes through it by keys and
// clicks.
#include "app/QuilvarSetupAssistant.h"
#include "app/CQuilvarApp.h"

#include "AppFixture.h"

#include "framework/app/Commands.h"
#include "support/ui/XDisplay.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>

namespace {

using namespace xdisplay;

// Drives the setup assistant from inside its own run. RunQuilvarSetupAssistant returns only when
// the assistant has ended, so each case first schedules its actions on a timer, then starts the
// run, and checks what the actions gathered after it returns. The helpers find buttons and labels
// by object name in the assistant's window. The last two cases belong together: one needs a real
// display, the other starts it in a child process under Xvfb.
QAbstractButton* Button(QuilvarSetupAssistant& assistant, const char* name)
{
    return assistant.GetNibDialog()->GetMacWindow()->findChild<QAbstractButton*>(name);
}

// Call this before starting the run, whose event loop fires the timer. Callers capture locals by
// reference, which holds because the run returns before those locals go. With no assistant running
// the failure is recorded and act is not called.
void WithRunningAssistant(int ms, std::function<void(QuilvarSetupAssistant&)> act)
{
    QTimer::singleShot(ms, [act = std::move(act)] {
        QuilvarSetupAssistant* assistant = QuilvarSetupAssistant::GetRunning();
        ASSERT_NE(assistant, nullptr);
        act(*assistant);
    });
}

// The text of the page on show.
QString PageText(QuilvarSetupAssistant& assistant)
{
    // The visibility test keeps out labels of pages that are not on show, since the search covers
    // the whole window.
    QStringList texts;
    for (QLabel* label : assistant.GetNibDialog()->GetMacWindow()->findChildren<QLabel*>())
        if (label->isVisible() && label->objectName().startsWith(QStringLiteral("Exp")))
            texts << label->text();
    return texts.join(QStringLiteral("\n"));
}

QString PageTitle(QuilvarSetupAssistant& assistant)
{
    const QLabel* title =
        assistant.GetNibDialog()->GetMacWindow()->findChild<QLabel*>(QStringLiteral("Titl"));
    return title != nullptr ? title->text() : QString();
}

}  // namespace

TEST(QuilvarSetupAssistantPages, PagesComeInOrderWithoutTheRecordingsPageAndOnlyFinishCompletes)
{
    StartedApp<CQuilvarApp> app;
    std::vector<int32_t> pages;
    // Starts as true so that the check for false also proves that the scheduled actions ran.
    bool second = true;
    QString welcome;
    QStringList titles;
    WithRunningAssistant(50, [&](QuilvarSetupAssistant& assistant) {
        // A nested start while the first assistant is up: it must come back with false and leave
        // the running one in place.
        second = QuilvarSetupAssistant::RunQuilvarSetupAssistant(false);
        pages.push_back(assistant.GetCurrentPanel());
        welcome = PageText(assistant);
        assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        titles << PageTitle(assistant);
        // The first Next led to the page with the accept button; it is clicked before going
        // further. That page's title is kept, but its number is not recorded.
        Button(assistant, "Accp")->click();
        for (int i = 0; i < 3; ++i) {
            assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
            pages.push_back(assistant.GetCurrentPanel());
            titles << PageTitle(assistant);
            EXPECT_FALSE(PageText(assistant).isEmpty()) << "page " << assistant.GetCurrentPanel();
        }
        EXPECT_TRUE(Button(assistant, "Fini")->isEnabled() && !Button(assistant, "Fini")->isHidden());
        // Back from page 6 must land on 4, not 5. The Next after it returns to the last page,
        // where Finish is given.
        assistant.ProcessHICommand(CSetupAssistant::kCmdPrevious);
        pages.push_back(assistant.GetCurrentPanel());
        assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        assistant.ProcessHICommand(CSetupAssistant::kCmdFinish);
    });
    EXPECT_TRUE(QuilvarSetupAssistant::RunQuilvarSetupAssistant(false));
    EXPECT_FALSE(second) << "one assistant at a time";
    // 1 is the start, 3, 4 and 6 come from the three turns of the loop, and the final 4 from
    // Previous.
    EXPECT_THAT(pages, testing::ElementsAre(1, 3, 4, 6, 4)) << "the recordings page is skipped both ways";
    // The welcome promises only pages that come: each it names is one of the pages' titles.
    for (const char* promised : {"licence agreement", "how a copy is made", "where sources come from"}) {
        EXPECT_TRUE(welcome.contains(QLatin1String(promised))) << welcome.toStdString();
        EXPECT_TRUE(titles.contains(QLatin1String(promised), Qt::CaseInsensitive))
            << promised << " is no page: " << titles.join(QLatin1Char('|')).toStdString();
    }
    EXPECT_FALSE(welcome.contains(QLatin1String("what is included"))) << welcome.toStdString();
    EXPECT_EQ(QuilvarSetupAssistant::GetRunning(), nullptr);

    // Every page done, then Cancel: not completed.
    WithRunningAssistant(50, [](QuilvarSetupAssistant& assistant) {
        assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        Button(assistant, "Accp")->click();
        for (int i = 0; i < 3; ++i)
            assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        // The same steps as a completed run but for the ending, so the false result comes from
        // Cancel alone.
        assistant.EndDialog(cmdCancel, false);
    });
    EXPECT_FALSE(QuilvarSetupAssistant::RunQuilvarSetupAssistant(false));
}

// The copy program's first start runs its own assistant, the one whose pages its welcome names, and
// a finished one is not run again: the video disc's, of a licence and components alone, came up.
TEST(QuilvarSetupAssistantPages, TheCopyProgramsFirstStartRunsItsOwnAssistant)
{
    StartedApp<CQuilvarApp> app;
    gPrefs->SetLastSetupAssistantRunVersion(0);
    // RunSetupAssistant also returns true when nothing needs to run, as the second call below
    // shows, so its result alone would not prove that the assistant came up.
    bool ran = false;
    WithRunningAssistant(50, [&](QuilvarSetupAssistant& assistant) {
        ran = true;
        assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        Button(assistant, "Accp")->click();
        for (int i = 0; i < 3; ++i)
            assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        assistant.ProcessHICommand(CSetupAssistant::kCmdFinish);
    });
    EXPECT_TRUE(app->RunSetupAssistant(false));
    EXPECT_TRUE(ran);
    EXPECT_GE(gPrefs->GetLastSetupAssistantRunVersion(), 1u);
    // Done: a later start goes straight to the window.
    EXPECT_TRUE(app->RunSetupAssistant(false));
    // No actions were scheduled for the second call, so nothing would have answered an assistant
    // had one appeared.
    EXPECT_EQ(QuilvarSetupAssistant::GetRunning(), nullptr);
}

// Input goes through the X display here instead of ProcessHICommand, so events are run after each
// key or click before the next step relies on its effect.
TEST(OnQuilvarSetupAssistantDisplay, ANewUserGoesThroughByKeysAndClicks)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("QUILVAR_ASSISTANT_DISPLAY");
    StartedApp<CQuilvarApp> app;
    std::vector<int32_t> pages;
    WithRunningAssistant(500, [&](QuilvarSetupAssistant& assistant) {
        QWidget* window = assistant.GetNibDialog()->GetMacWindow();
        WaitUntil([window] { return window->isVisible(); });
        window->activateWindow();
        WaitUntilSettled(window);
        RunEventsFor(200);
        PressKey("Return");  // Next
        RunEventsFor(200);
        QAbstractButton* accept = Button(assistant, "Accp");
        // Clicks 8 pixels in from the left edge at half height, not in the middle of the widget.
        ClickAt(accept, 8, accept->height() / 2);
        RunEventsFor(200);
        for (const char* shot :
             {"quilvar-assistant-3.png", "quilvar-assistant-4.png", "quilvar-assistant-6.png"}) {
            QAbstractButton* next = Button(assistant, "Next");
            ClickAt(next, next->width() / 2, next->height() / 2);
            RunEventsFor(300);
            // Read only after events have run, so the number is that of the page the click led to.
            pages.push_back(assistant.GetCurrentPanel());
            Screenshot(shot);
        }
        PressKey("Return");  // Finish
    });
    // A fallback after 30 seconds: if a key or click went astray, the assistant is ended with
    // false, so the test fails instead of hanging.
    QTimer::singleShot(30000, [] {
        if (QuilvarSetupAssistant* assistant = QuilvarSetupAssistant::GetRunning())
            assistant->EndDialog(-1, false);
    });
    EXPECT_TRUE(QuilvarSetupAssistant::RunQuilvarSetupAssistant(true));
    EXPECT_THAT(pages, testing::ElementsAre(3, 4, 6));
}

// The filter picks the display case above, and the named variable is the one that case hands to
// UseChildDisplay.
TEST(QuilvarSetupAssistantDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnQuilvarSetupAssistantDisplay.*", "QUILVAR_ASSISTANT_DISPLAY", 1430,
                   {"Xvfb", "openbox", "xdotool"});
}
