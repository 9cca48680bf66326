/*
 * Splits a container into two panes with a divider that can be dragged. A drag or SetSize1 changes
 * pane 1's frame, and the bounds notice of pane 1 then moves pane 2. When pane 2 changes for
 * another reason, its notice checks the limits and sends a corrected size back through pane 1.
 * fTracking says which of the two handlers acts, and fLayingOut silences both. The thin variant
 * draws a narrow line and lays a helper view over it that passes presses on to the splitter.
 */
#include "views/controls/TDividerViews.h"

#include "views/attachments/HIViewBinder.h"
#include "views/helpers/UHIView.h"
#include "views/hiview/HIObjectWidget.h"
#include "views/skins/USkinImages.h"

#include <QPalette>

#include <cmath>

namespace {

constexpr float kThinGap = 1;
constexpr float kThinGrabShift = 3.5f;
constexpr float kGripDot = 2;
constexpr float kGripSpacing = 4;

// Shares `amount` between the two panes in proportion to their limits: the side with the larger limit
// takes the larger part.
void Share(float amount, float limit1, float limit2, float& part1, float& part2)
{
    if (limit1 > limit2 && limit1 > 0) {
        part2 = limit2 * amount / limit1;
        part1 = amount - part2;
    } else if (limit1 < limit2 && limit2 > 0) {
        part1 = limit1 * amount / limit2;
        part2 = amount - part1;
    } else {
        // Equal limits, or limits of which none is positive, share the amount evenly, so neither
        // division above meets a zero divisor.
        part1 = amount * 0.5f;
        part2 = amount - part1;
    }
}

TRect WithLength(const TRect& rect, TDividerView::Axis axis, float length)
{
    if (axis == TDividerView::Axis::kVertical)
        return TRect(rect.MinX(), rect.MinY(), length, rect.Height());
    return TRect(rect.MinX(), rect.MinY(), rect.Width(), length);
}

// False when either rectangle is missing from the event; the handlers then leave the panes alone.
bool ReadBoundsChange(TCarbonEvent& event, CGRect& before, CGRect& after)
{
    return event.GetParameter(ev::kParamOriginalBounds, before) == noErr &&
           event.GetParameter(ev::kParamCurrentBounds, after) == noErr;
}

}  // namespace

// Corrects the two sizes in place and keeps their sum. True tells the caller to apply them. With
// minimums of 100 and ample maximums, 50 and 350 become 100 and 300.
bool RestrictSplit(const SplitLimits& limits, float& size1, float& size2)
{
    const float total = size1 + size2;
    // Too little room for both minimums: each gives up a share of the shortfall. Minimums of 100
    // and 100 in a total of 180 become 90 and 90.
    if (limits.minSize1 + limits.minSize2 > total) {
        float part1 = 0;
        float part2 = 0;
        Share(limits.minSize1 + limits.minSize2 - total, limits.minSize1, limits.minSize2, part1, part2);
        size1 = limits.minSize1 - part1;
        size2 = limits.minSize2 - part2;
        return true;
    }
    // More room than both maximums take: the excess is shared out, so maximums of 300 and 300 in a
    // total of 700 become 350 and 350.
    if (total > limits.maxSize1 + limits.maxSize2) {
        float part1 = 0;
        float part2 = 0;
        Share(total - (limits.maxSize1 + limits.maxSize2), limits.maxSize1, limits.maxSize2, part1, part2);
        size1 = limits.maxSize1 + part1;
        size2 = limits.maxSize2 + part2;
        return true;
    }
    bool changed = false;
    if (size1 < limits.minSize1) {
        size1 = limits.minSize1;
        size2 = total - limits.minSize1;
        changed = true;
    } else if (size2 < limits.minSize2) {
        size2 = limits.minSize2;
        size1 = total - limits.minSize2;
        changed = true;
    }
    // Tested after the minimums, since raising one pane may leave the other above its maximum.
    // Sizes 50 and 350 with minSize1 100 and maxSize2 250 become 100 and 300, then 150 and 250.
    if (size1 > limits.maxSize1) {
        size1 = limits.maxSize1;
        size2 = total - limits.maxSize1;
        return true;
    }
    if (size2 > limits.maxSize2) {
        size2 = limits.maxSize2;
        size1 = total - limits.maxSize2;
        return true;
    }
    return changed;
}

