/*
 * Represents one view event as a class and kind number, a time stamp and a table of typed
 * parameters keyed by four-character codes. The constants in ev supply the codes, EventParamValue
 * holds one value and EventData the whole event. TCarbonEvent is a handle on a shared EventData,
 * so what one holder writes through SetParameter another holder reads through GetParameter. The
 * typed overloads tie a C++ type to one type code and go through the general operations, so writer
 * and reader must agree on both the name and the type of a parameter.
 */
#pragma once

#include "core/types/TCFString.h"
#include "platform/Errors.h"
#include "platform/windowing/EventHandlers.h"
#include "views/graphics/Geometry.h"

#include <QPointer>
#include <QRegion>
#include <QWidget>

#include <cstdint>
#include <map>
#include <memory>
#include <variant>

class CGContext;
class CDropData;
class QMenu;
class DragContext;

// Four-character codes of the view events, their parameters and parameter types.
namespace ev {
using platform::FourCharCode;
// The parameter is a reference to an array of five chars, so only a literal of four characters and
// its closing zero fits; a shorter or longer code does not compile.
constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(FourCharCode(code));
}

// Kinds are numbered per class: 1 is kControlHit here, kTextUpdateActiveInputArea under kClassText
// and kObjectConstruct under kClassObject. Test class and kind together, or the events of another
// class match too.
constexpr uint32_t kClassControl = Code("cntl");
constexpr uint32_t kClassCommand = Code("cmds");
constexpr uint32_t kClassText = Code("text");
constexpr uint32_t kClassObject = Code("hiob");
constexpr uint32_t kClassAttachment = Code("VwAt");
constexpr uint32_t kClassWindow = Code("wind");

// Control kinds.
constexpr uint32_t kControlHit = 1;
constexpr uint32_t kControlHitTest = 3;
constexpr uint32_t kControlDraw = 4;
constexpr uint32_t kControlSetFocusPart = 7;
constexpr uint32_t kControlActivate = 9;
constexpr uint32_t kControlDeactivate = 10;
constexpr uint32_t kControlContextualMenuClick = 12;
constexpr uint32_t kControlInterceptSubviewClick = 16;
constexpr uint32_t kControlDragEnter = 18;
constexpr uint32_t kControlDragWithin = 19;
constexpr uint32_t kControlDragLeave = 20;
constexpr uint32_t kControlDragReceive = 21;
constexpr uint32_t kControlTrack = 51;
constexpr uint32_t kControlGetPartRegion = 101;
constexpr uint32_t kControlSetData = 103;
constexpr uint32_t kControlGetData = 104;
constexpr uint32_t kControlGetSizeConstraints = 105;
constexpr uint32_t kControlValueFieldChanged = 151;
constexpr uint32_t kControlAddedSubControl = 152;
constexpr uint32_t kControlBoundsChanged = 154;
constexpr uint32_t kControlVisibilityChanged = 157;
constexpr uint32_t kControlTitleChanged = 158;
constexpr uint32_t kControlOwningWindowChanged = 159;
constexpr uint32_t kControlHiliteChanged = 160;
constexpr uint32_t kControlEnabledStateChanged = 161;
constexpr uint32_t kControlInitialize = 1000;
constexpr uint32_t kControlDispose = 1001;
constexpr uint32_t kControlGetOptimalBounds = 1003;
// Text kinds.
constexpr uint32_t kTextUpdateActiveInputArea = 1;
constexpr uint32_t kTextUnicodeForKeyEvent = 2;
constexpr uint32_t kTextUnicodeText = 7;
// Object kinds.
constexpr uint32_t kObjectConstruct = 1;
constexpr uint32_t kObjectInitialize = 2;
constexpr uint32_t kObjectDestruct = 3;
constexpr uint32_t kObjectPrintDebugInfo = 5;
// Attachment queries.
constexpr uint32_t kAttachmentFind = Code("This");
constexpr uint32_t kAttachmentDump = Code("Dump");

