#include "videodisc/CTrialEncodes.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/ScopeExit.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXThread.h"
#include "media/convert/UMediaConvertedItems.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/MainLoop.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// The worker yields to everything the user does; the encoder's threads, made on it, inherit this.
constexpr int kTrialNiceness = 10;
// How long one look of the waiting thread at its windows lasts before it looks at the worker again.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
constexpr char kTrialFolderPrefix[] = ".trial-";

// The trials once made, until they go at exit.
std::atomic<CTrialEncodes*> sMade{nullptr};
std::mutex sHooksLock;
std::function<void()> sEndListener;
std::function<void(const CTrialEncodes::StopState&)> sStartHook;
thread_local int tFinalFigures = 0;
thread_local std::vector<CTrialEncodes::TrialID>* tLackedFigures = nullptr;

void TellEndListener()
{
    std::function<void()> listener;
    {
        const std::lock_guard guard(sHooksLock);
        listener = sEndListener;
    }
    if (listener)
        listener();
}

}  // namespace

void CTrialEncodes::StopCheck::CheckCancelCondition()
{
    if (fStop)
        LException::Throw(kErrUserCanceled);
}

CTrialEncodes& CTrialEncodes::Get()
{
    // Made on first use, after the thread library; at exit its running trial is stopped and waited for.
    static CTrialEncodes trials;
    return trials;
}

// A thread of the free level: the encoder's own threads, which it makes, run beside everything too.
class CTrialEncodes::Worker : public LXThread::Runner {
public:
    explicit Worker(CTrialEncodes& trials)
        : Runner(LXThread::Group::kFreeLevel, nullptr, nullptr), fTrials(trials)
    {
    }
    void Run() override { fTrials.Work(); }

private:
    CTrialEncodes& fTrials;
};

CTrialEncodes::CTrialEncodes()
{
    sMade = this;
}

bool CTrialEncodes::StartWorker()
{
    // A program starts the thread layer before anything estimates; one without it (a test of the
    // figures alone) has its trials run as they are asked for.
    if (fWorking || fQuit || LXThread::sGlo.load() == nullptr)
        return fWorking;
    try {
        auto* worker = new Worker(*this);
        fWorking = true;
        // The thread owns its runner from here.
        worker->GetThread()->Resume();
    } catch (...) {
        LogCaught();
        fWorking = false;
    }
    return fWorking;
}

CTrialEncodes::~CTrialEncodes()
{
    sMade = nullptr;
    std::unique_lock lock(fLock);
    fQuit = true;
    fStop = true;
    fQueue.clear();
    fWake.notify_all();
    // The running trial's encoder may wait on the main thread's turn as it stops.
    while (fWorking) {
        lock.unlock();
        ServeMainThreadRequests();
        lock.lock();
        fChanged.wait_for(lock, kWaitSlice, [this] { return !fWorking; });
    }
}

void CTrialEncodes::SetEndListener(std::function<void()> listener)
{
    const std::lock_guard guard(sHooksLock);
    sEndListener = std::move(listener);
}

void CTrialEncodes::SetStartHook(std::function<void(const StopState& stop)> hook)
{
    const std::lock_guard guard(sHooksLock);
    sStartHook = std::move(hook);
}

CTrialEncodes::StFinalFigures::StFinalFigures()
{
    ++tFinalFigures;
}

CTrialEncodes::StFinalFigures::~StFinalFigures()
{
    --tFinalFigures;
}

CTrialEncodes::StLackedFigures::StLackedFigures(std::vector<TrialID>& lacked)
    : fOuter(std::exchange(tLackedFigures, &lacked))
{
}

CTrialEncodes::StLackedFigures::~StLackedFigures()
{
    tLackedFigures = fOuter;
}

std::optional<int64_t> CTrialEncodes::Figure(const void* owner, const std::string& key,
                                             const std::function<Trial()>& make)
{
    if (std::optional<int64_t> known = Result(owner, key))
        return known;
    Ask(owner, key, UMediaConvertedItems::GetFolder(), make());
    if (tFinalFigures > 0)
        WaitFor({TrialID{owner, key}});
    std::optional<int64_t> figure = Result(owner, key);
    if (!figure && tLackedFigures)
        tLackedFigures->emplace_back(owner, key);
    return figure;
}

