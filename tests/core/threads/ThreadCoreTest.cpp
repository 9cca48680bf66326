/*
 * Tests the thread layer itself: starting, scheduling groups, ids, critical sections, kills, live
 * exceptions and priorities. A runner creates its thread at construction and lets the body run
 * only after Start; the helpers then wait for the end by id. Threads at task level take turns with
 * the main thread, while those at the free level run in parallel with it, and several tests rest
 * on this difference. Workers write what they see into variables that the test reads after they
 * have ended.
 */
#include "ThreadTesting.h"

#include "core/threads/LXSemaphore.h"
#include "core/threads/LXThreadGlobals.h"
#include "core/threads/LXThreadSet.h"
#include "platform/Errors.h"
#include "platform/MainLoop.h"

#include <pthread.h>
#include <thread>

namespace {

using Group = LXThread::Group;

TEST(ThreadCoreBeforeInit, YieldAnswersThatTheLayerIsNotStarted)
{
    // The threadsafe style runs the statement in a freshly started copy of the test program, so
    // the layer is not yet started there, whatever other tests have done in this process. The exit
    // code carries the result back.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const bool ok = LXThread::Yield(nullptr) == -2 && LXThreadInMainThread() &&
                            !LXThread::Current() && LXThread::FindThreadByID(1) == nullptr;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

class ThreadCore : public ThreadLayerTest {};

TEST_F(ThreadCore, YieldOutsideTheLayerAndInsideACriticalSection)
{
    // The fixture has already started the layer, so a second Init is refused.
    EXPECT_EQ(LXThread::Init(), kErrParam);
    EXPECT_TRUE(LXThreadInMainThread());
    EXPECT_EQ(LXThread::Current(), LXThread::MainThread());
    EXPECT_EQ(LXThread::MainThread()->GetID(), 1);
    int fromOtherThread = 0;
    std::thread([&] { fromOtherThread = LXThread::Yield(nullptr); }).join();
    // Yield answers -1 to a thread that the layer does not know, as opposed to -2 when the layer
    // has not been started.
    EXPECT_EQ(fromOtherThread, -1);
    // The section lasts until the end of the test, so Yield is called with the lock held.
    StXCritical critical;
    EXPECT_EQ(LXThread::Yield(nullptr), 0);
}

TEST_F(ThreadCore, ThreadNeverResumedStaysSuspended)
{
    std::atomic<bool> ran{false};
    auto* runner = new FunctionThread([&] { ran = true; });
    LXThread* thread = runner->GetThread();
    WaitOnMain([&] { return thread->GetState() == LXThread::kSuspended; });
    // The turns give the thread ample chance to run by mistake. From Start on, only the id is
    // used, because the thread may end at any moment.
    for (int turn = 0; turn < 20; ++turn)
        LXThreadSleep(1);
    EXPECT_EQ(thread->GetState(), LXThread::kSuspended);
    EXPECT_FALSE(ran);
    const int32_t id = runner->Start();
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_TRUE(ran);
}

TEST_F(ThreadCore, IdsWrapAndSkipLiveThreads)
{
    LXSemaphore release(0);
    const auto parked = [&] { release.Wait(LXTimeStamp::sForever); };
    const int32_t first = Spawn(parked);
    {
        // The counter is shared with the creation of threads, so it is changed only inside a
        // critical section.
        StXCritical critical;
        LXThread::sGlo.load()->nextThreadID = 0x7FFFFFFF;
    }
    const int32_t last = Spawn(parked);
    {
        StXCritical critical;
        // After the largest positive id the numbering goes on at 10, not at 1, which is the id of
        // the main thread.
        EXPECT_EQ(LXThread::sGlo.load()->nextThreadID, 10);
        // The counter now points at an id whose thread is still parked, so the next thread must
        // skip it and get first + 1.
        LXThread::sGlo.load()->nextThreadID = first;
    }
    const int32_t next = Spawn(parked);
    EXPECT_EQ(last, 0x7FFFFFFF);
    EXPECT_NE(next, first);
    EXPECT_EQ(next, first + 1);
    // Each parked thread consumes one signal.
    for (int i = 0; i < 3; ++i)
        release.Signal();
    EXPECT_TRUE(WaitForEnd(first) && WaitForEnd(last) && WaitForEnd(next));
}

TEST_F(ThreadCore, FailedCreationThrowsAndLeavesNothingBehind)
{
    const int before = LXThread::sGlo.load()->masterSet->GetCount();
    int32_t nextID = 0;
    {
        StXCritical critical;
        // This is the id the failing thread would get; after the failure no thread may be found
        // under it.
        nextID = LXThread::sGlo.load()->nextThreadID;
    }
    // No system can give a thread a stack of a petabyte.
    pthread_attr_t defaults;
    // The default attributes hold for the whole process, so they are saved here and must be put
    // back before another thread is created. CodeOf turns the exception into a code, so the
    // restoring call is reached.
    pthread_getattr_default_np(&defaults);
    pthread_attr_t huge;
    pthread_attr_init(&huge);
    pthread_attr_setstacksize(&huge, size_t(1) << 50);
    pthread_setattr_default_np(&huge);
    const int32_t code = CodeOf([] { new FunctionThread([] {}); });
    pthread_setattr_default_np(&defaults);
    EXPECT_EQ(code, kErrNotEnoughMemory);
    EXPECT_EQ(LXThread::sGlo.load()->masterSet->GetCount(), before);
    EXPECT_EQ(LXThread::FindThreadByID(nextID), nullptr);
    // The layer goes on working.
    std::atomic<bool> ran{false};
    EXPECT_TRUE(WaitForEnd(Spawn([&] { ran = true; })));
    EXPECT_TRUE(ran);
}

TEST_F(ThreadCore, TaskLevelNeverRunsBesideTheMainThreadButTheFreeLevelDoes)
{
    std::atomic<bool> mainBusy{false};
    std::atomic<bool> stop{false};
    std::atomic<int> taskOverlaps{0};
    std::atomic<int> taskRounds{0};
    std::atomic<int> freeOverlaps{0};
    const int32_t task = Spawn(
        [&] {
            while (!stop) {
                if (mainBusy)
                    ++taskOverlaps;
                // The rounds are counted because a thread that never ran would show no overlaps
                // either.
                ++taskRounds;
                LXThreadYield();
            }
        },
        Group::kTaskLevel);
    const int32_t free = Spawn([&] {
        while (!stop) {
            if (mainBusy)
                ++freeOverlaps;
            // The free thread sleeps much shorter than the main thread stays busy, so it looks
            // several times in each round and is bound to meet the flag set.
            UXThread::Sleep(100L);
        }
    });
    for (int round = 0; round < 50; ++round) {
        mainBusy = true;
        UXThread::Sleep(2000L);  // holds the token without yielding
        mainBusy = false;
        // The flag is cleared before the turn is given away. This is where the task-level thread
        // gets to run, so it must never see the flag set.
        LXThread::Yield(nullptr);
    }
    stop = true;
    EXPECT_TRUE(WaitForEnd(task) && WaitForEnd(free));
    EXPECT_EQ(taskOverlaps, 0);
    EXPECT_GT(taskRounds, 10);
    EXPECT_GT(freeOverlaps, 0);
}

TEST_F(ThreadCore, MainLoopTimerGivesTheTokenToTaskLevelThreads)
{
    std::atomic<int> rounds{0};
    std::atomic<bool> stop{false};
    const int32_t task = Spawn(
        [&] {
            while (!stop) {
                ++rounds;
                LXThreadYield();
            }
        },
        Group::kTaskLevel);
    // The main thread only sits in its event loop; the loop's timer hands the token over.
    for (int i = 0; i < 20 && rounds < 5; ++i)
        platform::WaitForEvents(20);
    // The test never yields by itself, so these rounds can only come from the loop. The number of
    // waits is bounded in case they do not.
    EXPECT_GE(rounds, 5);
    stop = true;
    EXPECT_TRUE(WaitForEnd(task));
}

TEST_F(ThreadCore, GroupStackHoldsSixtyFourEntries)
{
    std::atomic<int> pushed{0};
    std::atomic<int> overflow{0};
    std::atomic<int> emptyPop{0};
    const int32_t id = Spawn([&] {
        LXThread* self = LXThread::Current();
        // The loop counts the pushes that succeed and ends at the first refusal, the 65th. The
        // next push must be refused in the same way.
        while (self->PushGroup(Group::kFreeLevel) == 0)
            ++pushed;
        overflow = self->PushGroup(Group::kFreeLevel);
        // The pops run until the stack is empty, and one more must report an error instead of
        // reading below the bottom.
        while (self->PopGroup() == 0) {
        }
        emptyPop = self->PopGroup();
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(pushed, 64);
    EXPECT_EQ(overflow, kErrThreadProtocol);
    EXPECT_EQ(emptyPop, kErrThreadProtocol);
    LXThread* main = LXThread::MainThread();
    // The main thread may not be moved to the free level; a group beyond the last one is refused
    // as well.
    EXPECT_EQ(main->PushGroup(Group::kFreeLevel), kErrThreadProtocol);
    EXPECT_EQ(main->PushGroup(Group::Code(Group::kGroup5 + 1)), kErrThreadProtocol);
}

TEST_F(ThreadCore, GroupGuardsMoveTheThread)
{
    std::array<int, 4> groups{};
    const int32_t id = Spawn([&] {
        LXThread* self = LXThread::Current();
        groups[0] = self->GetGroup();
        {
            StXTaskLevel task;
            groups[1] = self->GetGroup();
            {
                StXFreeLevel free;
                groups[2] = self->GetGroup();
            }
        }
        // Each guard puts back the group it found: free (1), task (2), free inside the inner
        // guard, and free again after both have ended.
        groups[3] = self->GetGroup();
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(groups, (std::array<int, 4>{1, 2, 1, 1}));
}

TEST_F(ThreadCore, SelfOperationsRefuseANestedCriticalSection)
{
    std::atomic<int> nested{0};
    std::atomic<int> once{0};
    std::atomic<bool> leftCritical{false};
    const int32_t id = Spawn([&] {
        LXThread* self = LXThread::Current();
        LXThread::EnterCritical();
        LXThread::EnterCritical();
        // The lock is held twice here. Sleeping gives up just one hold, so the thread would sleep
        // with the lock still taken; the call is refused instead.
        nested = self->Sleep(1, nullptr);
        LXThread::ExitCritical();
        once = self->Sleep(1, nullptr);  // releases the one hold left
        // Sleep has used up the last hold, so no second ExitCritical follows.
        leftCritical = !LXThread::sGlo.load()->lock.IsOwnedByCaller();
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(nested, kErrThreadProtocol);
    EXPECT_EQ(once, 0);
    EXPECT_TRUE(leftCritical);
    EXPECT_EQ(LXThread::MainThread()->Resume(), kErrThreadProtocol);  // on oneself
}

TEST_F(ThreadCore, DeleteOnItselfThrowsUnlessAnExceptionIsAlive)
{
    std::atomic<int32_t> thrown{0};
    std::atomic<int> whileUnwinding{0};
    std::atomic<int32_t> later{0};
    const int32_t id = Spawn([&] {
        LXThread* self = LXThread::Current();
        try {
            LException::Throw(-36);
        } catch (const LException&) {
            // Inside the handler an exception is still alive, so Delete answers -1 instead of
            // throwing another one.
            whileUnwinding = self->Delete(-39, false);
        }
        // The kill is still due and comes at the next turn.
        later = CodeOf([] { LXThreadYield(); });
        // This clears the first kill, so that the second Delete starts afresh and throws its own
        // code.
        self->ResetError();
        thrown = CodeOf([self] { self->Delete(-43, false); });
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(whileUnwinding, -1);
    EXPECT_EQ(later, -39);
    EXPECT_EQ(thrown, -43);
}

TEST_F(ThreadCore, LiveExceptionKeepsTheThreadAtTaskLevelAndItsWaitsShort)
{
    std::atomic<int> groupInside{0};
    std::atomic<int> groupAfter{0};
    std::atomic<bool> flagged{false};
    std::atomic<int> waited{0};
    const int32_t id = Spawn([&] {
        LXThread* self = LXThread::Current();
        try {
            LException::Throw(-36);
        } catch (const LException& failure) {
            // With the copy, two exception objects are alive. The thread stays at task level
            // meanwhile and must be back at the free level once both are gone.
            const LException copy(failure);
            groupInside = self->GetGroup();
            flagged = LXThreadUncaughtException();
            LXSemaphore never(0);
            // Nobody signals this semaphore, so the wait must end at its deadline even while an
            // exception is alive.
            waited = never.Wait(LXTimeStamp::MillisecondsFromNow(20));
        }
        groupAfter = self->GetGroup();
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(groupInside, Group::kTaskLevel);
    EXPECT_TRUE(flagged);
    EXPECT_EQ(waited, LXSemaphore::kTimedOut);
    EXPECT_EQ(groupAfter, Group::kFreeLevel);
}

// Learns the kill error of each thread of the set that ends.
class RecordingSet : public LXThreadSet {
public:
    RecordingSet() : LXThreadSet(4) {}
    // The result of the lookup is used unchecked: the thread must still be findable by its id when
    // the set is told of its end.
    void ThreadEnded(int32_t id) override { fErrors.push_back(LXThread::FindThreadByID(id)->GetKillError()); }
    std::vector<int32_t> fErrors;
};

TEST_F(ThreadCore, AnyExceptionThatLeavesABodyIsAFailure)
{
    RecordingSet set;
    // The expected codes follow the same order: a standard exception and a thrown int both count
    // as kErrAssertion, a thrown code 0 becomes kErrUserCanceled so that it does not look like
    // success, -36 is kept, and only a normal return gives 0.
    const std::function<void()> bodies[] = {
        [] { throw std::runtime_error("lost"); },
        [] { LException::Throw(0); },
        [] { LException::Throw(-36); },
        [] { throw 5; },
        [] {},
    };
    for (const auto& body : bodies) {
        auto* runner = new FunctionThread(body);
        // The thread joins the set before it is started, so its end cannot be missed.
        ASSERT_TRUE(set.AddThreadID(runner->GetThread()->GetID()));
        EXPECT_TRUE(WaitForEnd(runner->Start()));
    }
    StXCritical critical;
    EXPECT_EQ(set.fErrors, (std::vector<int32_t>{kErrAssertion, kErrUserCanceled, -36, kErrAssertion, 0}));
}

TEST_F(ThreadCore, DestroyingAnUnstartedRunnerEndsItsThread)
{
    std::atomic<bool> ran{false};
    auto* runner = new FunctionThread([&] { ran = true; });
    // The id has to be taken before the runner is deleted. The thread already exists at this point
    // and must end without ever running the body.
    const int32_t id = runner->GetThread()->GetID();
    delete runner;
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_FALSE(ran);
}

TEST_F(ThreadCore, PrioritiesOfWorkers)
{
    LXThread::Priority initial;
    LXThread::Priority lowered;
    std::atomic<int> lowering{-1};
    const int32_t id = Spawn([&] {
        LXThread* self = LXThread::Current();
        initial = self->GetPriority();
        lowering = self->SetPriority({false, 50});
        lowered = self->GetPriority();
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(initial, (LXThread::Priority{false, 100}));
    EXPECT_EQ(lowering, 0);
    EXPECT_FALSE(lowered.high);
    // The percentage read back may differ a little from the one that was set, so 45 to 55 is
    // accepted for 50.
    EXPECT_LE(lowered.percent, 55);
    EXPECT_GE(lowered.percent, 45);
    // Priorities belong to workers; the main thread refuses both calls.
    EXPECT_EQ(LXThread::MainThread()->SetPriority({false, 50}), kErrThreadProtocol);
    EXPECT_EQ(LXThread::MainThread()->DoSetHighPriority(true), kErrThreadProtocol);
}

}  // namespace