// Parameter names.
constexpr uint32_t kParamDirectObject = Code("----");
constexpr uint32_t kParamPart = Code("cprt");
constexpr uint32_t kParamModifiers = Code("kmod");
constexpr uint32_t kParamMouseLocation = Code("mloc");
constexpr uint32_t kParamWindowMouseLocation = Code("wmou");
constexpr uint32_t kParamRegion = Code("rgnh");
constexpr uint32_t kParamContext = Code("cntx");
constexpr uint32_t kParamControlRegion = Code("crgn");
constexpr uint32_t kParamDataTag = Code("cdtg");
constexpr uint32_t kParamDataBuffer = Code("cdbf");
constexpr uint32_t kParamDataSize = Code("cdbs");
constexpr uint32_t kParamMinSize = Code("mnsz");
constexpr uint32_t kParamMaxSize = Code("mxsz");
constexpr uint32_t kParamAttributes = Code("attr");
constexpr uint32_t kParamOriginalBounds = Code("orct");
constexpr uint32_t kParamCurrentBounds = Code("crct");
constexpr uint32_t kParamPreviousBounds = Code("prct");
constexpr uint32_t kParamOldWindow = Code("coow");
constexpr uint32_t kParamNewWindow = Code("ccow");
constexpr uint32_t kParamOldPart = Code("copc");
constexpr uint32_t kParamNewPart = Code("cnpc");
constexpr uint32_t kParamFeatures = Code("cftr");
constexpr uint32_t kParamOptimalBounds = Code("cobn");
constexpr uint32_t kParamBaselineOffset = Code("cobo");
constexpr uint32_t kParamFocusEverywhere = Code("cfev");
constexpr uint32_t kParamDrag = Code("drag");
constexpr uint32_t kParamLikesDrag = Code("cldg");
constexpr uint32_t kParamMouseDownEvent = Code("evnt");
constexpr uint32_t kParamClickCount = Code("ccnt");
constexpr uint32_t kParamTrackPhase = Code("Trak");
constexpr uint32_t kParamText = Code("tstx");
constexpr uint32_t kParamSignature = Code("Sign");
// The code This also serves as the kind kAttachmentFind and the type kTypeAttachment. Kind, name
// and type are separate fields, so the three do not clash.
constexpr uint32_t kParamAttachment = Code("This");
constexpr uint32_t kParamLevel = Code("Levl");
constexpr uint32_t kParamSubControl = Code("csub");
constexpr uint32_t kParamViewPlus = Code("Vew+");
constexpr uint32_t kParamDropData = Code("DpDt");

// Parameter types.
constexpr uint32_t kTypeBoolean = Code("bool");
constexpr uint32_t kTypeHIPoint = Code("hipt");
constexpr uint32_t kTypeQDRectangle = Code("qdrt");
constexpr uint32_t kTypeHIRect = Code("hirc");
constexpr uint32_t kTypeHISize = Code("hisz");
constexpr uint32_t kTypeControlRef = Code("ctrl");
constexpr uint32_t kTypeUInt32 = Code("magn");
constexpr uint32_t kTypeSInt32 = Code("long");
constexpr uint32_t kTypeSInt16 = Code("shor");
constexpr uint32_t kTypeRegion = Code("rgnh");
constexpr uint32_t kTypeWindowRef = Code("wind");
constexpr uint32_t kTypeDragRef = Code("drag");
constexpr uint32_t kTypeHICommand = Code("hcmd");
constexpr uint32_t kTypePartCode = Code("cprt");
constexpr uint32_t kTypeContext = Code("cntx");
constexpr uint32_t kTypeEnum = Code("enum");
constexpr uint32_t kTypeEventRef = Code("evrf");
constexpr uint32_t kTypeText = Code("utxt");
constexpr uint32_t kTypeAttachment = Code("This");
// The last letter differs from the name kParamDropData: the parameter is named DpDt and typed
// DpDu, so one cannot stand in for the other.
constexpr uint32_t kTypeDropData = Code("DpDu");
constexpr uint32_t kTypeControlData = Code("cdat");
constexpr uint32_t kTypeWildCard = Code("****");

// Two codes keep an absent parameter apart from one that is present in another form, so a caller
// can treat the first as optional and the second as a mismatch.
constexpr OSStatus kParameterNotFound = -9870;
constexpr OSStatus kParameterTypeMismatch = -9875;
}  // namespace ev

// A view or window as an event parameter: it follows the widget and is null once it is gone.
using ViewRef = QPointer<QWidget>;

// The command record of command events: where it came from and what it is.
struct HICommandExtended {
    static constexpr uint32_t kFromMenu = 1;
    static constexpr uint32_t kFromControl = 2;
    uint32_t attributes = 0;
    uint32_t commandID = 0;
    ViewRef control;
    // Guarded like control: a record kept after its menu is deleted reads null here, while
    // menuItemIndex keeps its number. Test the pointer before using the index.
    QPointer<QMenu> menu;
    uint16_t menuItemIndex = 0;
};

class TCarbonEvent;
class HIViewAttachment;
// Declared ahead because EventParamValue can hold a shared pointer to an event, while EventData
// itself stores such values. An event put into its own parameters would keep itself alive.
struct EventData;
class ControlDataSlot;

