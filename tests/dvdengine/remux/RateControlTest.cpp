#include "dvdengine/remux/RateControl.h"

#include <gtest/gtest.h>

using namespace dvdengine;
using namespace dvdengine::remux;

namespace {

// A measured ladder of five rungs, of VOBUs of 250 sectors.
Ladder FiveRungs()
{
    Ladder ladder;
    ladder.indexes = {0, 1, 3, 11, 15};
    ladder.ratios = {1'000'000, 560'000, 500'000, 357'000, 280'000};
    ladder.sectorsPerVobu = 250;
    return ladder;
}

TEST(RemuxRateControl, StartIndexAndTimingFollowTheRatio)
{
    // A step about every 48th VOBU (taken to be 256 sectors until measured), every 30th at most: a
    // short title gets as many steps as a long one.
    struct Case {
        uint64_t source, target;
        int32_t index, countdown, interval;
    };
    for (const Case c :
         {Case{1'000'000, 1'200'000, 0, 60, 30}, Case{100'000, 90'000, 1, 16, 8},
          Case{1'000'000, 899'999, 2, 60, 30}, Case{100'000, 39'000, 12, 16, 8},
          Case{49'999, 30'000, 4, 8, 4}, Case{3'000, 2'000, 4, 2, 1}, Case{100'000, 0, 12, 16, 8}}) {
        RateControl state;
        state.Start(c.source, c.target, 16, 7);
        EXPECT_EQ(state.startIndex, c.index) << c.source << " " << c.target;
        EXPECT_EQ(state.currentIndex, c.index);
        EXPECT_EQ(state.countdown, c.countdown) << c.source;
        EXPECT_EQ(state.interval, c.interval) << c.source;
        EXPECT_EQ(state.referenceSource, 7u);
    }
}

// A measured ladder: the control starts on the weakest rung within the target, steps rung by rung, and leaves
// a rung at once when the rest of the source would not fit the limit even at the strongest rung after it.
TEST(RemuxRateControl, ALadderIsSteppedRungByRungAndGuardsTheLimit)
{
    const Ladder ladder = FiveRungs();
    RateControl state;
    state.Start(100'000, 52'000, 16, 0);
    state.UseLadder(ladder, 100'000, 52'000);
    EXPECT_EQ(state.currentIndex, 3);  // 0.50 is the first within 0.52
    EXPECT_EQ(state.interval, 8);      // 400 VOBUs
    EXPECT_EQ(state.RungOf(2), 2);     // an index off the ladder counts as the rung past it
    EXPECT_EQ(state.IndexOf(4), 15);

    // Early and well under the target: down one rung, not one index.
    state.countdown = 0;
    RateEstimate estimate;
    ASSERT_TRUE(RateControlStep(state, RatePoint{20'000, 8'000, 20'000, 8'000, 20'250, 8'100}, 100'000,
                                52'000, &estimate, 53'000));
    EXPECT_TRUE(estimate.stepped);
    EXPECT_FALSE(estimate.guarded);
    EXPECT_EQ(state.currentIndex, 1);

    // Late, with little room left: the guard climbs past what one step would take.
    state.countdown = 0;
    ASSERT_TRUE(RateControlStep(state, RatePoint{96'000, 51'000, 96'000, 51'000, 96'250, 51'250}, 100'000,
                                52'000, &estimate, 52'500));
    EXPECT_TRUE(estimate.guarded);
    EXPECT_EQ(state.currentIndex, 15);

    // A ladder that does not start at index 0, or a stream that does not shrink, is not taken.
    RateControl plain;
    plain.Start(100'000, 52'000, 16, 0);
    Ladder odd = ladder;
    odd.indexes[0] = 1;
    plain.UseLadder(odd, 100'000, 52'000);
    EXPECT_TRUE(plain.ladder.indexes.empty());
    RateControl fits;
    fits.Start(100'000, 120'000, 16, 0);
    fits.UseLadder(ladder, 100'000, 120'000);
    EXPECT_EQ(fits.currentIndex, 0);
    EXPECT_TRUE(fits.ladder.indexes.empty());
}

// A stream of a few VOBUs is blended between the rung within its target and the weaker one before it. A
// projection under the target leaves the blend be, and so does one over it by less than a tenth of what
// is still to come, which a few VOBUs cannot tell; one further over leaves the blend for its own rung, the
// stronger of the two, and not for the rung after it, which a short stream has no steps left to undo.
TEST(RemuxRateControl, AStepUpFromABlendTakesTheBlendsOwnRung)
{
    RateControl state;
    state.Start(4'000, 2'100, 16, 0);
    state.UseLadder(FiveRungs(), 4'000, 2'100);
    EXPECT_EQ(state.currentIndex, 3);
    EXPECT_EQ(state.blendIndex, 1);
    EXPECT_EQ(state.blendPermille, 391u);  // (0.525 - 0.500) / (0.560 - 0.500) x 0.94

    RateEstimate estimate;
    state.countdown = 0;
    ASSERT_TRUE(RateControlStep(state, RatePoint{1'000, 450, 1'000, 450, 1'250, 560}, 4'000, 2'100, &estimate,
                                2'150));
    EXPECT_FALSE(estimate.stepped);
    EXPECT_EQ(state.blendIndex, 1);

    // 2,180 projected, 80 over; three quarters are to come, a tenth of which is 157.
    state.countdown = 0;
    ASSERT_TRUE(RateControlStep(state, RatePoint{1'000, 545, 1'000, 545, 1'250, 680}, 4'000, 2'100, &estimate,
                                2'150));
    EXPECT_GT(estimate.estimate, 2'100u + 60);
    EXPECT_FALSE(estimate.stepped);
    EXPECT_EQ(state.blendIndex, 1);

    state.countdown = 0;
    ASSERT_TRUE(RateControlStep(state, RatePoint{2'000, 1'150, 2'000, 1'150, 2'250, 1'290}, 4'000, 2'100,
                                &estimate, 2'150));
    EXPECT_TRUE(estimate.stepped);
    EXPECT_EQ(state.currentIndex, 3);
    EXPECT_EQ(state.blendIndex, -1);
    EXPECT_EQ(state.blendPermille, 0u);
}

TEST(RemuxRateControl, StepsWhenTheEstimateLeavesTheBands)
{
    RateControl state;
    state.Start(4'000'000, 2'000'000, 16, 0);
    state.countdown = 0;
    state.currentIndex = 5;
    state.average = 50'000;
    // m = 50: E = (3 h + r) / 4 with h = f S / e = 2,100,000 and r = 1,900,000.
    RatePoint point{1'904'761, 1'000'000, 2'000'000, 1'000'000};
    state.referenceSource = 1'000'000;
    state.referenceOutput = 100'000;
    // r = f + 900,000 x (S - e) / 1,000,000 with S - e = 2,095,239: 1,885,715.
    RateEstimate estimate;
    ASSERT_TRUE(RateControlStep(state, point, 4'000'000, 2'000'000, &estimate));
    EXPECT_EQ(estimate.whole, 1'000'000ull * 4'000'000 / 1'904'761);
    EXPECT_EQ(estimate.estimate, (3 * estimate.whole + estimate.recent) / 4);
    EXPECT_EQ(state.upperBand, 2'500u);
    EXPECT_EQ(state.lowerBand, 10'000u);
    EXPECT_TRUE(estimate.stepped);
    EXPECT_EQ(state.currentIndex, 6);
    EXPECT_EQ(state.countdown, state.interval);
    EXPECT_EQ(state.referenceSource, 2'000'000u);
}

TEST(RemuxRateControl, LatePhaseBandsLimitsAndAverage)
{
    RateControl state;
    state.Start(4'000'000, 2'000'000, 16, 0);
    state.countdown = 0;
    state.currentIndex = 9;
    state.average = 24'000;  // 2.4
    state.steps = 1'000'000;
    // Late phase, far over the target: the index would go up, but G = 4 keeps it at 8.
    RatePoint point{2'000'000, 1'990'000, 2'000'000, 1'990'000};
    RateEstimate estimate;
    ASSERT_TRUE(RateControlStep(state, point, 4'000'000, 2'000'000, &estimate));
    EXPECT_TRUE(estimate.latePhase);
    EXPECT_EQ(state.upperBand, 25u);
    EXPECT_EQ(state.lowerBand, 2'000u);
    EXPECT_EQ(state.currentIndex, 8);

    // An index at the top that should go up stays there, but the step still counts.
    RateControl top;
    top.Start(4'000'000, 2'000'000, 16, 0);
    top.countdown = 0;
    top.currentIndex = 15;
    top.average = 150'000;
    ASSERT_TRUE(RateControlStep(top, RatePoint{1'000'000, 1'000'000, 1'000'000, 1'000'000}, 4'000'000,
                                2'000'000, &estimate));
    EXPECT_TRUE(estimate.stepped);
    EXPECT_EQ(top.currentIndex, 15);
    EXPECT_EQ(top.referenceSource, 1'000'000u);
}

TEST(RemuxRateControl, CountdownAndGuardedDivisions)
{
    RateControl state;
    state.Start(40'000, 20'000, 16, 0);
    ASSERT_EQ(state.countdown, 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(RateControlStep(state, RatePoint{}, 40'000, 20'000));
    // Nothing read, nothing moved, a target of 0: none of these divides by zero.
    EXPECT_TRUE(RateControlStep(state, RatePoint{}, 40'000, 20'000));
    state.countdown = 0;
    EXPECT_TRUE(RateControlStep(state, RatePoint{0, 10, 0, 10}, 40'000, 0));
    state.countdown = 0;
    RateControl none;
    none.Start(10, 20, 16, 0);
    none.countdown = 0;
    EXPECT_FALSE(RateControlStep(none, RatePoint{5, 5, 5, 5}, 10, 20));
}

}  // namespace
