#pragma once

#include "core/threads/EventRecord.h"
#include "platform/windowing/Events.h"

#include <cstdint>
#include <memory>

class QObject;
class QEvent;

// The application's event dispatcher. One application-wide Qt event filter sees the events; the
// switchboard turns keys into commands through the bartender and the gopher chain and hands other
// events to their framework owners, while Qt widgets go on doing their own work.
class CSwitchboard {
public:
    CSwitchboard();
    virtual ~CSwitchboard();
    CSwitchboard(const CSwitchboard&) = delete;
    CSwitchboard& operator=(const CSwitchboard&) = delete;

    virtual void InitAppleEvents();
    virtual void DoMouseDown(const EventRecord& event);
    virtual void DoMouseUp(const EventRecord& event);
    // Answers whether the key was taken by the framework, so Qt must not deliver it too.
    virtual bool DoKeyEvent(EventRecord& event);
    virtual void DoDiskEvent(const EventRecord& event);
    virtual void DoOtherEvent(const EventRecord& event);
    virtual void DoIdle(const EventRecord& event);
    // One wait for events of at most gSleepTime ticks, the repeaters, then the dispatch of what
    // came or the idle step.
    virtual void ProcessEvent();
    virtual bool GetAnEvent(EventRecord* event);
    // Answers whether the framework took the event, so Qt must not deliver it too.
    virtual bool DispatchEvent(EventRecord& event);
    virtual void DoHighLevelEvent(const EventRecord& event);

    // The Qt event filter calls this; answers whether Qt should drop the event.
    bool FilterEvent(QObject* watched, QEvent* event);

private:
    std::unique_ptr<platform::EventFilterHook> fFilter;
    bool fEventSeen = false;
    EventRecord fPending;
    int fQtKey = 0;  // the key combination of the key event being dispatched
    bool fFocusEdits = false;
    Point fMouse;  // global, from the last mouse event
    bool fMouseKnown = false;
};
