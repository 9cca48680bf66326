/*
 * Works out whether the mouse is inside a view's tracking region and tells the target when that
 * changes. Positions come from two sources: MouseWatcher reports the view's own events, and
 * CheckMouse reads the cursor after the region was recalculated. Both go through MouseAt to
 * SetInside, which drops repeats, so that only real changes become notices. Positions arrive in
 * view coordinates, while the region is kept in window coordinates.
 */
#include "views/attachments/HIMouseTrackingAttachment.h"

#include "views/hiview/TViewPlus.h"

#include <QCursor>
#include <QEnterEvent>
#include <QEvent>
#include <QHoverEvent>
#include <QMouseEvent>

namespace {

constexpr uint32_t kMouseEntered = 8;
constexpr uint32_t kMouseExited = 9;

}  // namespace

// The view's own mouse events tell where the mouse is while it is over the view; what moves the region
// under a still mouse (a scroll, a move) comes through the clip watcher and is checked there.
class HIMouseTrackingAttachment::MouseWatcher : public QObject {
public:
    MouseWatcher(HIMouseTrackingAttachment* owner, QWidget* view) : fOwner(owner), fView(view)
    {
        // Without these two attributes Qt sends moves only while a button is pressed. With both
        // on, one movement can arrive as a hover and as a mouse event, which does no harm since
        // SetInside ignores an unchanged state.
        view->setAttribute(Qt::WA_Hover, true);
        view->setMouseTracking(true);
        view->installEventFilter(this);
    }
    ~MouseWatcher() override
    {
        if (fView)
            fView->removeEventFilter(this);
    }
    bool eventFilter(QObject* target, QEvent* event) override
    {
        if (target != fView)
            return false;
        switch (event->type()) {
        case QEvent::Enter: fOwner->MouseAt(static_cast<QEnterEvent*>(event)->position().toPoint()); break;
        case QEvent::Leave: fOwner->SetInside(false); break;
        case QEvent::HoverMove:
            fOwner->MouseAt(static_cast<QHoverEvent*>(event)->position().toPoint());
            break;
        case QEvent::MouseMove:
            fOwner->MouseAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            break;
        default: break;
        }
        // The watcher only observes: returning false lets the view handle the event as usual.
        return false;
    }

private:
    HIMouseTrackingAttachment* fOwner = nullptr;
    // Becomes null when the widget is destroyed first, so the destructor does not touch a dead
    // view.
    QPointer<QWidget> fView;
};

HIMouseTrackingAttachment::HIMouseTrackingAttachment(const CHIView& view, CMouseTrackingTarget* target,
                                                     void* userData)
    : HIClipWatcherAttachment(view, kSignature), fTarget(target), fUserData(userData)
{
    if (fTarget != nullptr)
        fTarget->fMouseTrackingAttachment = this;
    if (view)
        fMouse = std::make_unique<MouseWatcher>(this, view.Get());
    // Comes last because it can already send an entered notice if the mouse is over the view; by
    // then the target points back to this attachment.
    RecalculateMouseTrackingRegion();
}

HIMouseTrackingAttachment::~HIMouseTrackingAttachment()
{
    // The watcher holds a plain pointer to this object, so it goes first. The target's link is
    // cleared only if it still names this attachment, as a later one may have taken its place. No
    // exited notice is sent here.
    fMouse.reset();
    if (fTarget != nullptr && fTarget->fMouseTrackingAttachment == this)
        fTarget->fMouseTrackingAttachment = nullptr;
}

void HIMouseTrackingAttachment::ControlPositionOrClipChanged()
{
    HIClipWatcherAttachment::ControlPositionOrClipChanged();
    if (QWidget* view = GetView(); view != nullptr && view->window() != nullptr)
        RecalculateMouseTrackingRegion();
}

void HIMouseTrackingAttachment::GetMouseTrackingRgn(QRegion& region)
{
    QWidget* view = GetView();
    const CHIView handle(view);
    const TRect visible = handle.GetVisibleBounds();
    const QRect inView = visible.IsEmpty() ? QRect() : visible.ToQRectF().toAlignedRect();
    // Moves the visible part into window coordinates before the target sees it: for a view at
    // (100, 50), the point (10, 5) becomes (110, 55). The target receives this region and may
    // replace it.
    region = QRegion(QRect(view->mapTo(view->window(), inView.topLeft()), inView.size()));
    if (fTarget != nullptr)
        fTarget->GetMouseTrackingRgn(region, fUserData);
}

void HIMouseTrackingAttachment::RecalculateMouseTrackingRegion()
{
    QWidget* view = GetView();
    // A widget without a parent is its own window in Qt, so nothing is computed until the view has
    // been placed in one.
    if (view == nullptr || view->window() == nullptr || view->window() == view)
        return;
    QRegion region;
    GetMouseTrackingRgn(region);
    fRegion = region;
    // The number is taken once, from a counter shared by all attachments, and stays the same when
    // the region changes later.
    if (fRegionID == 0)
        fRegionID = sNextMouseRegionID++;
    CheckMouse();
}

void HIMouseTrackingAttachment::CheckMouse()
{
    QWidget* view = GetView();
    // While the view or its window is hidden the last known state stands, and no notice is sent
    // from here.
    if (view == nullptr || !view->isVisible() || !view->window()->isVisible())
        return;
    MouseAt(view->mapFromGlobal(QCursor::pos()));
}

void HIMouseTrackingAttachment::MouseAt(QPoint inView)
{
    QWidget* view = GetView();
    if (view == nullptr)
        return;
    const QPoint inWindow = view->mapTo(view->window(), inView);
    // An empty region, as before the first calculation, leaves the decision to the view's own
    // rectangle, which is why that test uses the unmapped point.
    SetInside(fRegion.isEmpty() ? view->rect().contains(inView) : fRegion.contains(inWindow));
}

void HIMouseTrackingAttachment::SetInside(bool inside)
{
    if (inside == fInside)
        return;
    // Stored before the target is called, so a handler that causes another check with the same
    // result does not get a second notice.
    fInside = inside;
    TCarbonEvent notice(kEventClassMouse, inside ? kMouseEntered : kMouseExited);
    inside ? HandleMouseEntered(nullptr, notice) : HandleMouseExited(nullptr, notice);
}

void HIMouseTrackingAttachment::HandleMouseEntered(views::HICallRef call, TCarbonEvent& event)
{
    if (fTarget == nullptr)
        return;
    if (!fTarget->fPassEnteredThroughOverlay) {
        // Only direct subviews of the window's content are searched for the overlay. The state
        // already reads inside when a notice is held back here, and the exited notice is passed on
        // regardless, so a target must cope with an exit that had no entry before it.
        const CHIView content = CHIView::FindContentView(GetView()->window(), false);
        for (CHIView child = content.GetFirstSubview(); child; child = child.GetNextView())
            if (child.GetHIViewID() == kOverlayID && child.IsVisible())
                return;
    }
    fTarget->HandleMouseEntered(call, event, fUserData);
}

void HIMouseTrackingAttachment::HandleMouseExited(views::HICallRef call, TCarbonEvent& event)
{
    if (fTarget != nullptr)
        fTarget->HandleMouseExited(call, event, fUserData);
}
