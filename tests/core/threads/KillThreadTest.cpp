/*
 * Puts a worker into one kind of wait after another, kills it from the main thread and checks that
 * the kill came out of the wait as the expected error code. A table supplies the waits, the state
 * each should show and the codes. The worker runs its wait inside CodeOf, while the main thread
 * polls the worker's state so that the kill lands in the wait and not ahead of it. Two further
 * tests keep a thread in I/O mode, to see when the kill is delivered there and which callers of
 * Delete are refused.
 */
#include "ThreadTesting.h"

#include "core/threads/LXCondition.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXMutex.h"
#include "core/threads/LXSemaphore.h"
#include "core/threads/LXSharedQueue.h"
#include "platform/Errors.h"

#include <thread>

namespace {

using Group = LXThread::Group;

// What a worker blocks in; killing it must end every one of them.
struct Objects {
    // Locked by the main thread for a whole round, so a worker that asks for it has to block.
    LXMutex heldByMain;
    LXSemaphore empty{0};
    LXMutex conditionMutex;
    LXCondition condition;
    LXSharedQueue queue{true};
    TXSharedQueue<int> values{0};
    // Written only by NeverServed::Run, so it stays false unless the main thread serves the
    // request.
    std::atomic<bool> requestRan{false};
    // Set by the runner's fOnCancel; it is the only normal way out of the I/O mode loop.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> busy{false};  // set by the waits that keep running
};

// A request that leaves a trace if it is ever run. It refers to the flag and does not own it, so
// the flag has to outlive it.
class NeverServed : public LXMainThreadSwitcher {
public:
    explicit NeverServed(std::atomic<bool>& ran) : fRan(ran) {}
    int Run() override
    {
        fRan = true;
        return 0;
    }

private:
    std::atomic<bool>& fRan;
};

struct WaitKind {
    const char* name;
    // The state that shows the worker has arrived in its wait. A worker that wants the task
    // level's token shows kReady, since the main thread holds that token.
    LXThread::State stateWhileWaiting;
    int32_t killError;
    // What CodeOf is expected to report. It equals killError except for a kill with 0, which is
    // expected as 1 and so differs from the initial 0 of the test's variable.
    int32_t thrown;
    std::function<void(Objects&)> wait;
};

const WaitKind kWaits[] = {
    {"sleep", LXThread::kSleeping, -36, -36,
     [](Objects&) { LXThread::Current()->Sleep(LXTimeStamp::sForever, nullptr); }},
    {"sleep, killed with 0", LXThread::kSleeping, 0, 1,
     [](Objects&) { LXThread::Current()->Sleep(LXTimeStamp::sForever, nullptr); }},
    {"suspension", LXThread::kSuspended, -36, -36, [](Objects&) { LXThread::Current()->Suspend(nullptr); }},
    {"mutex", LXThread::kWaiting, -36, -36, [](Objects& o) { o.heldByMain.Lock(LXTimeStamp::sForever); }},
    {"semaphore", LXThread::kWaiting, -36, -36, [](Objects& o) { o.empty.Wait(LXTimeStamp::sForever); }},
    {"condition", LXThread::kWaiting, -36, -36,
     [](Objects& o) {
         StXMutex hold(o.conditionMutex);
         o.condition.Wait(o.conditionMutex);
     }},
    {"shared queue pop", LXThread::kWaiting, -36, -36, [](Objects& o) { o.queue.Next(-1); }},
    {"typed queue pop", LXThread::kWaiting, -36, -36,
     [](Objects& o) { o.values.Get(LXTimeStamp::sForever); }},
    {"shared queue push", LXThread::kRunning, -36, -36,
     [](Objects& o) {
         // The loop has no exit of its own: the entry ends only if the kill comes out of a call
         // inside it.
         for (int value = 0;; ++value) {
             o.values.Put(value);
             o.busy = true;
             LXThread::HardSleep(LXTimeStamp::MicrosecondsFromNow(50));
         }
     }},
    {"main-thread request", LXThread::kSuspended, -36, -36,
     [](Objects& o) {
         // Lives on the worker's stack and is gone once the kill unwinds the wait, so Run must not
         // be called on it afterwards.
         NeverServed request(o.requestRan);
         request.RunAsMain(false);
     }},
    {"task-level token", LXThread::kReady, -36, -36, [](Objects&) { StXTaskLevel task; }},
    {"I/O mode", LXThread::kRunning, -36, -36,
     [](Objects& o) {
         {
             StXIOMode io;
             o.busy = true;
             while (!o.cancelled)
                 LXThread::HardSleep(LXTimeStamp::MillisecondsFromNow(1));
         }
         // The guard is gone by now. Cancelling merely ended the loop, and the kill itself is
         // thrown from this yield.
         LXThreadYield();
     }},
};

// Answers false if the wait is not reached within ten seconds, so a worker that never blocks fails
// the test instead of hanging it.
bool StateReached(LXThread* thread, LXThread::State state, const std::atomic<bool>& started,
                  const Objects& objects)
{
    // Polls without taking turns: the main thread keeps the task level's token meanwhile.
    const LXTimeStamp deadline = LXTimeStamp::SecondsFromNow(10);
    const auto reached = [&] {
        // The state alone is not enough. A thread is also kRunning before it gets to its wait, so
        // those entries must have set busy as well; for "semaphore", started and kWaiting suffice.
        return started && thread->GetState() == state && (state != LXThread::kRunning || objects.busy);
    };
    while (!reached()) {
        if (!deadline.IsFuture())
            return false;
        UXThread::Sleep(200L);
    }
    return true;
}

class KillThread : public ThreadLayerTest {};

TEST_F(KillThread, WakesTheThreadFromEveryKindOfWait)
{
    for (const WaitKind& kind : kWaits) {
        SCOPED_TRACE(kind.name);
        // New for each round, so flags set by one kind of wait cannot satisfy the checks of the
        // next.
        Objects objects;
        StXMutex mainHolds(objects.heldByMain);
        StXInhibitRunAsMain noRequests(true);
        std::atomic<bool> started{false};
        std::atomic<int32_t> thrown{0};
        std::atomic<int> cancels{0};
        auto* runner = new FunctionThread([&] {
            thrown = CodeOf([&] {
                started = true;
                kind.wait(objects);
            });
        });
        // Set before Start, so the worker cannot run without it.
        runner->fOnCancel = [&] {
            ++cancels;
            objects.cancelled = true;
        };
        LXThread* thread = runner->GetThread();
        const int32_t id = runner->Start();
        ASSERT_TRUE(StateReached(thread, kind.stateWhileWaiting, started, objects));
        // With true, Delete returns only after the thread has ended, which is why the lookup that
        // follows must find nothing and the locals can be read.
        EXPECT_EQ(thread->Delete(kind.killError, true), 0);
        EXPECT_EQ(LXThread::FindThreadByID(id), nullptr);
        EXPECT_EQ(thrown, kind.thrown);
        EXPECT_FALSE(objects.requestRan);
        // Only a thread in I/O mode has its call cancelled. The number of cancels is left open:
        // one or more for "I/O mode", none for "mutex".
        EXPECT_EQ(cancels > 0, std::string(kind.name) == "I/O mode");
    }
}

TEST_F(KillThread, GroupGuardsLeaveTheKillForTheNextTurn)
{
    std::atomic<bool> inside{false};
    std::atomic<bool> killed{false};
    std::atomic<bool> leftGuards{false};
    std::atomic<int32_t> thrown{0};
    const int32_t id = Spawn(
        [&] {
            thrown = CodeOf([&] {
                {
                    StXFreeLevel free;
                    StXIOMode io;
                    inside = true;
                    // Ends only through fOnCancel, so the kill is already under way when the two
                    // guards are destroyed.
                    while (!killed)
                        LXThread::HardSleep(LXTimeStamp::MillisecondsFromNow(1));
                }
                // Destroying the guards threw nothing; the kill is still due.
                leftGuards = true;
                LXThreadYield();
            });
        },
        Group::kTaskLevel);
    ASSERT_TRUE(WaitOnMain([&] { return inside.load(); }));
    LXThread* thread = LXThread::FindThreadByID(id);
    auto* runner = static_cast<FunctionThread*>(thread->GetRunner());
    runner->fOnCancel = [&] { killed = true; };
    // Returns once the thread has left I/O mode, cancelling its call meanwhile.
    EXPECT_EQ(thread->Delete(-36, false), 0);
    EXPECT_TRUE(killed);
    // Delete was called with false and may return before the thread's end, so the end is awaited
    // before thrown is checked.
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_TRUE(leftGuards);
    EXPECT_EQ(thrown, -36);
}

TEST_F(KillThread, RefusesASecondKillerAndCallersOutsideTheLayer)
{
    // The target stays in I/O mode, so that its first killer keeps waiting for its end.
    std::atomic<bool> release{false};
    std::atomic<bool> inIO{false};
    const int32_t target = Spawn([&] {
        {
            StXIOMode io;
            inIO = true;
            // No fOnCancel is set here, so the kill cannot end this loop; only release does.
            while (!release)
                LXThread::HardSleep(LXTimeStamp::MillisecondsFromNow(1));
        }
        LXThreadYield();
    });
    ASSERT_TRUE(WaitOnMain([&] { return inIO.load(); }));
    LXThread* victim = LXThread::FindThreadByID(target);
    const int32_t killer = Spawn([victim] { victim->Delete(-36, true); });
    ASSERT_TRUE(WaitOnMain([&] {
        LXThread* thread = LXThread::FindThreadByID(killer);
        // The killer sleeping shows that it is inside Delete, waiting for the target. Asking
        // earlier could make the main thread the first killer.
        return thread && thread->GetState() == LXThread::kSleeping;
    }));
    EXPECT_EQ(victim->Delete(-36, true), kErrThreadProtocol);
    int fromOutside = 0;
    // A plain std::thread is unknown to the layer. Joining it before the result is read lets
    // fromOutside be an ordinary int.
    std::thread([&] { fromOutside = victim->Delete(-36, false); }).join();
    EXPECT_EQ(fromOutside, kErrThreadProtocol);
    release = true;
    EXPECT_TRUE(WaitForEnd(target) && WaitForEnd(killer));
}

}  // namespace
