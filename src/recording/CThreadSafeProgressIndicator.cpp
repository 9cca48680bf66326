#include "recording/CThreadSafeProgressIndicator.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXMainThreadSwitcher.h"
#include "core/threads/LXMutex.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"
#include "platform/Log.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

// The live indicators, in the order they were made. The main thread holds their lock while it
// replays them, and a target that throws there takes a turn of the thread layer, which needs the
// layer's token; so the lock is the layer's own, whose waiters give the token up meanwhile. A worker
// unwinding an exception holds the token at the task level and would keep it across a plain mutex.
LXMutex& RegistryMutex()
{
    static LXMutex mutex;
    return mutex;
}

std::vector<CThreadSafeProgressIndicator*>& Registry()
{
    static std::vector<CThreadSafeProgressIndicator*> registry;
    return registry;
}

}  // namespace

// A replay asked of the main thread; it outlives the indicator when that goes first.
struct CThreadSafeProgressIndicator::Link {
    CThreadSafeProgressIndicator* owner = nullptr;  // null once the indicator is gone; under the registry
    std::atomic<bool> pending{false};
};

namespace {

class CReplayRequest : public LXMainThreadSwitcher {
public:
    explicit CReplayRequest(std::shared_ptr<CThreadSafeProgressIndicator::Link> link) : fLink(std::move(link))
    {
    }
    int Run() override
    {
        StXMutex lock(RegistryMutex());
        fLink->pending = false;
        if (fLink->owner)
            fLink->owner->Replay();
        return 0;
    }

private:
    std::shared_ptr<CThreadSafeProgressIndicator::Link> fLink;
};

}  // namespace

CThreadSafeProgressIndicator::CThreadSafeProgressIndicator(CProgressIndicator* target)
    : fTarget(target), fLink(std::make_shared<Link>())
{
    StXMutex lock(RegistryMutex());
    fLink->owner = this;
    Registry().push_back(this);
}

