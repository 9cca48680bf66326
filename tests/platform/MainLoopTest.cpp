/*
 * Tests timers, posted work, failures and quitting on the platform's main loop. A test arranges
 * callbacks, turns the loop itself through RunUntil, WaitForEvents or RunMainLoop, and then checks
 * what the callbacks changed. Most callbacks capture locals by reference, so they must have run or
 * been removed before the test returns. Exceptions that leave a callback go to the handler
 * installed by the fixture, which collects their texts.
 */
#include "platform/MainLoop.h"
#include "platform/Errors.h"
#include "platform/Failure.h"

#include <gmock/gmock.h>

#include <atomic>
#include <chrono>
#include <numeric>
#include <stdexcept>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

class MainLoop : public testing::Test {
protected:
    void SetUp() override
    {
        // Static, so that the pointers handed over stay valid after SetUp returns; the null ends
        // the list as it does for main.
        static int argc = 1;
        static char name[] = "platform_tests";
        static char* argv[] = {name, nullptr};
        platform::InitializeMainLoop(argc, argv);
        // The handler captures this fixture, so TearDown has to put the previous one back before
        // the fixture is destroyed.
        fPrevious = platform::SetLoopErrorHandler([this](std::exception_ptr error) {
            try {
                // Rethrowing is the way to get at the exception inside an exception_ptr.
                std::rethrow_exception(error);
            } catch (const std::exception& failure) {
                fReported.push_back(failure.what());
            }
        });
    }
    void TearDown() override { platform::SetLoopErrorHandler(fPrevious); }

    // Runs the loop until `done` holds, for at most a generous while.
    template <class Condition>
    bool RunUntil(Condition done)
    {
        const auto end = Clock::now() + std::chrono::seconds(20);
        while (!done() && Clock::now() < end)
            platform::WaitForEvents(10);
        return done();
    }

    std::vector<std::string> fReported;
    platform::LoopErrorHandler fPrevious;
};

using MainLoopThread = MainLoop;

TEST_F(MainLoop, OneShotAndRepeatingTimers)
{
    int once = 0, repeated = 0;
    platform::LoopTimer single([&] { ++once; });
    platform::LoopTimer repeating([&] { ++repeated; });
    single.Install(0.01, 0);
    repeating.Install(0.01, 0.01);
    EXPECT_TRUE(single.IsInstalled());
    // Five firings of the repeating timer give the single one time to show a wrong second firing.
    ASSERT_TRUE(RunUntil([&] { return repeated >= 5; }));
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single.IsInstalled());
    EXPECT_TRUE(repeating.IsInstalled());

    repeating.Remove();
    const int stopped = repeated;
    // Serves as a clock: its 0.1 seconds span ten intervals of the removed timer, enough for a
    // stray firing to show.
    platform::LoopTimer later([] {});
    later.Install(0.1, 0);
    ASSERT_TRUE(RunUntil([&] { return !later.IsInstalled(); }));
    EXPECT_EQ(repeated, stopped);
}

TEST_F(MainLoop, MovingTheNextFiring)
{
    int fired = 0;
    platform::LoopTimer timer([&] { ++fired; });
    // With an hour to go, only SetNextFireTime can make it fire during the test.
    timer.Install(3600, 3600);
    timer.SetNextFireTime(0.01);
    ASSERT_TRUE(RunUntil([&] { return fired == 1; }));
    // The interval stays: the next firing is an hour away again.
    EXPECT_TRUE(timer.IsInstalled());
    platform::WaitForEvents(50);
    EXPECT_EQ(fired, 1);
    // A removed timer is not brought back by moving its next firing.
    timer.Remove();
    timer.SetNextFireTime(0);
    platform::WaitForEvents(50);
    EXPECT_FALSE(timer.IsInstalled());
    EXPECT_EQ(fired, 1);
}

TEST_F(MainLoop, AnActionMayEndItsOwnTimer)
{
    int fired = 0;
    std::unique_ptr<platform::LoopTimer> timer;
    // The action destroys the timer that is running it, so the reset is its last step and nothing
    // captured is used afterwards.
    timer = std::make_unique<platform::LoopTimer>([&] {
        ++fired;
        timer.reset();
    });
    timer->Install(0, 0.01);
    ASSERT_TRUE(RunUntil([&] { return !timer; }));
    platform::WaitForEvents(50);
    EXPECT_EQ(fired, 1);

    platform::LoopTimer removing([&] { ++fired; });
    removing.Install(0, 0.01);
    // Here one timer's action removes another that is still repeating; no further firing may
    // follow.
    platform::LoopTimer remover([&] { removing.Remove(); });
    remover.Install(0.05, 0);
    ASSERT_TRUE(RunUntil([&] { return !remover.IsInstalled(); }));
    const int count = fired;
    platform::WaitForEvents(50);
    EXPECT_EQ(fired, count);
}

