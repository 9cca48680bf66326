/*
 * Adds a second event handler to a view, next to the one of TView, and builds clicks on subviews,
 * contextual menus, commands and drag feedback on it. An application-wide event filter turns each
 * mouse press into an intercept event for the views around the pressed widget. Drag calls only
 * change the hilite and insertion state and invalidate; PostDraw paints that state, called by an
 * overlay kept in front of the subviews. Initialize must succeed before the handler hears
 * anything. Views share one count of entered drags, which DragEnter raises and DragLeave or the
 * destructor lowers.
 */
#include "views/hiview/TViewPlus.h"

#include "core/Log.h"
#include "framework/app/Globals.h"
#include "platform/windowing/MenuUtils.h"
#include "views/attachments/HIMouseTrackingAttachment.h"
#include "views/hiview/TViewRegistrar.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPalette>

#include <algorithm>

// Equals the number of live views whose fEntered is true, so each change of that flag must go with
// a change here.
int TViewPlus::sDragEnteredTViews = 0;

namespace {

// Bounds the wait, so that a leave notice that never comes cannot hang the drop.
constexpr int kMostDragLeavePolls = 15;
// Half of kHiliteWidth, which keeps the whole stroke inside the rectangle: for a width of 100 the
// line is centred on 1.5 and 98.5 and covers 0 to 3 and 97 to 100.
constexpr float kHiliteInset = 1.5f;
constexpr float kHiliteWidth = 3;
constexpr float kHiliteAlpha = 0.9f;

// Offers each press to the views that enclose the widget pressed, before the widget has it. Qt hands a
// press that a widget leaves to its parent as the same event, so a view can see one press twice.
class SubviewClickFilter : public QObject {
public:
    // Each view calls this from Initialize, but a single filter serves the whole application.
    // Without an application object nothing is recorded, so a later call tries again.
    static void Install()
    {
        static SubviewClickFilter* sFilter = nullptr;
        if (sFilter == nullptr && QCoreApplication::instance() != nullptr) {
            sFilter = new SubviewClickFilter;
            QCoreApplication::instance()->installEventFilter(sFilter);
        }
    }

    // Walks from the parent of the pressed widget outwards, up to and including its window, so
    // inner views are asked before outer ones. The answer is false throughout: the press still
    // reaches its widget.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonPress || !target->isWidgetType())
            return false;
        // Qt does not support exceptions passing through its event delivery, so they end here and
        // the press goes on.
        try {
            const std::shared_ptr<EventData> press = PressOf(event);
            for (QWidget* at = static_cast<QWidget*>(target)->parentWidget(); at != nullptr;
                 at = at->isWindow() ? nullptr : at->parentWidget()) {
                auto* view = dynamic_cast<HIObjectWidget*>(at);
                if (view == nullptr)
                    continue;
                view->SendControlEvent(ev::kControlInterceptSubviewClick, [&](TCarbonEvent& intercept) {
                    intercept.SetParameter(ev::kParamMouseDownEvent, ev::kTypeEventRef, press);
                });
            }
        } catch (...) {
            LogCaught();
        }
        return false;
    }

private:
    // One shared event for one press, however often Qt delivers it.
    std::shared_ptr<EventData> PressOf(QEvent* event)
    {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Both address and timestamp must match, because a later event can be placed at the
        // address of an earlier one. Handing out the same pointer matters: InterceptClick
        // recognises a repeated press by pointer identity.
        if (event != fLastQtEvent || mouse->timestamp() != fLastStamp || !fLastPress) {
            fLastQtEvent = event;
            fLastStamp = mouse->timestamp();
            TCarbonEvent press(kEventClassMouse, kEventMouseDown);
            press.SetParameter(ev::kParamMouseLocation, ToCGPoint(mouse->globalPosition()));
            fLastPress = press.Ref();
        }
        return fLastPress;
    }

    // Only compared, never dereferenced; the event is gone once Qt has delivered it.
    const QEvent* fLastQtEvent = nullptr;
    quint64 fLastStamp = 0;
    std::shared_ptr<EventData> fLastPress;
};

}  // namespace

CMouseTrackingTarget::~CMouseTrackingTarget()
{
    if (fMouseTrackingAttachment != nullptr)
        fMouseTrackingAttachment->ForgetTarget();
}

void CMouseTrackingTarget::RecalculateMouseTrackingRegion()
{
    if (fMouseTrackingAttachment != nullptr)
        fMouseTrackingAttachment->RecalculateMouseTrackingRegion();
}

TViewPlus::TViewPlus(QWidget* view, bool dragAndDrop)
    : TView(view), fAdditionalBehaviors(dragAndDrop ? kDragAndDropBehavior : 0)
{
}

