/*
 * Each Wait spends one signal, so although Signal broadcasts to everyone, one signal lets one
 * waiter through and the rest sleep on. The critical section guards both counts.
 */
#include "core/threads/LXCondition.h"

#include "core/threads/LXMutex.h"
#include "core/threads/LXThread.h"

#include <algorithm>

void LXCondition::Signal()
{
    StXCritical critical;
    // With 2 waiters and 2 signals pending, a third call adds nothing.
    if (fWaiters <= fSignals)
        return;
    ++fSignals;
    fCondition.Broadcast();
}

void LXCondition::Wait(LXMutex& mutex)
{
    Wait(mutex, LXTimeStamp::sForever);
}

bool LXCondition::Wait(LXMutex& mutex, const LXTimeStamp& deadline)
{
    bool signalled = false;
    {
        StXCritical critical;
        // Done in one critical section with the count, so whoever takes the mutex next and signals
        // finds this waiter counted.
        mutex.Unlock();
        ++fWaiters;
        try {
            while (fSignals <= 0 && deadline.IsFuture())
                LXThread::SetPrimWaitStateAndWaitAroundCritical(fCondition, deadline);
        } catch (...) {
            // Killed: the waiter leaves without a signal, and the mutex is the caller's again while
            // it unwinds.
            --fWaiters;
            // One waiter with one signal leaves 0 waiters here, so the signal is dropped rather
            // than kept for a later Wait.
            fSignals = std::min(fSignals, fWaiters);
            mutex.Lock(LXTimeStamp::sForever);
            throw;
        }
        --fWaiters;
        // The count decides, not the clock: a signal pending when the deadline passes still
        // counts.
        signalled = fSignals > 0;
        if (signalled)
            --fSignals;
        fSignals = std::min(fSignals, fWaiters);
    }
    mutex.Lock(LXTimeStamp::sForever);
    return signalled;
}

int32_t LXCondition::GetWaiters() const
{
    StXCritical critical;
    return fWaiters;
}
