/*
 * Delivers events to the handlers recorded on a QObject and lets unhandled commands climb through
 * its parents. A send collects the matching handlers, newest first, in a HandlerCall;
 * CallNextEventHandler steps through it, and a handler passes the event on by calling it with the
 * same HandlerCall. Install and Remove keep the record's list and the handler's own fields in
 * step, and the destructors on both sides undo the link. The status eventNotHandledErr is what
 * keeps a command climbing.
 */
#include "views/events/ViewEventTarget.h"

#include "core/LException.h"
#include "core/Log.h"

#include <QWidget>

#include <algorithm>

namespace views {

namespace {

constexpr OSStatus kErrHandlerNotInstalled = -5600;

// The flag is shared with the handler and outlives it, so a chain can tell that a handler was
// deleted without touching its pointer.
struct Entry {
    ViewEventHandler* handler = nullptr;
    std::shared_ptr<bool> alive;
};

}  // namespace

struct HandlerCall {
    std::vector<Entry> chain;  // the handlers that take the event, newest first
    size_t next = 0;
    std::function<void()> standard;
    bool standardRan = false;
};

ViewRecord::ViewRecord(QObject* target) : QObject(target)
{
    setObjectName(QStringLiteral("qt_view_record"));
}

ViewRecord::~ViewRecord()
{
    // Must come before the loop: once the handlers are removed, nobody is left to hear the dispose
    // event.
    SendDispose();
    // Remove erases from this same list, so the loop walks a copy.
    for (ViewEventHandler* handler : std::vector<ViewEventHandler*>(handlers))
        handler->Remove();
}

ViewRecord* ViewRecord::Of(const QObject* target, bool create)
{
    if (target == nullptr)
        return nullptr;
    // ViewRecord does not declare Q_OBJECT, so it is found with dynamic_cast.
    for (QObject* child : target->children())
        if (auto* record = dynamic_cast<ViewRecord*>(child))
            return record;
    if (!create)
        return nullptr;
    // The constructor makes target the parent; that gives the record its owner and lets the next
    // lookup find it among the children.
    return new ViewRecord(const_cast<QObject*>(target));
}

// Clears the shared flag so that sends still under way skip this handler.
ViewEventHandler::~ViewEventHandler()
{
    *fAlive = false;
    Remove();
}

OSStatus ViewEventHandler::Install(QObject* target, std::initializer_list<EventTypeSpec> types)
{
    return Install(target, std::vector<EventTypeSpec>(types));
}

OSStatus ViewEventHandler::Install(QObject* target, const std::vector<EventTypeSpec>& types)
{
    Remove();
    if (target == nullptr)
        return kErrParam;
    fTarget = target;
    fTypes = types;
    fRecord = ViewRecord::Of(target, true);
    fRecord->handlers.push_back(this);
    return noErr;
}

OSStatus ViewEventHandler::AddOneType(uint32_t eventClass, uint32_t eventKind)
{
    if (fTarget == nullptr)
        return kErrHandlerNotInstalled;
    if (!Handles(eventClass, eventKind))
        fTypes.push_back(EventTypeSpec{eventClass, eventKind});
    return noErr;
}

void ViewEventHandler::Remove()
{
    if (fTarget == nullptr)
        return;
    if (fRecord) {
        auto& list = fRecord->handlers;
        list.erase(std::remove(list.begin(), list.end(), this), list.end());
    }
    fRecord = nullptr;
    fTarget = nullptr;
    fTypes.clear();
}

bool ViewEventHandler::Handles(uint32_t eventClass, uint32_t eventKind) const
{
    return std::any_of(fTypes.begin(), fTypes.end(), [&](const EventTypeSpec& type) {
        return type.eventClass == eventClass && type.eventKind == eventKind;
    });
}

OSStatus ViewEventHandler::Dispatch(HICallRef call, TCarbonEvent& event) noexcept
{
    try {
        return HandleEvent(call, event);
    } catch (const LException& failure) {
        // A thrown code of noErr would read as success, so it is replaced; a code such as -50 is
        // returned as it is.
        return failure.GetErrorCode() != noErr ? failure.GetErrorCode() : eventNotHandledErr;
    } catch (...) {
        LogCaught();
        return eventNotHandledErr;
    }
}

OSStatus CallNextEventHandler(HICallRef call, TCarbonEvent& event)
{
    if (call == nullptr)
        return eventNotHandledErr;
    while (call->next < call->chain.size()) {
        // next advances before the dispatch because the handler may call back in with the same
        // call and must reach the following entry, not itself. The handler's answer is returned
        // unchanged, so one that does not call on leaves the older handlers unvisited.
        const Entry entry = call->chain[call->next++];
        if (*entry.alive)
            return entry.handler->Dispatch(call, event);
    }
    if (call->standard && !call->standardRan) {
        // Set before the call, so a handler that hands on twice runs the standard handling once.
        call->standardRan = true;
        call->standard();
        return noErr;
    }
    return eventNotHandledErr;
}

namespace {

OSStatus SendToRecord(TCarbonEvent& event, const ViewRecord* record,
                      const std::function<void()>& standard = {})
{
    HandlerCall call;
    call.standard = standard;
    if (record == nullptr)
        return CallNextEventHandler(&call, event);
    // The chain is complete before the first handler runs, so changes to the record's list during
    // the send do not disturb the walk.
    for (auto handler = record->handlers.rbegin(); handler != record->handlers.rend(); ++handler)
        if ((*handler)->Handles(event.GetClass(), event.GetKind()))
            call.chain.push_back(Entry{*handler, (*handler)->Alive()});
    const OSStatus status = CallNextEventHandler(&call, event);
    if (status == eventNotHandledErr && call.standard && !call.standardRan) {
        call.standardRan = true;
        call.standard();
    }
    return status;
}

OSStatus SendToOne(TCarbonEvent& event, QObject* target)
{
    return SendToRecord(event, ViewRecord::Of(target, false));
}

}  // namespace

OSStatus SendEventWithStandardHandling(TCarbonEvent& event, QObject* target,
                                       const std::function<void()>& standard)
{
    if (target == nullptr)
        return kErrParam;
    return SendToRecord(event, ViewRecord::Of(target, false), standard);
}

void ViewRecord::SendDispose()
{
    if (fDisposed)
        return;
    // Set before sending, so a handler that triggers another dispose does not start a second
    // round.
    fDisposed = true;
    TCarbonEvent dispose(ev::kClassControl, ev::kControlDispose);
    dispose.SetParameter(ev::kParamDirectObject, ev::kTypeControlRef,
                         ViewRef(qobject_cast<QWidget*>(parent())));
    SendToRecord(dispose, this);
}

OSStatus SendEventToEventTarget(TCarbonEvent& event, QObject* target, uint32_t options)
{
    if (target == nullptr)
        return kErrParam;
    OSStatus status = SendToOne(event, target);
    if (status != eventNotHandledErr || (options & kEventTargetDontPropagate) != 0 ||
        event.GetClass() != ev::kClassCommand)
        return status;
    // Commands climb the view tree and end with the window layer's handlers of the window.
    QPointer<QObject> at = target;
    // A handler may delete the object it was called for; the guarded pointer then turns null and
    // ends the climb.
    while (status == eventNotHandledErr && at && at->parent() != nullptr) {
        at = at->parent();
        status = SendToOne(event, at);
    }
    if (status != eventNotHandledErr || !at)
        return status;
    // Without a command parameter the record keeps its defaults, and command 0 is sent.
    HICommandExtended command;
    event.GetParameter(ev::kParamDirectObject, command);
    return ::SendCommandEvent(at, command.commandID, event.GetKind());
}

}  // namespace views
