/*
 * Keeps up to two scroll bars in step with one content widget by exchanging events with it. In one
 * direction the content reports a change, RefreshFromContent asks for its sizes and origin, sets
 * the bars and lays everything out; in the other a bar's new value goes to the content as a scroll
 * request. The fRefreshing flag separates the two, so that setting a bar from the content's answer
 * does not scroll the content again.
 */
#include "views/scroll/HIScrollView.h"

#include "core/LException.h"

#include <QApplication>
#include <QChildEvent>
#include <QStyle>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace {

// The kind the bars report, so that code holding only the view can tell them from the content.
constexpr const char* kKindProperty = "quilvarControlKind";

// The bar starts explicitly hidden, so Layout gives its space to the content until a refresh
// decides to show it.
QScrollBar* MakeBar(Qt::Orientation orientation, QWidget* parent)
{
    auto* bar = new QScrollBar(orientation, parent);
    bar->setProperty(kKindProperty, QVariant::fromValue(uint32_t(HIScrollView::kScrollBarKind)));
    bar->hide();
    return bar;
}

// Rounds to the nearest integer with halves away from zero, so 10.5 becomes 11.
int Whole(float value)
{
    return int(std::lround(value));
}

}  // namespace

int BarThickness(bool small)
{
    const int extent = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // A standard extent of 16 gives a small bar of 12; an extent of 1 would come to 0, hence the
    // floor of 1.
    return small ? std::max(1, extent * 3 / 4) : extent;
}

bool IsScrollBar(const CHIView& view)
{
    // A view without the property yields 0 here and so does not count as a bar.
    return view && view->property(kKindProperty).toUInt() == HIScrollView::kScrollBarKind;
}

HIScrollView::HIScrollView(uint32_t options, QWidget* parent) : QWidget(parent)
{
    if ((options & kOptionVertical) != 0)
        fVertical = MakeBar(Qt::Vertical, this);
    if ((options & kOptionHorizontal) != 0)
        fHorizontal = MakeBar(Qt::Horizontal, this);
    for (QScrollBar* bar : {fVertical, fHorizontal})
        if (bar != nullptr)
            connect(bar, &QScrollBar::valueChanged, this, [this] {
                // Both axes are sent together, so moving one bar keeps the other's position; an
                // axis without a bar is sent as 0.
                if (!fRefreshing)
                    ScrollContentTo(CGPoint{fHorizontal ? float(fHorizontal->value()) : 0.f,
                                            fVertical ? float(fVertical->value()) : 0.f});
            });
    fHandler.Install(this, {{scrl::kClassScrollable, scrl::kInfoChanged}});
}

HIScrollView::~HIScrollView()
{
    fHandler.Remove();
}

OSStatus HIScrollView::Create(uint32_t options, CHIView* outView)
{
    if (outView == nullptr)
        return kErrParam;
    auto* view = new HIScrollView(options);
    CHIView::AdoptCreationReference(view);
    *outView = CHIView(view);
    return noErr;
}

void HIScrollView::SetScrollBarAutoHide(bool autoHide)
{
    if (autoHide == fAutoHide)
        return;
    fAutoHide = autoHide;
    RefreshFromContent();
}

void HIScrollView::SetSmall(bool small)
{
    fSmall = small;
    for (QScrollBar* bar : {fVertical, fHorizontal})
        if (bar != nullptr)
            bar->setAttribute(Qt::WA_MacSmallSize, small);
    Layout();
}

// Searches the children on each call, so a content view that is added or replaced later is found
// without any bookkeeping.
QWidget* HIScrollView::Content() const
{
    for (CHIView child = CHIView(const_cast<HIScrollView*>(this)).GetFirstSubview(); child;
         child = child.GetNextView())
        if (!IsScrollBar(child))
            return child.Get();
    return nullptr;
}

OSStatus HIScrollView::HandleEvent(views::HICallRef, TCarbonEvent& event)
{
    if (event.GetClass() == scrl::kClassScrollable && event.GetKind() == scrl::kInfoChanged) {
        RefreshFromContent();
        return noErr;
    }
    return eventNotHandledErr;
}

