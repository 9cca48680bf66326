/*
 * Counts free units under the critical section; Signal wakes every waiter, and those that find the
 * count at 0 again go back to waiting until their deadline.
 */
#include "core/threads/LXSemaphore.h"

#include "core/threads/LXThread.h"

void LXSemaphore::Signal()
{
    StXCritical critical;
    ++fCount;
    fCondition.Broadcast();
}

int LXSemaphore::Wait(const LXTimeStamp& deadline)
{
    StXCritical critical;
    if (fCount > 0 || deadline == LXTimeStamp::sNever) {
        LXThread::PrimitiveYieldOnError();
    } else {
        while (fCount <= 0 && deadline.IsFuture())
            LXThread::SetPrimWaitStateAndWaitAroundCritical(fCondition, deadline);
    }
    if (fCount <= 0)
        return kTimedOut;
    // Comes after the points where a kill can throw, so a killed waiter uses up no unit.
    --fCount;
    return 0;
}

int32_t LXSemaphore::GetCount() const
{
    StXCritical critical;
    return fCount;
}
