#include "core/threads/LXThreadSet.h"

#include "core/threads/LXThread.h"
#include "core/threads/LXThreadGlobals.h"
#include "platform/Errors.h"

#include <algorithm>

using threads_detail::Glo;

namespace {

constexpr int kNotInSet = 1;
constexpr int64_t kEndPollMilliseconds = 10;

}  // namespace

LXThreadSet::LXThreadSet(int capacity) : fCapacity(std::max(capacity, 1))
{
    fIDs.reserve(size_t(fCapacity));
    LXThread::Globals* g = Glo();
    if (!g)
        return;
    StXCritical critical;
    LXThreadSet* master = g->masterSet;
    fNext = master;
    fPrevious = master->fPrevious;
    fPrevious->fNext = this;
    master->fPrevious = this;
}

LXThreadSet::~LXThreadSet()
{
    if (fNext == this)
        return;
    StXCritical critical;
    fPrevious->fNext = fNext;
    fNext->fPrevious = fPrevious;
    fNext = fPrevious = this;
}

int32_t LXThreadSet::GetThreadID(int index) const
{
    StXCritical critical;
    return index >= 0 && size_t(index) < fIDs.size() ? fIDs[size_t(index)] : 0;
}

int LXThreadSet::GetCount() const
{
    StXCritical critical;
    return int(fIDs.size());
}

int LXThreadSet::GetCapacity() const
{
    StXCritical critical;
    return fCapacity;
}

std::vector<int32_t> LXThreadSet::CopyIDs() const
{
    StXCritical critical;
    return fIDs;
}

bool LXThreadSet::HaveThreadID(int32_t id) const
{
    StXCritical critical;
    return std::find(fIDs.begin(), fIDs.end(), id) != fIDs.end();
}

void LXThreadSet::AppendID(int32_t id)
{
    if (int(fIDs.size()) == fCapacity) {
        fCapacity *= 2;
        fIDs.reserve(size_t(fCapacity));
    }
    fIDs.push_back(id);
}

bool LXThreadSet::AddThreadID(int32_t id)
{
    StXCritical critical;
    if (!LXThread::FindThreadByID(id) || HaveThreadID(id))
        return false;
    AppendID(id);
    return true;
}

void LXThreadSet::RemoveAllThreads()
{
    StXCritical critical;
    fIDs.clear();
}

int LXThreadSet::GetThreadState(int32_t id)
{
    StXCritical critical;
    LXThread* thread = HaveThreadID(id) ? LXThread::FindThreadByID(id) : nullptr;
    return thread ? thread->GetState() : 0;
}

int LXThreadSet::GetThreadGroup(int32_t id)
{
    StXCritical critical;
    LXThread* thread = HaveThreadID(id) ? LXThread::FindThreadByID(id) : nullptr;
    return thread ? thread->GetGroup() : 0;
}

int LXThreadSet::ResumeThread(int32_t id)
{
    StXCritical critical;
    LXThread* thread = HaveThreadID(id) ? LXThread::FindThreadByID(id) : nullptr;
    return thread ? thread->Resume() : kNotInSet;
}

int LXThreadSet::DeleteThread(int32_t id, int error, bool wait)
{
    LXThread::Globals* g = Glo();
    if (!g)
        return kErrThreadProtocol;
    if (const int32_t error = threads_detail::EnterSelfOperation(*g))
        return error;
    LXThread* thread = HaveThreadID(id) ? LXThread::FindThreadByID(id) : nullptr;
    if (!thread) {
        g->lock.Unlock();
        return kNotInSet;
    }
    return thread->Delete(error, wait);  // releases the hold
}

int LXThreadSet::DeleteAllThreads(int error, bool wait)
{
    LXThread::Globals* g = Glo();
    LXThread* caller = LXThread::Current();
    if (!g || !caller)
        return kErrThreadProtocol;
    if (const int32_t error = threads_detail::EnterSelfOperation(*g))
        return error;

    const std::vector<int32_t> ids = fIDs;
    for (auto id = ids.rbegin(); id != ids.rend(); ++id) {
        LXThread* thread = HaveThreadID(*id) ? LXThread::FindThreadByID(*id) : nullptr;
        if (!thread)
            continue;
        if (thread == caller) {
            // The caller's own kill comes at its next turn; this call never throws, so that owners may
            // make it from a destructor.
            caller->MarkKilled(error);
            continue;
        }
        thread->Delete(error, false);  // releases the hold
        if (!g->lock.IsOwnedByCaller())
            g->lock.Lock();
    }

    const auto anyLeft = [&] {
        return std::any_of(ids.begin(), ids.end(),
                           [&](int32_t id) { return id != caller->GetID() && HaveThreadID(id); });
    };
    while (wait && anyLeft())
        caller->PauseQuietly(LXTimeStamp::MillisecondsFromNow(kEndPollMilliseconds));
    g->lock.Unlock();
    return kNoErr;
}

void LXThreadSet::ThreadEnded(int32_t /*id*/) {}

bool LXThreadSet::RemoveAndNotify(int32_t id, bool notify)
{
    StXCritical critical;
    const auto found = std::find(fIDs.rbegin(), fIDs.rend(), id);
    if (found == fIDs.rend())
        return false;
    fIDs.erase(std::next(found).base());
    // Only a sleep is cut short: a resume that reached the thread anywhere else would end whatever it
    // waits for next. A sleep not yet begun is missed, and ends at its time as it would have.
    if (fIDs.empty() && fSleeper && fSleeper->GetState() == LXThread::kSleeping)
        fSleeper->Resume();
    if (notify)
        ThreadEnded(id);
    return true;
}

void LXThreadSet::SleepWhileAny(int ms)
{
    LXThread* self = LXThread::Current();
    if (!self) {
        LXThreadSleep(ms);
        return;
    }
    {
        StXCritical critical;
        if (fIDs.empty())
            return;
        fSleeper = self;
    }
    // The sleep throws a kill that came meanwhile: the set forgets its sleeper either way.
    struct Forget {
        LXThreadSet& set;
        ~Forget()
        {
            StXCritical critical;
            set.fSleeper = nullptr;
        }
    } forget{*this};
    self->Sleep(ms, nullptr);
}
