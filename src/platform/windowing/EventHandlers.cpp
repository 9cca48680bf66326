/*
 * Turns Qt events, commands and user events into HandlerEvents and offers them to the handlers
 * installed on a target. A target with handlers owns one TargetChain, which filters its Qt events;
 * SendCommandEvent and SendUserEvent instead walk from the target up to the application. Both ways
 * lead through TargetChain::Dispatch, which collects the matching handlers, to
 * CallNextEventHandler, which runs them until one answers something other than eventNotHandledErr.
 * The set of installed handlers has no lock, so installing, removing and sending belong on the
 * main thread.
 */
#include "platform/windowing/EventHandlers.h"

#include "core/LException.h"
#include "platform/windowing/Events.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QVariant>

#include <algorithm>
#include <set>

// A cursor over a snapshot of the matching handlers, taken so that a handler can install or remove
// others while the event is under way. It lives on the stack of TargetChain::Dispatch, so a
// handler must not keep the reference after it returns.
struct HandlerCall {
    std::vector<LEventHandler*> chain;  // newest first
    size_t next = 0;
};

namespace {

const char* const kCommandProperty = "quilvarCommand";

// The handlers installed now: one that a handler before it removed or destroyed is passed over.
std::set<const LEventHandler*> sInstalled;

// The handlers of one target, in the order installed; it filters the target's Qt events.
class TargetChain : public QObject {
public:
    explicit TargetChain(QObject* target) : QObject(target) { target->installEventFilter(this); }

    // Not owned; LEventHandler::Remove takes the pointer out before the handler dies.
    std::vector<LEventHandler*> handlers;

    OSStatus Dispatch(HandlerEvent& event)
    {
        HandlerCall call;
        for (auto handler = handlers.rbegin(); handler != handlers.rend(); ++handler)
            if ((*handler)->Handles(event.eventClass, event.eventKind))
                call.chain.push_back(*handler);
        return CallNextEventHandler(&call, &event);
    }

    bool eventFilter(QObject* watched, QEvent* qtEvent) override
    {
        if (watched != parent())
            return false;
        const EventTypeSpec type = ClassifyQtEvent(qtEvent);
        if (type.eventClass == 0)
            return false;
        HandlerEvent event;
        event.eventClass = type.eventClass;
        event.eventKind = type.eventKind;
        event.qtEvent = qtEvent;
        // Only noErr swallows the event. Any other status, a failure's code included, lets Qt
        // deliver it even though the chain has stopped.
        return Dispatch(event) == noErr;
    }
};

// Finds the chain among the target's direct children or, if asked, makes one, which as a child is
// deleted with the target. It uses dynamic_cast because TargetChain has no Q_OBJECT macro, which
// qobject_cast needs.
TargetChain* ChainOf(QObject* target, bool make)
{
    if (target == nullptr)
        return nullptr;
    for (QObject* child : target->children())
        if (auto* chain = dynamic_cast<TargetChain*>(child))
            return chain;
    return make ? new TargetChain(target) : nullptr;
}

// Commands and user events go from the target up through its parents to the application, as long
// as nobody handles them.
OSStatus SendUp(QObject* target, HandlerEvent& event)
{
    for (QObject* object = target; object != nullptr; object = object->parent())
        if (TargetChain* chain = ChainOf(object, false))
            if (const OSStatus status = chain->Dispatch(event); status != eventNotHandledErr)
                return status;
    // The parents of a window do not normally lead to the application object, so it is asked last;
    // when it is itself the target, the loop has already asked it.
    if (QObject* application = QCoreApplication::instance(); application != nullptr && target != application)
        if (TargetChain* chain = ChainOf(application, false))
            return chain->Dispatch(event);
    return eventNotHandledErr;
}

}  // namespace

OSStatus CallNextEventHandler(EventHandlerCallRef call, EventRef event)
{
    if (call == nullptr || event == nullptr)
        return -50;
    while (call->next < call->chain.size()) {
        // The index moves on before the call, so a handler that calls CallNextEventHandler itself
        // continues with the rest. With the chain C, B, A, C runs with next at 1; its nested call
        // can run B and A and leave next at 3, so the outer loop ends and nobody gets the event
        // twice.
        LEventHandler* handler = call->chain[call->next++];
        if (sInstalled.count(handler) == 0)
            continue;
        const OSStatus status = handler->Dispatch(call, event);
        if (status != eventNotHandledErr)
            return status;
    }
    return eventNotHandledErr;
}

EventTypeSpec ClassifyQtEvent(const QEvent* event)
{
    if (event == nullptr)
        return {};
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: return {kEventClassMouse, kEventMouseDown};
    case QEvent::MouseButtonRelease: return {kEventClassMouse, kEventMouseUp};
    case QEvent::MouseMove:
        // Qt has one move event for both kinds; a held button makes it a drag.
        return {kEventClassMouse, static_cast<const QMouseEvent*>(event)->buttons() == Qt::NoButton
                                      ? kEventMouseMoved
                                      : kEventMouseDragged};
    case QEvent::Wheel: return {kEventClassMouse, kEventMouseWheelMoved};
    case QEvent::KeyPress:
        return {kEventClassKeyboard,
                static_cast<const QKeyEvent*>(event)->isAutoRepeat() ? kEventRawKeyRepeat : kEventRawKeyDown};
    case QEvent::KeyRelease: return {kEventClassKeyboard, kEventRawKeyUp};
    case QEvent::WindowActivate: return {kEventClassWindow, kEventWindowActivated};
    case QEvent::WindowDeactivate: return {kEventClassWindow, kEventWindowDeactivated};
    case QEvent::Show: return {kEventClassWindow, kEventWindowShown};
    case QEvent::Hide: return {kEventClassWindow, kEventWindowHidden};
    case QEvent::Move:
    case QEvent::Resize: return {kEventClassWindow, kEventWindowBoundsChanged};
    case QEvent::Close: return {kEventClassWindow, kEventWindowClose};
    default: return {};
    }
}

