/*
 * Connects the Apple Event manager to the application's scriptable objects. Each installed handler
 * passes its event to GenericHandler, which wraps it in a CAppleEvent, lets a dispatch function
 * find the target object, and turns the outcome into a reply and a result code. The object
 * callbacks resolve, count, compare and mark objects by forwarding to the object behind a token.
 * Exceptions serve as the error path inside and are turned into codes before control goes back to
 * the manager.
 */
#include "framework/events/AppleEventDispatch.h"

#include "core/Log.h"
#include "framework/events/CAppleEvent.h"
#include "framework/events/CAppleEventObject.h"

#include "core/Failure.h"
#include "platform/events/AEManager.h"

#include <memory>

// One descriptor for the whole program; MyGetErrDesc hands out its address, so it must outlive the
// installed callbacks.
AEDesc gFWKErrorDesc;

namespace {

// Optional factory for the event wrapper; while it is null, GenericHandler makes a plain
// CAppleEvent.
EventPackager sPackager = nullptr;
constexpr int kMaxErrorTextBytes = 255;

// The code of the exception being handled, as a handler answers it: an LException's code as a 16-bit
// value, anything else "not handled".
int32_t HandlerResult()
{
    // The bare throw raises the current exception again so that its type can be examined. This
    // works only while a catch block is active; called anywhere else it would end the program.
    try {
        throw;
    } catch (const LException& failure) {
        return int16_t(failure.GetErrorCode());
    } catch (...) {
        return errAEEventNotHandled;
    }
}

// At most 255 bytes of UTF-8, cut between characters.
QString LimitText(const QString& text)
{
    // The extra byte leaves room for a terminating zero after 255 bytes of text.
    char buffer[kMaxErrorTextBytes + 1] = {};
    return TCFString(TCFString(text).UTF8(kMaxErrorTextBytes, buffer)).Ref();
}

CAppleEventObject* ObjectOf(const AEDesc* token)
{
    // A token that leads to no object ends the operation with errAENoSuchObject, so callers can
    // use the result without a null check.
    CAppleEventObject* object = CAppleEventObject::TokenToPtr(token);
    if (object == nullptr)
        Fail(errAENoSuchObject);
    return object;
}

CAppleEventObject* Application()
{
    CAppleEventObject* application = CAppleEventObject::GetApplicationObject();
    if (application == nullptr)
        FailEvent();
    return application;
}

void GenericResultHandler1(const AEDesc* token, void* data, AEDesc* result)
{
    ObjectOf(token)->DoAppleEvent(static_cast<CAppleEvent*>(data), result);
}

void GenericNoResultHandler1(const AEDesc* token, void* data)
{
    // DoAppleEvent needs somewhere to put a result; for these events it is written here and goes
    // no further.
    AEDesc scratch;
    CWatchDesc watch(scratch);
    ObjectOf(token)->DoAppleEvent(static_cast<CAppleEvent*>(data), &scratch);
}

// Runs a callback's body; nothing escapes it.
template <class Body>
int32_t Guarded(Body body)
{
    // The callbacks are called by the manager, which expects a code and not an exception. Success
    // is 0; a failure is logged first and then translated, both while the exception is still
    // active.
    try {
        body();
        return 0;
    } catch (...) {
        LogCaught();
        return HandlerResult();
    }
}

}  // namespace

void SetEventPackager(EventPackager packager)
{
    sPackager = packager;
}

int32_t GenericHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon, DispatchFunction dispatch)
{
    // Declared outside the try block so that the cleanup at the end runs after success and failure
    // alike.
    AEDesc result;
    std::unique_ptr<CAppleEvent> wrapper;
    int32_t code = 0;
    try {
        // The unique_ptr takes ownership of the wrapper, so a packager must return an object that
        // can be deleted.
        wrapper.reset(sPackager != nullptr ? sPackager(event, reply, refCon)
                                           : new CAppleEvent(event, reply, refCon));
        dispatch(wrapper.get(), &result);
        // An event without a result leaves the reply without a direct object. A failure to store
        // the result counts as a failure of the event.
        if (!result.IsNull() && reply != nullptr)
            FailOSErr(AEPutParamDesc(reply, keyDirectObject, &result));
    } catch (...) {
        LogCaught();
        code = HandlerResult();
    }
    // The message is an extra for the sender. If making it throws, that is only logged, and the
    // code from the event itself is still returned.
    if (code != 0 && reply != nullptr) {
        try {
            const QString text = GetErrorMsgText(code, 0).Ref();
            if (!text.isEmpty()) {
                const AEDesc desc = MakeTextDesc(LimitText(text).toStdU16String());
                AEPutParamDesc(reply, keyErrorString, &desc);
            }
        } catch (...) {
            LogCaught();
        }
    }
    AEDisposeDesc(&result);
    wrapper.reset();
    return code;
}

