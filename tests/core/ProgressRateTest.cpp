/*
 * Checks that the rate is the total since Start divided by the time since then, told at most once
 * a second, using made-up times so that nothing has to wait.
 */
#include "core/CProgressRate.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

TEST(ProgressRate, TellsTheRateOfTheStageOnceASecondFromItsStart)
{
    const CProgressRate::Clock::time_point start{};
    CProgressRate rate;
    rate.Start(start);
    EXPECT_FALSE(rate.Add(500, start + milliseconds(400))) << "too early: the first burst says little";
    const auto first = rate.Add(500, start + milliseconds(1000));
    ASSERT_TRUE(first);
    EXPECT_DOUBLE_EQ(*first, 1000.0);
    EXPECT_FALSE(rate.Add(1000, start + milliseconds(1500))) << "at most once a second";
    // The 1000 added at 1500 ms counts although no rate was told then: 3000 in 2 seconds.
    const auto second = rate.Add(1000, start + milliseconds(2000));
    ASSERT_TRUE(second);
    EXPECT_DOUBLE_EQ(*second, 1500.0);

    // A new stage forgets the old one's count and time.
    rate.Start(start + milliseconds(5000));
    EXPECT_FALSE(rate.Add(100, start + milliseconds(5500)));
    // 200 over the 2 seconds since the new start.
    const auto fresh = rate.Add(100, start + milliseconds(7000));
    ASSERT_TRUE(fresh);
    EXPECT_DOUBLE_EQ(*fresh, 100.0);
    // Nothing done is no rate.
    rate.Start(start);
    EXPECT_FALSE(rate.Add(0, start + milliseconds(3000)));
}

}  // namespace
