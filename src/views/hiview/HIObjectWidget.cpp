/*
 * Turns the Qt events of one widget into toolkit events, sends them to the widget's own handlers
 * and uses the returned status to choose between their answer and a standard fallback. Most events
 * go through SendControlEvent, while hit tests, text input and size queries build their event
 * themselves. Two exchanges span several Qt calls: a press sets the tracking fields that later
 * moves and the release read, and a drag shares one DragContext from its enter until its leave or
 * drop. Geometry changes are measured against fLastGeometry, which is updated after a report.
 */
#include "views/hiview/HIObjectWidget.h"

#include "core/threads/LXMainThreadSwitcher.h"
#include "platform/windowing/Events.h"
#include "views/dnd/DragContext.h"
#include "views/graphics/CGContext.h"
#include "views/hiview/CHIView.h"
#include "views/hiview/TObject.h"

#include <QApplication>
#include <QChildEvent>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QDynamicPropertyChangeEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

namespace {

// Bits of the attributes parameter of the bounds-changed event. They combine: a resize that also
// moves the view sends 4 | 8 = 12.
constexpr uint32_t kBoundsSizeChanged = 1u << 2;
constexpr uint32_t kBoundsPositionChanged = 1u << 3;
// Part codes sent with the set-focus event: -1 when the widget gains the focus, 0 when it loses
// it.
constexpr int16_t kFocusNextPart = -1;
constexpr int16_t kFocusNoPart = 0;

CGRect ToCGRect(const QRect& rect)
{
    return CGRect{{float(rect.x()), float(rect.y())}, {float(rect.width()), float(rect.height())}};
}

CGPoint Where(const QPointF& point)
{
    return CGPoint{float(point.x()), float(point.y())};
}

// A QInputEvent carries keyboard modifiers but no buttons, so mouse callers add the buttons
// themselves; key presses and the mouse release leave them out.
uint32_t Modifiers(const QInputEvent* event, Qt::MouseButtons buttons = Qt::NoButton)
{
    return platform::ToModifiers(event->modifiers(), buttons);
}

}  // namespace

HIObjectWidget::HIObjectWidget(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_StyledBackground, false);
    // Qt then sends moves only while a button is held, which is enough for tracking from press to
    // release.
    setMouseTracking(false);
}

HIObjectWidget::~HIObjectWidget()
{
    // The handlers hear of the end while the view is whole; then the object goes.
    if (views::ViewRecord* record = views::ViewRecord::Of(this, false))
        record->SendDispose();
    // The explicit reset ends the object while the other members still exist; left to member
    // destruction, it would go after those declared below it.
    fObject.reset();
}

void HIObjectWidget::SetObject(std::unique_ptr<TObject> object)
{
    fObject = std::move(object);
}

void HIObjectWidget::DropObject()
{
    fObject.reset();
}

// `fill` runs before the send and may be empty. The event is a local, so whatever a handler writes
// back into it is gone on return; a caller that needs more than the status, as the mouse release
// does for the tracked part, has to build and send its own event.
OSStatus HIObjectWidget::SendControlEvent(uint32_t kind, const std::function<void(TCarbonEvent&)>& fill)
{
    TCarbonEvent event(ev::kClassControl, kind);
    event.SetControlParameter(ev::kParamDirectObject, this);
    if (fill)
        fill(event);
    // While a view draws or follows a drag, the workers' requests to run on the main thread wait.
    const bool inhibit = kind == ev::kControlDraw || kind == ev::kControlDragEnter ||
                         kind == ev::kControlDragWithin || kind == ev::kControlDragLeave;
    // Lives until the function returns, so the hold covers the whole dispatch.
    StXInhibitRunAsMain inhibitor(inhibit);
    return views::SendEventToEventTarget(event, this, views::kEventTargetDontPropagate);
}

// Qt sends this change after the property has been stored, so property("title") already gives the
// new text. A title change ends here, while changes of other properties go on to QWidget.
bool HIObjectWidget::event(QEvent* event)
{
    if (event->type() == QEvent::DynamicPropertyChange &&
        static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == "title") {
        CHIView(this).SetTitle(TCFString(property("title").toString()));
        return true;
    }
    return QWidget::event(event);
}

