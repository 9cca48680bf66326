#include "core/threads/LXThreadController.h"

#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThreadGlobals.h"
#include "platform/Errors.h"

#include <algorithm>

using threads_detail::Glo;

namespace {

constexpr int32_t kKillError = 1;
constexpr int64_t kBusyPollMilliseconds = 10;

}  // namespace

// The kill that a thread's end schedules on the main thread.
class LXThreadController::LXThreadControllerCleanup : public LXMainThreadSwitcher {
public:
    explicit LXThreadControllerCleanup(LXThreadController* controller) : fController(controller) {}

    // A controller destroyed before the request runs leaves nothing to do.
    void Detach() { fController = nullptr; }

    int Run() override
    {
        LXThread::EnterCritical();
        LXThreadController* controller = fController;
        if (!controller) {
            LXThread::ExitCritical();
            return kNoErr;
        }
        auto& cleanups = controller->fCleanups;
        cleanups.erase(std::remove(cleanups.begin(), cleanups.end(), this), cleanups.end());
        --controller->fBusy;
        return controller->KillAllThreads();  // releases the hold
    }

private:
    LXThreadController* fController = nullptr;
};

LXThreadController::LXThreadController(int capacity, bool deleteSelf)
    : LXThreadSet(capacity), fDeleteSelf(deleteSelf)
{
}

LXThreadController::LXThreadController(void (*fn)(void*), void* data, LXThread::Group::Code code)
    : LXThreadController(kDefaultCapacity, false)
{
    // The thread owns its runner and destroys it when it ends.
    LXThread* thread = (new LXThread::Runner(code, fn, data))->GetThread();
    Add(thread);
    SetMainThreadID(thread->GetID());
    thread->Resume();
}

LXThreadController* LXThreadController::MakeThreadController(LXThread* thread)
{
    auto* controller = new LXThreadController(kDefaultCapacity, false);
    controller->Add(thread);
    controller->SetMainThreadID(thread->GetID());
    return controller;
}

LXThreadController::~LXThreadController()
{
    LXThread::Globals* g = Glo();
    if (!g)
        return;
    LXThread* caller = LXThread::Current();
    g->lock.Lock();
    fDeleteSelf = false;
    for (LXThreadControllerCleanup* cleanup : fCleanups) {
        cleanup->Detach();
        --fBusy;
    }
    fCleanups.clear();
    // A kill under way on another thread still uses this controller.
    while (fBusy > 0 && caller)
        caller->PauseQuietly(LXTimeStamp::MillisecondsFromNow(kBusyPollMilliseconds));
    const bool kill = fState != kDead;
    g->lock.Unlock();
    if (kill)
        KillAllThreads();
}

bool LXThreadController::Add(LXThread* thread)
{
    return thread && AddThreadID(thread->GetID());
}

bool LXThreadController::AddThreadID(int32_t id)
{
    StXCritical critical;
    return fState == kAlive && LXThreadSet::AddThreadID(id);
}

int LXThreadController::DeleteAllThreads(int error, bool wait)
{
    return LXThreadSet::DeleteAllThreads(error, wait);
}

void LXThreadController::ThreadEnded(int32_t id)
{
    if (LXThread* thread = LXThread::FindThreadByID(id))
        ThreadDied(thread, thread->GetKillError());
}

void LXThreadController::ThreadDied(LXThread* thread, int error)
{
    StXCritical critical;
    if (fState != kAlive)
        return;
    if ((error == 0 || error == kKillError) && thread->GetID() != fMainThreadID)
        return;
    // Told on the thread that ends: what its catch gave up on is the failure's place.
    if (thread == LXThread::Current())
        if (std::optional<GivenUpFailure> failure = TakeGivenUpFailure(); failure && failure->code == error)
            fKillFailure = std::move(failure);
    KillAllThreadsLater(error);
}

void LXThreadController::KillAllThreadsLater(int error)
{
    StXCritical critical;
    if (fState != kAlive)
        return;
    fKillError = error;
    fState = kDying;
    ++fBusy;
    auto* cleanup = new LXThreadControllerCleanup(this);
    fCleanups.push_back(cleanup);
    cleanup->RunAsMain(true);
}

int LXThreadController::KillAllThreads()
{
    LXThread::Globals* g = Glo();
    if (!g)
        return kErrThreadProtocol;
    if (const int32_t error = threads_detail::EnterSelfOperation(*g))
        return error;
    if (fState == kDead) {
        g->lock.Unlock();
        return kNoErr;
    }
    fState = kDying;
    ++fBusy;
    const int result = DeleteAllThreads(kKillError, true);  // releases the hold
    g->lock.Lock();
    if (fState != kDead && --fBusy == 0) {
        fState = kDead;
        if (fDeleteSelf) {
            ControllerDied();
            delete this;
        }
    }
    g->lock.Unlock();
    return result;
}

void LXThreadController::DeleteSelf()
{
    LXThread::Globals* g = Glo();
    if (!g) {
        delete this;
        return;
    }
    g->lock.Lock();
    if (fState == kDead) {
        ControllerDied();
        delete this;
        g->lock.Unlock();
        return;
    }
    fDeleteSelf = true;
    const int32_t held = g->lock.Count();
    if (held > 1) {
        // KillAllThreads cannot wait inside the caller's critical section; the scheduled kill ends it.
        g->lock.Unlock();
        KillAllThreadsLater(kKillError);
        return;
    }
    KillAllThreads();  // releases the hold
}

void LXThreadController::ControllerDied() {}

int LXThreadController::GetControllerState() const
{
    StXCritical critical;
    return fState;
}

std::optional<GivenUpFailure> LXThreadController::GetKillFailure() const
{
    StXCritical critical;
    return fKillError != 0 ? fKillFailure : std::nullopt;
}

int32_t LXThreadController::GetKillError() const
{
    StXCritical critical;
    return fKillError;
}

int32_t LXThreadController::GetMainThreadID() const
{
    StXCritical critical;
    return fMainThreadID;
}

void LXThreadController::SetMainThreadID(int32_t id)
{
    StXCritical critical;
    fMainThreadID = id;
}

void LXThreadController::SetDeleteSelf(bool deleteSelf)
{
    StXCritical critical;
    fDeleteSelf = deleteSelf;
}