int32_t GenericAppHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon)
{
    return GenericHandler(event, reply, refCon, DispatchApp);
}

int32_t GenericNoResultHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon)
{
    return GenericHandler(event, reply, refCon, DispatchNoResult);
}

int32_t GenericResultHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon)
{
    return GenericHandler(event, reply, refCon, DispatchResult);
}

int32_t GenericInsertionHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon)
{
    return GenericHandler(event, reply, refCon, InsertionResult);
}

int32_t GenericGopherHandler(const AppleEvent* event, AppleEvent* reply, intptr_t refCon)
{
    return GenericHandler(event, reply, refCon, DispatchGopher);
}

void DispatchApp(CAppleEvent* event, AEDesc* result)
{
    Application()->DoAppleEvent(event, result);
}

void DispatchResult(CAppleEvent* event, AEDesc* result)
{
    AEDesc direct;
    AEDesc token;  // the application's
    // An event without a direct object is the application's.
    AEDesc present;
    // Presence is tested first, then the object is fetched. If either step fails the token stays
    // null, which stands for the application.
    if (AEGetKeyDesc(event->GetEvent(), keyDirectObject, typeWildCard, &present) == 0 &&
        event->GetDirectObject(&direct))
        token = direct;
    // MapDesc hands the event on as its untyped data argument, and GenericResultHandler1 casts it
    // back; the two must agree on the type.
    CAppleEventObject::MapDesc(&token, GenericResultHandler1, event, result);
}

void DispatchNoResult(CAppleEvent* event, AEDesc* result)
{
    AEDesc direct;
    AEDesc present;
    // The same test as in DispatchResult, but here a missing direct object leads straight to the
    // application. With a direct object, result is never touched, so the reply carries no value.
    if (AEGetKeyDesc(event->GetEvent(), keyDirectObject, typeWildCard, &present) == 0 &&
        event->GetDirectObject(&direct)) {
        CAppleEventObject::ApplyDesc(&direct, GenericNoResultHandler1, event);
        return;
    }
    Application()->DoAppleEvent(event, result);
}

void InsertionResult(CAppleEvent* event, AEDesc* result)
{
    AEDesc target;
    DescType position = 0;
    event->GetInsertionLoc(false, &target, &position);
    // Without an insertion location the application itself decides where the new object goes.
    if (target.IsNull()) {
        Application()->DoAppleEvent(event, result);
        return;
    }
    CAppleEventObject* object = ObjectOf(&target);
    // Before, after and replace name a neighbour of the new object, so the event goes to that
    // neighbour's container, or to the application if it has none. For other positions the target
    // itself receives the event.
    if (position == kAEBefore || position == kAEAfter || position == kAEReplace) {
        object = object->GetContainer();
        if (object == nullptr)
            object = Application();
    }
    object->DoAppleEvent(event, result);
}

void DispatchGopher(CAppleEvent* event, AEDesc* result)
{
    CAppleEventObject* selection = Application()->GetSelection();
    // These events act on the current selection; with none there is no object to fall back on, so
    // the event fails.
    if (selection == nullptr)
        FailEvent();
    selection->DoAppleEvent(event, result);
}

// ---- Object callbacks --------------------------------------------------------------------------------

int32_t MyAccessObject(DescType desiredClass, const AEDesc* containerToken, DescType containerClass,
                       DescType keyForm, const AEDesc* keyData, AEDesc* resultToken, intptr_t refCon)
{
    return Guarded([&] {
        ObjectOf(containerToken)
            ->AccessObject(desiredClass, containerToken, containerClass, keyForm, keyData, resultToken,
                           refCon);
    });
}

int32_t MyCompareObjects(DescType op, const AEDesc* obj1, const AEDesc* obj2, bool* result)
{
    // The first operand is always resolved to a token. The second may be a plain value, such as a
    // number in a test, and is then passed as it came; secondIsToken tells the object which of the
    // two it was given.
    return Guarded([&] {
        AEDesc first;
        CWatchDesc watchFirst(first);
        CAppleEventObject::Resolve(obj1, &first);
        AEDesc second;
        CWatchDesc watchSecond(second);
        const bool secondIsToken = obj2->descriptorType == typeObjectSpecifier;
        if (secondIsToken)
            CAppleEventObject::Resolve(obj2, &second);
        ObjectOf(&first)->CompareObjects(op, secondIsToken ? &second : obj2, secondIsToken, result);
    });
}