void HIObjectWidget::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Declared after the painter, so this function's reference to the context is released before
    // the painter ends.
    auto context = std::make_shared<CGContext>(painter);
    const QRegion region = event->region();
    SendControlEvent(ev::kControlDraw, [&](TCarbonEvent& draw) {
        draw.SetParameter(ev::kParamRegion, ev::kTypeRegion, region);
        draw.SetParameter(ev::kParamContext, ev::kTypeContext, context);
    });
}

// Starts following a left press in two steps: a hit test finds the part under the mouse, then the
// track event offers the press to the view. With noErr the view follows the mouse itself and gets
// the later phases; otherwise the widget does the following and highlights the part.
void HIObjectWidget::Press(QMouseEvent* event, uint32_t clicks)
{
    const CGPoint where = Where(event->position());
    const uint32_t modifiers = Modifiers(event, event->buttons());
    TCarbonEvent hitTest(ev::kClassControl, ev::kControlHitTest);
    hitTest.SetParameter(ev::kParamMouseLocation, where);
    views::SendEventToEventTarget(hitTest, this, views::kEventTargetDontPropagate);
    int16_t part = 0;
    hitTest.GetParameter(ev::kParamPart, part);

    OSStatus tracked = SendControlEvent(ev::kControlTrack, [&](TCarbonEvent& track) {
        track.SetParameter(ev::kParamMouseLocation, where);
        track.SetParameter(ev::kParamModifiers, modifiers);
        track.SetParameter(ev::kParamClickCount, clicks);
        track.SetParameter(ev::kParamTrackPhase, kTrackMouseDown);
        track.SetPartParameter(ev::kParamPart, part);
    });
    // Set for a press on part 0 as well, so its moves and release are still taken here; without
    // custom tracking such a press ends with no hit.
    fTracking = true;
    fCustomTracking = tracked == noErr;
    fTrackPart = part;
    if (!fCustomTracking && part != 0)
        CHIView(this).Hilite(part);
    event->accept();
}

void HIObjectWidget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    Press(event, 1);
}

// Qt delivers the second press of a double click here in place of mousePressEvent, so tracking has
// to start here too, with a click count of 2.
void HIObjectWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    Press(event, 2);
}

void HIObjectWidget::mouseMoveEvent(QMouseEvent* event)
{
    if (!fTracking) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const CGPoint where = Where(event->position());
    // The view's own tracking gets the position and modifiers, but no part or click count, and its
    // status is not looked at until the release.
    if (fCustomTracking) {
        SendControlEvent(ev::kControlTrack, [&](TCarbonEvent& track) {
            track.SetParameter(ev::kParamMouseLocation, where);
            track.SetParameter(ev::kParamModifiers, Modifiers(event, event->buttons()));
            track.SetParameter(ev::kParamTrackPhase, kTrackMouseDragged);
        });
        return;
    }
    TCarbonEvent hitTest(ev::kClassControl, ev::kControlHitTest);
    hitTest.SetParameter(ev::kParamMouseLocation, where);
    views::SendEventToEventTarget(hitTest, this, views::kEventTargetDontPropagate);
    int16_t part = 0;
    hitTest.GetParameter(ev::kParamPart, part);
    // The highlight follows the pointer: with part 2 pressed, a move onto part 3 calls Hilite(0),
    // and a move back onto part 2 calls Hilite(2).
    if (fTrackPart != 0)
        CHIView(this).Hilite(part == fTrackPart ? fTrackPart : 0);
}