TDividerView::TDividerView(QWidget* view, Axis axis, bool thin)
    : TContainerView(view), fAxis(axis), fThin(thin)
{
}

TDividerView::~TDividerView() = default;

void TDividerView::InitializeSelf(TCarbonEvent&)
{
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnHilite | kRedrawOnEnable, 0);
    const TRect bounds = Bounds();
    // An empty view would give the panes a negative length once the gap is taken off.
    if (bounds.Width() == 0 || bounds.Height() == 0)
        SetFrame(TRect(0, 0, 200, 200));
    // A view is made before its owner places it: the first real size lays the panes out again.
    fProvisionalSize = true;
    // Run from here and not from the constructor, so that the overrides of derived views are
    // reached.
    CreateSubviews();
    UpdateCursor();
}

float TDividerView::Length(const TRect& rect) const
{
    return fAxis == Axis::kVertical ? rect.Width() : rect.Height();
}

// Gives both panes half of what the gap leaves: a thin splitter 201 long puts them at 0 to 100 and
// 101 to 201.
void TDividerView::LayOutPanes()
{
    const TRect area = Bounds();
    const float gap = fThin ? kThinGap : kGap;
    const float half = (Length(area) - gap) * 0.5f;
    TRect first = WithLength(area, fAxis, half);
    TRect second = fAxis == Axis::kVertical
                       ? TRect(area.MinX() + half + gap, area.MinY(), half, area.Height())
                       : TRect(area.MinX(), area.MinY() + half + gap, area.Width(), half);
    if (!fThin) {
        first.Inset(kPaneInset, kPaneInset);
        second.Inset(kPaneInset, kPaneInset);
    }
    // Remembered so that BoundsChanged can tell a real new size from a repeat of this one.
    fLaidOutFor = area.Size();
    const bool before = fLayingOut;
    // Both bounds handlers return at once while this is set, so neither rearranges panes that are
    // half placed. The earlier value is put back in case of a nested call.
    fLayingOut = true;
    GetSubview1().SetFrame(first);
    GetSubview2().SetFrame(second);
    fLayingOut = before;
}

void TDividerView::CreateSubviews()
{
    const TRect none;
    auto* pane1 = CreateTViewPlus<TContainerViewClass>(&none, GetView());
    auto* pane2 = CreateTViewPlus<TContainerViewClass>(&none, GetView());
    fSubview1 = pane1->GetView();
    fSubview2 = pane2->GetView();
    LayOutPanes();
    for (QWidget* pane : {fSubview1.data(), fSubview2.data()}) {
        // A child widget without a cursor of its own shows its parent's, so the panes would
        // otherwise show the split cursor.
        pane->setCursor(Qt::ArrowCursor);
        pane->show();
    }
    // Pane 1 follows the splitter across the axis alone, while pane 2 follows it in both
    // directions. A resize of the splitter therefore goes into pane 2, whose handler then checks
    // the limits.
    const uint32_t alongFirst =
        fAxis == Axis::kVertical ? HIViewBinder::kBottomFollowsBottom : HIViewBinder::kRightFollowsRight;
    GetSubview1().Bind(0, int32_t(alongFirst), CHIView::Null);
    GetSubview2().Bind(0, int32_t(HIViewBinder::kBottomFollowsBottom | HIViewBinder::kRightFollowsRight),
                       CHIView::Null);
    // Installed after the first layout, when both panes exist and have their frames.
    ThrowIfOSErr(fPane1Handler.Install(fSubview1, {{ev::kClassControl, ev::kControlBoundsChanged}}));
    ThrowIfOSErr(fPane2Handler.Install(fSubview2, {{ev::kClassControl, ev::kControlBoundsChanged}}));
}

void TDividerView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TContainerView::BoundsChanged(attributes, before, after);
    // The first notices may come from the platform showing the view at the size it was made with.
    if (fProvisionalSize && (std::abs(after.Width() - fLaidOutFor.width) > 1 ||
                             std::abs(after.Height() - fLaidOutFor.height) > 1)) {
        fProvisionalSize = false;
        LayOutPanes();
    }
}

void TDividerView::SetPane1Length(float length) const
{
    const CHIView pane1 = GetSubview1();
    if (pane1)
        pane1.SetFrame(WithLength(pane1.Frame(), fAxis, length));
}

