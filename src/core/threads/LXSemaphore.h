#pragma once

#include "core/threads/LXTimeStamp.h"
#include "core/threads/UXThread.h"

#include <cstdint>

// A counting semaphore.
class LXSemaphore {
public:
    static constexpr int kTimedOut = 28021;

    explicit LXSemaphore(int count = 0) : fCount(count) {}
    LXSemaphore(const LXSemaphore&) = delete;
    LXSemaphore& operator=(const LXSemaphore&) = delete;

    void Signal();
    // 0 when a unit was taken, kTimedOut when the deadline passed without one.
    int Wait(const LXTimeStamp& deadline);
    int32_t GetCount() const;

private:
    LXLowCondition fCondition;
    int32_t fCount = 0;
};