// Settles which part the gesture ended on, either from the view's answer to the mouse-up phase or
// from a new hit test, and sends the hit event when that part is not 0.
void HIObjectWidget::mouseReleaseEvent(QMouseEvent* event)
{
    if (!fTracking || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Cleared before any event goes out, so another release that arrives while a handler runs
    // takes the QWidget path and does not end the same gesture twice.
    fTracking = false;
    const CGPoint where = Where(event->position());
    const uint32_t modifiers = Modifiers(event);
    int16_t part = 0;
    if (fCustomTracking) {
        TCarbonEvent track(ev::kClassControl, ev::kControlTrack);
        track.SetControlParameter(ev::kParamDirectObject, this);
        track.SetParameter(ev::kParamMouseLocation, where);
        track.SetParameter(ev::kParamModifiers, modifiers);
        track.SetParameter(ev::kParamTrackPhase, kTrackMouseUp);
        // Any other status leaves the part at 0, and the gesture then ends without a hit.
        if (views::SendEventToEventTarget(track, this, views::kEventTargetDontPropagate) == noErr)
            track.GetParameter(ev::kParamPart, part);
    } else {
        TCarbonEvent hitTest(ev::kClassControl, ev::kControlHitTest);
        hitTest.SetParameter(ev::kParamMouseLocation, where);
        views::SendEventToEventTarget(hitTest, this, views::kEventTargetDontPropagate);
        hitTest.GetParameter(ev::kParamPart, part);
        // The release counts only on the part that was pressed: a press on part 2 let go over part
        // 3 gives 0, which cancels the click.
        if (part != fTrackPart)
            part = 0;
        if (fTrackPart != 0)
            CHIView(this).Hilite(0);
    }
    // fTrackPart may keep its old value, since it is read only while fTracking is set or during
    // this release, and Press overwrites it.
    fCustomTracking = false;
    if (part == 0)
        return;
    // A hit handler may delete this widget. The QPointer then turns null, and `alive` has to be
    // tested before any member is used again.
    const QPointer<HIObjectWidget> alive(this);
    const OSStatus hit = SendControlEvent(ev::kControlHit, [&](TCarbonEvent& control) {
        control.SetPartParameter(ev::kParamPart, part);
        control.SetParameter(ev::kParamModifiers, modifiers);
    });
    // A control that leaves its hit to the standard handling sends its command.
    if (alive && hit == eventNotHandledErr && CHIView(this).GetCommandID() != 0)
        CHIView(this).SendCommand(-1);
}

// The position goes out in window coordinates, not the view's own. An unhandled click is ignored
// so that Qt offers it to the parent widget.
void HIObjectWidget::contextMenuEvent(QContextMenuEvent* event)
{
    const QPoint inWindow = mapTo(window(), event->pos());
    const OSStatus status = SendControlEvent(ev::kControlContextualMenuClick, [&](TCarbonEvent& click) {
        click.SetParameter(ev::kParamWindowMouseLocation, CGPoint{float(inWindow.x()), float(inWindow.y())});
    });
    if (status == noErr)
        event->accept();
    else
        event->ignore();
}

// Reports a change from `before` to the present geometry. The old rectangle goes out twice, once
// as a CGRect of origin and size and once as a Rect of integer edges.
void HIObjectWidget::BoundsChanged(uint32_t attributes, const QRect& before)
{
    const QRect after = geometry();
    SendControlEvent(ev::kControlBoundsChanged, [&](TCarbonEvent& bounds) {
        bounds.SetParameter(ev::kParamAttributes, attributes);
        bounds.SetParameter(ev::kParamOriginalBounds, ev::kTypeHIRect, ToCGRect(before));
        bounds.SetParameter(ev::kParamCurrentBounds, ev::kTypeHIRect, ToCGRect(after));
        // QRect's bottom() and right() name the last pixel inside, so 1 is added to get the outer
        // edge: x 10 with width 20 has right() 29, and the Rect gets 30. The order is top, left,
        // bottom, right.
        bounds.SetParameter(ev::kParamPreviousBounds, ev::kTypeQDRectangle,
                            Rect{int16_t(before.top()), int16_t(before.left()), int16_t(before.bottom() + 1),
                                 int16_t(before.right() + 1)});
    });
    fLastGeometry = after;
}

// The widget already has its new geometry here. Whichever of the resize and move events comes
// first reports the new position and stores it in fLastGeometry, so the other does not report the
// position again.
void HIObjectWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    BoundsChanged(kBoundsSizeChanged | (fLastGeometry.topLeft() != pos() ? kBoundsPositionChanged : 0),
                  fLastGeometry);
}

void HIObjectWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (fLastGeometry.topLeft() != pos())
        BoundsChanged(kBoundsPositionChanged, fLastGeometry);
}

// Showing and hiding send the same event with no parameter, so a handler has to read the new state
// from the view.
void HIObjectWidget::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    SendControlEvent(ev::kControlVisibilityChanged);
}

void HIObjectWidget::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    SendControlEvent(ev::kControlVisibilityChanged);
}

void HIObjectWidget::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::EnabledChange: SendControlEvent(ev::kControlEnabledStateChanged); break;
    // Qt uses one event type for both directions, so the window's present state decides which
    // event goes out.
    case QEvent::ActivationChange:
        SendControlEvent(isActiveWindow() ? ev::kControlActivate : ev::kControlDeactivate);
        break;
    case QEvent::ParentChange:
        // A new parent under the same owner sends nothing.
        if (fLastWindow != CHIView(this).GetOwner()) {
            // The old owner is saved and fLastWindow updated before the send, as the event needs
            // both. QPointer makes a window that has since been destroyed read as null.
            const QPointer<QWidget> before = fLastWindow;
            fLastWindow = CHIView(this).GetOwner();
            SendControlEvent(ev::kControlOwningWindowChanged, [&](TCarbonEvent& owner) {
                owner.SetParameter(ev::kParamOldWindow, ev::kTypeWindowRef, ViewRef(before));
                owner.SetParameter(ev::kParamNewWindow, ev::kTypeWindowRef, ViewRef(fLastWindow));
            });
        }
        break;
    default: break;
    }
}

void HIObjectWidget::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    SendControlEvent(ev::kControlSetFocusPart,
                     [](TCarbonEvent& focus) { focus.SetPartParameter(ev::kParamPart, kFocusNextPart); });
}

void HIObjectWidget::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    SendControlEvent(ev::kControlSetFocusPart,
                     [](TCarbonEvent& focus) { focus.SetPartParameter(ev::kParamPart, kFocusNoPart); });
}