CThreadSafeProgressIndicator::~CThreadSafeProgressIndicator()
{
    // A destructor cannot throw a kill that comes during the wait: it is logged and the wait goes on.
    StXMutex lock(RegistryMutex(), false);
    for (;;) {
        try {
            lock.Lock();
            break;
        } catch (...) {
            LogCaught();
        }
    }
    fLink->owner = nullptr;
    auto& registry = Registry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

void CThreadSafeProgressIndicator::PostReplay()
{
    // From the main thread the next pass replays; a worker asks the main thread once until it has.
    if (!fTarget || !LXThread::Current() || LXThreadInMainThread() || fLink->pending.exchange(true))
        return;
    auto* request = new CReplayRequest(fLink);
    if (request->RunAsMain(true) != kNoErr) {
        delete request;
        fLink->pending = false;
    }
}

void CThreadSafeProgressIndicator::ReplayAll()
{
    StXMutex lock(RegistryMutex());
    auto& registry = Registry();
    // By index: a target may make or destroy an indicator on this thread meanwhile.
    for (size_t i = 0; i < registry.size(); ++i)
        registry[i]->Replay();
}

template <class F>
void CThreadSafeProgressIndicator::AddToBatch(F change)
{
    {
        std::lock_guard lock(fMutex);
        fBatch.any = true;
        change();
    }
    PostReplay();
}

void CThreadSafeProgressIndicator::CheckCancelCondition()
{
    if (IsCancelled())
        LException::Throw(kErrUserCanceled);
}

void CThreadSafeProgressIndicator::Cancel()
{
    std::lock_guard lock(fMutex);
    fCancelled = true;
}

bool CThreadSafeProgressIndicator::IsCancelled() const
{
    std::lock_guard lock(fMutex);
    return fCancelled;
}

void CThreadSafeProgressIndicator::CheckCancelAfterReplay()
{
    if (LXThreadInMainThread()) {
        Replay();
        CheckCancelCondition();
        return;
    }
    uint64_t wanted = 0;
    {
        std::lock_guard lock(fMutex);
        wanted = fReplaysBegun + 1;
    }
    // A replay already asked for and not yet begun serves, as it begins after this.
    PostReplay();
    {
        // The main thread may need the thread layer's token before it replays.
        StXIOMode waiting;
        std::unique_lock lock(fMutex);
        if (!fReplayEnded.wait_for(lock, std::chrono::seconds(kKeepingWaitSeconds),
                                   [&] { return fCancelled || fReplaysEnded >= wanted; }))
            platform::Log("progress: no replay came before the result was kept; a Stop since may be missed");
    }
    CheckCancelCondition();
}

void CThreadSafeProgressIndicator::CheckCancelBeforeKeeping(CProgressIndicator* progress)
{
    if (auto* safe = dynamic_cast<CThreadSafeProgressIndicator*>(progress))
        safe->CheckCancelAfterReplay();
    else if (progress)
        progress->CheckCancelCondition();
}

void CThreadSafeProgressIndicator::SetTotalToDo(int64_t total)
{
    AddToBatch([&] {
        if (total == 0)
            return;
        // A new total starts a new count. The replay sets the total before the progress, so what the
        // batch holds of the last count (its progress, its rate) would land in the new one: a write
        // began half done, at the speed of the copy before it.
        fBatch.total = total;
        fBatch.done = 0;
        fBatch.delta = 0;
        fBatch.hasDelta = false;
        fBatch.rate = 0;
    });
}

void CThreadSafeProgressIndicator::UpdateProgress(int64_t delta)
{
    AddToBatch([&] {
        fBatch.hasDelta = true;
        fBatch.delta += delta;
    });
}

void CThreadSafeProgressIndicator::SetProgress(int64_t done)
{
    AddToBatch([&] {
        if (done != 0)
            fBatch.done = done;
    });
}

void CThreadSafeProgressIndicator::DelayProgressUpdate()
{
    AddToBatch([&] { fBatch.delay = true; });
}

void CThreadSafeProgressIndicator::SetString(const TCFString& text, bool writing)
{
    AddToBatch([&] {
        if (!text.IsEmpty()) {
            fBatch.text = text;
            fBatch.writing = writing;
            ++fTextSerial;
        }
    });
}

void CThreadSafeProgressIndicator::SetIndString(int16_t list, int16_t index)
{
    AddToBatch([&] {
        fBatch.hasIndString = true;
        fBatch.list = list;
        fBatch.index = index;
        ++fTextSerial;
    });
}

void CThreadSafeProgressIndicator::WaitUntilStringWasVisible()
{
    if (LXThreadInMainThread())
        return;
    // Bounded: with no main loop replaying, the text is only late, and the work must go on.
    for (int waited = 0; waited < 2000; waited += 5) {
        {
            std::lock_guard lock(fMutex);
            if (fShownSerial >= fTextSerial || fCancelled)
                return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void CThreadSafeProgressIndicator::SetMediaStructureType(uint8_t type)
{
    AddToBatch([&] {
        if (type != 0)
            fBatch.mediaType = type;
    });
}

void CThreadSafeProgressIndicator::StartCounting(int64_t first, int64_t total)
{
    AddToBatch([&] {
        fBatch.startCounting = true;
        fBatch.stopCounting = false;
        fBatch.countFirst = first;
        fBatch.countTotal = total;
        fBatch.hasCounter = false;
        fBatch.counterDelta = 0;
    });
}

void CThreadSafeProgressIndicator::SetCounter(int64_t value)
{
    AddToBatch([&] {
        fBatch.hasCounter = true;
        fBatch.counter = value;
        fBatch.counterDelta = 0;
    });
}

void CThreadSafeProgressIndicator::UpdateCounter(int64_t delta)
{
    AddToBatch([&] { fBatch.counterDelta += delta; });
}

void CThreadSafeProgressIndicator::StopCounting()
{
    AddToBatch([&] { fBatch.stopCounting = true; });
}

void CThreadSafeProgressIndicator::SetTimer(double unitsPerSecond)
{
    AddToBatch([&] {
        if (unitsPerSecond != 0)
            fBatch.rate = unitsPerSecond;
    });
}

void CThreadSafeProgressIndicator::SetVerifyStatus(bool verifying)
{
    AddToBatch([&] {
        fBatch.hasVerifyStatus = true;
        fBatch.verifying = verifying;
    });
}

void CThreadSafeProgressIndicator::Replay()
{
    if (!fTarget)
        return;
    Batch batch;
    uint64_t serial = 0;
    uint64_t number = 0;
    {
        std::lock_guard lock(fMutex);
        batch = std::move(fBatch);
        fBatch = Batch();
        serial = fTextSerial;
        number = ++fReplaysBegun;
    }
    bool cancelled = false;
    try {
        ReplayBatch(batch);
        fTarget->CheckCancelCondition();
    } catch (...) {
        LogCaught();
        cancelled = true;
    }
    {
        std::lock_guard lock(fMutex);
        fShownSerial = std::max(fShownSerial, serial);
        fReplaysEnded = std::max(fReplaysEnded, number);
        if (cancelled)
            fCancelled = true;
    }
    fReplayEnded.notify_all();
}

void CThreadSafeProgressIndicator::ReplayBatch(const Batch& batch)
{
    if (!batch.any) {
        fTarget->UpdateQtzString();
    } else {
        if (batch.total != 0)
            fTarget->SetTotalToDo(batch.total);
        if (batch.done != 0)
            fTarget->SetProgress(batch.done);
        if (batch.hasVerifyStatus)
            fTarget->SetVerifyStatus(batch.verifying);
        if (!batch.text.IsEmpty())
            fTarget->SetString(batch.text, batch.writing);
        if (batch.hasIndString)
            fTarget->SetIndString(batch.list, batch.index);
        if (batch.delay)
            fTarget->DelayProgressUpdate();
        if (batch.hasDelta)
            fTarget->UpdateProgress(batch.delta);
        if (batch.startCounting)
            fTarget->StartCounting(batch.countFirst, batch.countTotal);
        if (batch.hasCounter)
            fTarget->SetCounter(batch.counter);
        if (batch.counterDelta != 0)
            fTarget->UpdateCounter(batch.counterDelta);
        if (batch.stopCounting)
            fTarget->StopCounting();
        if (batch.rate != 0)
            fTarget->SetTimer(batch.rate);
        if (batch.mediaType != 0)
            fTarget->SetMediaStructureType(batch.mediaType);
    }
}
