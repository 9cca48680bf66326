// Time stamps and locks with deadlines, with a second thread holding the lock.
#include "views/gl/AVMutex.h"

#include <gmock/gmock.h>
#include <sys/time.h>

#include <atomic>
#include <thread>

namespace {

TEST(AVTime, StampsCountNanosecondsAndTimesCompareSecondsFirst)
{
    // 1 second and 500000 microseconds give 1 * 1000000000 + 500000 * 1000 = 1500000000 ns.
    EXPECT_EQ(AVTimeStamp(timeval{1, 500000}).Nanoseconds(), 1500000000);
    EXPECT_EQ((AVTimeStamp(7) + AVDuration{5}).Nanoseconds(), 12);
    // 1500000 ns are 1500 microseconds. The time that passes before MicrosecondsTill() reads the
    // clock can only lower the result, so 1500 is a firm upper bound, while the lower bound of 0
    // leaves room for a slow run.
    const int64_t till = (AVTimeStamp::Now() + AVDuration{1500000}).MicrosecondsTill();
    EXPECT_LE(till, 1500);
    EXPECT_GT(till, 0);
    EXPECT_LT((AVTimeStamp::Now() + AVDuration{-2000000}).MicrosecondsTill(), -1999);
    EXPECT_TRUE(AVTime(5, 10) > AVTime(5, 9));
    EXPECT_FALSE(AVTime(4, 999999) > AVTime(5, 0));
    EXPECT_FALSE(AVTime(5, 0) > AVTime(5, 0));
    EXPECT_EQ(AVTime(3, 25).Microseconds(), 3000025);
    EXPECT_EQ(AVTimeStamp::sNever.Nanoseconds(), INT64_MIN);
    EXPECT_EQ(AVTimeStamp::sForever.Nanoseconds(), INT64_MAX);
}

// A second thread takes the lock and holds it until told to let go.
class Holder {
public:
    // The constructor returns once the other thread has the lock, so a test can count on it being
    // taken from the next line on. The mutex is captured by reference and has to outlive the
    // holder.
    explicit Holder(AVMutex& mutex)
        : fThread([this, &mutex] {
              mutex.Lock(AVTimeStamp::sForever);
              fHolding = true;
              while (!fRelease)
                  std::this_thread::yield();
              mutex.Unlock();
              fHolding = false;
          })
    {
        while (!fHolding)
            std::this_thread::yield();
    }
    // Joining makes sure that Unlock() has run before this returns, so the caller may expect a
    // free lock straight away. A thread can be joined once, which is why the destructor asks
    // joinable() first.
    void Release()
    {
        fRelease = true;
        fThread.join();
    }
    ~Holder()
    {
        if (fThread.joinable())
            Release();
    }

private:
    std::atomic<bool> fHolding{false};
    std::atomic<bool> fRelease{false};
    // Declared last: members are initialised in this order, and the thread reads and writes both
    // flags as soon as it starts.
    std::thread fThread;
};

TEST(AVMutex, DeadlinesGiveUpWhileAnotherThreadHoldsTheLock)
{
    AVRecursiveMutex mutex;
    Holder holder(mutex);
    EXPECT_FALSE(mutex.Lock(AVTimeStamp::sNever));
    EXPECT_FALSE(mutex.Lock(AVTimeStamp::Now() + AVDuration{-1000000}));
    // A deadline that passes: the lock gives up, and not before the deadline.
    const AVTimeStamp deadline = AVTimeStamp::Now() + AVDuration{20000000};
    EXPECT_FALSE(mutex.Lock(deadline));
    EXPECT_LE(deadline.MicrosecondsTill(), 0);
    holder.Release();
    // The holder's thread has ended, so an attempt that does not wait is enough.
    EXPECT_TRUE(mutex.Lock(AVTimeStamp::sNever));
    mutex.Unlock();
}

TEST(AVMutex, ADeadlineIsMetWhenTheOtherThreadLetsGoInTime)
{
    AVRecursiveMutex mutex;
    Holder holder(mutex);
    std::atomic<bool> locked{false};
    std::atomic<bool> answered{false};
    std::thread waiter([&] {
        // The cast makes the product 64 bits wide; 60 * 1000000000 does not fit a 32-bit int.
        locked = mutex.Lock(AVTimeStamp::Now() + AVDuration{int64_t(60) * 1000000000});
        answered = true;
        if (locked)
            mutex.Unlock();
    });
    // True whether or not the waiter has started yet, since the holder still has the lock.
    EXPECT_FALSE(answered);
    holder.Release();
    waiter.join();
    EXPECT_TRUE(locked);
}

TEST(AVMutex, RecursiveLocksNestAndTheGuardUnlocks)
{
    AVRecursiveMutex mutex;
    {
        StAVMutex outer(mutex, true);
        StAVMutex inner(mutex, true);
        EXPECT_TRUE(mutex.Lock(AVTimeStamp::sNever));
        mutex.Unlock();
        // Starts as true, so a false below must come from the other thread's attempt.
        std::atomic<bool> otherGot{true};
        std::thread other([&] { otherGot = mutex.Lock(AVTimeStamp::sNever); });
        other.join();
        EXPECT_FALSE(otherGot);
    }
    std::atomic<bool> afterwards{false};
    std::thread other([&] {
        // One unlock too few by the two nested guards would make this attempt from another thread
        // fail.
        afterwards = mutex.Lock(AVTimeStamp::sNever);
        if (afterwards)
            mutex.Unlock();
    });
    other.join();
    EXPECT_TRUE(afterwards);
    // A plain mutex does not nest.
    AVMutex plain;
    plain.Initialize(false, false);
    ASSERT_TRUE(plain.Lock(AVTimeStamp::sForever));
    EXPECT_FALSE(plain.Lock(AVTimeStamp::sNever));
    plain.Unlock();
}

}  // namespace
