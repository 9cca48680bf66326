/*
 * Scrolls a view by rewriting its frame origin and draws the fill, image and border behind it. The
 * scroll helpers end in ScrollTo, and GetScrollPosition reads the position back from the frame, so
 * no second copy of it can drift. The look setters store a value and call InvalidateScrollingView;
 * the painting itself sits in DrawScrollContainerBackground, which Draw calls only when there is
 * no scroll container. CreateScrollingView calls MakeScrollArrangement first and
 * AdoptScrollingView second, because the second needs the scroll view and container that the first
 * hands back.
 */
#include "views/scroll/TScrollingView.h"

#include "framework/app/CApplication.h"
#include "views/scroll/HIClipRegionView.h"
#include "views/scroll/HIScrollView.h"
#include "views/scroll/TScrollContainerView.h"

#include <cmath>

namespace {

constexpr int32_t kSoundLatencyMs = 1000;

// A zero coordinate is kept as positive zero, never negated into -0.
float Negated(float value)
{
    return value == 0 ? 0.f : -value;
}

bool Differs(float a, float b)
{
    // Written as a negated equality because NaN equals nothing, itself included: a setter given
    // NaN stores it and redraws each time.
    return !(a == b);  // unordered values differ too
}

}  // namespace

TScrollingView::TScrollingView(QWidget* view, bool dragAndDrop) : TContainerView(view, dragAndDrop) {}

TScrollingView::~TScrollingView() = default;

TScrollContainerView* TScrollingView::GetScrollContainerView(bool mustExist)
{
    return GetTViewFromControl<TScrollContainerView>(GetCHIView().GetSuperview(), mustExist);
}

void TScrollingView::InvalidateScrollingView()
{
    // The superview is redrawn too, since the background can reach beyond this view's own frame
    // when the content is smaller than the visible area.
    Invalidate();
    if (const CHIView super = GetCHIView().GetSuperview())
        super.Invalidate();
}

void TScrollingView::DrawScrollContainerBackground(const QRegion&, CGContext* context, const TRect& rect)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    const float alpha = GetBackgroundAlpha();
    if (GetHasBackground()) {
        // The fill takes the base colour of the palette: white in a light theme, the dark base in a
        // dark one.
        QColor fill = GetView()->palette().color(QPalette::Base);
        fill.setAlphaF(std::clamp(alpha, 0.f, 1.f));
        painter.fillRect(rect.ToQRectF(), fill);
        if (const TCGImage& image = GetBackgroundImage(); image && image.Get() != nullptr) {
            const float imageAlpha = GetBackgroundImageAlpha();
            const bool faded = imageAlpha != 1.0f;
            if (faded) {
                painter.save();
                painter.setOpacity(std::clamp(imageAlpha, 0.f, 1.f));
            }
            // Pixels are divided by the scale to get view units: an image 200 pixels wide at scale
            // 2 covers 100 units. A scale of zero or less counts as 1, which also keeps the
            // division defined.
            const double scale = image.Scale() > 0 ? image.Scale() : 1.0;
            TRect where;
            const CGPoint centre = rect.Center();
            where.SetAroundCenter(centre.x, centre.y, float(image.Get()->width() / scale),
                                  float(image.Get()->height() / scale));
            // This inner save holds the clip and the outer one the opacity. The clip keeps an
            // image larger than the rectangle from spilling over its edges, and undoing it here
            // leaves the border below unclipped.
            painter.save();
            painter.setClipRect(rect.ToQRectF(), Qt::IntersectClip);
            painter.drawImage(where.ToQRectF(), *image.Get());
            painter.restore();
            if (faded)
                painter.restore();
        }
    }
    if (GetHasBorder()) {
        QColor stroke = GetView()->palette().color(QPalette::Mid);
        stroke.setAlphaF(std::clamp(alpha, 0.f, 1.f));
        painter.save();
        painter.setPen(QPen(stroke, 1));
        painter.setBrush(Qt::NoBrush);
        TRect edge = rect;
        // A pen of width 1 is centred on its path, so moving the path in by half a unit keeps the
        // whole stroke inside the rectangle.
        edge.Inset(0.5f, 0.5f);
        painter.drawRect(edge.ToQRectF());
        painter.restore();
    }
}

int16_t TScrollingView::ScrollingViewHitTest(const CGPoint& where)
{
    return HitTest(where);
}

OSStatus TScrollingView::ScrollingViewTrack(TCarbonEvent& event, int16_t* outPart)
{
    return Track(event, outPart);
}

CGSize TScrollingView::GetScrollableLineSize()
{
    return fLineSize;
}

CGSize TScrollingView::GetScrollableImageSize()
{
    return Frame().Size();
}

CGPoint TScrollingView::GetScrollPosition()
{
    // A frame origin of (0, -300) reads as position (0, 300).
    const CGPoint origin = Frame().Origin();
    return CGPoint{Negated(origin.x), Negated(origin.y)};
}

void TScrollingView::ScrollTo(CGPoint position)
{
    CApplication::AnticipateSoundPlayerLatency(kSoundLatencyMs);
    // The size is carried over unchanged, because it stands for the scrollable image and only the
    // origin expresses the scroll. The position is not clamped here, so callers choose one within
    // range.
    const TRect frame = Frame();
    SetFrame(TRect(Negated(position.x), Negated(position.y), frame.Width(), frame.Height()));
}

void TScrollingView::ScrollToTop()
{
    ScrollTo(CGPoint{GetScrollPosition().x, 0});
}

