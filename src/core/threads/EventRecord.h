#pragma once

#include "core/types/LongRect.h"

#include <cstdint>

// A classic event record: kind, message, time in ticks (1/60 s), global mouse position and
// modifier flags (the command key is bit 8).
struct EventRecord {
    uint16_t what = 0;
    uint32_t message = 0;
    uint32_t when = 0;
    Point where;
    uint16_t modifiers = 0;
};

constexpr uint16_t kNullEvent = 0;

// Ticks since the system started.
uint32_t TickCount();

// What a window layer knows of the pointer and the keyboard, for the events of timers.
class IEventStateSource {
public:
    virtual ~IEventStateSource() = default;
    virtual Point GlobalMouse() const = 0;
    virtual uint16_t KeyModifiers() const = 0;
};

// Installed by the window layer on the main thread; without one, timers see the mouse at 0,0 and no
// keys held, as without a display.
void SetEventStateSource(const IEventStateSource* source);

// A null event with the current tick count, key modifiers and mouse position.
EventRecord MakeCurrentEvent();
