#include "core/threads/LXMainThreadSwitcher.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "core/threads/LXThreadGlobals.h"
#include "platform/Errors.h"

using threads_detail::Glo;

LXMainThreadSwitcher* LXMainThreadSwitcher::sRequests = nullptr;
int32_t LXMainThreadSwitcher::sInhibitCount = 0;

namespace {

constexpr int64_t kServeMilliseconds = 50;

}  // namespace

LXMainThreadSwitcher::LXMainThreadSwitcher() : fRequester(LXThread::Current()) {}

LXMainThreadSwitcher::~LXMainThreadSwitcher() = default;

int32_t LXMainThreadSwitcher::GetResult() const
{
    StXCritical critical;
    return fResult;
}

bool LXMainThreadSwitcher::IsDone() const
{
    StXCritical critical;
    return fDone;
}

int32_t LXMainThreadSwitcher::PendingRequests()
{
    StXCritical critical;
    int32_t count = 0;
    for (LXMainThreadSwitcher* request = sRequests; request; request = request->fNext)
        ++count;
    return count;
}

int LXMainThreadSwitcher::RunAsMain(bool async)
{
    fAsync = async;
    LXThread::Globals* g = Glo();
    if (!g || (!async && LXThreadInMainThread())) {
        // Without the layer there is only the main thread.
        fResult = Run();
        fDone = true;
        const int32_t result = fResult;
        if (async)
            delete this;
        return result;
    }

    LXThread* self = LXThread::Current();
    // Waiting for the main thread inside a critical section would stop both.
    if (!async && g->lock.Count() > 0)
        return kErrThreadProtocol;
    g->lock.Lock();
    fRequester = self;
    fDone = false;
    fFailed = false;
    fStage = Stage::kQueued;
    fNext = sRequests;
    sRequests = this;
    if (async) {
        g->lock.Unlock();
        return kNoErr;
    }
    if (!self) {
        while (!fDone)
            g->lock.Wait(fFinished, LXTimeStamp::sForever);
        g->lock.Unlock();
        return Answer();
    }
    for (;;) {
        LXThread* main = g->mainThread;
        // A main thread that sleeps or waits wakes and serves the request in its turn.
        if (main->GetState() != LXThread::kSuspended)
            main->Resume();
        try {
            self->Suspend(main);  // releases the hold
        } catch (...) {
            Withdraw(self);
            throw;
        }
        g->lock.Lock();
        if (fDone) {
            g->lock.Unlock();
            return Answer();
        }
    }
}

// The requester was killed while it waited; the kill's turn has released the lock.
void LXMainThreadSwitcher::Withdraw(LXThread* self)
{
    StXCritical critical;
    if (fStage == Stage::kQueued) {
        for (LXMainThreadSwitcher** link = &sRequests; *link; link = &(*link)->fNext) {
            if (*link == this) {
                *link = fNext;
                break;
            }
        }
        fNext = nullptr;
        fStage = Stage::kMade;
        return;
    }
    // Run may be using what the request points at on the requester's stack: wait until it ends.
    while (!fDone)
        self->InnerYield(LXThread::kSuspended, nullptr, LXThread::Group::kKeep, LXTimeStamp::sForever,
                         nullptr, true);
}

int LXMainThreadSwitcher::Answer()
{
    if (fFailed)
        LException::Throw(fResult);
    return fResult;
}

void LXMainThreadSwitcher::ProcessRequestsToMain()
{
    LXThread::Globals* g = Glo();
    if (!g || !LXThreadInMainThread())
        return;
    const LXTimeStamp deadline = LXTimeStamp::MillisecondsFromNow(kServeMilliseconds);
    do {
        LXMainThreadSwitcher* request = nullptr;
        {
            StXCritical critical;
            if (sInhibitCount > 0 || !sRequests)
                return;
            request = sRequests;
            sRequests = request->fNext;
            request->fNext = nullptr;
            request->fStage = Stage::kRunning;
        }
        RunOne(request);
    } while (deadline.IsFuture());
}

void LXMainThreadSwitcher::RunOne(LXMainThreadSwitcher* request)
{
    int32_t result = 0;
    bool failed = false;
    try {
        result = request->Run();
    } catch (...) {
        LogCaught();
        result = CurrentExceptionCode();
        failed = true;
    }
    if (request->fAsync) {
        // Nobody waits for an asynchronous request: its failure is shown here.
        if (failed)
            ErrorAlert(result, nullptr);
        delete request;
        return;
    }
    StXCritical critical;
    request->fResult = result;
    request->fFailed = failed;
    request->fDone = true;
    request->fStage = Stage::kFinished;
    if (request->fRequester)
        request->fRequester->Resume();
    else
        request->fFinished.Broadcast();
}

void LXMainThreadSwitcher::RemoveRequestsBy(LXThread* thread)
{
    StXCritical critical;
    for (LXMainThreadSwitcher** link = &sRequests; *link;) {
        LXMainThreadSwitcher* request = *link;
        if (request->fRequester == thread && !request->fAsync) {
            // A synchronous request withdraws itself when its requester leaves RunAsMain, and it is its
            // maker's to destroy: nothing of an ended thread may stay queued or named.
            *link = request->fNext;
            request->fNext = nullptr;
            request->fRequester = nullptr;
            request->fStage = Stage::kMade;
        } else {
            if (request->fRequester == thread)
                request->fRequester = nullptr;
            link = &request->fNext;
        }
    }
}

void LXMainThreadSwitcher::ChangeInhibitCount(int delta)
{
    if (!Glo() || !LXThreadInMainThread())
        return;
    StXCritical critical;
    sInhibitCount += delta;
}

StXInhibitRunAsMain::StXInhibitRunAsMain(bool inhibit) : fInhibit(inhibit && Glo() && LXThreadInMainThread())
{
    if (fInhibit)
        LXMainThreadSwitcher::ChangeInhibitCount(1);
}

StXInhibitRunAsMain::~StXInhibitRunAsMain()
{
    if (fInhibit)
        LXMainThreadSwitcher::ChangeInhibitCount(-1);
}
