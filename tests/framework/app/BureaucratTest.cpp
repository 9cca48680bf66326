/*
 * Checks the chain of command: a command climbs from supervisor to supervisor until one takes it,
 * and the gopher role changes hands only when its holder lets go. A Recorder at each level keeps
 * the one command named in its fHandles and leaves the rest to the base class, which sends them
 * up. The role lives in the global gGopher, so the tests that move it put it back to null at the
 * end.
 */
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CBureaucrat.h"
#include "framework/app/CChore.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDirector.h"
#include "framework/app/CDocument.h"
#include "framework/app/CError.h"
#include "framework/app/CSwitchboard.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Records the commands that reach it, and can refuse to give up the gopher role.
class Recorder : public CBureaucrat {
public:
    using CBureaucrat::CBureaucrat;
    void DoCommand(int32_t command) override
    {
        if (command == fHandles)
            fSeen.push_back(command);
        else
            CBureaucrat::DoCommand(command);
    }
    bool BecomeGopher(bool become) override
    {
        // Returning before the base class runs leaves gGopher untouched, and the bureaucrat that
        // asked for the role gets false.
        if (!become && fClings)
            return false;
        return CBureaucrat::BecomeGopher(become);
    }
    void ProviderChanged(CCollaborator* provider, int32_t reason, void* info) override
    {
        fReasons.push_back(reason);
        CBureaucrat::ProviderChanged(provider, reason, info);
    }
    int32_t fHandles = 0;
    bool fClings = false;
    std::vector<int32_t> fSeen;
    std::vector<int32_t> fReasons;
};

// Declare it before the bureaucrats: locals are destroyed in reverse order, so it clears gGopher
// after their destructors, which may still hand the role up.
struct GopherReset {
    ~GopherReset() { gGopher = nullptr; }
};

}  // namespace

TEST(Bureaucrat, CommandClimbsToTheFirstThatHandlesIt)
{
    Recorder top;
    top.fHandles = cmdSave;
    Recorder middle(&top);
    middle.fHandles = cmdCopy;
    Recorder pane(&middle);
    pane.DoCommand(cmdSave);
    pane.DoCommand(cmdCopy);
    pane.DoCommand(cmdPaste);  // nobody: dropped at the top
    EXPECT_EQ(top.fSeen, std::vector<int32_t>{cmdSave});
    EXPECT_EQ(middle.fSeen, std::vector<int32_t>{cmdCopy});
    EXPECT_TRUE(pane.fSeen.empty());
}

TEST(Bureaucrat, GopherThatClingsKeepsTheRole)
{
    GopherReset reset;
    Recorder top;
    Recorder first(&top);
    Recorder second(&top);
    ASSERT_TRUE(first.BecomeGopher(true));
    EXPECT_EQ(gGopher, &first);
    // The supervisor hears that a bureaucrat below it became the gopher.
    EXPECT_EQ(top.fReasons.back(), kBureaucratBecameGopher);
    first.fClings = true;
    EXPECT_FALSE(second.BecomeGopher(true));
    EXPECT_EQ(gGopher, &first);
    first.fClings = false;
    EXPECT_TRUE(second.BecomeGopher(true));
    EXPECT_EQ(gGopher, &second);
}

TEST(Bureaucrat, DestroyedGopherHandsTheRoleUp)
{
    GopherReset reset;
    Recorder top;
    {
        Recorder pane(&top);
        ASSERT_TRUE(pane.BecomeGopher(true));
    }
    // The pane died holding the role, so its supervisor has it now and gGopher does not dangle.
    EXPECT_EQ(gGopher, &top);
}
