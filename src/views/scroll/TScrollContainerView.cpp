/*
 * Stands between a scroll view and the scrolling view inside it, passing questions and commands
 * inward and size changes outward. InitializeSelf installs the handler; a subview added after that
 * is adopted, and a broadcaster on it reports bounds changes, which become an info-changed event
 * to the parent. Information and scroll requests come the other way through HandleScrollableEvent.
 * Drawing, tracking and drags look up the scrolling view on each call, so they cope with its
 * absence. A separate border view draws a frame and widens its structure region.
 */
#include "views/scroll/TScrollContainerView.h"

#include "views/attachments/HIViewBroadcaster.h"
#include "views/scroll/HIScrollView.h"
#include "views/scroll/TScrollingView.h"

#include <QChildEvent>

namespace {
constexpr int16_t kStructurePart = -1;
}
#include <QStyleOptionFrame>

// Qt tells a parent of a child's removal only through the child event; the container watches its own
// widget for it.
class TScrollContainerView::RemovalWatcher : public QObject {
public:
    RemovalWatcher(TScrollContainerView* owner, QWidget* view) : fOwner(owner)
    {
        view->installEventFilter(this);
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::ChildRemoved) {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            // Just the address is compared, because a child removed during its own destruction is
            // no longer a complete widget.
            if (child == fOwner->fScrollingSubView.Get())
                fOwner->ForgetScrollingSubView();
        }
        return false;
    }

private:
    TScrollContainerView* fOwner = nullptr;
};

TScrollContainerView::TScrollContainerView(QWidget* view) : TContainerView(view, true)
{
    fRemovalWatcher = std::make_unique<RemovalWatcher>(this, view);
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnHilite | kRedrawOnEnable, 0);
}

TScrollContainerView::~TScrollContainerView()
{
    // The watcher and the handler go before the subview is forgotten, so neither can call back
    // into a half-destroyed container. The last step takes this container off the listener list of
    // the subview's broadcaster.
    fRemovalWatcher.reset();
    fScrollableHandler.Remove();
    ForgetScrollingSubView();
}

// Null when there is no subview or when it is not a TScrollingView; callers must handle both.
TScrollingView* TScrollContainerView::GetScrollingViewObject()
{
    return fScrollingSubView ? GetTViewFromControl<TScrollingView>(fScrollingSubView, false) : nullptr;
}

CGSize TScrollContainerView::GetScrollableImageSize()
{
    TScrollingView* view = GetScrollingViewObject();
    return view ? view->GetScrollableImageSize() : CGSize{};
}

// The visible size is the container's own frame, not that of the scrolling view. With a 200-high
// container around a 500-high image, the scroll view gets a vertical range of 300.
CGSize TScrollContainerView::GetScrollableViewSize()
{
    return Frame().Size();
}

CGSize TScrollContainerView::GetScrollableLineSize()
{
    TScrollingView* view = GetScrollingViewObject();
    return view ? view->GetScrollableLineSize()
                : CGSize{TScrollingView::kDefaultLineSize, TScrollingView::kDefaultLineSize};
}

CGPoint TScrollContainerView::GetScrollPosition()
{
    TScrollingView* view = GetScrollingViewObject();
    return view ? view->GetScrollPosition() : CGPoint{};
}

// Succeeds even without a scrolling view: the image size and position are then empty values and
// the line size is the default, so the scroll view gets an answer it can use.
OSStatus TScrollContainerView::ScrollableGetInfo(views::HICallRef, TCarbonEvent& event)
{
    event.SetParameter(scrl::kParamImageSize, GetScrollableImageSize());
    event.SetParameter(scrl::kParamViewSize, GetScrollableViewSize());
    event.SetParameter(scrl::kParamLineSize, GetScrollableLineSize());
    event.SetParameter(scrl::kParamOrigin, GetScrollPosition());
    return noErr;
}