// A view destroyed while a drag is over it gets no more DragLeave. Without this the count would
// stay above zero and each later wait would use up all its polls.
TViewPlus::~TViewPlus()
{
    if (fEntered)
        --sDragEnteredTViews;
}

uint32_t TViewPlus::GetBehaviors()
{
    return TView::GetBehaviors() | fAdditionalBehaviors;
}

// A failure of the base ends the set-up before any handler is installed. InitializeSelf runs last,
// so an override finds the event handler already in place.
OSStatus TViewPlus::Initialize(TCarbonEvent& event)
{
    if (const OSStatus status = TView::Initialize(event); status != noErr)
        return status;
    using namespace ev;
    fPlusHandler.Install(GetView(), {{kClassControl, kControlInterceptSubviewClick},
                                     {kClassControl, kControlContextualMenuClick},
                                     {kClassControl, kControlAddedSubControl},
                                     {kClassCommand, kEventCommandProcess}});
    SubviewClickFilter::Install();
    InitializeSelf(event);
    return noErr;
}

void TViewPlus::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TView::BoundsChanged(attributes, before, after);
    Invalidate();
}

OSStatus TViewPlus::GetData(uint32_t tag, int16_t part, ControlDataValue& buffer, uint32_t* outSize)
{
    if (tag != cd::kFontStyle)
        return TView::GetData(tag, part, buffer, outSize);
    // The size is reported before the buffer is checked, so a caller learns it from a size-only
    // request and also from a type mismatch.
    if (outSize != nullptr)
        *outSize = ControlDataSize(ControlFontStyleRec{});
    if (std::holds_alternative<std::monostate>(buffer))
        return noErr;
    if (!std::holds_alternative<ControlFontStyleRec>(buffer))
        return cd::kErrDataSizeMismatch;
    buffer = fFontStyle;
    return noErr;
}

OSStatus TViewPlus::SetData(uint32_t tag, int16_t part, const ControlDataValue& data)
{
    if (tag != cd::kFontStyle)
        return TView::SetData(tag, part, data);
    // Empty data is accepted and leaves the style as it was.
    if (std::holds_alternative<std::monostate>(data))
        return noErr;
    const auto* style = std::get_if<ControlFontStyleRec>(&data);
    if (style == nullptr)
        return cd::kErrDataSizeMismatch;
    // Setting an equal style causes no redraw.
    if (!SameFontStyle(*style, fFontStyle)) {
        fFontStyle = *style;
        Invalidate();
    }
    return noErr;
}

bool TViewPlus::CanReceiveDrags()
{
    return IsEnabled();
}

bool TViewPlus::DragIsAcceptable(const DragRef& drag)
{
    return CDropArea::DragIsAcceptable(drag);
}

bool TViewPlus::DragEnter(const DragRef& drag)
{
    if (!CanReceiveDrags())
        return false;
    // Set before the drag is judged, so DragIsAcceptable already has the window to work with.
    SetDragWindow(GetOwner());
    if (!DragIsAcceptable(drag))
        return false;
    fDragHilite = true;
    fCurrentDrag = drag;
    Invalidate();
    // A second enter without a leave between must not count the view twice, since a single
    // DragLeave takes off only one.
    if (!fEntered)
        ++sDragEnteredTViews;
    fEntered = true;
    return true;
}

// Scrolls only for the drag that DragEnter accepted and while the mouse is inside the view. The
// answer stays true even where the spot takes no drop.
bool TViewPlus::DragWithin(const DragRef& drag)
{
    InsideDropArea(drag);
    if (drag && InsideAutoScrollArea(drag, drag->globalMouse))
        AutoScrollMouseDragged(GlobalPointToView(drag->globalMouse));
    return true;
}

void TViewPlus::TrackInsertionPoint(const DragRef& drag)
{
    // Index 0 stands for no mark, as PostDraw tests it. Redrawing only on a change spares a
    // repaint at each mouse move.
    const int32_t index = FindInsertionPosition(drag);
    if (index != fInsertionIndex) {
        fInsertionIndex = index;
        Invalidate();
    }
}

bool TViewPlus::DragLeave(const DragRef&)
{
    AutoScrollEnd();
    fInsertionIndex = 0;
    // A leave can follow an enter that was refused and never counted; the flag keeps the total
    // from going below zero.
    if (fEntered)
        --sDragEnteredTViews;
    fEntered = false;
    fDragHilite = false;
    fCurrentDrag.reset();
    Invalidate();
    return false;
}

