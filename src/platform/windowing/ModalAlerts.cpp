/*
 * Passes events other than mouse and key events to the registered sink while a modal window is up.
 */
#include "platform/windowing/ModalAlerts.h"

#include "platform/windowing/Events.h"
#include "platform/windowing/Graphics.h"

#include <utility>

namespace {
IModalEventSink* sSink = nullptr;
}

IModalEventSink* SetModalEventSink(IModalEventSink* sink)
{
    // Answers the previous sink, so a caller can put it back later.
    return std::exchange(sSink, sink);
}

void UModalAlerts::ProcessModalEvent(EventRecord& event)
{
    switch (event.what) {
    case mouseDown:
    case mouseUp:
    case keyDown:
    case keyUp:
    case autoKey: return;
    default: break;
    }
    if (sSink == nullptr)
        return;
    // Declared before the sink is called, so the port is restored even if the sink throws.
    const StGrafPortSaver saver;
    sSink->PrepareDrawing();
    sSink->DispatchEvent(event);
    sSink->PrepareDrawing();
}
