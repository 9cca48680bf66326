#include "core/threads/CNanoThread.h"

#include "ThreadTesting.h"
#include "platform/MainLoop.h"

#include <thread>

namespace {

class NanoThread : public ThreadLayerTest {};

// The job runs on a thread of its own while the caller's loop keeps turning, and its results are there
// when Run returns; a job that throws still ends the wait.
TEST_F(NanoThread, RunsTheJobElsewhereWhileTheCallersEventsTurn)
{
    std::atomic<bool> served{false};
    platform::PostToMainThread([&] { served = true; });
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id worker;
    int64_t sum = 0;
    CNanoThread::Run([&] {
        worker = std::this_thread::get_id();
        // Long enough for the caller to take several turns.
        while (!served)
            LXThreadSleep(1);
        for (int64_t i = 1; i <= 1000000; ++i)
            sum += i;
    });
    EXPECT_NE(worker, caller);
    EXPECT_EQ(sum, 500000500000);
    EXPECT_TRUE(served);

    bool after = false;
    CNanoThread::Run([] { throw std::runtime_error("codec failure"); });
    CNanoThread::Run([&] { after = true; });
    EXPECT_TRUE(after);
}

}  // namespace