// One parameter of an event: its type code and a typed value. A parameter never holds a raw pointer:
// views are guarded, shared things are counted, attachments are found again by signature.
using EventParamValue =
    std::variant<std::monostate, bool, CGPoint, Rect, CGRect, CGSize, ViewRef, uint32_t, int32_t, int16_t,
                 QRegion, std::shared_ptr<DragContext>, HICommandExtended, std::shared_ptr<CGContext>,
                 std::shared_ptr<EventData>, TCFString, std::shared_ptr<CDropData>,
                 std::shared_ptr<ControlDataSlot>, QPointer<QObject>>;

// The type code stands beside the value because the C++ type alone does not settle it: views and
// windows are both held as ViewRef, one under ctrl and the other under wind.
struct EventParam {
    uint32_t type = 0;
    EventParamValue value;
};

// The shared state of one event.
struct EventData {
    uint32_t eventClass = 0;
    uint32_t eventKind = 0;
    double time = 0;
    // Keyed by parameter name, so a name has one value at a time; the same name cannot be kept
    // under two types side by side.
    std::map<uint32_t, EventParam> params;
};

// Thrown when a parameter is asked for with a value type that has no event type.
class InvalidEventParameterType {};

// An owning, counted handle on one event: copies and wrappers of the same event share it.
class TCarbonEvent {
public:
    // A new event with the current time as its stamp.
    TCarbonEvent(uint32_t eventClass, uint32_t eventKind);
    // Shares an existing event.
    explicit TCarbonEvent(std::shared_ptr<EventData> event) : fEvent(std::move(event)) {}
    virtual ~TCarbonEvent() = default;
    // With the destructor and the copy operations declared, the class gets no move operations:
    // moving a handle copies the pointer, and the source still holds the event.
    TCarbonEvent(const TCarbonEvent&) = default;
    TCarbonEvent& operator=(const TCarbonEvent&) = default;

    // A handle made from a null pointer has no event. Class, kind and time then read 0, which is
    // none of the classes or kinds listed in ev.
    uint32_t GetClass() const { return fEvent ? fEvent->eventClass : 0; }
    uint32_t GetKind() const { return fEvent ? fEvent->eventKind : 0; }
    double GetTime() const { return fEvent ? fEvent->time : 0; }
    const std::shared_ptr<EventData>& Ref() const { return fEvent; }
    // Compares identity, not content: two events with equal class, kind and parameters differ,
    // while two handles without an event count as the same.
    bool SameEvent(const TCarbonEvent& other) const { return fEvent == other.fEvent; }

    // The general operations answer noErr, -9870 for a missing parameter, -9875 for a value stored
    // under another type; they throw nothing.
    OSStatus GetParameter(uint32_t name, uint32_t type, EventParamValue& out) const;
    // Code and value are given separately, and the caller has to pair them as the typed overloads
    // do. Under the right code but with another variant alternative, the value makes the typed
    // reads answer -9875.
    OSStatus SetParameter(uint32_t name, uint32_t type, EventParamValue value);
    // The size the parameter's type has in the event tables.
    OSStatus GetParameterSize(uint32_t name, uint32_t* outSize) const;
    bool HasParameter(uint32_t name) const;
    void RemoveParameter(uint32_t name);

    // Typed reads and writes; the type code is fixed per value type.
    OSStatus GetParameter(uint32_t name, bool& out) const { return Get(name, ev::kTypeBoolean, out); }
    OSStatus GetParameter(uint32_t name, CGPoint& out) const { return Get(name, ev::kTypeHIPoint, out); }
    // Rect goes under qdrt and CGRect under hirc. Reading a rectangle with the other type is a
    // mismatch, not a conversion.
    OSStatus GetParameter(uint32_t name, Rect& out) const { return Get(name, ev::kTypeQDRectangle, out); }
    OSStatus GetParameter(uint32_t name, CGRect& out) const { return Get(name, ev::kTypeHIRect, out); }
    OSStatus GetParameter(uint32_t name, uint32_t& out) const { return Get(name, ev::kTypeUInt32, out); }
    OSStatus GetParameter(uint32_t name, QRegion& out) const { return Get(name, ev::kTypeRegion, out); }
    OSStatus GetParameter(uint32_t name, HICommandExtended& out) const
    {
        return Get(name, ev::kTypeHICommand, out);
    }
    OSStatus GetParameter(uint32_t name, int16_t& out) const { return Get(name, ev::kTypePartCode, out); }
    OSStatus GetParameter(uint32_t name, std::shared_ptr<DragContext>& out) const
    {
        return Get(name, ev::kTypeDragRef, out);
    }
    // A ViewRef can be a view or a window, so overloading on the C++ type could not choose the
    // code; the method name does.
    OSStatus GetControlParameter(uint32_t name, ViewRef& out) const
    {
        return Get(name, ev::kTypeControlRef, out);
    }
    // Success means that the parameter is there under wind. The view can still be null, when the
    // widget was destroyed after it was stored.
    OSStatus GetWindowParameter(uint32_t name, ViewRef& out) const
    {
        return Get(name, ev::kTypeWindowRef, out);
    }