// Offers the key as a text event, with the Qt key code travelling under the data tag parameter.
// The text can be empty, as for an arrow key, and the key code then tells which key it was. A key
// the view leaves goes to QWidget, from where it can reach the parent.
void HIObjectWidget::keyPressEvent(QKeyEvent* event)
{
    TCarbonEvent text(ev::kClassText, ev::kTextUnicodeForKeyEvent);
    text.SetParameter(ev::kParamText, ev::kTypeText, TCFString(event->text()));
    text.SetParameter(ev::kParamModifiers, Modifiers(event));
    text.SetParameter(ev::kParamDataTag, ev::kTypeUInt32, uint32_t(event->key()));
    if (views::SendEventToEventTarget(text, this, views::kEventTargetDontPropagate) == noErr)
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

// Passes on the committed text only. An event that merely updates the text being composed has an
// empty commit string and is sent all the same.
void HIObjectWidget::inputMethodEvent(QInputMethodEvent* event)
{
    TCarbonEvent text(ev::kClassText, ev::kTextUnicodeText);
    text.SetParameter(ev::kParamText, ev::kTypeText, TCFString(event->commitString()));
    if (views::SendEventToEventTarget(text, this, views::kEventTargetDontPropagate) != noErr)
        QWidget::inputMethodEvent(event);
}

// Refreshes the one context that a whole drag shares. The mime data, position and actions are
// taken anew from the current event, while `accepted` is left alone, so the answer to the enter
// lasts through the later calls.
std::shared_ptr<DragContext> HIObjectWidget::Drag(QDropEvent* event)
{
    if (!fDrag)
        fDrag = std::make_shared<DragContext>();
    fDrag->data = event->mimeData();
    fDrag->globalMouse = Where(mapToGlobal(event->position()));
    fDrag->actions = event->possibleActions();
    fDrag->proposed = event->proposedAction();
    return fDrag;
}

void HIObjectWidget::dragEnterEvent(QDragEnterEvent* event)
{
    auto drag = Drag(event);
    const OSStatus status = SendControlEvent(ev::kControlDragEnter, [&](TCarbonEvent& enter) {
        enter.SetParameter(ev::kParamDrag, ev::kTypeDragRef, drag);
    });
    // Kept in the shared context because the move and leave handlers act on it: a refused drag
    // sends the view neither within nor leave events.
    drag->accepted = status == noErr;
    if (drag->accepted)
        event->acceptProposedAction();
    else
        event->ignore();
}

void HIObjectWidget::dragMoveEvent(QDragMoveEvent* event)
{
    auto drag = Drag(event);
    if (!drag->accepted) {
        event->ignore();
        return;
    }
    // The status is not used, so a drag accepted on entry stays accepted for as long as it is over
    // the view.
    SendControlEvent(ev::kControlDragWithin, [&](TCarbonEvent& within) {
        within.SetParameter(ev::kParamDrag, ev::kTypeDragRef, drag);
    });
    event->acceptProposedAction();
}

void HIObjectWidget::dragLeaveEvent(QDragLeaveEvent*)
{
    if (!fDrag)
        return;
    // The member is cleared first, so the next drag starts with a fresh context and a second leave
    // returns early; the local copy keeps this context alive for the event.
    auto drag = fDrag;
    fDrag.reset();
    if (drag->accepted)
        SendControlEvent(ev::kControlDragLeave, [&](TCarbonEvent& leave) {
            leave.SetParameter(ev::kParamDrag, ev::kTypeDragRef, drag);
        });
}

void HIObjectWidget::dropEvent(QDropEvent* event)
{
    auto drag = Drag(event);
    const OSStatus status = SendControlEvent(ev::kControlDragReceive, [&](TCarbonEvent& receive) {
        receive.SetParameter(ev::kParamDrag, ev::kTypeDragRef, drag);
    });
    if (status == noErr)
        event->acceptProposedAction();
    else
        event->ignore();
    // Qt ends a drop without a leave; the view still hears that the drag has left it.
    QDragLeaveEvent leave;
    // Called directly, after the drop has its answer, and it also clears fDrag, so the next drag
    // does not inherit this one's state.
    dragLeaveEvent(&leave);
}

// A child constructed with this parent is announced while its QWidget constructor is still
// running, so a handler can rely on no more than the QWidget part of it.
void HIObjectWidget::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    if (event->type() != QEvent::ChildAdded || !event->child()->isWidgetType())
        return;
    QWidget* child = static_cast<QWidget*>(event->child());
    SendControlEvent(ev::kControlAddedSubControl,
                     [&](TCarbonEvent& added) { added.SetControlParameter(ev::kParamSubControl, child); });
}

// The send and the read must both succeed, or QWidget's own hint applies.
QSize HIObjectWidget::sizeHint() const
{
    TCarbonEvent optimal(ev::kClassControl, ev::kControlGetOptimalBounds);
    if (views::SendEventToEventTarget(optimal, const_cast<HIObjectWidget*>(this),
                                      views::kEventTargetDontPropagate) == noErr) {
        Rect bounds;
        // The bounds are placed at the view's position, so just the differences count: left 10 and
        // right 90 give a width of 80.
        if (optimal.GetParameter(ev::kParamOptimalBounds, bounds) == noErr)
            return QSize(bounds.right - bounds.left, bounds.bottom - bounds.top);
    }
    return QWidget::sizeHint();
}

QSize HIObjectWidget::minimumSizeHint() const
{
    TCarbonEvent constraints(ev::kClassControl, ev::kControlGetSizeConstraints);
    if (views::SendEventToEventTarget(constraints, const_cast<HIObjectWidget*>(this),
                                      views::kEventTargetDontPropagate) == noErr) {
        EventParamValue value;
        // The conversion to int cuts off fractions, so a minimum width of 20.7 becomes 20.
        if (constraints.GetParameter(ev::kParamMinSize, ev::kTypeHISize, value) == noErr)
            if (const auto* size = std::get_if<CGSize>(&value))
                return QSize(int(size->width), int(size->height));
    }
    return QWidget::minimumSizeHint();
}