std::optional<int64_t> CTrialEncodes::Result(const void* owner, const std::string& key) const
{
    const std::lock_guard guard(fLock);
    const auto figures = fResults.find(owner);
    if (figures == fResults.end())
        return std::nullopt;
    const auto figure = figures->second.find(key);
    if (figure == figures->second.end())
        return std::nullopt;
    return figure->second;
}

bool CTrialEncodes::Queued(const void* owner, const std::string& key) const
{
    if (fRunning && fRunning->owner == owner && fRunning->key == key)
        return true;
    for (const Request& request : fQueue)
        if (request.owner == owner && request.key == key)
            return true;
    return false;
}

void CTrialEncodes::Ask(const void* owner, const std::string& key, const std::string& folder, Trial trial)
{
    {
        const std::lock_guard guard(fLock);
        ++fAsked;
        const auto figures = fResults.find(owner);
        if (fQuit || (figures != fResults.end() && figures->second.count(key) > 0) || Queued(owner, key))
            return;
        fQueue.push_back(Request{owner, key, folder, std::move(trial)});
        if (StartWorker()) {
            fWake.notify_all();
            return;
        }
    }
    RunInline();
}

void CTrialEncodes::RunInline()
{
    std::unique_lock lock(fLock);
    while (!fQueue.empty() && !fRunning)
        RunNext(lock);
}

void CTrialEncodes::RunNext(std::unique_lock<std::mutex>& lock)
{
    fRunning = std::move(fQueue.front());
    fQueue.pop_front();
    fStop = false;
    fPreempted = false;
    lock.unlock();
    // Only the thread that runs a trial changes what runs; the others read it under the lock.
    const int64_t figure = RunOne(*fRunning);
    lock.lock();
    // A trial stopped for those waited for runs again after them, before the rest.
    if (fPreempted && !fQuit) {
        const auto after = std::find_if_not(fQueue.begin(), fQueue.end(),
                                            [this](const Request& queued) { return IsWaitedFor(queued); });
        fQueue.insert(after, *fRunning);
    }
    Ended(figure);
}

bool CTrialEncodes::IsWaitedFor(const Request& request) const
{
    return std::find(fWaitedFor.begin(), fWaitedFor.end(), TrialID{request.owner, request.key}) !=
           fWaitedFor.end();
}

void CTrialEncodes::Ended(int64_t figure)
{
    if (!fStop)
        fResults[fRunning->owner][fRunning->key] = figure;
    fRunning.reset();
    ++fEnded;
    fChanged.notify_all();
    bool listened = false;
    {
        const std::lock_guard guard(sHooksLock);
        listened = bool(sEndListener);
    }
    try {
        if (listened)
            platform::PostToMainThread(TellEndListener);
    } catch (...) {
        LogCaught();  // a program whose loop has gone has nobody to tell
    }
}

void CTrialEncodes::ForgetOwner(const void* owner)
{
    if (CTrialEncodes* trials = sMade.load())
        trials->Forget(owner);
}

void CTrialEncodes::Forget(const void* owner)
{
    std::unique_lock lock(fLock);
    std::erase_if(fQueue, [owner](const Request& request) { return request.owner == owner; });
    fResults.erase(owner);
    if (!fRunning || fRunning->owner != owner)
        return;
    fStop = true;
    fPreempted = false;
    while (fRunning && fRunning->owner == owner) {
        lock.unlock();
        // Never the whole loop: the owner may be going in the middle of a window's own work.
        ServeMainThreadRequests();
        lock.lock();
        fChanged.wait_for(lock, kWaitSlice, [this, owner] { return !fRunning || fRunning->owner != owner; });
    }
}