OSStatus TScrollContainerView::ScrollableScrollTo(views::HICallRef, TCarbonEvent& event)
{
    CGPoint origin;
    const OSStatus status = event.GetParameter(scrl::kParamOrigin, origin);
    if (status != noErr)
        return status;
    // Just the lower bound is enforced here, so (-12, 40) becomes (0, 40); a position beyond the
    // far end reaches the scrolling view unchanged.
    origin.x = std::max(origin.x, 0.f);
    origin.y = std::max(origin.y, 0.f);
    if (TScrollingView* view = GetScrollingViewObject()) {
        // The earlier value is restored rather than false, so a scroll started within another does
        // not clear the flag for the outer one. While it is set, ScrollingViewSizeChanged stays
        // silent and bounds changes made by the scroll do not trigger a refresh.
        const bool was = fScrollInProgress;
        fScrollInProgress = true;
        view->ScrollTo(origin);
        fScrollInProgress = was;
    }
    return noErr;
}

void TScrollContainerView::ScrollingViewSizeChanged()
{
    if (fScrollInProgress)
        return;
    // The event goes to the direct parent and does not propagate, so the container has to be an
    // immediate child of the scroll view for the bars to follow.
    QWidget* scroll = GetView()->parentWidget();
    if (scroll == nullptr)
        return;
    TCarbonEvent changed(scrl::kClassScrollable, scrl::kInfoChanged);
    views::SendEventToEventTarget(changed, scroll, views::kEventTargetDontPropagate);
}

void TScrollContainerView::ListenToMessage(int32_t message, void*)
{
    if (message == kSizeChangedMessage)
        ScrollingViewSizeChanged();
}

void TScrollContainerView::ForgetScrollingSubView()
{
    // The broadcaster is found through the stored handle, so the listener must be removed before
    // the handle is cleared.
    if (fScrollingSubView)
        if (auto* broadcaster = GetHIViewAttachmentFromControl<HIViewBroadcaster>(fScrollingSubView))
            broadcaster->RemoveListener(this);
    fScrollingSubView = CHIView();
}

void TScrollContainerView::AdoptScrollingSubView(QWidget* view)
{
    // Without this, a replaced subview would go on reporting its size changes to the container.
    if (fScrollingSubView)
        ForgetScrollingSubView();
    fScrollingSubView = CHIView(view);
    auto* broadcaster = new HIViewBroadcaster(fScrollingSubView, kSizeChangedMessage);
    broadcaster->AddListener(this);
    // A bounds change of the subview now arrives in ListenToMessage as kSizeChangedMessage and
    // goes on to the scroll view.
    broadcaster->AddOneType(ev::kClassControl, ev::kControlBoundsChanged);
}

// Reports false when the parent is not an HIScrollView; the setter then does nothing.
bool TScrollContainerView::GetScrollBarAutoHide()
{
    auto* scroll = dynamic_cast<HIScrollView*>(GetView()->parentWidget());
    return scroll != nullptr && scroll->GetScrollBarAutoHide();
}

void TScrollContainerView::SetScrollBarAutoHide(bool autoHide)
{
    if (auto* scroll = dynamic_cast<HIScrollView*>(GetView()->parentWidget()))
        scroll->SetScrollBarAutoHide(autoHide);
}

OSStatus TScrollContainerView::HandleScrollableEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (event.GetClass() == ev::kClassControl && event.GetKind() == ev::kControlAddedSubControl) {
        ViewRef added;
        // The post-draw overlay is also added as a subview, and adopting it would displace the
        // real scrolling view. Any other added view replaces the one adopted before.
        if (event.GetControlParameter(ev::kParamSubControl, added) == noErr && added &&
            GetTViewFromControl<TPostDrawEnablerView>(CHIView(added.data()), false) == nullptr)
            AdoptScrollingSubView(added.data());
        // The toolkit's own handling keeps the overlay in front.
        return views::CallNextEventHandler(call, event);
    }
    if (event.GetClass() != scrl::kClassScrollable)
        return eventNotHandledErr;
    switch (event.GetKind()) {
    case scrl::kGetInfo: return ScrollableGetInfo(call, event);
    case scrl::kScrollTo: return ScrollableScrollTo(call, event);
    default: return eventNotHandledErr;
    }
}

// The point is handed on as received, and part 0 is the answer when there is no scrolling view.
int16_t TScrollContainerView::HitTest(const CGPoint& where)
{
    TScrollingView* view = GetScrollingViewObject();
    return view ? view->ScrollingViewHitTest(where) : 0;
}