void TDividerView::SetSize1(float size)
{
    fProvisionalSize = false;
    LeadWithPane1(size);
}

// Sets pane 1's length with fTracking on, so that its handler moves pane 2 and pane 2's handler
// does not answer with another correction. The previous value is restored because a drag may
// already have set it.
void TDividerView::LeadWithPane1(float size)
{
    const bool before = fTracking;
    fTracking = true;
    SetPane1Length(size);
    fTracking = before;
}

TRect TDividerView::CalcDividerRect() const
{
    const CHIView pane1 = GetSubview1();
    if (!pane1)
        return TRect();
    const TRect frame = pane1.Frame();
    if (fAxis == Axis::kHorizontal)
        return TRect(frame.MinX(), frame.MaxY() + kPaneInset, frame.Width(), kGap);
    // The pane's frame is already inset, so the divider starts one inset beyond it.
    TRect divider(frame.MaxX() + kPaneInset, frame.MinY(), kGap, frame.Height());
    // Thin panes lie kThinGap apart, yet the rectangle keeps kGap as its width; the shift moves it
    // back towards pane 1 so that it lies over the line.
    if (fThin)
        divider.MoveBy(-kThinGrabShift, 0);
    return divider;
}

bool TDividerView::Restrict(float& size1, float& size2)
{
    return RestrictSplit(SplitLimits{minSize1, maxSize1, minSize2, maxSize2}, size1, size2);
}

void TDividerView::GetMouseTrackingRgn(QRegion& region)
{
    region = QRegion();
    if (!CanResize())
        return;
    CGRect divider = CalcDividerRect();
    UHIView::ConvertToContentView(&divider, GetCHIView());
    // Rounded outwards, so a rectangle at a fractional position, as the thin one's shift can give,
    // is still covered whole.
    region = QRegion(TRect(divider).ToQRectF().toAlignedRect());
}

void TDividerView::UpdateCursor()
{
    if (CanResize())
        GetView()->setCursor(fAxis == Axis::kVertical ? Qt::SplitHCursor : Qt::SplitVCursor);
    else
        GetView()->unsetCursor();
}

int16_t TDividerView::HitTest(const CGPoint& where)
{
    return CanResize() && CalcDividerRect().Contains(where) ? kDividerPart : 0;
}

// Handles the press, the moves and the release of a divider drag, with the state kept in members
// between calls. A press off the divider, or during a drag, is reported as not handled; later
// phases without an accepted press do nothing.
OSStatus TDividerView::Track(TCarbonEvent& event, int16_t* outPart)
{
    uint32_t phase = kTrackMouseDown;
    event.GetParameter(ev::kParamTrackPhase, phase);
    CGPoint where;
    event.GetParameter(ev::kParamMouseLocation, where);
    const float mouse = std::floor(fAxis == Axis::kVertical ? where.x : where.y);
    if (outPart != nullptr)
        *outPart = 0;  // a divider drag hits no part
    if (phase == kTrackMouseDown) {
        if (fDragging || !CanResize() || !CalcDividerRect().Contains(where))
            return eventNotHandledErr;
        fDragging = true;
        fProvisionalSize = false;
        fTrackingBefore = fTracking;
        fTracking = true;
        fStartMouse = mouse;
        fStartSize = Length(GetSubview1().Frame());
        fTotal = Length(Frame());
        fLastSize = -1;
        return noErr;
    }
    if (!fDragging)
        return noErr;
    // Worked out from where the drag began, not from the last step: a start size of 200, pressed
    // at 205 with the mouse now at 230, asks for 225. After running against a limit the divider
    // thus meets the mouse again on the way back.
    float size1 = fStartSize + (mouse - fStartMouse);
    float size2 = fTotal - kGap - size1;  // the normal gap, also for the thin line
    Restrict(size1, size2);
    // While the mouse moves beyond a limit the size stays the same, and the panes are not laid out
    // again.
    if (size1 != fLastSize) {
        SetPane1Length(size1);
        Invalidate();
        fLastSize = size1;
    }
    if (phase == kTrackMouseUp) {
        fDragging = false;
        fTracking = fAxis == Axis::kVertical ? fTrackingBefore : false;
        if (fAxis == Axis::kVertical && GetView()->window() != nullptr)
            GetView()->window()->update();
    }
    return noErr;
}

