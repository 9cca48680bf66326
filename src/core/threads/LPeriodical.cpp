/*
 * Gives objects their time either through two process-wide lists, which the event loop passes
 * over, or through timers of their own. The list route runs from the start methods to Devote, the
 * timer route from StartTimer to TimerFired, and both end in SpendTime. An object can be in a list
 * and hold a timer at once, so the stop and query methods look at both.
 */
#include "core/threads/LPeriodical.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace {

// Each list has a lock of its own; SpendTime runs without it.
struct PeriodicalList {
    mutable std::mutex lock;
    std::vector<LPeriodical*> members;

    void Add(LPeriodical* periodical)
    {
        std::lock_guard hold(lock);
        // Registering twice has no effect, so a periodical gets one turn per pass.
        if (std::find(members.begin(), members.end(), periodical) == members.end())
            members.push_back(periodical);
    }
    void Remove(LPeriodical* periodical)
    {
        std::lock_guard hold(lock);
        members.erase(std::remove(members.begin(), members.end(), periodical), members.end());
    }
    bool Has(const LPeriodical* periodical) const
    {
        std::lock_guard hold(lock);
        return std::find(members.begin(), members.end(), periodical) != members.end();
    }
    void Devote(const EventRecord& event)
    {
        // The pass walks a copy with the lock released, because SpendTime may register or stop
        // periodicals and the mutex is not recursive. One added meanwhile waits for the next pass.
        std::vector<LPeriodical*> pass;
        {
            std::lock_guard hold(lock);
            pass = members;
        }
        for (LPeriodical* periodical : pass) {
            // Has compares pointers only, so it can be asked about an object that is already
            // destroyed.
            if (Has(periodical))
                periodical->SpendTime(event);
        }
    }
};

PeriodicalList& Idlers()
{
    static PeriodicalList list;
    return list;
}

PeriodicalList& Repeaters()
{
    static PeriodicalList list;
    return list;
}

void StartTimer(std::unique_ptr<TTimerTask<LPeriodical>>& timer, LPeriodical* owner,
                void (LPeriodical::*fired)(LTimerTask*), double seconds)
{
    if (!timer)
        timer = std::make_unique<TTimerTask<LPeriodical>>(owner, fired);
    // A second start keeps the task and replaces its timing.
    timer->Install(seconds, seconds);
}

}  // namespace

LPeriodical::LPeriodical() = default;

LPeriodical::~LPeriodical()
{
    Idlers().Remove(this);
    Repeaters().Remove(this);
}

void LPeriodical::StartIdling()
{
    Idlers().Add(this);
}

void LPeriodical::StopIdling()
{
    Idlers().Remove(this);
    if (fIdleTimer)
        fIdleTimer->Remove();
}

void LPeriodical::StartRepeating()
{
    Repeaters().Add(this);
}

void LPeriodical::StopRepeating()
{
    Repeaters().Remove(this);
    if (fRepeatTimer)
        fRepeatTimer->Remove();
}

void LPeriodical::StartIdling(double seconds)
{
    StartTimer(fIdleTimer, this, &LPeriodical::TimerFired, seconds);
}

void LPeriodical::StartRepeating(double seconds)
{
    StartTimer(fRepeatTimer, this, &LPeriodical::TimerFired, seconds);
}

bool LPeriodical::IsIdling() const
{
    return Idlers().Has(this) || (fIdleTimer && fIdleTimer->IsInstalled());
}

bool LPeriodical::IsRepeating() const
{
    return Repeaters().Has(this) || (fRepeatTimer && fRepeatTimer->IsInstalled());
}

void LPeriodical::DevoteTimeToIdlers(const EventRecord& event)
{
    Idlers().Devote(event);
}

void LPeriodical::DevoteTimeToRepeaters(const EventRecord& event)
{
    Repeaters().Devote(event);
}

void LPeriodical::TimerFired(LTimerTask* /*task*/)
{
    SpendTime(MakeCurrentEvent());
}
