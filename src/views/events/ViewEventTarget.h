#pragma once

#include "views/events/TCarbonEvent.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

// The event targets of views. Each view (any QWidget, and windows) has a chain of handlers; the one
// installed last sees an event first and hands it on with CallNextEventHandler. Command events that no
// handler of a view takes go on to its superview and at last to the window's own handlers of the
// window layer.
namespace views {

constexpr uint32_t kEventTargetDontPropagate = 1;

class ViewEventHandler;
struct HandlerCall;
using HICallRef = HandlerCall*;

OSStatus SendEventToEventTarget(TCarbonEvent& event, QObject* target, uint32_t options = 0);
// The same, with the standard handling of the event: it runs when a handler hands the event on past
// the end of the chain, or when no handler takes it; a handler that answers without handing it on
// keeps it from running.
OSStatus SendEventWithStandardHandling(TCarbonEvent& event, QObject* target,
                                       const std::function<void()>& standard);
// The rest of the chain; at its end the standard handling, else eventNotHandledErr.
OSStatus CallNextEventHandler(HICallRef call, TCarbonEvent& event);

// The per-view record the toolkit keeps beside a widget: its handlers and what the view handle adds to
// a Qt widget. It is a child object of the widget and goes with it.
class ViewRecord : public QObject {
public:
    // Null when the widget has none and `create` is false.
    static ViewRecord* Of(const QObject* target, bool create);
    ~ViewRecord() override;

    std::vector<ViewEventHandler*> handlers;  // oldest first
    int retains = 0;                          // handles and creation references on the view
    bool freedByRetains = false;              // no parent owns it: the last reference deletes it
    uint32_t features = 0;                    // extra feature bits of plain widgets
    bool deactivated = false;
    int16_t hilite = 0;
    uint32_t commandID = 0;

    // Tells the handlers that the view goes (once); the record's own end does it at the latest.
    void SendDispose();

private:
    bool fDisposed = false;

    explicit ViewRecord(QObject* target);
};

class ViewEventHandler {
public:
    ViewEventHandler() = default;
    virtual ~ViewEventHandler();
    ViewEventHandler(const ViewEventHandler&) = delete;
    ViewEventHandler& operator=(const ViewEventHandler&) = delete;

    // Removes an earlier installation first; -50 for a null target.
    OSStatus Install(QObject* target, std::initializer_list<EventTypeSpec> types);
    OSStatus Install(QObject* target, const std::vector<EventTypeSpec>& types);
    // -5600 when not installed.
    OSStatus AddOneType(uint32_t eventClass, uint32_t eventKind);
    void Remove();
    bool IsInstalled() const { return fTarget != nullptr; }
    QObject* Target() const { return fTarget; }
    bool Handles(uint32_t eventClass, uint32_t eventKind) const;

    // The handling, with every exception turned into a failure: an LException's code, else
    // eventNotHandledErr. An exception never counts as handled.
    OSStatus Dispatch(HICallRef call, TCarbonEvent& event) noexcept;
    const std::shared_ptr<bool>& Alive() const { return fAlive; }

protected:
    virtual OSStatus HandleEvent(HICallRef call, TCarbonEvent& event) = 0;

private:
    QObject* fTarget = nullptr;
    QPointer<ViewRecord> fRecord;
    std::vector<EventTypeSpec> fTypes;
    std::shared_ptr<bool> fAlive = std::make_shared<bool>(true);
};

// A handler whose events go to a member function of an object of T.
template <class T>
class TViewEventHandler : public ViewEventHandler {
public:
    using Member = OSStatus (T::*)(HICallRef, TCarbonEvent&);
    TViewEventHandler(T* object, Member member) : fObject(object), fMember(member) {}
    ~TViewEventHandler() override { Remove(); }

protected:
    OSStatus HandleEvent(HICallRef call, TCarbonEvent& event) override
    {
        if (fObject == nullptr || fMember == nullptr)
            return eventNotHandledErr;
        return (fObject->*fMember)(call, event);
    }

private:
    T* fObject = nullptr;
    Member fMember = nullptr;
};

}  // namespace views
