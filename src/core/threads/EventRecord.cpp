/*
 * Supplies timers with synthetic null events stamped with monotonic time, plus mouse and modifier
 * state from whichever source was last stored in the atomic pointer.
 */
#include "core/threads/EventRecord.h"

#include <atomic>
#include <ctime>

namespace {

std::atomic<const IEventStateSource*> sEventState{nullptr};

}  // namespace

uint32_t TickCount()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Whole seconds and the fraction are scaled separately: 2.5 s gives 120 + 30 = 150 ticks.
    return uint32_t(uint64_t(now.tv_sec) * 60 + uint64_t(now.tv_nsec) * 60 / 1'000'000'000);
}

void SetEventStateSource(const IEventStateSource* source)
{
    sEventState.store(source);
}

EventRecord MakeCurrentEvent()
{
    EventRecord event;
    event.what = kNullEvent;
    event.when = TickCount();
    if (const IEventStateSource* source = sEventState.load()) {
        event.where = source->GlobalMouse();
        event.modifiers = source->KeyModifiers();
    }
    return event;
}
