/*
 * Tests how work is handed to the main thread and how its result comes back. A request runs at
 * once if the caller is the main thread and does not ask for queueing; otherwise it is queued
 * until the main thread takes a turn or waits in a synchronisation object. Synchronous requests
 * live on the requester's stack and return a result or an error there, while asynchronous ones are
 * created with new and left to the queue. Shared logs and atomics record where and in which order
 * they ran.
 */
#include "ThreadTesting.h"

#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXSemaphore.h"
#include "core/threads/LXThreadGlobals.h"
#include "platform/Errors.h"

#include <string>
#include <vector>

namespace {

// Records where and in which order requests ran.
class Request : public LXMainThreadSwitcher {
public:
    Request(std::string name, std::vector<std::string>* log, std::function<int()> body = nullptr)
        : fName(std::move(name)), fLog(log), fBody(std::move(body))
    {
    }
    int Run() override
    {
        fOnMain = LXThreadInMainThread();
        if (fLog)
            fLog->push_back(fName);
        // Without a body the answer is 7, which cannot be mistaken for the 0 that a queued request
        // gives its caller.
        return fBody ? fBody() : 7;
    }
    bool fOnMain = false;

private:
    std::string fName;
    std::vector<std::string>* fLog = nullptr;
    std::function<int()> fBody;
};

class SwitcherThread : public ThreadLayerTest {};

TEST_F(SwitcherThread, OnTheMainThreadARequestRunsAtOnceEvenWhenInhibited)
{
    StXInhibitRunAsMain inhibit(true);
    Request request("now", nullptr);
    EXPECT_EQ(request.RunAsMain(false), 7);
    EXPECT_TRUE(request.IsDone());
}

TEST_F(SwitcherThread, QueuedRequestsRunNewestFirstAtTheNextTurn)
{
    std::vector<std::string> log;
    for (const char* name : {"A", "B", "C"})
        EXPECT_EQ((new Request(name, &log))->RunAsMain(true), 0);
    // Although the caller is the main thread, queueing was asked for, so nothing has run yet.
    EXPECT_TRUE(log.empty());
    LXThread::Yield(nullptr);
    EXPECT_EQ(log, (std::vector<std::string>{"C", "B", "A"}));
}

TEST_F(SwitcherThread, WorkerWaitsForTheMainThreadAndGetsTheResult)
{
    std::atomic<int> result{0};
    std::atomic<bool> ranOnMain{false};
    const int32_t id = Spawn([&] {
        // The request may live on the worker's stack because RunAsMain(false) comes back only
        // after it has run; fOnMain is read after that.
        Request request("worker", nullptr, [] { return 42; });
        result = request.RunAsMain(false);
        ranOnMain = request.fOnMain;
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(result, 42);
    EXPECT_TRUE(ranOnMain);
}

TEST_F(SwitcherThread, MainThreadWaitingOnAnObjectServesRequestsWithoutTheLock)
{
    LXSemaphore finished(0);
    std::atomic<bool> lockFree{false};
    const int32_t id = Spawn([&] {
        Request request("while main waits", nullptr, [&] {
            lockFree = !LXThread::sGlo.load()->lock.IsOwnedByCaller();
            return 0;
        });
        request.RunAsMain(false);
        finished.Signal();
    });
    // The main thread waits for the worker while the worker waits for the main thread. Only
    // serving the request from inside this wait resolves that; otherwise the wait would last until
    // its deadline.
    EXPECT_EQ(finished.Wait(LXTimeStamp::SecondsFromNow(10)), 0);
    EXPECT_TRUE(lockFree);
    EXPECT_TRUE(WaitForEnd(id));
}

TEST_F(SwitcherThread, InhibitedTurnsServeNothing)
{
    std::atomic<bool> done{false};
    // The optional lets the test lift the inhibition before the end of the scope.
    std::optional<StXInhibitRunAsMain> inhibit(std::in_place, true);
    const int32_t id = Spawn([&] {
        Request request("held", nullptr);
        request.RunAsMain(false);
        done = true;
    });
    const LXTimeStamp until = LXTimeStamp::MillisecondsFromNow(50);
    WaitOnMain([&] { return !until.IsFuture(); });
    EXPECT_FALSE(done);
    // One pending request shows that the worker did reach the queue and was held there, not merely
    // that it was late.
    EXPECT_EQ(LXMainThreadSwitcher::PendingRequests(), 1);
    // This must come before WaitForEnd, because the worker cannot end while its request is held.
    inhibit.reset();
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_TRUE(done);
}

TEST_F(SwitcherThread, ATurnServesRequestsForAboutFiftyMilliseconds)
{
    std::vector<std::string> log;
    const auto slow = [] {
        // Five requests of 30 ms need 150 ms. With a limit of about 50 ms, a turn starts a second
        // request after 30 ms and stops near 60 ms, so some are left over. The bounds are wide
        // because a sleep may last longer.
        LXThread::HardSleep(LXTimeStamp::MillisecondsFromNow(30));
        return 0;
    };
    for (const char* name : {"1", "2", "3", "4", "5"})
        (new Request(name, &log, slow))->RunAsMain(true);
    LXMainThreadSwitcher::ProcessRequestsToMain();
    EXPECT_GE(log.size(), 1u);
    EXPECT_LT(log.size(), 5u);
    while (LXMainThreadSwitcher::PendingRequests() > 0)
        LXMainThreadSwitcher::ProcessRequestsToMain();
    // The order stays newest first even though the requests were spread over several turns.
    EXPECT_EQ(log, (std::vector<std::string>{"5", "4", "3", "2", "1"}));
}

TEST_F(SwitcherThread, AFailingRequestPassesItsErrorToTheRequester)
{
    std::atomic<int32_t> code{0};
    const int32_t id = Spawn([&] {
        Request request("fails", nullptr, []() -> int { LException::Throw(-36); });
        code = CodeOf([&] { request.RunAsMain(false); });
    });
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(code, -36);
    // An asynchronous failure is shown on the main thread and stops there.
    (new Request("async", nullptr, []() -> int { throw std::runtime_error("lost"); }))->RunAsMain(true);
    // An answer of 0 means that nothing was thrown out of the turn that ran the failing request.
    EXPECT_EQ(CodeOf([] { LXThread::Yield(nullptr); }), 0);
}

TEST_F(SwitcherThread, RequesterKilledWhileItsRequestRunsIsNotTouchedAfterwards)
{
    std::atomic<int32_t> thrown{0};
    std::atomic<int32_t> requester{0};
    const int32_t id = Spawn([&] {
        // The request writes into the requester's own stack after the kill.
        int written = 0;
        // The request and the variable it writes both live on the requester's stack. The requester
        // may therefore not leave RunAsMain when it is killed, but only when the request has
        // ended; the sleep after the kill gives it time to leave too early.
        Request request("kills its requester", nullptr, [&] {
            LXThread::FindThreadByID(requester)->Delete(-36, false);
            LXThread::HardSleep(LXTimeStamp::MillisecondsFromNow(20));
            written = 5;
            return 0;
        });
        thrown = CodeOf([&] { request.RunAsMain(false); });
        EXPECT_EQ(written, 5);
    });
    // The request looks its requester up by this id, so it must be set before the main thread
    // serves the queue.
    requester = id;
    EXPECT_TRUE(WaitForEnd(id));
    EXPECT_EQ(thrown, -36);
    EXPECT_EQ(LXMainThreadSwitcher::PendingRequests(), 0);
}

}  // namespace
