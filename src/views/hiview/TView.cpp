/*
 * Receives the toolkit's events for a view and turns them into calls of the view's methods. The
 * constructor installs a handler for a fixed list of event types, and ActivateInterface adds those
 * for drags, focus and keys. An event enters at HandleEvent, which stops exceptions, and goes on
 * to Dispatch, which reads the parameters, calls the matching method and writes the answers back
 * into the event. Many of the default methods answer eventNotHandledErr, which leaves the event to
 * the standard handling. The other methods work on the widget, directly or through CHIView.
 */
#include "views/hiview/TView.h"

#include "core/LException.h"
#include "core/Log.h"
#include "views/hiview/CHIView.h"
#include "views/hiview/HIObjectWidget.h"

#include <cstdio>

namespace {

constexpr int32_t kDragNotAccepted = -1857;

// The types a view listens to from its construction. A case in Dispatch takes effect for types
// that are registered, so a new case needs its type here or in ActivateInterface.
const std::vector<EventTypeSpec>& ViewEventTypes()
{
    using namespace ev;
    static const std::vector<EventTypeSpec> kTypes = {
        {kClassControl, kControlHit},
        {kClassControl, kControlHitTest},
        {kClassControl, kControlDraw},
        {kClassControl, kControlActivate},
        {kClassControl, kControlDeactivate},
        {kClassControl, kControlTrack},
        {kClassControl, kControlGetPartRegion},
        {kClassControl, kControlSetData},
        {kClassControl, kControlGetData},
        {kClassControl, kControlGetSizeConstraints},
        {kClassControl, kControlValueFieldChanged},
        {kClassControl, kControlBoundsChanged},
        {kClassControl, kControlVisibilityChanged},
        {kClassControl, kControlTitleChanged},
        {kClassControl, kControlOwningWindowChanged},
        {kClassControl, kControlHiliteChanged},
        {kClassControl, kControlEnabledStateChanged},
        {kClassControl, kControlInitialize},
        {kClassControl, kControlGetOptimalBounds},
        {kClassCommand, kEventCommandProcess},
        {kClassCommand, kEventCommandUpdateStatus},
    };
    return kTypes;
}

// Null for a widget of another class; the callers then answer 0 or do nothing.
HIObjectWidget* ObjectWidget(QWidget* view)
{
    return dynamic_cast<HIObjectWidget*>(view);
}

}  // namespace

TView::TView(QWidget* view) : TObject(view)
{
    fHandler.Install(view, ViewEventTypes());
}

TView::~TView() = default;

// Prints its own name, then calls the base, so the output runs from the derived class to TObject.
void TView::PrintDebugInfoSelf()
{
    std::fputs("TView\n", stdout);
    TObject::PrintDebugInfoSelf();
}

// 0 means no part. With this default, a press that the view does not track itself gives neither a
// highlight nor a hit event.
int16_t TView::HitTest(const CGPoint&)
{
    return 0;
}

// Sent back as the features parameter of the initialize event. An override replaces the whole
// value, so it has to include these two bits to keep them.
uint32_t TView::GetBehaviors()
{
    return features::kSupportsDataAccess | features::kSupportsRegionRequests;
}

void TView::BoundsChanged(uint32_t, const TRect&, const TRect&) {}
void TView::HiliteChanged(int16_t, int16_t) {}
void TView::OwningWindowChanged(QWidget*, QWidget*) {}

// This status is what makes HIObjectWidget::mouseReleaseEvent send the view's command; an override
// that answers noErr stops that.
OSStatus TView::ControlHit(int16_t, uint32_t)
{
    return eventNotHandledErr;
}

void TView::Draw(const QRegion&, CGContext*) {}

// Answers just the kind tag. The alternative already held in `buffer` states the type wanted: a
// monostate gets the size and leaves the buffer as it is, a ControlKind is filled in, and anything
// else is a size mismatch.
OSStatus TView::GetData(uint32_t tag, int16_t, ControlDataValue& buffer, uint32_t* outSize)
{
    if (tag != cd::kKind)
        return eventNotHandledErr;
    constexpr uint32_t kKindSize = 8;
    // Set before the type check, so a direct caller that passes a bool gets the mismatch and still
    // learns the size 8. Dispatch passes the size on only with noErr.
    if (outSize != nullptr)
        *outSize = kKindSize;
    if (std::holds_alternative<std::monostate>(buffer))
        return noErr;
    if (!std::holds_alternative<ControlKind>(buffer))
        return cd::kErrDataSizeMismatch;
    buffer = GetKind();
    return noErr;
}

OSStatus TView::GetRegion(int16_t, QRegion&)
{
    return eventNotHandledErr;
}