OSStatus TViewPlus::DragReceive(const DragRef& drag)
{
    // The data is handed over while the hilite is still set. The entered flag, current drag and
    // insertion index are left for DragLeave to clear.
    DoDragReceive(drag);
    fDragHilite = false;
    Invalidate();
    return noErr;
}

// Runs the event loop, so other handlers can run inside this call; a caller must not rely on view
// state read before it.
void TViewPlus::WaitForDragLeaveHandlerCalls()
{
    for (int poll = 0; sDragEnteredTViews != 0 && poll < kMostDragLeavePolls; ++poll)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

OSStatus TViewPlus::ActivateInterface(Interface interface)
{
    if (const OSStatus status = TView::ActivateInterface(interface); status != noErr)
        return status;
    if (interface == kDragAndDrop) {
        IDropArea(GetOwner(), false);
        // The view needs the drag behaviour bit, either from the dragAndDrop argument of the
        // constructor or through SetAdditionalBehaviors; otherwise this throws.
        if ((fAdditionalBehaviors & kDragAndDropBehavior) == 0)
            LException::Throw(kErrAssertion);
        // Subviews would cover a hilite drawn by the view itself, so a view that can embed others
        // also gets the overlay.
        if ((GetBehaviors() & features::kSupportsEmbedding) != 0)
            return ActivateInterface(kPostDraw);
        return noErr;
    }
    if (interface == kMouseTracking) {
        // An attachment already on the view is kept, so activating twice does not add a second
        // one.
        if (GetHIViewAttachmentFromControl<HIMouseTrackingAttachment>(GetCHIView()) == nullptr)
            new HIMouseTrackingAttachment(GetCHIView(), this, nullptr);
        return noErr;
    }
    if (interface == kPostDraw) {
        // A placeholder size; FitToEnclosure below gives the overlay its real one.
        const TRect frame(0, 0, 10, 10);
        CHIView overlay = CreateTView<TPostDrawEnablerViewClass>(&frame, nullptr);
        CHIView self = GetCHIView();
        self.AddSubview(overlay);
        // The overlay covers all subviews, so without this it would take the clicks meant for
        // them.
        overlay.ChangeFeatures(features::kIgnoresClicks, 0);
        // GetPostDrawEnablerView finds the overlay by this ID alone.
        overlay.SetHIViewID(kPostDrawViewID);
        overlay.Show();
        // It fills the view and stretches with it; bound to the view itself it would move with it too.
        overlay.Bind(0, 3, CHIView::Null);
        overlay.FitToEnclosure(true, true);
        overlay.MoveToFront();
        overlay.Release();  // the view holds it now
        return noErr;
    }
    return noErr;
}

OSStatus TViewPlus::DeactivateInterface(Interface interface)
{
    if (interface != kPostDraw)
        return kErrParam;
    // Switching off an overlay that is not there also succeeds.
    if (CHIView overlay = GetPostDrawEnablerView())
        overlay.RemoveFromSuperview(true);
    return noErr;
}

void TViewPlus::Render(bool invalidateFirst)
{
    GetCHIView().Render(invalidateFirst);
}

CHIView TViewPlus::GetPostDrawEnablerView()
{
    return GetCHIView().FindSubviewFlat(kPostDrawViewID, false);
}

OSStatus TViewPlus::HandleViewPlusEvents(views::HICallRef call, TCarbonEvent& event)
{
    using namespace ev;
    if (event.GetClass() == kClassCommand) {
        if (event.GetKind() != kEventCommandProcess)
            return eventNotHandledErr;
        HICommandExtended command;
        if (event.GetParameter(kParamDirectObject, command) != noErr)
            return noErr;
        return ProcessHICommand(command, call, event);
    }
    if (event.GetClass() != kClassControl)
        return eventNotHandledErr;
    switch (event.GetKind()) {
    case kControlInterceptSubviewClick: return InterceptClick(call, event);
    case kControlAddedSubControl: return AddedSubControl(call, event);
    // An exception while building or showing the menu is logged and the click counts as handled.
    case kControlContextualMenuClick: try { return InterceptContextualMenuClick(call, event);
        } catch (...) {
            LogCaught();
            return noErr;
        }
    default: return eventNotHandledErr;
    }
}

// Calls InterceptSubviewClick for a press and leaves the event unhandled, so the subview still
// gets its click. Example: press P on a child is offered here and remembered; if the child passes
// P to its parent and the filter offers P again, it equals fLastIntercepted, the hook is skipped
// and the memory cleared.
OSStatus TViewPlus::InterceptClick(views::HICallRef call, TCarbonEvent& event)
{
    if (gInBackground)
        return eventNotHandledErr;
    EventParamValue value;
    // Without a mouse-down parameter the intercept event itself stands in for the press.
    std::shared_ptr<EventData> press = event.Ref();
    if (event.GetParameter(ev::kParamMouseDownEvent, ev::kTypeEventRef, value) == noErr)
        if (const auto* shared = std::get_if<std::shared_ptr<EventData>>(&value))
            press = *shared;
    if (press == fLastIntercepted) {
        fLastIntercepted.reset();
        return eventNotHandledErr;
    }
    // An override may run a nested event loop in which the same press arrives again; finding it
    // listed stops the hook from calling itself. It is a list because different presses can be
    // under way at once.
    if (std::find(fIntercepting.begin(), fIntercepting.end(), press) == fIntercepting.end()) {
        fIntercepting.push_back(press);
        try {
            TCarbonEvent mouseDown(press);
            InterceptSubviewClick(call, mouseDown);
        } catch (...) {
            LogCaught();
        }
        // Placed after the catch, so the press is taken off the list whether or not the hook
        // threw.
        fIntercepting.erase(std::remove(fIntercepting.begin(), fIntercepting.end(), press),
                            fIntercepting.end());
    }
    fLastIntercepted = press;
    return eventNotHandledErr;
}

// InterceptClick ignores the result, so an override cannot hold back the click by what it returns.
OSStatus TViewPlus::InterceptSubviewClick(views::HICallRef, TCarbonEvent&)
{
    return eventNotHandledErr;
}

// A subview added later would lie in front of the overlay and hide what PostDraw draws, so the
// overlay is raised again.
OSStatus TViewPlus::AddedSubControl(views::HICallRef, TCarbonEvent&)
{
    try {
        if (CHIView overlay = GetPostDrawEnablerView())
            overlay.MoveToFront();
    } catch (...) {
        LogCaught();
    }
    return eventNotHandledErr;
}

OSStatus TViewPlus::InterceptContextualMenuClick(views::HICallRef, TCarbonEvent& event)
{
    CGPoint inWindow;
    ThrowIfOSErr(event.GetParameter(ev::kParamWindowMouseLocation, inWindow));
    QWidget* view = GetView();
    // The event gives window coordinates, while CopyContextualMenu expects those of the view.
    const QPoint local = view->mapFrom(view->window(), QPoint(int(inWindow.x), int(inWindow.y)));
    const std::unique_ptr<QMenu> menu(CopyContextualMenu(CGPoint{float(local.x()), float(local.y())}));
    if (!menu)
        return eventNotHandledErr;
    OSStatus result = eventNotHandledErr;
    // With no usable item the menu is not shown and the click stays unhandled. Once shown, it
    // counts as handled even if nothing is chosen.
    if (ValidateMenuItemsInMenu(menu.get(), *this, true) > 0) {
        if (QAction* chosen = UMenuUtils::PopUpContextualMenuAtMouse(menu.get()))
            if (const int32_t command = GetActionCommand(chosen); command != 0)
                SendCommand(uint32_t(command));
        result = noErr;
    }
    gClicks = 0;
    return result;
}

bool TViewPlus::ViewIsReallyVisible()
{
    return GetCHIView().ReallyVisible();
}

// Refuses every command by default. A view whose contextual menu holds command items must override
// this, or those items are all hidden.
bool TViewPlus::ValidateHICommand(const HICommandExtended&)
{
    return false;
}

QMenu* TViewPlus::CopyContextualMenu(CGPoint)
{
    return nullptr;
}

// The mark is drawn after the hilite and so lies on top of it.
void TViewPlus::PostDraw(const QRegion& region, CGContext* context)
{
    if (fDragHilite)
        DrawDragHilite(region, context);
    if (fInsertionIndex != 0)
        DrawDragInsertionMark(region, context, fInsertionIndex);
}

void TViewPlus::DrawDragHilite(const QRegion&, CGContext* context)
{
    DrawDragHiliteRect(context, Bounds());
}

void TViewPlus::DrawDragHiliteRect(CGContext* context, const TRect& rect)
{
    if (context == nullptr)
        return;
    QColor colour = GetView()->palette().color(QPalette::Active, QPalette::Highlight);
    colour.setAlphaF(kHiliteAlpha);
    TRect frame = rect;
    frame.Inset(kHiliteInset, kHiliteInset);
    QPen pen(colour, kHiliteWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    // The painter is shared with other drawing, so its pen and brush are put back afterwards.
    context->Painter().save();
    context->Painter().setPen(pen);
    context->Painter().setBrush(Qt::NoBrush);
    context->Painter().drawRect(frame.ToQRectF());
    context->Painter().restore();
}

// Sends the drop to the view's own handlers as a command event. An override of ProcessHICommand
// can recognise kDropCommand and read the dropped data from the event's parameters.
void TViewPlus::DropData(const std::shared_ptr<CDropData>& data)
{
    TCarbonEvent event(ev::kClassCommand, kEventCommandProcess);
    HICommandExtended command;
    command.attributes = HICommandExtended::kFromControl;
    command.commandID = kDropCommand;
    command.control = GetView();
    event.SetParameter(ev::kParamDirectObject, ev::kTypeHICommand, command);
    event.SetParameter(ev::kParamViewPlus, uint32_t(platform::FourCharCode("Vew,")), ViewRef(GetView()));
    event.SetParameter(ev::kParamDropData, ev::kTypeDropData, data);
    views::SendEventToEventTarget(event, GetView());
}

CGPoint TViewPlus::GetViewMouse()
{
    if (GetOwner() == nullptr)
        return CGPoint{0, 0};
    return ToCGPoint(GetView()->mapFromGlobal(QCursor::pos()));
}

CGPoint TViewPlus::GetViewDragMouse(const DragRef& drag)
{
    return drag ? GlobalPointToView(drag->globalMouse) : CGPoint{};
}

CGPoint TViewPlus::GlobalPointToView(CGPoint global)
{
    return ToCGPoint(GetView()->mapFromGlobal(ToQPointF(global)));
}

bool TViewPlus::InsideAutoScrollArea(const DragRef& drag, CGPoint globalPoint)
{
    // DragEnter sets fCurrentDrag only for an accepted drag and DragLeave clears it, so a refused
    // or finished drag never scrolls.
    if (!drag || drag != fCurrentDrag || !ViewIsReallyVisible())
        return false;
    return Bounds().Contains(GlobalPointToView(globalPoint));
}

void TViewPlus::SendCommand(uint32_t command)
{
    GetCHIView().SendCommand(int32_t(command));
}

OSStatus TViewPlus::ProcessHICommand(HICommandExtended&, views::HICallRef, TCarbonEvent&)
{
    return eventNotHandledErr;
}

TContainerView::TContainerView(QWidget* view, bool dragAndDrop) : TViewPlus(view, dragAndDrop)
{
    // Because of this bit, activating kDragAndDrop on a container also creates the post-draw
    // overlay.
    fAdditionalBehaviors |= features::kSupportsEmbedding;
}

void TPostDrawEnablerView::Draw(const QRegion& region, CGContext* context)
{
    // The overlay is a direct child that fills its owner, so the region and context suit the
    // owner's drawing unchanged. With no such owner nothing is drawn.
    if (TViewPlus* owner = GetTViewFromControl<TViewPlus>(CHIView(GetView()->parentWidget()), false))
        owner->PostDraw(region, context);
}

// Example with hideDisabled: an accepted command, a separator, a refused command and an empty
// submenu without a command give 1; the refused command and the submenu are hidden.
int16_t ValidateMenuItemsInMenu(QMenu* menu, TViewPlus& view, bool hideDisabled)
{
    int16_t usable = 0;
    int index = 0;
    for (QAction* item : menu->actions()) {
        // Counts from 1 and includes separators, so in that example the refused command has
        // menuItemIndex 3.
        ++index;
        if (item->isSeparator())
            continue;
        // An item without a command is accepted without asking the view.
        bool accepted = true;
        if (const int32_t command = GetActionCommand(item); command != 0) {
            HICommandExtended extended;
            extended.attributes = HICommandExtended::kFromMenu;
            extended.commandID = uint32_t(command);
            extended.menu = menu;
            extended.menuItemIndex = uint16_t(index);
            accepted = view.ValidateHICommand(extended);
            if (hideDisabled)
                item->setVisible(accepted);
            else
                item->setEnabled(accepted);
        }
        if (!accepted)
            continue;
        if (!hideDisabled) {
            ++usable;
        } else if (QMenu* submenu = item->menu()) {
            // An empty submenu would open to nothing, so its item is hidden and not counted. The
            // submenu's own items are not validated here.
            const bool empty = submenu->actions().isEmpty();
            item->setVisible(!empty);
            usable += empty ? 0 : 1;
        } else {
            ++usable;
        }
    }
    // Hidden items can leave separators side by side or at an end of the menu; Qt then merges or
    // hides them.
    if (hideDisabled)
        menu->setSeparatorsCollapsible(true);
    return usable;
}

OSStatus RegisterTViewPlusClass(const QString& classID, ConstructProcedure construct)
{
    return TObject::RegisterSubclass(classID, QStringLiteral("quilvar.view"), std::move(construct));
}