int32_t MyCountObjects(DescType desiredClass, DescType, const AEDesc* containerToken, int32_t* result)
{
    return Guarded([&] {
        // A list token already holds its members, so their number is the answer and the desired
        // class is not consulted. Other tokens ask their object to count.
        if (containerToken->IsList())
            *result = int32_t(containerToken->items.size());
        else
            ObjectOf(containerToken)->CountObjects(desiredClass, result);
    });
}

int32_t MyGetMarkToken(const AEDesc* containerToken, DescType, AEDesc* result)
{
    return Guarded([&] { ObjectOf(containerToken)->GetMarkToken(result); });
}

int32_t MyMarkObject(const AEDesc* token, const AEDesc* markToken, int32_t index)
{
    // The object behind the mark token does the marking, and the token to be marked is only its
    // argument.
    return Guarded([&] { ObjectOf(markToken)->MarkObject(token, index); });
}

int32_t MyAdjustMarks(int32_t start, int32_t stop, const AEDesc* markToken)
{
    return Guarded([&] { ObjectOf(markToken)->AdjustMarks(start, stop); });
}

int32_t MyGetErrDesc(AEDesc** errDesc)
{
    *errDesc = &gFWKErrorDesc;
    return 0;
}

void InstallEventHandlers()
{
    struct Installation {
        AEEventClass eventClass;
        AEEventID eventID;
        AEEventHandler handler;
    };
    // The choice of handler decides who receives an event: the application, the direct object with
    // or without a result, the container at an insertion point, or the selection. An event such as
    // core/crel uses the insertion handler because its target does not exist yet.
    static constexpr Installation kHandlers[] = {
        {AECode("aevt"), AECode("oapp"), GenericAppHandler},
        {AECode("aevt"), AECode("rapp"), GenericAppHandler},
        {AECode("aevt"), AECode("odoc"), GenericAppHandler},
        {AECode("aevt"), AECode("quit"), GenericAppHandler},
        {AECode("aevt"), AECode("pref"), GenericAppHandler},
        {AECode("aevt"), AECode("rec1"), GenericAppHandler},
        {AECode("aevt"), AECode("rec0"), GenericAppHandler},
        {AECode("aevt"), AECode("obit"), GenericAppHandler},
        {AECode("core"), AECode("doex"), GenericAppHandler},
        {AECode("misc"), AECode("begi"), GenericAppHandler},
        {AECode("misc"), AECode("dosc"), GenericAppHandler},
        {AECode("misc"), AECode("endt"), GenericAppHandler},
        {AECode("misc"), AECode("isun"), GenericAppHandler},
        {AECode("misc"), AECode("ttrm"), GenericAppHandler},
        {AECode("aevt"), AECode("pdoc"), GenericNoResultHandler},
        {AECode("core"), AECode("clos"), GenericNoResultHandler},
        {AECode("core"), AECode("delo"), GenericNoResultHandler},
        {AECode("core"), AECode("save"), GenericNoResultHandler},
        {AECode("misc"), AECode("rvrt"), GenericNoResultHandler},
        {AECode("core"), AECode("clon"), GenericResultHandler},
        {AECode("core"), AECode("cnte"), GenericResultHandler},
        {AECode("core"), AECode("getd"), GenericResultHandler},
        {AECode("core"), AECode("dsiz"), GenericResultHandler},
        {AECode("core"), AECode("move"), GenericResultHandler},
        {AECode("core"), AECode("setd"), GenericResultHandler},
        {AECode("core"), AECode("crel"), GenericInsertionHandler},
        {AECode("misc"), AECode("copy"), GenericGopherHandler},
        {AECode("misc"), AECode("cut "), GenericGopherHandler},
        {AECode("misc"), AECode("past"), GenericGopherHandler},
        {AECode("misc"), AECode("redo"), GenericGopherHandler},
        {AECode("misc"), AECode("undo"), GenericGopherHandler},
    };
    // The 0 is the refCon that the handlers later receive. An error stops the loop, and entries
    // installed before it remain installed.
    for (const Installation& entry : kHandlers)
        FailOSErr(AEInstallEventHandler(entry.eventClass, entry.eventID, entry.handler, 0));
}

void InstallObjectCallbacks()
{
    // Both wildcards send every combination of desired class and container class to
    // MyAccessObject, where the container object decides what it can supply.
    FailOSErr(AEInstallObjectAccessor(typeWildCard, typeWildCard, MyAccessObject, 0));
    AEObjectCallbacks callbacks;
    callbacks.compare = MyCompareObjects;
    callbacks.count = MyCountObjects;
    callbacks.getMarkToken = MyGetMarkToken;
    callbacks.mark = MyMarkObject;
    callbacks.adjustMarks = MyAdjustMarks;
    callbacks.getErrDesc = MyGetErrDesc;
    FailOSErr(AESetObjectCallbacks(callbacks));
}
