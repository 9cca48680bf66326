#pragma once

#include "core/threads/EventRecord.h"

#include <cstdint>
#include <memory>

class QObject;
class QEvent;

// Event kinds of the framework's event records.
constexpr uint16_t kMouseDown = 1;
constexpr uint16_t kMouseUp = 2;
constexpr uint16_t kKeyDown = 3;
constexpr uint16_t kKeyUp = 4;
constexpr uint16_t kAutoKey = 5;
constexpr uint16_t kUpdateEvt = 6;
constexpr uint16_t kDiskEvt = 7;
constexpr uint16_t kActivateEvt = 8;
constexpr uint16_t kOsEvt = 15;
constexpr uint16_t kHighLevelEvent = 23;
constexpr uint16_t kCmdKeyModifier = 0x0100;
constexpr uint16_t kShiftKeyModifier = 0x0200;
constexpr uint16_t kOptionKeyModifier = 0x0800;
constexpr uint16_t kControlKeyModifier = 0x1000;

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
    // Answers whether the key was taken by the framework (a command, or a gopher that handled it).
    virtual void DoKeyEvent(EventRecord& event);
    virtual void DoDiskEvent(const EventRecord& event);
    virtual void DoOtherEvent(const EventRecord& event);
    virtual void DoIdle(const EventRecord& event);
    // One wait for events of at most gSleepTime ticks, the repeaters, then the dispatch of what
    // came or the idle step.
    virtual void ProcessEvent();
    virtual bool GetAnEvent(EventRecord* event);
    virtual void DispatchEvent(EventRecord& event);
    virtual void DoHighLevelEvent(const EventRecord& event);

    // The Qt event filter calls this; answers whether Qt should drop the event.
    bool FilterEvent(QObject* watched, QEvent* event);

private:
    class Filter;
    std::unique_ptr<Filter> fFilter;
    bool fEventSeen = false;
    EventRecord fPending;
};
