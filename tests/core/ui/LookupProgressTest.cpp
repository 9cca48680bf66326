/*
 * A lookup's progress window is expected on screen from construction on, and a click on its stop
 * button has to turn the next Advance into an exception with the abort code.
 */
#include "core/Failure.h"
#include "core/ui/ULookupProgress.h"

#include <QPushButton>
#include <gmock/gmock.h>

TEST(LookupProgress, TheWindowShowsUntilStopIsPressedThenAdvanceThrows)
{
    CLookupProgressWindow progress;
    EXPECT_TRUE(progress.Window()->isVisible());
    EXPECT_NO_THROW(progress.Advance());
    auto* const stop = progress.Window()->findChild<QPushButton*>("stop");
    ASSERT_NE(stop, nullptr);
    stop->click();
    try {
        progress.Advance();
        ADD_FAILURE() << "Advance went on after Stop";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrProgressProcAborted);
    }
}