void CTrialEncodes::WaitUntilDone()
{
    std::unique_lock lock(fLock);
    while (fRunning || !fQueue.empty()) {
        lock.unlock();
        ServeWhileWaiting();
        lock.lock();
        fChanged.wait_for(lock, kWaitSlice, [this] { return !fRunning && fQueue.empty(); });
    }
}

void CTrialEncodes::WaitFor(const std::vector<TrialID>& trials)
{
    std::unique_lock lock(fLock);
    // A wait within a wait, from what the loop serves meanwhile, puts the outer one's trials first too.
    const std::vector<TrialID> outer = fWaitedFor;
    fWaitedFor.insert(fWaitedFor.end(), trials.begin(), trials.end());
    ScopeExit restore([&] { fWaitedFor = outer; });
    const auto wanted = [&trials](const Request& request) {
        return std::find(trials.begin(), trials.end(), TrialID{request.owner, request.key}) != trials.end();
    };
    const auto waiting = [&] {
        return (fRunning && wanted(*fRunning)) || std::any_of(fQueue.begin(), fQueue.end(), wanted);
    };
    while (waiting()) {
        std::stable_partition(fQueue.begin(), fQueue.end(),
                              [this](const Request& queued) { return IsWaitedFor(queued); });
        if (fRunning && !IsWaitedFor(*fRunning) && !fStop) {
            fPreempted = true;
            fStop = true;
        }
        lock.unlock();
        ServeWhileWaiting();
        lock.lock();
        fChanged.wait_for(lock, kWaitSlice, [&] { return !waiting(); });
    }
}

bool CTrialEncodes::IsBusy() const
{
    const std::lock_guard guard(fLock);
    return fRunning || !fQueue.empty();
}

int64_t CTrialEncodes::AskedCount() const
{
    const std::lock_guard guard(fLock);
    return fAsked;
}

int64_t CTrialEncodes::EndedCount() const
{
    const std::lock_guard guard(fLock);
    return fEnded;
}

void CTrialEncodes::ServeMainThreadRequests()
{
    if (LXMainThreadSwitcher::PendingRequests() > 0)
        LXMainThreadSwitcher::ProcessRequestsToMain();
    // A thread of the layer that raises a failure, as a stopped trial does, takes the task level's
    // token first, which the main thread holds until it gives it up here.
    if (LXThread* main = LXThread::MainThread(); main != nullptr && LXThread::Current() == main)
        main->CarbonTimerPrivate();
}

void CTrialEncodes::ServeWhileWaiting()
{
    if (!platform::IsMainThread())
        return;
    ServeMainThreadRequests();
    // A command taken now would find the estimate it asked for still waiting on the trials.
    const platform::HoldUserInput held;
    platform::ProcessPendingEvents(0);
}

void CTrialEncodes::Work()
{
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), kTrialNiceness);
    std::unique_lock lock(fLock);
    for (;;) {
        fWake.wait(lock, [this] { return fQuit || !fQueue.empty(); });
        if (fQuit)
            break;
        RunNext(lock);
    }
    fWorking = false;
    fChanged.notify_all();
}

int64_t CTrialEncodes::RunOne(const Request& request)
{
    std::function<void(const StopState&)> hook;
    {
        const std::lock_guard guard(sHooksLock);
        hook = sStartHook;
    }
    // Everything the trial writes is in its own folder, which goes whole when the trial ends.
    platform::TemporaryFolder own;
    if (platform::MakeFolders(request.folder) != kNoErr ||
        own.Create(request.folder, kTrialFolderPrefix) != kNoErr)
        return 0;
    if (hook)
        hook(fStop);
    int64_t figure = 0;
    try {
        if (fStop)
            LException::Throw(kErrUserCanceled);
        const UMediaConvertedItems::StThreadFolder into(own.Path());
        figure = request.trial(fStop);
    } catch (...) {
        // A trial that failed or was stopped teaches nothing: the estimate keeps the figure it had.
        if (!fStop)
            LogCaught();
        figure = 0;
    }
    if (own.Remove() != kNoErr)
        platform::Log("trial encode: its folder could not be removed");
    return figure;
}