OSStatus SendCommandEvent(EventTargetRef target, uint32_t commandID, uint32_t kind)
{
    HandlerEvent event;
    event.eventClass = kEventClassCommand;
    event.eventKind = kind;
    event.command.commandID = commandID;
    return SendUp(target, event);
}

OSStatus SendUserEvent(EventTargetRef target, uint32_t eventClass, uint32_t eventKind, uintptr_t userData)
{
    HandlerEvent event;
    event.eventClass = eventClass;
    event.eventKind = eventKind;
    event.userData = userData;
    return SendUp(target, event);
}

void SetControlCommand(QObject* control, uint32_t commandID)
{
    if (control == nullptr)
        return;
    const bool connected = control->property(kCommandProperty).isValid();
    control->setProperty(kCommandProperty, commandID);
    // Connected only the first time, when the property is not yet valid. The lambda reads the id
    // at the click, so setting 1 and later 2 sends 2, once per click.
    if (auto* button = qobject_cast<QAbstractButton*>(control); button != nullptr && !connected)
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [button] { SendCommandEvent(button, GetControlCommand(button)); });
}

uint32_t GetControlCommand(const QObject* control)
{
    return control != nullptr ? control->property(kCommandProperty).toUInt() : 0;
}

LEventHandler::~LEventHandler()
{
    Remove();
}

OSStatus LEventHandler::Install(EventTargetRef target, uint32_t count, const EventTypeSpec* types)
{
    if (target == nullptr || (count > 0 && types == nullptr))
        return -50;
    // Installing again therefore puts the handler at the end of the list, which makes it the first
    // to be asked.
    Remove();
    fTypes.assign(types, types + count);
    fTarget = target;
    ChainOf(target, true)->handlers.push_back(this);
    sInstalled.insert(this);
    // QObject emits destroyed before it deletes its children, and the chain goes with them. Only
    // the handler's own state needs resetting here; a later Remove finds no target and does
    // nothing.
    fDestroyed = QObject::connect(target, &QObject::destroyed, [this] {
        fTarget = nullptr;
        sInstalled.erase(this);
        QObject::disconnect(fDestroyed);
    });
    return noErr;
}

OSStatus LEventHandler::Install(EventTargetRef target, uint32_t eventClass, uint32_t eventKind)
{
    const EventTypeSpec type{eventClass, eventKind};
    return Install(target, 1, &type);
}

OSStatus LEventHandler::AddOneType(uint32_t eventClass, uint32_t eventKind)
{
    const EventTypeSpec type{eventClass, eventKind};
    return AddTypes(1, &type);
}

OSStatus LEventHandler::AddTypes(uint32_t count, const EventTypeSpec* types)
{
    if (fTarget == nullptr)
        return -5600;
    if (count > 0 && types == nullptr)
        return -50;
    fTypes.insert(fTypes.end(), types, types + count);
    return noErr;
}

void LEventHandler::Remove()
{
    if (fTarget == nullptr)
        return;
    if (TargetChain* chain = ChainOf(fTarget, false))
        std::erase(chain->handlers, this);
    QObject::disconnect(fDestroyed);
    sInstalled.erase(this);
    fTarget = nullptr;
    fTypes.clear();
}

bool LEventHandler::Handles(uint32_t eventClass, uint32_t eventKind) const
{
    return std::any_of(fTypes.begin(), fTypes.end(), [&](const EventTypeSpec& type) {
        return type.eventClass == eventClass && type.eventKind == eventKind;
    });
}

OSStatus LEventHandler::Dispatch(EventHandlerCallRef call, EventRef event) noexcept
{
    try {
        return HandleEvent(call, event);
    } catch (...) {
        // Rethrows the current exception just to sort it by type. The outer catch still holds it,
        // so current_exception below yields the same failure.
        const OSStatus status = [] {
            try {
                throw;
            } catch (const LException& failure) {
                return failure.GetErrorCode();
            } catch (...) {
                return noErr;
            }
        }();
        // The loop's handler tells the user, at the next turn; the event counts as handled with the
        // failure's code.
        platform::ReportLoopFailure(std::current_exception());
        return status;
    }
}

OSStatus LEventHandler::HandleEvent(EventHandlerCallRef, EventRef)
{
    return eventNotHandledErr;
}

LEventHandlerFunctor::LEventHandlerFunctor(EventTargetRef target, uint32_t count, const EventTypeSpec* types,
                                           Function function)
    : fFunction(std::move(function))
{
    // A constructor cannot return the status; IsInstalled tells whether it worked.
    Install(target, count, types);
}

LEventHandlerFunctor::~LEventHandlerFunctor()
{
    // Done here and not left to the base destructor, so that the handler is off the chain while
    // fFunction still exists.
    Remove();
}

OSStatus LEventHandlerFunctor::HandleEvent(EventHandlerCallRef call, EventRef event)
{
    return fFunction ? fFunction(call, event) : eventNotHandledErr;
}
