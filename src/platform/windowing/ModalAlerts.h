#pragma once

#include "core/threads/EventRecord.h"

// While a modal dialog or alert is up, the rest of the application still gets its other events. The
// framework's switchboard implements the sink.
class IModalEventSink {
public:
    virtual ~IModalEventSink() = default;
    virtual void DispatchEvent(EventRecord& event) = 0;
    // The views' drawing state made afresh, before and after.
    virtual void PrepareDrawing() = 0;
};
IModalEventSink* SetModalEventSink(IModalEventSink* sink);

class UModalAlerts {
public:
    // Every event but mouse and key events goes to the sink, with the port saved and restored around it.
    // Without a sink nothing happens.
    static void ProcessModalEvent(EventRecord& event);
};
