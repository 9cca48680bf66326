/*
 * Keeps an owner and a nesting depth under the critical section. Lock nests, takes a free mutex or
 * waits on fCondition, and Unlock broadcasts once the last level is gone. LXErrorMutex guards its
 * error slot with itself, and StXMutex pairs its Lock with a single Unlock.
 */
#include "core/threads/LXMutex.h"

#include "core/threads/LXThread.h"

bool LXMutex::Lock(const LXTimeStamp& deadline)
{
    StXCritical critical;
    const LXLowThreadRef self = LXLowThreadRef::Self();
    if (fOwner == self) {
        // Runs before the count changes, so a kill thrown here leaves the depth as it was.
        LXThread::PrimitiveYieldOnError();
        ++fCount;
        return true;
    }
    if (fOwner.IsNull()) {
        LXThread::PrimitiveYieldOnError();
        // The turn may have let another thread take it.
        if (fOwner.IsNull()) {
            fOwner = self;
            fCount = 1;
            return true;
        }
    }
    if (deadline == LXTimeStamp::sNever) {
        LXThread::PrimitiveYieldOnError();
        return false;
    }
    while (!fOwner.IsNull() && deadline.IsFuture())
        LXThread::SetPrimWaitStateAndWaitAroundCritical(fCondition, deadline);
    if (!fOwner.IsNull())
        return false;
    fOwner = self;
    fCount = 1;
    return true;
}

void LXMutex::Unlock()
{
    StXCritical critical;
    if (!(fOwner == LXLowThreadRef::Self()) || fCount <= 0)
        return;
    if (--fCount == 0) {
        fOwner = LXLowThreadRef();
        // Every waiter re-checks: one that was woken and then killed or timed out must not keep the
        // others asleep.
        fCondition.Broadcast();
    }
}

int32_t LXMutex::OwnCount() const
{
    StXCritical critical;
    return fOwner == LXLowThreadRef::Self() ? fCount : 0;
}

int LXErrorMutex::DoSetError(int newError, int ifError)
{
    StXMutex hold(*this);
    // With 7 recorded and ifError 5, the slot stays 7 and 7 is answered.
    if (fError == 0 || fError == ifError)
        fError = newError;
    return fError;
}

int LXErrorMutex::GetError()
{
    StXMutex hold(*this);
    return fError;
}

StXMutex::StXMutex(LXMutex& mutex, bool lock) : fMutex(&mutex)
{
    if (lock)
        Lock();
}

StXMutex::~StXMutex()
{
    Unlock();
}

void StXMutex::Lock()
{
    // A repeated call does not nest, so one Unlock is enough.
    if (!fLocked)
        fLocked = fMutex->Lock(LXTimeStamp::sForever);
}

void StXMutex::Unlock()
{
    if (fLocked) {
        // After an explicit Unlock, the destructor finds this false and releases no further level.
        fLocked = false;
        fMutex->Unlock();
    }
}