void TScrollingView::ScrollToBottom()
{
    const TRect frame = Frame();
    const TRect super = GetCHIView().GetSuperview().Bounds();
    // Content no taller than the superview has nothing to scroll to, and the subtraction below
    // would give a negative position, so it goes to the top instead.
    if (frame.Height() <= super.Height()) {
        ScrollToTop();
        return;
    }
    // Content 500 high in a superview 200 high goes to position 300, which puts the frame at -300
    // and its lower edge at 200. The horizontal position is kept.
    ScrollTo(CGPoint{GetScrollPosition().x, frame.Height() - super.Height()});
}

void TScrollingView::ScrollIntoView()
{
    const CHIView super = GetCHIView().GetSuperview();
    if (!super)
        return;
    const TRect frame = Frame();
    const TRect bounds = super.Bounds();
    // Closes a gap between the content and the visible area, and does nothing when there is none.
    // A frame that starts below the upper edge goes to the top. A frame 500 high at -400 ends at
    // 100 in an area 200 high, so it goes to the bottom, position 300.
    if (frame.MinY() > bounds.MinY())
        ScrollToTop();
    else if (bounds.MaxY() > frame.MaxY())
        ScrollToBottom();
}

void TScrollingView::SetScrollBarsVisible(bool visible)
{
    // Two levels up: the direct superview is the container, and the scroll view that holds the
    // bars is the one around it.
    const CHIView scroll = GetCHIView().GetSuperview().GetSuperview();
    if (!scroll)
        return;
    for (CHIView child = scroll.GetFirstSubview(); child; child = child.GetNextView())
        if (IsScrollBar(child))
            child.SetVisible(visible);
}

void TScrollingView::SetHasBorder(bool hasBorder)
{
    if (hasBorder == fHasBorder)
        return;
    fHasBorder = hasBorder;
    InvalidateScrollingView();
}

void TScrollingView::SetHasBackground(bool hasBackground)
{
    if (hasBackground == fHasBackground)
        return;
    fHasBackground = hasBackground;
    InvalidateScrollingView();
}

void TScrollingView::SetBackgroundAlpha(float alpha)
{
    if (!Differs(alpha, fBackgroundAlpha))
        return;
    fBackgroundAlpha = alpha;
    InvalidateScrollingView();
}

void TScrollingView::SetBackgroundImage(const TCGImage& image)
{
    // Unlike the other setters this one makes no comparison, so setting the same image again still
    // redraws.
    fBackgroundImage = image;
    InvalidateScrollingView();
}

void TScrollingView::SetBackgroundImageAlpha(float alpha)
{
    if (!Differs(alpha, fBackgroundImageAlpha))
        return;
    fBackgroundImageAlpha = alpha;
    InvalidateScrollingView();
}

void TScrollingView::BindToScroller()
{
    GetCHIView().Bind(0, 2, CHIView::Null);
}

void TScrollingView::Draw(const QRegion& region, CGContext* context)
{
    // With a container present the background is its job; drawing here as well would lay a
    // translucent fill down twice.
    if (GetScrollContainerView(false) != nullptr)
        return;
    DrawScrollContainerBackground(region, context, Bounds());
}

void TScrollingView::DrawDragHilite(const QRegion& region, CGContext* context)
{
    if (GetScrollContainerView(false) != nullptr)
        return;
    TViewPlus::DrawDragHilite(region, context);
}

CHIView TScrollingView::MakeScrollArrangement(const CHIView& parent, bool small, CHIView* outContainer)
{
    CHIView scroll;
    if (const OSStatus status = HIScrollView::Create(HIScrollView::kOptionVertical, &scroll); status != noErr)
        LException::Throw(status);
    if (small)
        static_cast<HIScrollView*>(scroll.Get())->SetSmall(true);
    // The scroll view joins its parent before it is fitted, since the fitting works from the
    // enclosure. The container is only created here; AdoptScrollingView puts it into the scroll
    // view.
    parent.AddSubview(scroll);
    scroll.FitToEnclosure(true, true);
    scroll.SetHIViewID(kScrollViewID);
    scroll.Bind(0, 3, CHIView::Null);
    scroll.Show();
    const TRect bounds = scroll.Bounds();
    *outContainer = CreateTView<TScrollContainerView>(&bounds, scroll.GetOwner());
    outContainer->SetHIViewID(kContainerID);
    return scroll;
}

void TScrollingView::AdoptScrollingView(const CHIView& scroll, const CHIView& container, const CHIView& view,
                                        THIViewID id)
{
    view.Show();
    CHIView(view).SetHIViewID(id);
    container.AddSubview(view);
    view.FitToEnclosure(true, true);
    scroll.AddSubview(container);
    container.Show();
    // Comes last, once the view is in the container and the container in the scroll view, so that
    // the refresh finds the complete content.
    static_cast<HIScrollView*>(scroll.Get())->RefreshFromContent();
}

OSStatus RegisterScrollingViewClasses()
{
    // The braced list is evaluated in full before the loop starts, so all three registrations are
    // attempted even if the first one fails, and the earliest failure is returned.
    for (const OSStatus status :
         {TViewRegistrar<TScrollingView>::RegisterClass(), TViewRegistrar<TScrollViewBorder>::RegisterClass(),
          TViewRegistrar<HIClipRegionView>::RegisterClass()})
        if (status != noErr)
            return status;
    return noErr;
}
