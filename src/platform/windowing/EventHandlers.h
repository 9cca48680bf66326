#pragma once

#include <QEvent>
#include <QObject>

#include <cstdint>
#include <functional>
#include <vector>

// Handlers of the window layer's events, in classes and kinds. They sit on Qt's events: an installed
// handler sees the events of its target object (and, for commands and user events, those sent to it)
// before Qt delivers them; answering noErr consumes the event, eventNotHandledErr passes it on to the
// next handler and then to Qt.
using OSStatus = int32_t;
constexpr OSStatus noErr = 0;
constexpr OSStatus eventNotHandledErr = -9874;

using EventTargetRef = QObject*;

constexpr uint32_t kEventClassMouse = 0x6D6F7573;     // 'mous'
constexpr uint32_t kEventClassKeyboard = 0x6B657962;  // 'keyb'
constexpr uint32_t kEventClassWindow = 0x77696E64;    // 'wind'
constexpr uint32_t kEventClassCommand = 0x636D6473;   // 'cmds'
constexpr uint32_t kEventClassControl = 0x636E746C;   // 'cntl'

constexpr uint32_t kEventMouseDown = 1;
constexpr uint32_t kEventMouseUp = 2;
constexpr uint32_t kEventMouseMoved = 5;
constexpr uint32_t kEventMouseDragged = 6;
constexpr uint32_t kEventMouseWheelMoved = 10;
constexpr uint32_t kEventRawKeyDown = 1;
constexpr uint32_t kEventRawKeyRepeat = 2;
constexpr uint32_t kEventRawKeyUp = 3;
constexpr uint32_t kEventWindowActivated = 5;
constexpr uint32_t kEventWindowDeactivated = 6;
constexpr uint32_t kEventWindowShown = 24;
constexpr uint32_t kEventWindowHidden = 25;
constexpr uint32_t kEventWindowBoundsChanged = 27;
constexpr uint32_t kEventWindowClose = 72;
constexpr uint32_t kEventCommandProcess = 1;
constexpr uint32_t kEventCommandUpdateStatus = 2;

// Command ids of the standard buttons.
constexpr uint32_t kHICommandOK = 0x6F6B2020;      // 'ok  '
constexpr uint32_t kHICommandCancel = 0x6E6F7421;  // 'not!'
constexpr uint32_t kHICommandOther = 0x6F746872;   // 'othr'

struct EventTypeSpec {
    uint32_t eventClass = 0;
    uint32_t eventKind = 0;
};

struct HICommand {
    uint32_t attributes = 0;
    uint32_t commandID = 0;
};

// One event as the handlers see it: its class and kind, the Qt event under it (null for commands
// and user events) and what those carry.
struct HandlerEvent {
    uint32_t eventClass = 0;
    uint32_t eventKind = 0;
    QEvent* qtEvent = nullptr;
    HICommand command;
    uintptr_t userData = 0;  // an id the sender chose; never an address
};
using EventRef = HandlerEvent*;
// The place of a handler in its target's chain; CallNextEventHandler hands the event on to the rest.
struct HandlerCall;
using EventHandlerCallRef = HandlerCall*;
OSStatus CallNextEventHandler(EventHandlerCallRef call, EventRef event);

// The class and kind of a Qt event; a class of 0 for events the handlers do not see.
EventTypeSpec ClassifyQtEvent(const QEvent* event);

// Sends a command or a user event to the handlers of `target` now, and answers their status
// (eventNotHandledErr when none handles it). Main thread only.
OSStatus SendCommandEvent(EventTargetRef target, uint32_t commandID, uint32_t kind = kEventCommandProcess);
OSStatus SendUserEvent(EventTargetRef target, uint32_t eventClass, uint32_t eventKind,
                       uintptr_t userData = 0);

// Makes a button send its command to the handlers of its window when clicked.
void SetControlCommand(QObject* control, uint32_t commandID);
uint32_t GetControlCommand(const QObject* control);

class LEventHandler {
public:
    LEventHandler() = default;
    virtual ~LEventHandler();
    LEventHandler(const LEventHandler&) = delete;
    LEventHandler& operator=(const LEventHandler&) = delete;

    // Removes an earlier installation and installs on `target` for the given types; answers noErr,
    // or -50 for a null target.
    OSStatus Install(EventTargetRef target, uint32_t count, const EventTypeSpec* types);
    OSStatus Install(EventTargetRef target, uint32_t eventClass, uint32_t eventKind);
    // -5600 when not installed.
    OSStatus AddOneType(uint32_t eventClass, uint32_t eventKind);
    OSStatus AddTypes(uint32_t count, const EventTypeSpec* types);
    // Harmless when not installed.
    void Remove();
    bool IsInstalled() const { return fTarget != nullptr; }
    EventTargetRef GetTarget() const { return fTarget; }

    // The handling; an LException becomes its code as the result, any other exception 0.
    OSStatus Dispatch(EventHandlerCallRef call, EventRef event) noexcept;
    bool Handles(uint32_t eventClass, uint32_t eventKind) const;

protected:
    virtual OSStatus HandleEvent(EventHandlerCallRef call, EventRef event);

private:
    EventTargetRef fTarget = nullptr;
    std::vector<EventTypeSpec> fTypes;
    QMetaObject::Connection fDestroyed;
};

// A handler whose events go to a member function of an object of T.
template <class T>
class TEventHandler : public LEventHandler {
public:
    using Member = OSStatus (T::*)(EventHandlerCallRef, EventRef);
    TEventHandler() = default;
    TEventHandler(EventTargetRef target, uint32_t eventClass, uint32_t eventKind, T* object, Member member)
        : fObject(object), fMember(member)
    {
        Install(target, eventClass, eventKind);
    }
    TEventHandler(EventTargetRef target, uint32_t count, const EventTypeSpec* types, T* object, Member member)
        : fObject(object), fMember(member)
    {
        Install(target, count, types);
    }
    ~TEventHandler() override { Remove(); }
    void SetObject(T* object) { fObject = object; }
    void SetMember(Member member) { fMember = member; }

protected:
    OSStatus HandleEvent(EventHandlerCallRef call, EventRef event) override
    {
        if (fObject == nullptr || fMember == nullptr)
            return eventNotHandledErr;
        return (fObject->*fMember)(call, event);
    }

private:
    T* fObject = nullptr;
    Member fMember = nullptr;
};

// A handler over a function; without one every event is passed on.
class LEventHandlerFunctor : public LEventHandler {
public:
    using Function = std::function<OSStatus(EventHandlerCallRef, EventRef)>;
    LEventHandlerFunctor(EventTargetRef target, uint32_t count, const EventTypeSpec* types,
                         Function function);
    ~LEventHandlerFunctor() override;

protected:
    OSStatus HandleEvent(EventHandlerCallRef call, EventRef event) override;

private:
    Function fFunction;
};
