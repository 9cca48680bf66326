/*
 * Tests work that the main thread does in passing: repeaters and idlers, timers and one-shots.
 * Some passes are driven by hand through the Devote calls; the timed cases only turn the event
 * loop and wait for calls to arrive. Small recording classes count these calls, and further turns
 * of the loop show that nothing arrives after a stop or after the last firing.
 */
#include "ThreadTesting.h"

#include "core/threads/COneShot.h"
#include "core/threads/LPeriodical.h"
#include "core/threads/LTimerTask.h"
#include "platform/MainLoop.h"

namespace {

class Counter : public LPeriodical {
public:
    void SpendTime(const EventRecord& event) override
    {
        ++fCalls;
        fLast = event;
        // The count and the event are recorded first, so the hook finds them up to date.
        if (fOnCall)
            fOnCall();
    }
    int fCalls = 0;
    EventRecord fLast;
    std::function<void()> fOnCall;
};

bool ServeLoopUntil(const std::function<bool()>& done)
{
    // The number of turns is bounded, so a call that never comes fails the test instead of hanging
    // it. The condition is asked once more for the answer and so must stay true once it has become
    // true.
    for (int i = 0; i < 500 && !done(); ++i)
        platform::WaitForEvents(10);
    return done();
}

class PeriodicalThread : public ThreadLayerTest {};

TEST_F(PeriodicalThread, RepeatersAndIdlersGetTimeInTheirPasses)
{
    Counter repeater;
    Counter idler;
    repeater.StartRepeating();
    // A second entry in the list would make the count 2 after a single pass.
    repeater.StartRepeating();  // once only
    idler.StartIdling();
    EventRecord event;
    event.message = 77;
    LPeriodical::DevoteTimeToRepeaters(event);
    EXPECT_EQ(repeater.fCalls, 1);
    EXPECT_EQ(repeater.fLast.message, 77u);
    EXPECT_EQ(idler.fCalls, 0);
    LPeriodical::DevoteTimeToIdlers(event);
    EXPECT_EQ(idler.fCalls, 1);
    repeater.StopRepeating();
    EXPECT_FALSE(repeater.IsRepeating());
    LPeriodical::DevoteTimeToRepeaters(event);
    EXPECT_EQ(repeater.fCalls, 1);
}

TEST_F(PeriodicalThread, APeriodicalGoneDuringAPassIsNotCalled)
{
    auto* first = new Counter;
    auto* second = new Counter;
    Counter third;
    first->StartRepeating();
    second->StartRepeating();
    third.StartRepeating();
    // The hook deletes another repeater while the pass is still under way. The pass must not call
    // the deleted object, and it must still reach the third one.
    first->fOnCall = [&] { delete second; };
    LPeriodical::DevoteTimeToRepeaters(EventRecord());
    EXPECT_EQ(third.fCalls, 1);
    // This one has to go before the next pass, because its hook would delete the second counter
    // again.
    delete first;
    LPeriodical::DevoteTimeToRepeaters(EventRecord());
    EXPECT_EQ(third.fCalls, 2);
}

TEST_F(PeriodicalThread, TimedRepeatingCallsWithTheCurrentEvent)
{
    Counter counter;
    const uint32_t before = TickCount();
    counter.StartRepeating(0.01);
    EXPECT_TRUE(counter.IsRepeating());
    EXPECT_TRUE(ServeLoopUntil([&] { return counter.fCalls >= 3; }));
    // No pass is made by hand here, so the event comes from the timed call itself: a null event
    // stamped no earlier than the start.
    EXPECT_GE(counter.fLast.when, before);
    EXPECT_EQ(counter.fLast.what, kNullEvent);
    counter.StopRepeating();
    const int calls = counter.fCalls;
    for (int i = 0; i < 5; ++i)
        platform::WaitForEvents(10);
    EXPECT_EQ(counter.fCalls, calls);
}

class Task {
public:
    void Fired(LTimerTask* task)
    {
        // Only the first firing sets a new time. The second leaves the task alone, so the count
        // must stop at 2.
        if (++fCalls == 1)
            task->SetNextFireTime(0.01);  // a one-shot moved after it fired
    }
    int fCalls = 0;
};

TEST_F(PeriodicalThread, TimerTaskFiresOnceAndCanBeMoved)
{
    Task target;
    TTimerTask<Task> task(&target, &Task::Fired);
    task.Install(0, 0);
    EXPECT_TRUE(ServeLoopUntil([&] { return target.fCalls >= 2; }));
    for (int i = 0; i < 5; ++i)
        platform::WaitForEvents(10);
    EXPECT_EQ(target.fCalls, 2);
    task.Remove();
    EXPECT_FALSE(task.IsInstalled());
}

class Shot : public COneShot {
public:
    // The counters belong to the test, because the shot itself no longer exists when they are
    // read.
    Shot(int* performed, int* destroyed, bool fails)
        : fPerformed(performed), fDestroyed(destroyed), fFails(fails)
    {
    }
    ~Shot() override { ++*fDestroyed; }
    void Perform() override
    {
        ++*fPerformed;
        if (fFails)
            LException::Throw(-36);
    }

private:
    int* fPerformed;
    int* fDestroyed;
    bool fFails;
};

TEST_F(PeriodicalThread, OneShotPerformsOnceAndIsDestroyedEvenWhenItFails)
{
    for (bool fails : {false, true}) {
        int performed = 0;
        int destroyed = 0;
        // The test never deletes the shot. Running it gives it away, and it must be destroyed
        // exactly once, whether Perform returns or throws -36.
        auto* shot = new Shot(&performed, &destroyed, fails);
        // Started from a worker; it runs from the main thread's loop.
        EXPECT_TRUE(WaitForEnd(Spawn([shot] { shot->Run(); })));
        // The condition also does the work: each time it is asked, it makes a pass over the
        // repeaters, in which the shot can run.
        EXPECT_TRUE(ServeLoopUntil([&] {
            LPeriodical::DevoteTimeToRepeaters(MakeCurrentEvent());
            return destroyed > 0;
        }));
        EXPECT_EQ(performed, 1);
        EXPECT_EQ(destroyed, 1);
    }
}

}  // namespace
