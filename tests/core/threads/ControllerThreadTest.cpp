/*
 * Tests the controllers that hold a group of threads and stop them together. Most tests start
 * workers under a controller from the main thread, turn the main loop until the controller has no
 * threads left, and then look at the kill error or at the code with which a worker was ended. The
 * loop has to turn because a scheduled kill runs on the main thread. Other tests destroy a
 * controller while threads or a kill are still outstanding.
 */
#include "ThreadTesting.h"

#include "core/GivenUpFailure.h"
#include "core/threads/CThread.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXSemaphore.h"
#include "core/threads/LXThreadController.h"
#include "platform/Errors.h"

namespace {

using Group = LXThread::Group;

// A worker that runs a function, or waits to be killed when it has none.
class Worker : public CThread {
public:
    // Given null, the worker joins the default controller, as the test of the default controller
    // shows. kKeep leaves the choice of group to the controller.
    Worker(CThreadController* controller, std::function<void()> work, std::atomic<int32_t>* ended = nullptr)
        : CThread(Group::kKeep, controller), fWork(std::move(work)), fEnded(ended)
    {
    }
    // A kill comes out of Suspend as an LException with code 1, and that code goes to fEnded for
    // the test to see. The exception is thrown on, since the thread layer has to see the failure
    // to tell the controller of it.
    void RunExceptionSafe() override
    {
        try {
            if (fWork)
                fWork();
            else
                LXThread::Current()->Suspend(nullptr);
        } catch (const LException& failure) {
            if (fEnded)
                *fEnded = failure.GetErrorCode();
            throw;
        }
    }

private:
    std::function<void()> fWork;
    std::atomic<int32_t>* fEnded = nullptr;
};

// Answers the worker's thread id; the worker is its thread's and may be gone at once.
int32_t StartWorker(CThreadController* controller, std::function<void()> work,
                    std::atomic<int32_t>* ended = nullptr)
{
    auto* worker = new Worker(controller, std::move(work), ended);
    const int32_t id = worker->GetThread()->GetID();
    worker->Start();
    return id;
}

// A worker that waits to be killed, already running when this returns.
void StartWaitingWorker(CThreadController* controller, std::atomic<int32_t>* ended)
{
    // Shared with the worker's function, so the flag lasts until both sides are done with it.
    auto started = std::make_shared<std::atomic<bool>>(false);
    StartWorker(
        controller,
        [started] {
            *started = true;
            LXThread::Current()->Suspend(nullptr);
        },
        ended);
    // The flag is set just before Suspend, so the worker is running now but need not be suspended
    // yet.
    EXPECT_TRUE(WaitOnMain([&] { return started->load(); }));
}

// The owner's loop: turns and the event loop while the controller has threads.
bool RunUntilEmpty(LXThreadController& controller)
{
    return WaitOnMain([&] { return controller.GetCount() == 0; });
}

class ControllerThread : public ThreadLayerTest {};

TEST_F(ControllerThread, SetAddsLiveThreadsOnceAndGrows)
{
    LXThreadSet set(32);
    // No thread has this id, and the set takes live threads alone.
    EXPECT_FALSE(set.AddThreadID(987654));
    EXPECT_TRUE(set.AddThreadID(1));
    EXPECT_FALSE(set.AddThreadID(1));
    EXPECT_EQ(set.GetThreadID(0), 1);
    EXPECT_EQ(set.GetThreadID(1), 0);
    EXPECT_EQ(set.GetThreadState(1), LXThread::kRunning);
    EXPECT_EQ(set.ResumeThread(5), 1);
    EXPECT_EQ(set.DeleteThread(5, 0, false), 1);

    LXSemaphore release(0);
    std::vector<int32_t> ids;
    for (int i = 0; i < 33; ++i) {
        ids.push_back(Spawn([&] { release.Wait(LXTimeStamp::sForever); }));
        EXPECT_TRUE(set.AddThreadID(ids.back()));
    }
    // The main thread and 33 others make 34, past the first 32 places, and the room doubles to 64.
    EXPECT_EQ(set.GetCapacity(), 64);
    EXPECT_TRUE(set.RemoveAndNotify(ids[3], false));
    EXPECT_FALSE(set.RemoveAndNotify(ids[3], false));
    // Place 0 is the main thread's, so ids[3] was at 4; once it is gone, ids[4] moves up there.
    EXPECT_EQ(set.GetThreadID(4), ids[4]);  // the others keep their order
    // One signal for each thread, the removed one too, as it still waits on the semaphore.
    for (size_t i = 0; i < ids.size(); ++i)
        release.Signal();
    for (int32_t id : ids)
        EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(set.GetCount(), 1);  // the main thread is left
}

// Two workers wait while a third fails. Both end with code 1, the mark of a kill, while the
// controller keeps kErrIO, the error that began it.
TEST_F(ControllerThread, AFailingWorkerStopsItsSiblings)
{
    TXControllerAutoPtr<CThreadController> controller(new CThreadController(Group::kFreeLevel, false));
    std::atomic<int32_t> first{0};
    std::atomic<int32_t> second{0};
    StartWaitingWorker(controller.get(), &first);
    StartWaitingWorker(controller.get(), &second);
    StartWorker(controller.get(), [] { LException::Throw(kErrIO); });
    EXPECT_TRUE(RunUntilEmpty(*controller));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    EXPECT_EQ(controller->GetKillError(), kErrIO);
    EXPECT_EQ(controller->GetControllerState(), LXThreadController::kDead);
}

// The thread that stops its siblings keeps the place of its failure with the kill error, for the side
// that waits for the threads to raise the failure again from there; a stop with no failure behind it
// has none.
TEST_F(ControllerThread, TheKillErrorKeepsTheWordsAndThePlaceThatRaisedItOnItsThread)
{
    TXControllerAutoPtr<CThreadController> controller(new CThreadController(Group::kFreeLevel, false));
    std::atomic<int32_t> waiting{0};
    StartWaitingWorker(controller.get(), &waiting);
    // The throw has to stay on the line right below, because its place is compared with this
    // number.
    const uint32_t line = __LINE__ + 1;
    StartWorker(controller.get(), [] { LException::Throw(kErrIO, TCFString("the drive went away")); });
    EXPECT_TRUE(RunUntilEmpty(*controller));
    ASSERT_EQ(controller->GetKillError(), kErrIO);
    const std::optional<GivenUpFailure> failure = controller->GetKillFailure();
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->code, kErrIO);
    EXPECT_EQ(failure->message.UTF8(), "the drive went away");
    EXPECT_STREQ(failure->where.file_name(), __FILE__);
    EXPECT_EQ(failure->where.line(), line);
    try {
        // Raised here on the main thread, the failure still names the worker's line and words.
        RaiseGivenUpFailure(controller->GetKillError(), failure);
    } catch (const LException& again) {
        EXPECT_EQ(again.GetWhere().line(), line);
        EXPECT_EQ(again.GetErrorString().UTF8(), "the drive went away");
    }

