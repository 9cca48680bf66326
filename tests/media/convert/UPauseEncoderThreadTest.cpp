/*
 * Checks the switch that holds encoders while paused, and the guard that overrides it. The switch
 * is shared by the whole process, so a worker can block on it while the test's own thread flips
 * it. Meanwhile that thread keeps yielding and handling events, and the worker reports its return
 * through an atomic flag.
 */
#include "media/convert/UPauseEncoder.h"

#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"
#include "support/ThreadLayer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

class PauseEncoderThread : public testing::Test {
protected:
    void SetUp() override { StartThreadLayer(); }
    // Runs after a failed test too, so a pause does not leak into the next one.
    void TearDown() override { UPauseEncoder::SetIsPaused(false); }
};

class Worker : public LXThread::Runner {
public:
    explicit Worker(std::function<void()> body_)
        : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), body(std::move(body_))
    {
    }
    void Run() override { body(); }
    static void Start(std::function<void()> body) { (new Worker(std::move(body)))->GetThread()->Resume(); }

private:
    std::function<void()> body;
};

void ServeFor(int milliseconds)
{
    const LXTimeStamp until = LXTimeStamp::MillisecondsFromNow(milliseconds);
    while (LXTimeStamp::Now() < until) {
        LXThread::Yield(nullptr);
        platform::ProcessPendingEvents(1);
    }
}

// There is no time limit: it returns only once the flag is set.
void ServeUntil(const std::atomic<bool>& done)
{
    while (!done) {
        LXThread::Yield(nullptr);
        platform::ProcessPendingEvents(1);
    }
}

TEST_F(PauseEncoderThread, TheGuardOverridesTheSwitchUntilItGoes)
{
    UPauseEncoder::SetIsPaused(true);
    EXPECT_TRUE(UPauseEncoder::IsPaused());
    {
        StDisablePauseEncoder guard;
        EXPECT_FALSE(UPauseEncoder::IsPaused());
        UPauseEncoder::BlockWhilePaused();  // returns at once
        {
            StDisablePauseEncoder inner;
        }
        // Guards do not nest: the first to go re-enables pausing.
        EXPECT_TRUE(UPauseEncoder::IsPaused());
    }
    EXPECT_TRUE(UPauseEncoder::IsPaused());
    UPauseEncoder::SetIsPaused(false);
    EXPECT_FALSE(UPauseEncoder::IsPaused());
}

TEST_F(PauseEncoderThread, AWorkerWaitsUntilUnpaused)
{
    UPauseEncoder::SetIsPaused(true);
    std::atomic<bool> returned{false};
    // The body refers to a local flag, so the test must not end before the worker has set it;
    // ServeUntil sees to that.
    Worker::Start([&] {
        UPauseEncoder::BlockWhilePaused();
        returned = true;
    });
    // Gives the worker 60 milliseconds to start and, wrongly, to get past the pause.
    ServeFor(60);
    EXPECT_FALSE(returned);
    UPauseEncoder::SetIsPaused(false);
    ServeUntil(returned);
    EXPECT_TRUE(returned);
}

}  // namespace
