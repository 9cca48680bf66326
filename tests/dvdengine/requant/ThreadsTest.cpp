/*
 * Sets the thread count and checks what is then returned.
 */
#include "dvdengine/requant/Threads.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

namespace dvdengine {
namespace {

TEST(RequantThreads, CountIsSetAndZeroOrLessRestoresTheDefault)
{
    // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
    const int fallback = std::clamp(int(std::thread::hardware_concurrency()), 1, kMaxDefaultRequantThreads);
    for (const int restore : {0, -3}) {
        SetRequantThreads(3);
        EXPECT_EQ(RequantThreads(), 3);
        SetRequantThreads(restore);
        EXPECT_EQ(RequantThreads(), fallback);
    }
    SetRequantThreads(32);
    EXPECT_EQ(RequantThreads(), 32);
    // Leaves the default for later tests.
    SetRequantThreads(0);
}

}  // namespace
}  // namespace dvdengine