void HIScrollView::RefreshFromContent()
{
    QWidget* content = Content();
    // Layout below resizes the content, which may report a change at once; the flag stops that
    // report from starting a refresh inside this one.
    if (content == nullptr || fRefreshing)
        return;
    fRefreshing = true;
    // Showing or hiding a bar changes the content's size, which changes the answer: twice settles it.
    for (int pass = 0; pass < 2; ++pass) {
        TCarbonEvent info(scrl::kClassScrollable, scrl::kGetInfo);
        // A content view that does not answer leaves the bars as they are.
        if (views::SendEventToEventTarget(info, content, views::kEventTargetDontPropagate) != noErr)
            break;
        EventParamValue value;
        const auto sizeOf = [&](uint32_t name) {
            CGSize size;
            if (info.GetParameter(name, ev::kTypeHISize, value) == noErr)
                if (const auto* typed = std::get_if<CGSize>(&value))
                    size = *typed;
            return size;
        };
        const CGSize image = sizeOf(scrl::kParamImageSize);
        const CGSize view = sizeOf(scrl::kParamViewSize);
        const CGSize line = sizeOf(scrl::kParamLineSize);
        CGPoint origin;
        info.GetParameter(scrl::kParamOrigin, origin);
        const auto setBar = [&](QScrollBar* bar, float imageLength, float viewLength, float lineLength,
                                float at) {
            if (bar == nullptr)
                return;
            const int range = std::max(0, Whole(imageLength - viewLength));
            // The range is set before the value because a slider clamps its value to its range.
            // With an image of 500, a view of 200 and an origin of 320, range is 300 but the
            // maximum becomes 320, so the bar does not pull the origin back.
            bar->setRange(0, std::max(range, Whole(at)));
            bar->setPageStep(std::max(1, Whole(viewLength)));
            bar->setSingleStep(std::max(1, Whole(lineLength)));
            bar->setValue(Whole(at));
            // Visibility rests on range alone, not on the maximum that was widened for the origin.
            bar->setVisible(!fAutoHide || range > 0);
        };
        setBar(fVertical, image.height, view.height, line.height, origin.y);
        setBar(fHorizontal, image.width, view.width, line.width, origin.x);
        // The next pass must see the new content size. With 15-wide bars, a 190 by 500 image in a
        // 200 by 200 area first needs just the vertical bar; that leaves a width of 185, and the
        // second pass finds a horizontal range of 5.
        Layout();
    }
    fRefreshing = false;
}

void HIScrollView::ScrollContentTo(CGPoint origin)
{
    QWidget* content = Content();
    if (content == nullptr)
        return;
    TCarbonEvent scroll(scrl::kClassScrollable, scrl::kScrollTo);
    scroll.SetParameter(scrl::kParamOrigin, origin);
    views::SendEventToEventTarget(scroll, content, views::kEventTargetDontPropagate);
}

void HIScrollView::Layout()
{
    const int thickness = BarThickness(fSmall);
    // isHidden is used rather than isVisible, which is also false while the window is not yet on
    // screen.
    const bool vertical = fVertical != nullptr && !fVertical->isHidden();
    const bool horizontal = fHorizontal != nullptr && !fHorizontal->isHidden();
    // With both 15-wide bars shown, a 200 by 100 view gives its content 185 by 85 and leaves the
    // corner between the bars empty. The floor of 0 covers a view thinner than a bar.
    const int contentWidth = std::max(0, width() - (vertical ? thickness : 0));
    const int contentHeight = std::max(0, height() - (horizontal ? thickness : 0));
    if (vertical)
        fVertical->setGeometry(contentWidth, 0, thickness, contentHeight);
    if (horizontal)
        fHorizontal->setGeometry(0, contentHeight, contentWidth, thickness);
    if (QWidget* content = Content())
        content->setGeometry(0, 0, contentWidth, contentHeight);
}

void HIScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The content gets its new size first, so that its answer to the refresh reflects it.
    Layout();
    RefreshFromContent();
}

void HIScrollView::childEvent(QChildEvent* event)
{
    QWidget::childEvent(event);
    // ChildAdded can arrive while the child is still being constructed, so the refresh is queued
    // until control returns to the event loop.
    if (event->type() == QEvent::ChildAdded && event->child()->isWidgetType())
        QMetaObject::invokeMethod(
            this, [this] { RefreshFromContent(); }, Qt::QueuedConnection);
}

void HIScrollView::wheelEvent(QWheelEvent* event)
{
    // Any horizontal movement picks the horizontal bar if there is one, even in a diagonal
    // gesture. With no usable bar the event is ignored, so that a parent can take it.
    QScrollBar* bar = fVertical;
    if (bar == nullptr || (event->angleDelta().x() != 0 && fHorizontal != nullptr))
        bar = fHorizontal;
    if (bar == nullptr || !bar->isVisible()) {
        event->ignore();
        return;
    }
    QApplication::sendEvent(bar, event);
}
