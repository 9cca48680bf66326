#pragma once

#include "core/threads/EventRecord.h"
#include "core/threads/LTimerTask.h"

#include <memory>

// An object that gets time from the main thread's event loop: as an idler in every idle pass, as a
// repeater in every repeater pass, or from a timer of the loop. Periodicals live on the main thread.
class LPeriodical {
public:
    LPeriodical();
    virtual ~LPeriodical();
    LPeriodical(const LPeriodical&) = delete;
    LPeriodical& operator=(const LPeriodical&) = delete;

    virtual void StartIdling();
    virtual void StopIdling();
    virtual void StartRepeating();
    virtual void StopRepeating();
    virtual void SpendTime(const EventRecord& event) = 0;
    // A timer calls SpendTime after `seconds`, then every `seconds`.
    virtual void StartIdling(double seconds);
    virtual void StartRepeating(double seconds);

    bool IsIdling() const;
    bool IsRepeating() const;

    // SpendTime of every registered idler or repeater, once, in the order they registered. A
    // periodical that stops or is destroyed during the pass is not called afterwards.
    static void DevoteTimeToIdlers(const EventRecord& event);
    static void DevoteTimeToRepeaters(const EventRecord& event);

private:
    void TimerFired(LTimerTask* task);

    std::unique_ptr<TTimerTask<LPeriodical>> fIdleTimer;
    std::unique_ptr<TTimerTask<LPeriodical>> fRepeatTimer;
};