OSStatus TView::SetData(uint32_t, int16_t, const ControlDataValue&)
{
    return eventNotHandledErr;
}

OSStatus TView::SetFocusPart(int16_t, bool, int16_t*)
{
    return eventNotHandledErr;
}

OSStatus TView::TextInput(TCarbonEvent&)
{
    return eventNotHandledErr;
}

OSStatus TView::Track(TCarbonEvent&, int16_t*)
{
    return eventNotHandledErr;
}

OSStatus TView::GetSizeConstraints(CGSize*, CGSize*)
{
    return eventNotHandledErr;
}

OSStatus TView::GetOptimalSizeSelf(CGSize*, float*)
{
    return eventNotHandledErr;
}

// Dispatch turns false into eventNotHandledErr, on which the widget refuses the drag.
bool TView::DragEnter(const DragRef&)
{
    return false;
}

bool TView::DragWithin(const DragRef&)
{
    return false;
}

bool TView::DragLeave(const DragRef&)
{
    return false;
}

// Any status but noErr makes the widget ignore the drop, so a view that accepts drags on entry has
// to override this as well.
OSStatus TView::DragReceive(const DragRef&)
{
    return kDragNotAccepted;
}

OSStatus TView::ProcessCommand(const HICommandExtended&)
{
    return eventNotHandledErr;
}

OSStatus TView::UpdateCommandStatus(const HICommandExtended&)
{
    return eventNotHandledErr;
}

// Registers the extra event types an interface needs and sets up the widget so that Qt delivers
// the matching input. The first registration that fails stops the rest, and its status is
// returned. Other interfaces need no setup here and answer noErr.
OSStatus TView::ActivateInterface(Interface interface)
{
    using namespace ev;
    switch (interface) {
    case kDragAndDrop: {
        OSStatus status = noErr;
        for (uint32_t kind : {kControlDragEnter, kControlDragLeave, kControlDragWithin, kControlDragReceive})
            if (status == noErr)
                status = fHandler.AddOneType(kClassControl, kind);
        // Qt sends no drag events to a widget that does not accept drops.
        GetView()->setAcceptDrops(true);
        return status;
    }
    case kKeyboardFocus: {
        // StrongFocus lets the view take the focus both by the Tab key and by a click.
        GetView()->setFocusPolicy(Qt::StrongFocus);
        const OSStatus status = fHandler.AddOneType(kClassControl, kControlSetFocusPart);
        return status != noErr ? status : fHandler.AddOneType(kClassText, kTextUnicodeForKeyEvent);
    }
    default: return noErr;
    }
}

TRect TView::Frame() const
{
    return CHIView(GetView()).Frame();
}

// The rectangle is in the parent's coordinates, and toRect rounds to whole pixels, so a left edge
// of 10.6 becomes 11.
void TView::SetFrame(const TRect& rect) const
{
    GetView()->setGeometry(rect.ToQRectF().toRect());
}

// In the view's own coordinates: a view at 30, 40 that is 100 wide and 20 high gives 0, 0, 100,
// 20.
TRect TView::Bounds() const
{
    return TRect(0, 0, float(GetView()->width()), float(GetView()->height()));
}

void TView::Show() const
{
    GetView()->show();
}

void TView::Hide() const
{
    GetView()->hide();
}

void TView::AddSubView(QWidget* view) const
{
    if (view != nullptr) {
        // setParent hides the widget, so it has to be shown again afterwards.
        view->setParent(GetView());
        view->show();
    }
}

int16_t TView::GetHilite() const
{
    return CHIView(GetView()).GetHilite();
}

int32_t TView::GetValue() const
{
    const HIObjectWidget* widget = ObjectWidget(GetView());
    return widget ? widget->value : 0;
}

// An exception is logged and goes no further, so the caller cannot tell that the change failed.
void TView::SetValue(int32_t value) const
{
    try {
        CHIView(GetView()).SetValue(value);
    } catch (...) {
        LogCaught();
    }
}

int32_t TView::GetMaximum() const
{
    const HIObjectWidget* widget = ObjectWidget(GetView());
    return widget ? widget->maximum : 0;
}

void TView::SetMaximum(int32_t value) const
{
    // Writes the field directly, so unlike SetValue it does not go through CHIView, and it asks
    // for no redraw.
    if (HIObjectWidget* widget = ObjectWidget(GetView()))
        widget->maximum = value;
}

QWidget* TView::GetOwner() const
{
    return CHIView(GetView()).GetOwner();
}

void TView::Hilite(int16_t part) const
{
    try {
        CHIView(GetView()).Hilite(part);
    } catch (...) {
        LogCaught();
    }
}

