#pragma once

#include "core/threads/LXThread.h"
#include "platform/Errors.h"

#include <array>
#include <atomic>
#include <memory>

namespace platform {
class LoopTimer;
}

// The layer's state; everything but the event loop depth is read and written under `lock`.
struct LXThread::Globals {
    Globals();
    ~Globals();

    static constexpr int kBuckets = 1009;
    static constexpr int32_t kFirstID = 10;

    int32_t nextThreadID = kFirstID;
    std::atomic<int32_t> mainEventLoopDepth{0};
    TXSpecific<LXThread*> currentThread;
    LXLowRecursiveMutex lock;
    std::array<Group, Group::kCount> groups;
    LXThread* mainThread = nullptr;
    LXThreadSet* masterSet = nullptr;
    std::array<LXThread*, kBuckets> table{};
    std::unique_ptr<platform::LoopTimer> timer;
};

namespace threads_detail {

// The layer's state, or null before Init.
inline LXThread::Globals* Glo()
{
    return LXThread::sGlo.load(std::memory_order_acquire);
}

// Operations that a thread performs on itself and that may wait: they fail with -619 when the caller
// holds the global lock more than once, and take it otherwise. The operation releases one hold at its
// end, so a caller that held the lock once has left its critical section when the call returns.
inline int32_t EnterSelfOperation(LXThread::Globals& g)
{
    const int32_t count = g.lock.Count();
    if (count > 1)
        return kErrThreadProtocol;
    if (count < 1)
        g.lock.Lock();
    return kNoErr;
}

}  // namespace threads_detail
