#pragma once

#include "framework/text/CTask.h"
#include "framework/views/PaneTracking.h"

#include "core/types/LongRect.h"

// The base of tasks that follow a mouse drag: a pane's TrackMouse calls BeginTracking once,
// KeepTracking for each position while the button is down and EndTracking when it is released, all in
// frame coordinates.
class CMouseTask : public CTask, public CPaneMouseTracker {
public:
    explicit CMouseTask(int16_t nameIndex = 0) : CTask(nameIndex) {}

    void BeginTracking(LongPt* start) override { (void)start; }
    void KeepTracking(LongPt* current, LongPt* previous, LongPt* start) override
    {
        (void)current, (void)previous, (void)start;
    }
    void EndTracking(LongPt* current, LongPt* previous, LongPt* start) override
    {
        (void)current, (void)previous, (void)start;
    }
};