void TView::Invalidate() const
{
    // Schedules a paint for later instead of drawing now; Qt merges several requests into one
    // paint.
    GetView()->update();
}

bool TView::IsVisible() const
{
    return GetView()->isVisible();
}

bool TView::IsEnabled() const
{
    return GetView()->isEnabled();
}

bool TView::IsActive() const
{
    return CHIView(GetView()).IsActive();
}

// fAutoInvalidate is a mask of the kRedrawOn flags, so a view is repainted just for the kinds of
// change it has chosen. Dispatch calls this after the view's own method, when the view's state is
// up to date.
void TView::RedrawWhen(uint32_t flag) const
{
    if ((fAutoInvalidate & flag) != 0)
        Invalidate();
}

OSStatus TView::HandleEvent(views::HICallRef call, TCarbonEvent& event)
{
    OSStatus result = eventNotHandledErr;
    try {
        return Dispatch(call, event, result);
    } catch (...) {
        LogCaught();
        // A failure is never taken for success, whatever the result was before it.
        return eventNotHandledErr;
    }
}

// Notifications such as a value or title change answer noErr whatever the method did, whereas most
// queries store their answer in the event only when the method returned noErr. Classes and kinds
// without a case answer eventNotHandledErr.
OSStatus TView::Dispatch(views::HICallRef, TCarbonEvent& event, OSStatus& result)
{
    using namespace ev;
    if (event.GetClass() == kClassCommand) {
        HICommandExtended command;
        // Without a command there is nothing to act on, so the read error itself is the answer.
        if (const OSStatus status = event.GetParameter(kParamDirectObject, command); status != noErr)
            return status;
        // Any kind other than process counts as a status update; the view registers for just these
        // two.
        return result = event.GetKind() == kEventCommandProcess ? ProcessCommand(command)
                                                                : UpdateCommandStatus(command);
    }
    if (event.GetClass() == kClassText)
        return result = TextInput(event);
    if (event.GetClass() != kClassControl)
        return eventNotHandledErr;

    int16_t part = 0;
    switch (event.GetKind()) {
    case kControlHit: {
        uint32_t modifiers = 0;
        event.GetParameter(kParamPart, part);
        event.GetParameter(kParamModifiers, modifiers);
        return result = ControlHit(part, modifiers);
    }
    case kControlHitTest: {
        CGPoint where;
        event.GetParameter(kParamMouseLocation, where);
        event.SetPartParameter(kParamPart, HitTest(where));
        return result = noErr;
    }
    case kControlDraw: {
        QRegion region;
        event.GetParameter(kParamRegion, region);
        EventParamValue context;
        event.GetParameter(kParamContext, kTypeContext, context);
        const auto* shared = std::get_if<std::shared_ptr<CGContext>>(&context);
        // Draw gets null when the event carries no context. The raw pointer is borrowed: `context`
        // holds the shared reference for the length of the call, so Draw must not keep it.
        Draw(region, shared != nullptr ? shared->get() : nullptr);
        return result = noErr;
    }
    case kControlActivate:
    case kControlDeactivate:
        ActiveStateChanged();
        RedrawWhen(kRedrawOnActivation);
        return result = noErr;
    case kControlTrack: {
        result = Track(event, &part);
        if (result != noErr)
            return result;
        // HIObjectWidget reads this part back after the mouse-up phase and sends a hit for it
        // unless it is 0.
        event.SetPartParameter(kParamPart, part);
        return noErr;
    }
    case kControlGetPartRegion: {
        event.GetParameter(kParamPart, part);
        QRegion region;
        // The same parameter carries the region in and out. It is written back whatever GetRegion
        // answers, so the status tells whether it holds a result.
        event.GetParameter(kParamControlRegion, region);
        result = GetRegion(part, region);
        event.SetParameter(kParamControlRegion, kTypeRegion, region);
        return result;
    }
    case kControlSetData:
    case kControlGetData: {
        uint32_t tag = 0;
        event.GetParameter(kParamPart, part);
        EventParamValue value;
        event.GetParameter(kParamDataTag, kTypeEnum, value);
        if (const auto* code = std::get_if<uint32_t>(&value))
            tag = *code;
        event.GetParameter(kParamDataBuffer, kTypeControlData, value);
        auto slot = std::get_if<std::shared_ptr<ControlDataSlot>>(&value);
        // The slot is shared with the sender, so what GetData stores in it reaches the sender
        // without being set on the event again. With no slot, an empty one stands in, and its
        // monostate turns a get into a question about the size: the kind tag then answers noErr
        // and 8.
        auto buffer = slot != nullptr && *slot ? *slot : std::make_shared<ControlDataSlot>();
        if (event.GetKind() == kControlSetData)
            return result = SetData(tag, part, buffer->value);
        uint32_t size = 0;
        result = GetData(tag, part, buffer->value, &size);
        if (result != noErr)
            return result;
        event.SetParameter(kParamDataSize, kTypeSInt32, int32_t(size));
        return noErr;
    }
    case kControlGetSizeConstraints: {
        CGSize minimum, maximum;
        result = GetSizeConstraints(&minimum, &maximum);
        if (result != noErr)
            return result;
        event.SetParameter(kParamMinSize, minimum);
        event.SetParameter(kParamMaxSize, maximum);
        return noErr;
    }
    case kControlValueFieldChanged:
        ValueChanged();
        RedrawWhen(kRedrawOnValue);
        return result = noErr;
    case kControlBoundsChanged: {
        uint32_t attributes = 0;
        CGRect before, after;
        event.GetParameter(kParamAttributes, attributes);
        event.GetParameter(kParamOriginalBounds, before);
        event.GetParameter(kParamCurrentBounds, after);
        BoundsChanged(attributes, TRect(before), TRect(after));
        return result = noErr;
    }
    case kControlVisibilityChanged: VisibilityChanged(); return result = noErr;
    case kControlTitleChanged:
        TitleChanged();
        RedrawWhen(kRedrawOnTitle);
        return result = noErr;
    case kControlOwningWindowChanged: {
        ViewRef before, after;
        event.GetWindowParameter(kParamOldWindow, before);
        event.GetWindowParameter(kParamNewWindow, after);
        OwningWindowChanged(before.data(), after.data());
        return result = noErr;
    }
    case kControlHiliteChanged: {
        int16_t before = 0, after = 0;
        event.GetParameter(kParamOldPart, before);
        event.GetParameter(kParamNewPart, after);
        HiliteChanged(before, after);
        RedrawWhen(kRedrawOnHilite);
        return result = noErr;
    }
    case kControlEnabledStateChanged:
        EnabledStateChanged();
        RedrawWhen(kRedrawOnEnable);
        return result = noErr;
    // The features answered here come from GetBehaviors, so an override takes effect when this
    // event is sent.
    case kControlInitialize: event.SetParameter(kParamFeatures, GetBehaviors()); return result = noErr;
    case kControlGetOptimalBounds: {
        CGSize size;
        float baseline = 0;
        result = GetOptimalSizeSelf(&size, &baseline);
        if (result != noErr)
            return result;
        // The wanted size is laid out from the view's present top left corner, with fractions cut
        // off: a frame at left 10, top 20 and a size of 80.9 by 30 give top 20, left 10, bottom
        // 50, right 90.
        const QRect frame = GetView()->geometry();
        event.SetParameter(kParamOptimalBounds, Rect{int16_t(frame.top()), int16_t(frame.left()),
                                                     int16_t(frame.top() + int(size.height)),
                                                     int16_t(frame.left() + int(size.width))});
        event.SetParameter(kParamBaselineOffset, kTypeSInt16, int16_t(baseline));
        return noErr;
    }
    case kControlSetFocusPart: {
        // Part 0 is a real request here, sent when the focus is lost, so a missing part returns
        // its error and is not taken for 0.
        if (const OSStatus status = event.GetParameter(kParamPart, part); status != noErr)
            return status;
        bool everywhere = false;
        event.GetParameter(kParamFocusEverywhere, everywhere);
        int16_t outPart = 0;
        result = SetFocusPart(part, everywhere, &outPart);
        if (result != noErr)
            return result;
        // The answer replaces the request: a request for -1 comes back as the part the view chose,
        // or 0 if it set none.
        event.SetPartParameter(kParamPart, outPart);
        return noErr;
    }
    case kControlDragEnter:
    case kControlDragWithin:
    case kControlDragLeave:
    case kControlDragReceive: {
        DragRef drag;
        event.GetParameter(kParamDrag, drag);
        if (event.GetKind() == kControlDragEnter) {
            if (!DragEnter(drag))
                return result = eventNotHandledErr;
            // Accepting also marks the event, and the status of that step is the answer: the
            // widget takes the drag on noErr.
            return result = event.SetParameter(kParamLikesDrag, true);
        }
        // The bool answers of DragWithin and DragLeave are not used; DragEnter and DragReceive are
        // the ones that decide the status.
        if (event.GetKind() == kControlDragWithin)
            DragWithin(drag);
        else if (event.GetKind() == kControlDragLeave)
            DragLeave(drag);
        else
            return result = DragReceive(drag);
        return result = noErr;
    }
    default: return eventNotHandledErr;
    }
}