void TScrollContainerView::Draw(const QRegion& region, CGContext* context)
{
    // The background comes before the container's own drawing, so that it lies beneath it.
    if (TScrollingView* view = GetScrollingViewObject())
        view->DrawScrollContainerBackground(region, context, Bounds());
    TContainerView::Draw(region, context);
}

OSStatus TScrollContainerView::Track(TCarbonEvent& event, int16_t* outPart)
{
    TScrollingView* view = GetScrollingViewObject();
    return view ? view->ScrollingViewTrack(event, outPart) : eventNotHandledErr;
}

bool TScrollContainerView::DragEnter(const DragRef& drag)
{
    TScrollingView* view = GetScrollingViewObject();
    const bool entered = view != nullptr && view->ScrollingViewDragEnter(drag);
    // Redraws just on a change. A refused drag also clears a hilite left from an earlier one.
    if (entered != fContainerHilite) {
        fContainerHilite = entered;
        Invalidate();
    }
    return entered;
}

bool TScrollContainerView::DragWithin(const DragRef& drag)
{
    TScrollingView* view = GetScrollingViewObject();
    return view != nullptr && view->ScrollingViewDragWithin(drag);
}

bool TScrollContainerView::DragLeave(const DragRef& drag)
{
    TScrollingView* view = GetScrollingViewObject();
    // The scrolling view hears of the leave first; the hilite then goes whatever it returned.
    const bool result = view != nullptr && view->ScrollingViewDragLeave(drag);
    if (fContainerHilite) {
        fContainerHilite = false;
        Invalidate();
    }
    return result;
}

OSStatus TScrollContainerView::DragReceive(const DragRef& drag)
{
    TScrollingView* view = GetScrollingViewObject();
    // The drop is handled before the hilite is cleared, and the clearing happens on failure too,
    // so a refused drop leaves no hilite behind.
    const OSStatus status = view ? view->ScrollingViewDragReceive(drag) : eventNotHandledErr;
    if (fContainerHilite) {
        fContainerHilite = false;
        Invalidate();
    }
    return status;
}

void TScrollContainerView::PostDraw(const QRegion& region, CGContext* context)
{
    // The base class draws first, so that the hilite ends up on top.
    TContainerView::PostDraw(region, context);
    if (fContainerHilite)
        DrawDragHiliteRect(context, Bounds());
}

void TScrollContainerView::InitializeSelf(TCarbonEvent&)
{
    // Installed after the toolkit's own handlers, so that it hears of added subviews first.
    using namespace ev;
    // HandleScrollableEvent tells these three kinds apart; a kind added to its switch must be
    // listed here as well to reach it.
    fScrollableHandler.Install(GetView(), {{scrl::kClassScrollable, scrl::kGetInfo},
                                           {scrl::kClassScrollable, scrl::kScrollTo},
                                           {kClassControl, kControlAddedSubControl}});
    ActivateInterface(kDragAndDrop);
}

// Without a scrolling view there is nothing to take a drop, so drags are refused.
bool TScrollContainerView::CanReceiveDrags()
{
    TScrollingView* view = GetScrollingViewObject();
    return view != nullptr && view->ScrollingViewCanReceiveDrags();
}

void TScrollViewBorder::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    QStyleOptionFrame frame;
    // initFrom fills in the state, palette and rectangle from the widget, so it has to run before
    // the fields set below.
    frame.initFrom(GetView());
    frame.rect = GetView()->rect();
    frame.lineWidth = 1;
    frame.frameShape = QFrame::StyledPanel;
    // The state from initFrom follows the window; this also gives an inactive view in an active
    // window the inactive look.
    if (!IsActive())
        frame.state &= ~QStyle::State_Active;
    GetView()->style()->drawPrimitive(QStyle::PE_Frame, &frame, &context->Painter(), GetView());
}

OSStatus TScrollViewBorder::GetRegion(int16_t part, QRegion& region)
{
    if (part != kStructurePart)
        return TContainerView::GetRegion(part, region);
    // The structure region reaches kStructureOutset, 3, beyond the bounds, while other parts keep
    // the container's answer.
    TRect bounds = Bounds();
    bounds.Outset(kStructureOutset, kStructureOutset);
    // toAlignedRect rounds outward, so edges at 0.5 and 9.5 become 0 and 10 and no fraction of the
    // frame is cut off.
    region = QRegion(bounds.ToQRectF().toAlignedRect());
    return noErr;
}