    OSStatus SetParameter(uint32_t name, bool value) { return SetParameter(name, ev::kTypeBoolean, value); }
    OSStatus SetParameter(uint32_t name, CGPoint value)
    {
        return SetParameter(name, ev::kTypeHIPoint, value);
    }
    OSStatus SetParameter(uint32_t name, const Rect& value)
    {
        return SetParameter(name, ev::kTypeQDRectangle, value);
    }
    // A size has no typed read: use the general GetParameter with kTypeHISize and take the CGSize
    // out of the variant. GetParameter<CGSize> throws, because EventDataType has no branch for it.
    OSStatus SetParameter(uint32_t name, CGSize value) { return SetParameter(name, ev::kTypeHISize, value); }
    OSStatus SetParameter(uint32_t name, uint32_t value)
    {
        return SetParameter(name, ev::kTypeUInt32, value);
    }
    // Has its own name because SetParameter with an int16_t selects the member template, an exact
    // match, and its EventDataType throws InvalidEventParameterType.
    OSStatus SetPartParameter(uint32_t name, int16_t value)
    {
        return SetParameter(name, ev::kTypePartCode, value);
    }
    // A null view is passed on as a null ViewRef under ctrl; the parameter is not left out.
    OSStatus SetControlParameter(uint32_t name, QWidget* view)
    {
        return SetParameter(name, ev::kTypeControlRef, ViewRef(view));
    }

    // The event type of a value type: CGPoint, uint32_t and TRect have one; others throw
    // InvalidEventParameterType.
    template <class T>
    static uint32_t EventDataType();
    // A missing parameter reads as a zero value.
    template <class T>
    T GetParameter(uint32_t name) const;
    // Returns nothing, so the status of the general operation is dropped. Use a typed overload or
    // the general form where a failed write matters.
    template <class T>
    void SetParameter(uint32_t name, const T& value);

private:
    // Reads into a local value first and assigns out only on success. Callers can preset a default
    // and ignore the status, as ReadKey does with its modifiers of 0.
    template <class T>
    OSStatus Get(uint32_t name, uint32_t type, T& out) const
    {
        EventParamValue value;
        const OSStatus status = GetParameter(name, type, value);
        if (status != noErr)
            return status;
        // A matching code does not prove the alternative, since the two are set independently;
        // get_if gives null for another one, and the answer is then -9875.
        if (const T* typed = std::get_if<T>(&value)) {
            out = *typed;
            return noErr;
        }
        return ev::kParameterTypeMismatch;
    }

    std::shared_ptr<EventData> fEvent;
};

// The branch is chosen at compile time, but the last one throws at run time:
// EventDataType<int16_t>() compiles and fails when called. The comparison is exact, with no
// conversions. TRect and CGRect share hirc, so a rectangle written as one can be read as the
// other.
template <class T>
uint32_t TCarbonEvent::EventDataType()
{
    if constexpr (std::is_same_v<T, CGPoint>)
        return ev::kTypeHIPoint;
    else if constexpr (std::is_same_v<T, uint32_t>)
        return ev::kTypeUInt32;
    else if constexpr (std::is_same_v<T, TRect> || std::is_same_v<T, CGRect>)
        return ev::kTypeHIRect;
    else
        throw InvalidEventParameterType();
}

// A missing parameter, one of another type and a stored zero all come back as T(). A caller that
// must tell them apart needs an overload that returns a status.
template <class T>
T TCarbonEvent::GetParameter(uint32_t name) const
{
    const uint32_t type = EventDataType<T>();
    EventParamValue value;
    if (GetParameter(name, type, value) != noErr)
        return T();
    // TRect is not an alternative of the variant, so get_if<TRect> would not compile; the
    // rectangle is fetched as CGRect and converted.
    if constexpr (std::is_same_v<T, TRect>) {
        const CGRect* rect = std::get_if<CGRect>(&value);
        return rect ? TRect(*rect) : TRect();
    } else {
        const T* typed = std::get_if<T>(&value);
        return typed ? *typed : T();
    }
}

template <class T>
void TCarbonEvent::SetParameter(uint32_t name, const T& value)
{
    const uint32_t type = EventDataType<T>();
    // Stores the plain CGRect, the alternative that the reading side looks for under hirc.
    if constexpr (std::is_same_v<T, TRect>)
        SetParameter(name, type, static_cast<const CGRect&>(value));
    else
        SetParameter(name, type, value);
}
