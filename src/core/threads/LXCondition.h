#pragma once

#include "core/threads/LXTimeStamp.h"
#include "core/threads/UXThread.h"

#include <cstdint>

class LXMutex;

// A condition used with an LXMutex. A signal with nobody waiting is lost.
class LXCondition {
public:
    LXCondition() = default;
    LXCondition(const LXCondition&) = delete;
    LXCondition& operator=(const LXCondition&) = delete;

    void Signal();
    // The caller owns `mutex`: one level of it is released during the wait and taken again afterwards.
    void Wait(LXMutex& mutex);
    // False when the deadline passed without a signal.
    bool Wait(LXMutex& mutex, const LXTimeStamp& deadline);
    int32_t GetWaiters() const;

private:
    int32_t fSignals = 0;
    int32_t fWaiters = 0;
    LXLowCondition fCondition;
};
