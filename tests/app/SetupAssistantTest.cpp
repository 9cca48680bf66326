// The setup assistants: the page flow with hidden pages, Next and Finish held back until a page is
// complete, Quit for a required assistant, and the product assistant whose completion alone marks the
// first start done. On a real display it is driven by clicks and keys.
#include "app/CSetupAssistant.h"
#include "app/CVeskoApp.h"
#include "app/VeskoSetupAssistant.h"

#include "AppFixture.h"
#include "DisplayWindows.h"

#include "core/prefs/CVeskoPrefs.h"
#include "framework/app/Commands.h"
#include "support/ui/XDisplay.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>
#include <set>

namespace {

using namespace xdisplay;

// An assistant over the product's pages that hides the pages it is told to.
class PagesHidden : public CSetupAssistant {
public:
    explicit PagesHidden(std::set<int32_t> hidden) : fHidden(std::move(hidden)) {}
    // Pages count from 1. Hiding is decided here alone, so the base class has to ask for each page
    // it might move to.
    bool ShouldShowPanel(int32_t index) override { return fHidden.count(index) == 0; }
    using CSetupAssistant::GotoNext;
    using CSetupAssistant::GotoPrevious;
    std::set<int32_t> fHidden;
};

QAbstractButton* Button(CNibDialogDirector* director, const char* name)
{
    // Finds the button by its object name anywhere below the window; null when there is none.
    return director->GetNibDialog()->GetMacWindow()->findChild<QAbstractButton*>(name);
}

bool Shown(CNibDialogDirector* director, const char* name)
{
    // Asks isHidden and not isVisible, because a child counts as visible in Qt only when its
    // window is on the screen, and some tests never show theirs.
    QAbstractButton* button = Button(director, name);
    return button != nullptr && !button->isHidden();
}

bool Usable(CNibDialogDirector* director, const char* name)
{
    // Shown goes first, since it also rules out a missing button before isEnabled is called on it.
    return Shown(director, name) && Button(director, name)->isEnabled();
}

// Plays the user in the running assistant from a timer, the way its buttons do.
void WithRunningAssistant(int ms, std::function<void(VeskoSetupAssistant&)> act)
{
    // Running an assistant blocks until it ends, so the timer has to be set before the run and
    // fires inside its event loop. The action is moved into the timer because this function
    // returns long before then; whatever the action captures by reference must outlive the run.
    QTimer::singleShot(ms, [act = std::move(act)] {
        VeskoSetupAssistant* assistant = VeskoSetupAssistant::GetRunning();
        ASSERT_NE(assistant, nullptr);
        act(*assistant);
    });
}

class SetupAssistant : public testing::Test {
protected:
    // A finished run marks the first start done in the preferences. Resetting the version keeps
    // one test from seeing the completion of another. The application is a member, so it exists
    // before this uses gPrefs.
    void SetUp() override { gPrefs->SetLastSetupAssistantRunVersion(0); }
    StartedApp<CVeskoApp> fApp;
};

TEST_F(SetupAssistant, HiddenPagesAreSkippedBothWaysAndFinishComesOnTheLastShownPage)
{
    // Three pages with the second one hidden: Next goes from 1 to 3, Previous from 3 to 1, and
    // from page 1 there is one page left, not two.
    PagesHidden assistant({2});
    assistant.ISetupAssistant(3, false);
    EXPECT_EQ(assistant.GetCurrentPanel(), 1);
    EXPECT_EQ(assistant.GetNumPanelsLeftToDisplayAfterPanel(1), 1);
    assistant.GotoNext();
    EXPECT_EQ(assistant.GetCurrentPanel(), 3);
    assistant.GotoPrevious();
    EXPECT_EQ(assistant.GetCurrentPanel(), 1);

    // With page 3 hidden, page 2 has nothing left after it, so Finish has to take the place of
    // Next there, although it is not the last page by number.
    PagesHidden lastHidden({3});
    lastHidden.ISetupAssistant(3, false);
    lastHidden.GotoNext();
    EXPECT_EQ(lastHidden.GetCurrentPanel(), 2);
    EXPECT_EQ(lastHidden.GetNumPanelsLeftToDisplayAfterPanel(2), 0);
    EXPECT_TRUE(Shown(&lastHidden, "Fini"));
    EXPECT_FALSE(Shown(&lastHidden, "Next"));
    EXPECT_FALSE(Usable(&lastHidden, "Prev") && lastHidden.GetCurrentPanel() == 1);
}

TEST_F(SetupAssistant, TheAgreementHoldsNextBackAndARequiredAssistantOffersQuitUntilAccepted)
{
    // Each step leaves its name with + or -, and the whole list is compared after the run, so a
    // failure shows at which step the flow went another way.
    std::vector<std::string> seen;
    WithRunningAssistant(50, [&seen](VeskoSetupAssistant& assistant) {
        auto note = [&](const char* what, bool value) {
            seen.push_back(std::string(what) + (value ? "+" : "-"));
        };
        // A required assistant offers Quit in place of Cancel, and Back cannot be used on the
        // first page.
        note("quit", Shown(&assistant, "notQ"));
        note("cancel", Shown(&assistant, "not!"));
        note("back", Usable(&assistant, "Prev"));
        assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        note("next", Usable(&assistant, "Next"));  // the agreement is not accepted yet
        // The command is sent directly, past the disabled button, so the assistant itself must
        // refuse to leave the page.
        assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        note("stayed", assistant.GetCurrentPanel() == VeskoSetupAssistant::kAgreementPanel);
        // The agreement's scroll bar measures what is in view against the whole text, in pixels: its
        // handle is as long as the part shown.
        auto* agreement = assistant.GetNibDialog()->GetMacWindow()->findChild<QAbstractScrollArea*>("Text");
        note("scroll", agreement != nullptr && std::abs(agreement->verticalScrollBar()->pageStep() -
                                                        agreement->viewport()->height()) <= 2);
        Button(&assistant, "Accp")->click();
        // Nothing is to be installed: the accepted agreement is the last page.
        note("finish", Usable(&assistant, "Fini") && !Shown(&assistant, "Next"));
        note("quit", Shown(&assistant, "notQ"));
        assistant.ProcessHICommand(CSetupAssistant::kCmdPrevious);
        note("first", assistant.GetCurrentPanel() == VeskoSetupAssistant::kWelcomePanel);
        // Going back and forward again must not lose the acceptance: Finish can be used at once,
        // without a second click on the box.
        assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
        note("finish", Usable(&assistant, "Fini"));
        assistant.ProcessHICommand(CSetupAssistant::kCmdFinish);
    });
    // Returns when the assistant has ended, so the timer's notes are complete before they are
    // compared.
    EXPECT_TRUE(VeskoSetupAssistant::RunVeskoSetupAssistant(true));
    EXPECT_THAT(seen, testing::ElementsAre("quit+", "cancel-", "back-", "next-", "stayed+", "scroll+",
                                           "finish+", "quit-", "first+", "finish+"));
    EXPECT_TRUE(VeskoSetupAssistant::FirstStartDone());
    EXPECT_EQ(VeskoSetupAssistant::GetRunning(), nullptr);
}

TEST_F(SetupAssistant, QuittingOrCancellingIsNotCompletingEvenWithEveryPageDone)
{
    const uint32_t endings[] = {CSetupAssistant::kCmdQuit, CDialogDirector::kHICommandCancel};
    for (const uint32_t ending : endings) {
        WithRunningAssistant(50, [ending](VeskoSetupAssistant& assistant) {
            assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
            Button(&assistant, "Accp")->click();
            assistant.ProcessHICommand(CSetupAssistant::kCmdNext);
            // By now all pages are done, so a false result below can come only from the way the
            // run was ended.
            ASSERT_TRUE(assistant.GetDidComplete());
            assistant.ProcessHICommand(ending);
        });
        EXPECT_FALSE(VeskoSetupAssistant::RunVeskoSetupAssistant(true)) << ending;
        EXPECT_FALSE(VeskoSetupAssistant::FirstStartDone());
    }
    // Refusing the agreement is not completing it either.
    WithRunningAssistant(50, [](VeskoSetupAssistant& assistant) { assistant.EndDialog(cmdCancel, false); });
    EXPECT_FALSE(VeskoSetupAssistant::RunVeskoSetupAssistant(false));
    EXPECT_FALSE(VeskoSetupAssistant::FirstStartDone());
}

TEST_F(SetupAssistant, ASecondAssistantWhileOneRunsIsRefused)
{
    // Starts as true, so that the test also fails if the timer's action never ran.
    bool second = true;
    WithRunningAssistant(50, [&second](VeskoSetupAssistant& assistant) {
        second = VeskoSetupAssistant::RunVeskoSetupAssistant(false);
        // Ends the first assistant, which is still running after the refusal; the outer call would
        // otherwise not return.
        assistant.EndDialog(cmdCancel, false);
    });
    EXPECT_FALSE(VeskoSetupAssistant::RunVeskoSetupAssistant(false));
    EXPECT_FALSE(second);
}

// ---- on a real display

TEST(OnSetupAssistantDisplay, ANewUserGoesThroughByKeysAndClicksAndFinishes)
{
    // This case needs a real X display. The last test in the file starts it there in a child
    // process; in an ordinary run it is skipped.
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("SETUP_ASSISTANT_DISPLAY");
    StartedApp<CVeskoApp> app;
    gPrefs->SetLastSetupAssistantRunVersion(0);
    std::vector<int32_t> pages;
    bool finishesHere = false;
    auto settle = [](VeskoSetupAssistant& assistant, const char* shot) {
        QWidget* window = assistant.GetNibDialog()->GetMacWindow();
        WaitUntilSettled(window);
        RunEventsFor(300);
        Screenshot(shot);
    };
    auto click = [](VeskoSetupAssistant& assistant, const char* name) {
        QAbstractButton* button = Button(&assistant, name);
        ClickAt(button, button->width() / 2, button->height() / 2);
        RunEventsFor(200);
    };
    WithRunningAssistant(1000, [&](VeskoSetupAssistant& assistant) {
        QWidget* window = assistant.GetNibDialog()->GetMacWindow();
        WaitUntil([window] { return window->isVisible(); });
        // Key presses go to the active window, so it is activated before the first Return.
        window->activateWindow();
        settle(assistant, "assistant-1-welcome.png");
        PressKey("Return");  // Next
        RunEventsFor(200);
        pages.push_back(assistant.GetCurrentPanel());
        PressKey("Return");  // Next is held back until the agreement is accepted
        RunEventsFor(200);
        pages.push_back(assistant.GetCurrentPanel());
        QAbstractButton* accept = Button(&assistant, "Accp");
        ClickAt(accept, 8, accept->height() / 2);  // on the box itself
        RunEventsFor(200);
        settle(assistant, "assistant-2-agreement.png");
        click(assistant, "Prev");
        pages.push_back(assistant.GetCurrentPanel());
        click(assistant, "Next");
        pages.push_back(assistant.GetCurrentPanel());
        // Nothing is to be installed: the agreement is the last page, and it finishes.
        finishesHere = Shown(&assistant, "Fini") && !Shown(&assistant, "Next");
        settle(assistant, "assistant-3-agreement-accepted.png");
        PressKey("Return");  // Finish
    });
    // A way out if a key or click gets lost: after 30 seconds the assistant is ended with a result
    // that is not a completion, so the test fails instead of hanging. If the run is already over,
    // GetRunning gives null and nothing happens.
    QTimer::singleShot(30000, [] {
        if (VeskoSetupAssistant* assistant = VeskoSetupAssistant::GetRunning())
            assistant->EndDialog(-1, false);
    });
    EXPECT_TRUE(VeskoSetupAssistant::RunVeskoSetupAssistant(true));
    // The pages after each step: Return leads to 2, the Return that is held back stays on 2, Back
    // leads to 1, and Next returns to 2.
    EXPECT_THAT(pages, testing::ElementsAre(2, 2, 1, 2));
    EXPECT_TRUE(finishesHere);
    EXPECT_TRUE(VeskoSetupAssistant::FirstStartDone());
}

TEST(SetupAssistantDisplay, UnderXvfbWithAWindowManager)
{
    // Runs the case above in a child process on a virtual display. The window manager is there
    // because activating a window depends on one, and xdotool sends the real keys and clicks.
    RunChildOnXvfb("OnSetupAssistantDisplay.*", "SETUP_ASSISTANT_DISPLAY", 1370,
                   {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
