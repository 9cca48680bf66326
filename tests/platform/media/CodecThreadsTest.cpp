// How many threads a codec starts follows the processors the job may run on, not the machine's count.
#include "platform/media/CodecThreads.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <thread>
#include <vector>

using namespace platform::media;

namespace {

// The processors of the calling thread's mask, in order.
std::vector<int> AllowedProcessors()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    std::vector<int> allowed;
    if (sched_getaffinity(0, sizeof mask, &mask) != 0)
        return allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &mask))
            allowed.push_back(cpu);
    return allowed;
}

}  // namespace

TEST(CodecThreads, FollowTheProcessorsTheJobIsHeldTo)
{
    const std::vector<int> allowed = AllowedProcessors();
    ASSERT_FALSE(allowed.empty());
    struct Case {
        int held;  // processors in the mask; 0 leaves the mask as it is
        int most;
        int expected;
    };
    const int all = int(allowed.size());
    const std::vector<Case> cases = {
        {1, 8, 1},
        {std::min(all, 2), 8, std::min(all, 2)},
        {0, 1, 1},
        {0, 0, 1},
        {0, 64, std::min(all, 64)},
        {std::min(all, 3), 2, std::min(all, 2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.held << " processors, at most " << c.most);
        int got = -1;
        // A thread of its own takes the mask, so the test program's threads keep theirs.
        std::thread worker([&] {
            if (c.held > 0) {
                cpu_set_t mask;
                CPU_ZERO(&mask);
                for (int i = 0; i < c.held; ++i)
                    CPU_SET(allowed[size_t(i)], &mask);
                if (sched_setaffinity(0, sizeof mask, &mask) != 0)
                    return;
            }
            got = CodecThreads(c.most);
        });
        worker.join();
        EXPECT_EQ(got, c.expected);
    }
}