// Acts while fTracking is set, when pane 1 leads. Not handled is returned even after the work, so
// that the event goes on to other handlers.
OSStatus TDividerView::HandleSubview1BoundsChanged(views::HICallRef, TCarbonEvent& event)
{
    if (!fTracking || fLayingOut)
        return eventNotHandledErr;
    CGRect before;
    CGRect after;
    // A change across the axis leaves the length as it was and needs no move of pane 2.
    if (!ReadBoundsChange(event, before, after) || Length(after) == Length(before))
        return eventNotHandledErr;
    // Pane 2 moves and shrinks by as much as pane 1 grew: it starts one gap after pane 1 and keeps its
    // far edge. Placed from the frames as they are, so that a notice that arrives late changes nothing.
    const CHIView pane1 = GetSubview1();
    const CHIView pane2 = GetSubview2();
    if (pane1 && pane2) {
        const float inset = fThin ? 0 : kPaneInset;
        // Each pane is inset on its own side of the gap, hence twice the inset. In a thin
        // splitter, pane 1 ending at 150 makes a pane 2 from 101 to 301 run from 151 to 301.
        const float start = (fAxis == Axis::kVertical ? pane1.Frame().MaxX() : pane1.Frame().MaxY()) +
                            (fThin ? kThinGap : kGap) + 2 * inset;
        const TRect frame = pane2.Frame();
        pane2.SetFrame(fAxis == Axis::kVertical
                           ? TRect(start, frame.MinY(), frame.MaxX() - start, frame.Height())
                           : TRect(frame.MinX(), start, frame.Width(), frame.MaxY() - start));
        // The divider has moved with pane 1, so the region computed from it is out of date.
        RecalculateMouseTrackingRegion();
    }
    return eventNotHandledErr;
}

// Acts when no one leads with pane 1, as after a resize of the splitter. With minSize2 100, panes
// of 200 and 60 are corrected to 160 and 100: pane 1 is set to 160 and its handler gives pane 2
// the freed 40.
OSStatus TDividerView::HandleSubview2BoundsChanged(views::HICallRef, TCarbonEvent& event)
{
    if (fTracking || fLayingOut)
        return eventNotHandledErr;
    CGRect before;
    CGRect after;
    if (!ReadBoundsChange(event, before, after) || Length(after) == Length(before))
        return eventNotHandledErr;
    float size1 = Length(GetSubview1().Frame());
    float size2 = Length(GetSubview2().Frame());
    if (Restrict(size1, size2))
        LeadWithPane1(size1);
    return eventNotHandledErr;
}

void TDividerView::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    DrawDivider(context, CalcDividerRect());
    if (!fThin)
        DrawPaneFrames(context);
}

void TDividerView::DrawDivider(CGContext* context, const TRect& divider)
{
    QPainter& painter = context->Painter();
    const QPalette& palette = GetView()->palette();
    const QRectF area = divider.ToQRectF();
    painter.fillRect(area, palette.color(QPalette::Window).darker(106));
    // A short grip of three dots across the middle of the divider.
    const QColor grip = palette.color(IsActive() ? QPalette::Active : QPalette::Inactive, QPalette::Mid);
    const QPointF centre = area.center();
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(grip);
    // The dots run along the divider, with centres at -4, 0 and 4 from its middle.
    for (int dot = -1; dot <= 1; ++dot) {
        const QPointF at = fAxis == Axis::kVertical ? centre + QPointF(0, dot * kGripSpacing)
                                                    : centre + QPointF(dot * kGripSpacing, 0);
        painter.drawEllipse(at, kGripDot * 0.5, kGripDot * 0.5);
    }
    painter.restore();
}

void TDividerView::DrawPaneFrames(CGContext* context) const
{
    QPainter& painter = context->Painter();
    painter.save();
    // Without antialiasing the one-pixel outline falls on whole pixels instead of blurring over
    // two.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(GetView()->palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    // The outline runs just outside each pane, where the pane itself does not cover it.
    for (const CHIView& pane : {GetSubview1(), GetSubview2()})
        if (pane)
            painter.drawRect(pane.Frame().ToQRectF().adjusted(-1, -1, 0, 0));
    painter.restore();
}

void TVerticalDividerView::SetDividerBackground(const TCGImage& image)
{
    fDividerBackground = image;
    Invalidate();
}