    TXControllerAutoPtr<CThreadController> stopped(new CThreadController(Group::kFreeLevel, false));
    // A kill error set directly stops the thread with no exception behind it, so there is no place
    // to keep.
    StartWorker(stopped.get(), [] { LXThread::Current()->SetKillError(kErrUserCanceled); });
    EXPECT_TRUE(RunUntilEmpty(*stopped));
    EXPECT_EQ(stopped->GetKillError(), kErrUserCanceled);
    EXPECT_FALSE(stopped->GetKillFailure().has_value());
}

// Errors 0 and 1 count as a normal end and leave the sibling waiting. Error -36, a cancel, an
// exception with code 0 and an exception of another type stop it.
TEST_F(ControllerThread, OnlyRealErrorsOfOtherThreadsStopTheOperation)
{
    struct Case {
        const char* name;
        std::function<void()> work;
        bool stops;
    };
    const Case cases[] = {
        {"returns", [] {}, false},
        {"error 0", [] { LXThread::Current()->GetRunner()->SetError(0); }, false},
        {"error 1", [] { LXThread::Current()->GetRunner()->SetError(1); }, false},
        {"error -36", [] { LXThread::Current()->GetRunner()->SetError(-36); }, true},
        {"cancelled", [] { LException::Throw(kErrUserCanceled); }, true},
        {"exception without a code", [] { LException::Throw(0); }, true},
        {"foreign exception", [] { throw std::logic_error("bug"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXControllerAutoPtr<CThreadController> controller(new CThreadController(Group::kFreeLevel, false));
        std::atomic<int32_t> sibling{0};
        StartWaitingWorker(controller.get(), &sibling);
        const int32_t id = StartWorker(controller.get(), c.work);
        EXPECT_TRUE(WaitForEnd(id));
        // A scheduled kill runs at the main thread's next turns.
        for (int turn = 0; turn < 5; ++turn)
            LXThreadSleep(2);
        EXPECT_EQ(controller->GetCount() == 0, c.stops);
        EXPECT_EQ(sibling == 1, c.stops);
    }
}

// With true as second argument the first worker added is the controller's main thread, and its end
// stops the others even without an error.
TEST_F(ControllerThread, MainThreadEndingNormallyStopsTheOthers)
{
    // Holds the main worker until the other one runs; ended earlier, it would leave nothing to
    // stop.
    LXSemaphore go(0);
    TXControllerAutoPtr<CThreadController> controller(new CThreadController(Group::kFreeLevel, true));
    const int32_t main = StartWorker(controller.get(), [&] { go.Wait(LXTimeStamp::sForever); });
    std::atomic<int32_t> other{0};
    StartWaitingWorker(controller.get(), &other);
    EXPECT_EQ(controller->GetMainThreadID(), main);
    go.Signal();
    EXPECT_TRUE(RunUntilEmpty(*controller));
    EXPECT_EQ(other, 1);
}

// A job that looks at its threads between sleeps learns of their end when it comes, not at the end of
// the sleep: the sleep here is longer than any test may take.
TEST_F(ControllerThread, ASleepWhileAnyEndsWhenTheLastThreadEnds)
{
    TXControllerAutoPtr<CThreadController> controller(new CThreadController(Group::kFreeLevel, false));
    LXThread* sleeper = LXThread::Current();
    ASSERT_NE(sleeper, nullptr);
    for (int i = 0; i < 2; ++i)
        StartWorker(controller.get(), [sleeper] {
            // Ends only once the main thread sleeps, so that the wake cannot come before the sleep.
            while (sleeper->GetState() != LXThread::kSleeping)
                LXThread::Current()->Sleep(1, nullptr);
        });
    while (controller->GetCount() > 0)
        controller->SleepWhileAny(24 * 60 * 60 * 1000);
    EXPECT_EQ(controller->GetCount(), 0);
    controller->SleepWhileAny(24 * 60 * 60 * 1000);  // with no thread left it does not sleep at all
}

TEST_F(ControllerThread, DefaultControllerAndItsGroup)
{
    auto* controller = new CThreadController(Group::kTaskLevel, false);
    TXControllerAutoPtr<CThreadController> owner(controller);
    EXPECT_EQ(controller->MakeDefaultController(), controller);
    // Set before the worker is made, which takes it over from the controller at construction.
    controller->SetRealTime(true);
    std::atomic<int> group{0};
    auto* worker = new Worker(nullptr, [&] { group = LXThread::Current()->GetGroup(); });
    EXPECT_EQ(worker->GetController(), controller);
    EXPECT_TRUE(worker->IsRealTime());
    EXPECT_TRUE(controller->HaveThreadID(worker->GetThread()->GetID()));
    worker->Start();
    EXPECT_TRUE(RunUntilEmpty(*controller));
    EXPECT_EQ(group, Group::kTaskLevel);
}

TEST_F(ControllerThread, DeadControllerAcceptsNoThreadsAndKillsAtOnce)
{
    LXThreadController controller(32, false);
    // With no thread to wait for, the controller is dead as soon as it is told to kill.
    EXPECT_EQ(controller.KillAllThreads(), 0);
    EXPECT_EQ(controller.GetControllerState(), LXThreadController::kDead);
    EXPECT_EQ(controller.KillAllThreads(), 0);
    EXPECT_FALSE(controller.Add(LXThread::MainThread()));
}

class CountingController : public LXThreadController {
public:
    // The count is kept outside the object, as the guard has destroyed the controller by the time
    // it is read.
    explicit CountingController(int* died) : LXThreadController(32, false), fDied(died) {}
    void ControllerDied() override { ++*fDied; }

private:
    int* fDied;
};

TEST_F(ControllerThread, GuardDestroysAnEmptyControllerAtOnce)
{
    int died = 0;
    {
        TXControllerAutoPtr<CountingController> owner(new CountingController(&died));
        std::atomic<bool> ran{false};
        auto* runner = new FunctionThread([&] { ran = true; });
        owner->Add(runner->GetThread());
        runner->Start();
        EXPECT_TRUE(RunUntilEmpty(*owner));
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(died, 1);
    int thrown = 0;
    try {
        // A null controller is refused by throwing the number -1, an int and not an LException.
        TXControllerAutoPtr<LXThreadController> none(nullptr);
    } catch (int code) {
        thrown = code;
    }
    EXPECT_EQ(thrown, -1);
}

TEST_F(ControllerThread, GuardKillsThreadsThatAreStillRunning)
{
    std::atomic<int32_t> ended{0};
    std::atomic<bool> started{false};
    int32_t id = 0;
    {
        TXControllerAutoPtr<CThreadController> owner(new CThreadController(Group::kFreeLevel, false));
        const auto work = [&] {
            started = true;
            LXThread::Current()->Suspend(nullptr);
        };
        id = StartWorker(owner.get(), work, &ended);
        // Waits until the worker is suspended, so the guard's end meets a thread that has to be
        // killed.
        ASSERT_TRUE(WaitOnMain([&] { return started && owner->GetThreadState(id) == LXThread::kSuspended; }));
    }
    // The test does not turn the loop after the block: the thread has to be gone when the guard's
    // destructor returns.
    EXPECT_EQ(LXThread::FindThreadByID(id), nullptr);
    EXPECT_EQ(ended, 1);
}

TEST_F(ControllerThread, ControllerDestroyedWhileAKillIsScheduled)
{
    auto* controller = new LXThreadController(32, false);
    // An error of -36 makes the controller stop its other threads, here the waiter, by a request
    // to the main thread.
    auto* body = new FunctionThread([] { LXThread::Current()->GetRunner()->SetError(-36); });
    auto* waiter = new FunctionThread([] { LXThread::Current()->Suspend(nullptr); });
    controller->Add(body->GetThread());
    controller->Add(waiter->GetThread());
    const int32_t waiterID = waiter->Start();
    {
        // The main thread does not run the scheduled kill yet.
        StXInhibitRunAsMain inhibit(true);
        EXPECT_TRUE(WaitForEnd(body->Start()));
        EXPECT_EQ(controller->GetControllerState(), LXThreadController::kDying);
        EXPECT_EQ(LXMainThreadSwitcher::PendingRequests(), 1);
        // With the request held back, the destructor has to kill the waiter itself; the thread is
        // gone when delete returns.
        delete controller;
        EXPECT_EQ(LXThread::FindThreadByID(waiterID), nullptr);
    }
    // The scheduled kill finds nothing left to do.
    LXThread::Yield(nullptr);
    EXPECT_EQ(LXMainThreadSwitcher::PendingRequests(), 0);
}

TEST_F(ControllerThread, ControllerMadeWithAFunction)
{
    static std::atomic<bool> ran{false};
    LXThreadController controller([](void*) { ran = true; }, nullptr, Group::kFreeLevel);
    // The constructor already puts the function on a thread, which becomes the controller's main
    // thread, so its id is set at once.
    EXPECT_NE(controller.GetMainThreadID(), 0);
    EXPECT_TRUE(RunUntilEmpty(controller));
    EXPECT_TRUE(ran);
}

}  // namespace
