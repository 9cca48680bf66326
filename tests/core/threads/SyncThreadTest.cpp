/*
 * Tests the synchronisation objects of the thread layer: mutex, error slot, semaphore, condition,
 * linked and typed queues, and the small scoped lock. Workers started with Spawn compete with or
 * wait for the main thread, which reads their results after WaitForEnd. Deadlines serve two ends:
 * sNever turns a wait into a single try, and short times show that a wait gives up. Where a wakeup
 * itself is under test, the main thread first makes sure that the worker is really waiting.
 */
#include "ThreadTesting.h"

#include "core/threads/LXCondition.h"
#include "core/threads/LXMutex.h"
#include "core/threads/LXSemaphore.h"
#include "core/threads/LXSharedQueue.h"
#include "core/threads/StMiniMutex.h"

#include <thread>
#include <typeinfo>
#include <vector>

namespace {

class SyncThread : public ThreadLayerTest {};

TEST_F(SyncThread, MutexNestsAndRefusesOthers)
{
    LXMutex mutex;
    // With sNever as the deadline, Lock only tries. The owner succeeds again and goes one level
    // deeper.
    EXPECT_TRUE(mutex.Lock(LXTimeStamp::sNever));
    EXPECT_TRUE(mutex.Lock(LXTimeStamp::sNever));
    EXPECT_EQ(mutex.OwnCount(), 2);
    std::atomic<int> otherTry{-1};
    std::atomic<int> otherTimed{-1};
    const int32_t id = Spawn([&] {
        mutex.Unlock();  // not the owner: nothing changes
        otherTry = mutex.Lock(LXTimeStamp::sNever);
        otherTimed = mutex.Lock(LXTimeStamp::MillisecondsFromNow(10));
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(otherTry, 0);
    EXPECT_EQ(otherTimed, 0);
    EXPECT_EQ(mutex.OwnCount(), 2);
    mutex.Unlock();
    EXPECT_EQ(mutex.OwnCount(), 1);
    mutex.Unlock();
    EXPECT_EQ(mutex.OwnCount(), 0);
    std::atomic<int> afterRelease{-1};
    // A try without waiting succeeds here only if the second Unlock really set the mutex free. The
    // lock is given back by the thread that took it.
    EXPECT_TRUE(WaitForEnd(Spawn([&] {
        afterRelease = mutex.Lock(LXTimeStamp::sNever);
        mutex.Unlock();
    })));
    EXPECT_EQ(afterRelease, 1);
}

TEST_F(SyncThread, MutexExcludesParallelThreads)
{
    LXMutex mutex;
    int64_t counter = 0;  // guarded by the mutex alone
    std::vector<int32_t> ids;
    for (int t = 0; t < 4; ++t) {
        ids.push_back(Spawn([&] {
            for (int i = 0; i < 2000; ++i) {
                StXMutex hold(mutex);
                // The counter is not atomic, so two threads inside at once could lose an increment
                // and the sum would fall short of 4 * 2000 = 8000.
                ++counter;
            }
        }));
    }
    for (int32_t id : ids)
        EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(counter, 8000);
}

TEST_F(SyncThread, ErrorMutexKeepsTheFirstError)
{
    LXErrorMutex slot(0);
    // The second argument is the value the slot must hold for the first to be stored, and the
    // answer is what it holds afterwards. So -39 is refused while the slot holds -36, and a clear
    // that expects -39 fails too. Only the clear that names -36 works, and after it -43 can be
    // stored.
    EXPECT_EQ(slot.DoSetError(-36, 0), -36);
    EXPECT_EQ(slot.DoSetError(-39, 0), -36);
    EXPECT_EQ(slot.DoSetError(0, -39), -36);
    EXPECT_EQ(slot.DoSetError(0, -36), 0);
    EXPECT_EQ(slot.DoSetError(-43, 0), -43);
}

TEST_F(SyncThread, SemaphoreCountsAndTimesOut)
{
    LXSemaphore semaphore(0);
    const LXTimeStamp deadline = LXTimeStamp::MillisecondsFromNow(10);
    EXPECT_EQ(semaphore.Wait(deadline), LXSemaphore::kTimedOut);
    // The wait may not give up early: when it answers kTimedOut, the deadline must have passed.
    EXPECT_FALSE(deadline.IsFuture());
    EXPECT_EQ(semaphore.Wait(LXTimeStamp::sNever), LXSemaphore::kTimedOut);
    semaphore.Signal();
    // The semaphore keeps a signal that nobody was waiting for, so this try takes it without
    // waiting.
    EXPECT_EQ(semaphore.Wait(LXTimeStamp::sNever), 0);
    std::atomic<int> result{-1};
    const int32_t id = Spawn([&] { result = semaphore.Wait(LXTimeStamp::sForever); });
    // It does not matter whether the worker is already waiting, because the count keeps the signal
    // for it.
    semaphore.Signal();
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(result, 0);
}

TEST_F(SyncThread, ConditionLosesASignalWithoutWaiters)
{
    LXMutex mutex;
    LXCondition condition;
    condition.Signal();
    StXMutex hold(mutex);
    // The signal above came before anyone waited and is gone, so this wait runs to its deadline.
    // The mutex is held again afterwards, at the same depth.
    EXPECT_FALSE(condition.Wait(mutex, LXTimeStamp::MillisecondsFromNow(10)));
    EXPECT_EQ(mutex.OwnCount(), 1);

    std::atomic<bool> woken{false};
    const int32_t id = Spawn([&] {
        StXMutex inner(mutex);
        condition.Wait(mutex);
        woken = true;
    });
    hold.Unlock();
    // A signal sent before the worker waits would be lost, and its wait has no deadline. The mutex
    // has to be released first, or the worker could not get as far as the wait.
    ASSERT_TRUE(WaitOnMain([&] { return condition.GetWaiters() == 1; }));
    condition.Signal();
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_TRUE(woken);
}

struct Counted : LXLink {
    explicit Counted(int value, int* destroyed = nullptr) : value(value), destroyed(destroyed) {}
    ~Counted() override
    {
        // The counter is optional; links made without one are destroyed without a trace.
        if (destroyed)
            ++*destroyed;
    }
    int value;
    int* destroyed;
};

int ValueOf(LXLink* link)
{
    // Null gives -1, which none of the values used here equals. The cast is unchecked, so each
    // link must be a Counted.
    return link ? static_cast<Counted*>(link)->value : -1;
}

TEST_F(SyncThread, QueueOrderAndRemoval)
{
    // The links are local variables, so the queue must not own them; it would otherwise delete
    // objects on the stack.
    LXSharedQueue queue(false);
    EXPECT_EQ(queue.Next(0), nullptr);
    Counted a(1), b(2), c(3), d(4);
    queue.NextPut(&a);
    queue.NextPut(&b);
    // The order grows from 1, 2 to 3, 1, 2 and then to 3, 1, 2, 4.
    queue.FirstPut(&c);
    queue.NextPut(&d);
    EXPECT_EQ(queue.GetSize(), 4);
    EXPECT_TRUE(queue.Remove(&d));  // the tail
    EXPECT_FALSE(queue.Remove(&d));
    EXPECT_EQ(queue.GetSize(), 3);
    // Removing the last link must move the tail back to b. With a stale tail, d would not be found
    // behind it.
    queue.NextPut(&d);  // after the new tail
    std::vector<int> seen;
    queue.DoForEach(
        [](LXLink& link, void* data) { static_cast<std::vector<int>*>(data)->push_back(ValueOf(&link)); },
        &seen);
    EXPECT_EQ(seen, (std::vector<int>{3, 1, 2, 4}));
    std::vector<int> taken;
    // With sNever, Next answers null as soon as the queue is empty, which ends the loop. Equal
    // lists then show that DoForEach left the links in place.
    while (LXLink* link = queue.Next(LXTimeStamp::sNever))
        taken.push_back(ValueOf(link));
    EXPECT_EQ(taken, seen);
    EXPECT_TRUE(queue.IsEmpty());
}

TEST_F(SyncThread, QueueDestroysOnlyLinksItOwns)
{
    int destroyed = 0;
    {
        LXSharedQueue owning(true);
        owning.NextPut(new Counted(1, &destroyed));
        owning.NextPut(new Counted(2, &destroyed));
    }
    EXPECT_EQ(destroyed, 2);
    // The link is declared after the counter, so its destructor can still count when the test
    // ends. The check below comes before that and sees only the two links that were owned.
    Counted kept(3, &destroyed);
    {
        LXSharedQueue borrowing(false);
        borrowing.NextPut(&kept);
    }
    EXPECT_EQ(destroyed, 2);
}

TEST_F(SyncThread, TypedQueueIsUsedOnlyThroughItsValues)
{
    auto empty = std::make_shared<int>(-1);
    TXSharedQueue<std::shared_ptr<int>> queue(empty);
    // Comparing shared pointers compares addresses, so the timeout must hand out the queue's own
    // empty value and not just one that also holds -1.
    EXPECT_EQ(queue.Get(LXTimeStamp::MillisecondsFromNow(5)), empty);
    queue.Put(std::make_shared<int>(7));
    queue.Put(std::make_shared<int>(8));
    int sum = 0;
    queue.ForEach([](std::shared_ptr<int>& value, void* data) { *static_cast<int*>(data) += *value; }, &sum);
    EXPECT_EQ(sum, 15);
    EXPECT_EQ(*queue.Get(LXTimeStamp::sNever), 7);
    EXPECT_EQ(empty.use_count(), 2);  // the queue's empty value and ours

    int destroyed = 0;
    auto* foreign = new Counted(1, &destroyed);
    int thrown = 0;
    try {
        // A bare link is refused with a thrown -1 and stays with the caller, which is why it can
        // be used again below.
        queue.NextPut(foreign);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, -1);
    // FirstPut lets the same link in, ahead of 7's successor. ForEach then throws and leaves it
    // there, while Get throws but also takes it out and destroys it, so the next Get reaches 8.
    queue.FirstPut(foreign);
    EXPECT_THROW(queue.ForEach([](std::shared_ptr<int>&, void*) {}, nullptr), std::bad_cast);
    EXPECT_THROW(queue.Get(LXTimeStamp::sNever), std::bad_cast);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(*queue.Get(LXTimeStamp::sNever), 8);
}

TEST_F(SyncThread, QueueCarriesWorkBetweenParallelThreads)
{
    TXSharedQueue<int> queue(-1);
    constexpr int kProducers = 3;
    constexpr int kItems = 500;
    std::vector<int32_t> ids;
    for (int p = 0; p < kProducers; ++p) {
        ids.push_back(Spawn([&queue, p] {
            for (int i = 1; i <= kItems; ++i)
                queue.Put(p * kItems + i);
        }));
    }
    std::atomic<int64_t> total{0};
    std::atomic<int> received{0};
    for (int c = 0; c < 2; ++c) {
        ids.push_back(Spawn([&] {
            for (;;) {
                // A consumer stops after 200 ms without an item; until then it shares the work
                // with the other one.
                const int value = queue.Get(LXTimeStamp::MillisecondsFromNow(200));
                if (value < 0)
                    return;
                total += value;
                ++received;
            }
        }));
    }
    for (int32_t id : ids)
        EXPECT_TRUE(WaitForEnd(id));
    const int all = kProducers * kItems;
    EXPECT_EQ(received, all);
    // Each number from 1 to 1500 must arrive once: 1500 * 1501 / 2 = 1'125'750. The count and the
    // sum together reveal lost and doubled items.
    EXPECT_EQ(total, int64_t(all) * (all + 1) / 2);
}

// Serves the main thread until the thread waits in a synchronisation object.
bool WaitUntilWaiting(int32_t id)
{
    return WaitOnMain([id] {
        // The thread is looked up afresh each time, because it may have ended and the lookup may
        // then give null.
        LXThread* thread = LXThread::FindThreadByID(id);
        return thread && thread->GetState() == LXThread::kWaiting;
    });
}

TEST_F(SyncThread, AProducerWaitingForRoomGoesOnAtTheTakeThatMakesIt)
{
    TXSharedQueue<int> queue(-1);
    for (int i = 0; i < 3; ++i)
        queue.Put(i);
    // The deadline lies beyond how long WaitForEnd waits: only the takes can end the wait in time.
    std::atomic<int32_t> left{-1};
    const int32_t producer =
        Spawn([&] { left = queue.WaitForFewer(2, LXTimeStamp::MillisecondsFromNow(30'000)); });
    // Without this check the takes could come before the wait, and the test would say nothing
    // about waking a waiting producer.
    ASSERT_TRUE(WaitUntilWaiting(producer));
    EXPECT_EQ(queue.Get(LXTimeStamp::sNever), 0);  // two left: not yet fewer than two
    // This take leaves one item, which is fewer than two, so the producer goes on and answers 1.
    EXPECT_EQ(queue.Get(LXTimeStamp::sNever), 1);
    EXPECT_TRUE(WaitForEnd(producer));
    EXPECT_EQ(left, 1);
    // A deadline ends the wait as well, answering the count.
    EXPECT_EQ(queue.WaitForFewer(1, LXTimeStamp::MillisecondsFromNow(5)), 1);
}

TEST_F(SyncThread, AConsumerWaitingForWorkGoesOnAtThePutThatGivesEnough)
{
    TXSharedQueue<int> queue(-1);
    std::atomic<int32_t> queued{-1};
    // As above, only the puts can end the wait before WaitForEnd gives up.
    const int32_t consumer =
        Spawn([&] { queued = queue.WaitForMore(2, LXTimeStamp::MillisecondsFromNow(30'000)); });
    ASSERT_TRUE(WaitUntilWaiting(consumer));
    queue.Put(1);
    // One item was not enough; with the second the wait for two ends, so the limit itself counts
    // as reached.
    queue.Put(2);
    EXPECT_TRUE(WaitForEnd(consumer));
    EXPECT_EQ(queued, 2);
    // Two items never reach three, so the deadline ends this wait and the answer is the count.
    EXPECT_EQ(queue.WaitForMore(3, LXTimeStamp::MillisecondsFromNow(5)), 2);
}

TEST(MiniMutexThread, ReacquiresAndTries)
{
    pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
    StMiniMutex held(mutex);
    EXPECT_TRUE(held.IsHeld());
    // The guard already holds the mutex, so it answers true without another lock; a plain pthread
    // mutex cannot be nested.
    EXPECT_TRUE(held.Reacquire(false));
    // This starts as true, so that false can only come from the failed try.
    bool otherGot = true;
    std::thread([&] {
        StMiniMutex other(mutex, false);
        otherGot = other.IsHeld();
    }).join();
    EXPECT_FALSE(otherGot);
    // The guard stays alive but no longer holds the mutex, so the next thread's try succeeds.
    held.Release();
    std::thread([&] {
        StMiniMutex other(mutex, false);
        otherGot = other.IsHeld();
    }).join();
    EXPECT_TRUE(otherGot);
}

}  // namespace
