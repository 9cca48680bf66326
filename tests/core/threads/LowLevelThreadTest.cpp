/*
 * Exercises the thin layer over system threads: mutexes, conditions, thread references, per-thread
 * slots, sleeping and priorities. Helper threads play the stranger who does not own a lock, or the
 * partner who signals, and they are joined before the test reads what they left behind. The last
 * test checks that the layer's time bases agree with its own clocks.
 */
#include "core/threads/UXThread.h"
#include "platform/Errors.h"

#include <atomic>
#include <gmock/gmock.h>
#include <thread>

namespace {

TEST(LowLevelThread, RecursiveMutexNestsAndChecksItsOwner)
{
    LXLowRecursiveMutex mutex;
    // Count and Unlock answer kErrParam to a caller that does not hold the mutex, whether it is
    // free, as here, or held by another thread, as below.
    EXPECT_EQ(mutex.Count(), kErrParam);
    mutex.Lock();
    mutex.Lock();
    mutex.Lock();
    EXPECT_EQ(mutex.Count(), 3);
    std::thread other([&] {
        EXPECT_EQ(mutex.Unlock(), kErrParam);
        EXPECT_EQ(mutex.Count(), kErrParam);
    });
    other.join();
    EXPECT_EQ(mutex.Count(), 3);
    EXPECT_EQ(mutex.Unlock(), kNoErr);
    EXPECT_EQ(mutex.Unlock(), kNoErr);
    EXPECT_EQ(mutex.Unlock(), kNoErr);
    EXPECT_EQ(mutex.Unlock(), kErrParam);
}

TEST(LowLevelThread, WaitReleasesTheWholeNestingAndRestoresIt)
{
    LXLowRecursiveMutex mutex;
    LXLowCondition condition;
    std::atomic<bool> signalled{false};
    // The nesting is three deep on purpose. If Wait gave up only one level, the other thread would
    // stay blocked in Lock, and the wait would run into its deadline.
    mutex.Lock();
    mutex.Lock();
    mutex.Lock();
    std::thread other([&] {
        mutex.Lock();  // only possible while the owner waits
        signalled = true;
        condition.Signal();
        mutex.Unlock();
    });
    // The flag is set under the mutex, which this thread holds from the test of the flag until the
    // wait. The signal therefore cannot fall between the two, and a wakeup without a signal just
    // goes round again.
    while (!signalled)
        EXPECT_EQ(mutex.Wait(condition, LXTimeStamp::SecondsFromNow(10)), kNoErr);
    EXPECT_EQ(mutex.Count(), 3);
    mutex.Unlock();
    mutex.Unlock();
    mutex.Unlock();
    other.join();
}

TEST(LowLevelThread, ConditionDeadlines)
{
    LXLowMutex mutex;
    LXLowCondition condition;
    // The condition needs the mutex locked on entry and has it locked again on return, so the
    // three waits can follow one another. False means that the deadline has come; sNever and a
    // time 5 ms ago are over from the start.
    pthread_mutex_lock(mutex.Native());
    EXPECT_FALSE(condition.Wait(mutex, LXTimeStamp::sNever));
    EXPECT_FALSE(condition.Wait(mutex, LXTimeStamp::MillisecondsFromNow(5)));
    EXPECT_FALSE(condition.Wait(mutex, LXTimeStamp::MillisecondsFromNow(-5)));
    pthread_mutex_unlock(mutex.Native());
}

TEST(LowLevelThread, ThreadReferencesCompare)
{
    EXPECT_EQ(LXLowThreadRef(), LXLowThreadRef());
    // A default reference stands for no thread: it equals another default one, but not a running
    // thread.
    EXPECT_FALSE(LXLowThreadRef() == LXLowThreadRef::Self());
    EXPECT_EQ(LXLowThreadRef::Self(), LXLowThreadRef::Self());
    LXLowThreadRef other;
    std::thread([&] { other = LXLowThreadRef::Self(); }).join();
    EXPECT_FALSE(other == LXLowThreadRef::Self());
}

TEST(LowLevelThread, SpecificSlotIsPerThread)
{
    TXSpecific<int*> slot;
    int mine = 1;
    slot.Set(&mine);
    std::thread([&] { EXPECT_EQ(slot.Get(), nullptr); }).join();
    EXPECT_EQ(slot.Get(), &mine);
}

TEST(LowLevelThread, NewThreadRunsAndJoins)
{
    // A static needs no capture, so the lambda can become a plain function pointer. Its value is
    // read only after the join, when the thread has finished writing.
    static int value = 0;
    const LXLowThreadRef thread = UXThread::NewThread(
        [](void* data) -> void* {
            value = 7;
            return data;
        },
        &value);
    ASSERT_FALSE(thread.IsNull());
    void* result = nullptr;
    EXPECT_TRUE(UXThread::JoinOther(thread, &result));
    EXPECT_EQ(result, &value);
    EXPECT_EQ(value, 7);
}

TEST(LowLevelThread, SleepWaitsUntilTheDeadline)
{
    const LXTimeStamp until = LXTimeStamp::MillisecondsFromNow(20);
    EXPECT_EQ(UXThread::Sleep(until), 0);
    EXPECT_FALSE(until.IsFuture());
    EXPECT_EQ(UXThread::Sleep(LXTimeStamp::sNever), 0);  // past deadlines still pause briefly
}

TEST(LowLevelThread, PrioritiesOfTheNormalPolicy)
{
    const LXLowThreadRef self = LXLowThreadRef::Self();
    const int priority = UXThread::GetSchedPriority(self);
    ASSERT_GE(priority, 1);
    ASSERT_LE(priority, 40);
    // A thread may always lower its own priority.
    std::thread([] {
        const LXLowThreadRef me = LXLowThreadRef::Self();
        const int start = UXThread::GetSchedPriority(me);
        if (start > 1) {
            EXPECT_EQ(UXThread::SetSchedPriority(me, start - 1), 0);
            EXPECT_EQ(UXThread::GetSchedPriority(me), start - 1);
        }
    }).join();
    EXPECT_EQ(UXThread::GetSchedPriority(self), priority);
}

TEST(LowLevelThread, InitSetsTheTimeBases)
{
    EXPECT_EQ(UXThread::Init(), 0);
    const double seconds = LXCFAbsoluteTimeTimeBase::sTimeBase.To(LXTimeStamp::Now());
    EXPECT_NEAR(seconds, UXThread::AbsoluteTime(), 0.01);
    const double micros = LXMicrosecondsTimeBase::sTimeBase.To(LXTimeStamp::Now());
    // The tolerance is 10 ms in both comparisons: 0.01 seconds above, 10'000 microseconds here.
    EXPECT_NEAR(micros, double(UXThread::Microseconds()), 10'000);
}

}  // namespace