void TVerticalDividerView::SetResizingEnabled(bool enabled)
{
    fResizingEnabled = enabled;
    UpdateCursor();
    Invalidate();
}

void TVerticalDividerView::DrawDivider(CGContext* context, const TRect& divider)
{
    // A picture replaces both the fill and the grip.
    if (fDividerBackground) {
        USkinImages::DrawIn(context, fDividerBackground, divider);
        return;
    }
    TDividerView::DrawDivider(context, divider);
}

int16_t TSplitterHelperView::HitTest(const CGPoint& where)
{
    return Bounds().Contains(where) ? TDividerView::kDividerPart : 0;
}

// A press at 4, 10 in a helper placed at 97, 0 reaches the splitter as 101, 10. The location is
// changed in the event itself, and the splitter keeps the state of the drag.
OSStatus TSplitterHelperView::Track(TCarbonEvent& event, int16_t* outPart)
{
    // Hands the press to the splitter underneath, in its coordinates.
    auto* splitter = GetTViewFromControl<TDividerView>(CHIView(GetView()->parentWidget()), false);
    if (splitter == nullptr)
        return eventNotHandledErr;
    CGPoint where;
    event.GetParameter(ev::kParamMouseLocation, where);
    const TRect frame = Frame();
    event.SetParameter(ev::kParamMouseLocation, CGPoint{where.x + frame.MinX(), where.y + frame.MinY()});
    return splitter->Track(event, outPart);
}

// The base class comes first, because the helper's rectangle is computed from pane 1's frame. The
// helper goes to the front since its rectangle reaches over the panes.
void TThinVerticalDividerView::CreateSubviews()
{
    TVerticalDividerView::CreateSubviews();
    const TRect divider = CalcDividerRect();
    CHIView helper = CreateTView<TSplitterHelperView>(&divider, GetView());
    helper.SetHIViewID(TSplitterHelperView::kViewID);
    helper.Show();
    helper.MoveToFront();
    UpdateCursor();
}

// The cursor belongs to the helper here, so the splitter's own is removed. Before the helper
// exists there is nothing more to set.
void TThinVerticalDividerView::UpdateCursor()
{
    GetView()->unsetCursor();
    const CHIView helper = GetCHIView().FindSubviewFlat(TSplitterHelperView::kViewID, false);
    if (helper)
        helper->setCursor(Qt::SplitHCursor);
}

void TThinVerticalDividerView::SetResizingEnabled(bool enabled)
{
    TVerticalDividerView::SetResizingEnabled(enabled);
    const CHIView helper = GetCHIView().FindSubviewFlat(TSplitterHelperView::kViewID, false);
    // Hidden, the helper no longer takes presses meant for the panes beneath it.
    if (helper)
        helper.SetVisible(enabled);
}

// Called after either pane's notice, even one the base handler ignored, so the helper stays over
// the line however pane 1 came to move.
void TThinVerticalDividerView::UpdateSplitterHelperRect()
{
    const CHIView helper = GetCHIView().FindSubviewFlat(TSplitterHelperView::kViewID, false);
    if (!helper)
        return;
    helper.SetFrame(CalcDividerRect());
    helper.MoveToFront();
}

OSStatus TThinVerticalDividerView::HandleSubview1BoundsChanged(views::HICallRef call, TCarbonEvent& event)
{
    const OSStatus status = TVerticalDividerView::HandleSubview1BoundsChanged(call, event);
    UpdateSplitterHelperRect();
    return status;
}

OSStatus TThinVerticalDividerView::HandleSubview2BoundsChanged(views::HICallRef call, TCarbonEvent& event)
{
    const OSStatus status = TVerticalDividerView::HandleSubview2BoundsChanged(call, event);
    UpdateSplitterHelperRect();
    return status;
}

void TThinVerticalDividerView::DrawDivider(CGContext* context, const TRect&)
{
    const CHIView pane1 = GetSubview1();
    const CHIView pane2 = GetSubview2();
    if (!pane1 || !pane2)
        return;
    const TRect first = pane1.Frame();
    const TRect line(first.MaxX(), first.MinY(), pane2.Frame().MinX() - first.MaxX(), first.Height());
    if (fDividerBackground)
        USkinImages::DrawIn(context, fDividerBackground, line);
    else
        context->Painter().fillRect(line.ToQRectF(), QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
}