TEST_F(MainLoop, FailuresStopAtTheLoop)
{
    int fired = 0;
    platform::LoopTimer timer([&] {
        ++fired;
        throw std::runtime_error("timer failed");
    });
    timer.Install(0, 0.01);
    bool posted = false;
    // Fail throws inside a posted call, and the post queued behind it must still run.
    platform::PostToMainThread([] { platform::Fail(kErrDiskFull); });
    platform::PostToMainThread([&] { posted = true; });
    // A second firing can only happen if the first exception did not end the timer.
    ASSERT_TRUE(RunUntil([&] { return fired >= 2 && posted; }));
    timer.Remove();
    // The failing timer went on repeating, and the post after the failing one ran.
    EXPECT_THAT(fReported, testing::Contains("timer failed"));
    EXPECT_THAT(fReported, testing::Contains("platform error -34"));
}

TEST_F(MainLoop, PostingWaitsForTheNextTurn)
{
    std::vector<int> order;
    // Posting from the main thread does not run the call on the spot, which is why the list is
    // still empty below.
    platform::PostToMainThread([&] { order.push_back(1); });
    platform::PostToMainThread([&] { order.push_back(2); });
    EXPECT_TRUE(order.empty());
    ASSERT_TRUE(RunUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(MainLoopThread, TimersBelongToTheMainThread)
{
    int32_t code = 0;
    // The exception is caught inside the thread, because one leaving a thread's function would end
    // the program. If nothing is thrown, `code` stays 0 and the check fails.
    std::thread([&] {
        try {
            platform::LoopTimer timer([] {});
        } catch (const platform::Error& failure) {
            code = failure.Code();
        }
    }).join();
    EXPECT_EQ(code, kErrThreadProtocol);
}

TEST_F(MainLoopThread, WorkersPostToTheMainThread)
{
    constexpr int kThreads = 4, kPosts = 250;
    // One list per worker, appended to by the posted calls. These run on the main thread, so the
    // lists need no lock; the counter is atomic in case a call runs elsewhere.
    std::vector<std::vector<int>> received(kThreads);
    std::atomic<int> offMain = 0;
    bool workerThinksItIsMain = false;
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t)
        workers.emplace_back([&, t] {
            if (platform::IsMainThread())
                workerThinksItIsMain = true;
            for (int i = 0; i < kPosts; ++i)
                platform::PostToMainThread([&, t, i] {
                    if (!platform::IsMainThread())
                        ++offMain;
                    received[t].push_back(i);
                });
        });
    EXPECT_TRUE(platform::IsMainThread());
    // Waits for all 4 × 250 = 1000 posts, while the workers may still be posting.
    ASSERT_TRUE(RunUntil([&] {
        for (const auto& list : received)
            if (list.size() < size_t(kPosts))
                return false;
        return true;
    }));
    for (std::thread& worker : workers)
        worker.join();
    EXPECT_FALSE(workerThinksItIsMain);
    EXPECT_EQ(offMain, 0);
    // Each worker's posts run in the order it made them.
    for (const auto& list : received) {
        std::vector<int> expected(kPosts);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(list, expected);
    }
}

TEST_F(MainLoopThread, APostWakesAWaitingLoop)
{
    bool ran = false;
    std::thread worker([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        platform::PostToMainThread([&] { ran = true; });
    });
    const auto start = Clock::now();
    // The post comes after about 50 ms. If it did not wake the loop, this wait would last a full
    // minute and break the 30-second limit below. The loop that follows covers a wait ended early
    // by some other event.
    platform::WaitForEvents(60000);
    while (!ran && Clock::now() - start < std::chrono::seconds(30))
        platform::WaitForEvents(60000);
    worker.join();
    EXPECT_TRUE(ran);
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
}

TEST_F(MainLoopThread, AWorkerQuitsTheLoop)
{
    std::thread worker;
    // The worker is started from inside the running loop, so its quit cannot come before
    // RunMainLoop has begun.
    platform::PostToMainThread([&] { worker = std::thread([] { platform::QuitMainLoop(7); }); });
    EXPECT_EQ(platform::RunMainLoop(), 7);
    worker.join();
}

}  // namespace
