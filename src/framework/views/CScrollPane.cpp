/*
 * Links a panorama to its scroll bars in both directions. A user action on the bar widget enters
 * through CScrollBar::Action, goes to ScrollAxis, and from there either to PinnedScrollBy for
 * steps and pages or to DoThumbDrag for the thumb; both end in DoScroll, which moves the panorama.
 * In the other direction AdjustScrollMax derives range and scale from the panorama, and Calibrate
 * then sets the thumbs. That order matters, since Calibrate divides by the scale and the bar
 * clamps to its maximum. Bar values are 16-bit, so long content is counted in coarser bar units.
 */
#include "framework/views/CScrollPane.h"

#include "core/LException.h"
#include "platform/ByteStream.h"

#include <QPainter>
#include <QScrollBar>
#include <QThread>

namespace {

constexpr int16_t kBarWidth = 16;

// Finds the pane through the bar's enclosure, not through the pointer given to SetScrollPane; a
// bar enclosed by anything else ignores the drag. The delta is in bar units, which DoThumbDrag
// converts.
void ThumbToScrollPane(CScrollBar* bar, int16_t delta)
{
    if (auto* pane = dynamic_cast<CScrollPane*>(bar->GetEnclosure())) {
        if (bar->GetOrientation() == kOrientHorizontal)
            pane->DoThumbDrag(delta, 0);
        else
            pane->DoThumbDrag(0, delta);
    }
}

}  // namespace

// ---- Scroll pane -------------------------------------------------------------------------------------

CScrollPane::CScrollPane()
{
    fWantsClicks = true;
}

CScrollPane::CScrollPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                         int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                         bool hasHoriz, bool hasVert, bool hasSizeBox)
{
    fWantsClicks = true;
    IScrollPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing, hasHoriz, hasVert,
                hasSizeBox);
}

CScrollPane::~CScrollPane()
{
    // The panorama is not deleted here, so it must forget this pane or it would keep a dangling
    // pointer.
    if (fPanorama != nullptr)
        fPanorama->SetScrollPane(nullptr);
}

void CScrollPane::IScrollPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                              int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                              bool hasHoriz, bool hasVert, bool hasSizeBox)
{
    IPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    IScrollPaneX(hasHoriz, hasVert, hasSizeBox);
}

void CScrollPane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    // 22 bytes of pane template and seven two-byte fields make 36.
    if (length < 36)
        throw LException(-50);
    CPane::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Skip(22);
    fHStep = reader.S16();
    fVStep = reader.S16();
    fHOverlap = reader.S16();
    fVOverlap = reader.S16();
    const bool hasHoriz = reader.U16() != 0;
    const bool hasVert = reader.U16() != 0;
    const bool hasSizeBox = reader.U16() != 0;
    IScrollPaneX(hasHoriz, hasVert, hasSizeBox);
}

void CScrollPane::IScrollPaneX(bool hasHoriz, bool hasVert, bool hasSizeBox)
{
    // Keeps the corner free for the size box or for the meeting point of two bars. It is one less
    // than the bar width, so neighbours share a pixel: in a pane 200 wide the horizontal bar ends
    // at 185 and the vertical one starts at 184.
    const int16_t reserve = (hasSizeBox || (hasHoriz && hasVert)) ? 15 : 0;
    if (hasHoriz) {
        fHBar = new CScrollBar;
        fHBar->IScrollBar(this, nullptr, kOrientHorizontal, static_cast<int16_t>(fWidth - reserve),
                          static_cast<int16_t>(fFrame.left), static_cast<int16_t>(fFrame.bottom - kBarWidth));
        // The bars have no supervisor, so this pointer is their only route for reporting actions;
        // Action does nothing while it is null.
        fHBar->SetScrollPane(this);
        fHBar->SetThumbFunc(ThumbToScrollPane);
    }
    if (hasVert) {
        fVBar = new CScrollBar;
        fVBar->IScrollBar(this, nullptr, kOrientVertical, static_cast<int16_t>(fHeight - reserve),
                          static_cast<int16_t>(fFrame.right - kBarWidth), static_cast<int16_t>(fFrame.top));
        fVBar->SetScrollPane(this);
        fVBar->SetThumbFunc(ThumbToScrollPane);
    }
    if (hasSizeBox) {
        fSizeBox = new CSizeBox;
        fSizeBox->ISizeBox(this, nullptr);
    }
}

void CScrollPane::GetInterior(LongRect* interior) const
{
    *interior = fFrame;
    // The inset of 1 and the 15 taken off for a bar add up to the bar width. With a frame bottom
    // of 100 the interior ends at 84, exactly where the horizontal bar begins.
    InsetLongRect(interior, 1, 1);
    if (fHBar != nullptr)
        interior->bottom -= 15;
    if (fVBar != nullptr)
        interior->right -= 15;
}

void CScrollPane::InstallPanorama(CPanorama* panorama)
{
    // The old panorama is released first so that it no longer refers to this pane. Installing null
    // just detaches: the two calls at the end return early and the bars keep their last values.
    if (fPanorama != nullptr && fPanorama != panorama)
        fPanorama->SetScrollPane(nullptr);
    fPanorama = panorama;
    if (panorama != nullptr)
        panorama->SetScrollPane(this);
    AdjustScrollMax();
    Calibrate();
}

void CScrollPane::SetSteps(int16_t h, int16_t v)
{
    fHStep = h;
    fVStep = v;
}

void CScrollPane::GetSteps(int16_t* h, int16_t* v) const
{
    *h = fHStep;
    *v = fVStep;
}

void CScrollPane::SetOverlaps(int16_t h, int16_t v)
{
    fHOverlap = h;
    fVOverlap = v;
}

void CScrollPane::AdjustScrollMax()
{
    if (fPanorama == nullptr)
        return;
    fPanorama->GetExtent(&fHExtent, &fVExtent);
    fPanorama->GetFrameSpan(&fHSpan, &fVSpan);
    // The scale is the number of panorama units per bar unit, chosen so that the range fits in 16
    // bits. An extent of 500 gives 1; an extent of 40000 gives 2, and with a span of 400 the bar's
    // maximum is 39600 / 2 = 19800.
    fHBarScale = static_cast<int16_t>(fHExtent / 32767 + 1);
    fVBarScale = static_cast<int16_t>(fVExtent / 32767 + 1);
    // A step smaller than the scale could leave the thumb where it was, so steps are raised to at
    // least one bar unit. They are not lowered again when the extent shrinks.
    fHStep = std::max(fHStep, fHBarScale);
    fVStep = std::max(fVStep, fVBarScale);
    int32_t hPos = 0;
    int32_t vPos = 0;
    fPanorama->GetFramePosition(&hPos, &vPos);
    if (fHBar != nullptr) {
        // Taking the larger of the scroll range and the current position keeps the thumb valid
        // when the panorama already stands beyond its normal end.
        fHBar->SetMaxValue(static_cast<int16_t>(std::max(fHExtent - fHSpan, hPos) / fHBarScale));
        fHBar->SetViewSize(fHSpan);
    }
    if (fVBar != nullptr) {
        fVBar->SetMaxValue(static_cast<int16_t>(std::max(fVExtent - fVSpan, vPos) / fVBarScale));
        fVBar->SetViewSize(fVSpan);
    }
}

void CScrollPane::Calibrate()
{
    if (fPanorama == nullptr)
        return;
    int32_t hPos = 0;
    int32_t vPos = 0;
    fPanorama->GetFramePosition(&hPos, &vPos);
    // The division truncates, so position 101 at scale 2 shows as 50. DoThumbDrag makes up for the
    // lost remainder at the end of the range.
    if (fHBar != nullptr)
        fHBar->SetValue(static_cast<int16_t>(hPos / fHBarScale));
    if (fVBar != nullptr)
        fVBar->SetValue(static_cast<int16_t>(vPos / fVBarScale));
}

void CScrollPane::ScrollAxis(CScrollBar* bar, int16_t part, bool horizontal)
{
    if (fPanorama == nullptr)
        return;
    int16_t hStep = 1;
    int16_t vStep = 1;
    // The steps come from the panorama, while the spans, overlaps and scales are those stored by
    // the last AdjustScrollMax.
    fPanorama->GetSteps(&hStep, &vStep);
    int32_t hPos = 0;
    int32_t vPos = 0;
    fPanorama->GetFramePosition(&hPos, &vPos);
    const int32_t step = horizontal ? hStep : vStep;
    const int32_t span = horizontal ? fHSpan : fVSpan;
    const int32_t overlap = horizontal ? fHOverlap : fVOverlap;
    const int32_t position = horizontal ? hPos : vPos;
    const int16_t barScale = horizontal ? fHBarScale : fVBarScale;
    int32_t amount = 0;
    switch (part) {
    case kControlUpButtonPart: amount = -step; break;
    case kControlDownButtonPart: amount = step; break;
    // A page leaves the overlap in view: span 20 with overlap 1 moves 19 units. If the overlap is
    // as large as the span, the page shrinks to a single unit, so it still moves in the right
    // direction.
    case kControlPageUpPart: amount = overlap < span ? -(span - overlap) : -1; break;
    case kControlPageDownPart: amount = std::max<int32_t>(span - overlap, 1); break;
    case kControlIndicatorPart:
        if (bar != nullptr) {
            // The bar already holds the dragged value while the panorama is still at the old
            // place, so the difference is the drag in bar units. At scale 2, value 60 against
            // position 100 gives 60 - 50 = 10, and DoThumbDrag scrolls 20 units.
            const int32_t delta = bar->GetValue() - position / barScale;
            if (delta != 0) {
                if (horizontal)
                    DoThumbDrag(static_cast<int16_t>(delta), 0);
                else
                    DoThumbDrag(0, static_cast<int16_t>(delta));
            }
        }
        // Zero makes the PinnedScrollBy below return early, so the bars are not recalibrated and
        // the thumb stays where the user put it.
        amount = 0;
        break;
    default: break;
    }
    if (horizontal)
        PinnedScrollBy(amount, 0);
    else
        PinnedScrollBy(0, amount);
}

void CScrollPane::DoHorizScroll(int16_t part)
{
    ScrollAxis(fHBar, part, true);
}

void CScrollPane::DoVertScroll(int16_t part)
{
    ScrollAxis(fVBar, part, false);
}

void CScrollPane::DoThumbDrag(int16_t hDelta, int16_t vDelta)
{
    if (fPanorama == nullptr)
        return;
    int32_t hPos = 0;
    int32_t vPos = 0;
    fPanorama->GetFramePosition(&hPos, &vPos);
    LongPt home;
    fPanorama->GetHomePosition(&home);
    // Needs the bar to hold its new value already, because the ends of the range are recognised
    // from it. There the exact distance to home or to the end is used instead of delta times
    // scale. With extent 40001, span 400 and scale 2 the maximum is 19800, which multiplies back
    // to 39600, one unit short of the true end at 39601.
    auto amountFor = [](CScrollBar* bar, int16_t delta, int32_t homeCoord, int32_t position, int32_t extent,
                        int32_t span, int16_t scale) -> int32_t {
        if (delta == 0 || bar == nullptr)
            return 0;
        if (bar->GetValue() == bar->GetMinValue())
            return homeCoord - position;
        if (bar->GetValue() == bar->GetMaxValue())
            return std::max<int32_t>(extent - span - position, 0);
        return delta * scale;
    };
    const int32_t h = amountFor(fHBar, hDelta, home.h, hPos, fHExtent, fHSpan, fHBarScale);
    const int32_t v = amountFor(fVBar, vDelta, home.v, vPos, fVExtent, fVSpan, fVBarScale);
    if (h != 0 || v != 0)
        DoScroll(h, v);
}

void CScrollPane::DoScroll(int32_t h, int32_t v)
{
    if (fPanorama != nullptr)
        fPanorama->Scroll(h, v, true);
}

void CScrollPane::PinnedScrollBy(int32_t h, int32_t v)
{
    if (fPanorama == nullptr)
        return;
    int32_t hPos = 0;
    int32_t vPos = 0;
    fPanorama->GetFramePosition(&hPos, &vPos);
    // Limits a move to what is left: with extent 100, span 20 and position 70, a request for 15
    // gives 10, and from position 5 a request for -20 gives -5. When the frame already reaches
    // past the content, a forward move gives 0.
    auto pin = [](int32_t amount, int32_t f, int32_t e, int32_t s) -> int32_t {
        if (amount < 0)
            return std::max(amount, -f);
        if (e - f - s < 0)
            return 0;
        return std::min(amount, e - f - s);
    };
    // A direction without a bar does not scroll here, whatever amount is asked for.
    const int32_t ph = fHBar != nullptr ? pin(h, hPos, fHExtent, fHSpan) : 0;
    const int32_t pv = fVBar != nullptr ? pin(v, vPos, fVExtent, fVSpan) : 0;
    if (ph == 0 && pv == 0)
        return;
    // The scroll comes first because both calls after it read the panorama's new position.
    DoScroll(ph, pv);
    AdjustScrollMax();
    Calibrate();
}

void CScrollPane::ChangeSize(Rect* delta, bool redraw)
{
    // The range depends on how much the frame shows, so the bars are worked out again after the
    // base class has resized the pane.
    CPane::ChangeSize(delta, redraw);
    AdjustScrollMax();
    Calibrate();
}

// ---- Scroll bar --------------------------------------------------------------------------------------

CScrollBar::CScrollBar() = default;

CScrollBar::~CScrollBar() = default;

void CScrollBar::IScrollBar(CView* enclosure, CBureaucrat* supervisor, Orientation orientation,
                            int16_t length, int16_t hEncl, int16_t vEncl)
{
    // MakeWidget reads the orientation, so it has to be set before a widget is created. Only the
    // length varies; the thickness is fixed, and the bar stretches along its length while keeping
    // to the right or bottom edge.
    fOrientation = orientation;
    if (orientation == kOrientVertical)
        IPane(enclosure, supervisor, kBarWidth, length, hEncl, vEncl, kSizingKeepRight, kSizingStretch);
    else
        IPane(enclosure, supervisor, length, kBarWidth, hEncl, vEncl, kSizingStretch, kSizingKeepBottom);
    fWantsClicks = true;
}

QWidget* CScrollBar::MakeWidget(QWidget* parent)
{
    fBar = new QScrollBar(fOrientation == kOrientVertical ? Qt::Vertical : Qt::Horizontal, parent);
    // Starts the widget from the stored fields, so a maximum, value or view size set before the
    // widget existed is not lost.
    fBar->setRange(0, fMax);
    fBar->setValue(fValue);
    fBar->setPageStep(std::max<int32_t>(fViewSize, 1));
    fBar->setSingleStep(1);
    QObject::connect(fBar, &QAbstractSlider::actionTriggered, fBar, [this](int action) { Action(action); });
    return fBar;
}

void CScrollBar::Action(int action)
{
    // Changing the slider position from code also raises this signal. fSetting marks such changes,
    // which would otherwise come back as user scrolling.
    if (fSetting || fScrollPane == nullptr)
        return;
    int16_t part = 0;
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub: part = kControlUpButtonPart; break;
    case QAbstractSlider::SliderSingleStepAdd: part = kControlDownButtonPart; break;
    case QAbstractSlider::SliderPageStepSub: part = kControlPageUpPart; break;
    case QAbstractSlider::SliderPageStepAdd: part = kControlPageDownPart; break;
    case QAbstractSlider::SliderMove: part = kControlIndicatorPart; break;
    default: return;
    }
    // The slider applies its own step after this signal; the scroll pane's calibration wins.
    if (part == kControlIndicatorPart)
        fValue = static_cast<int16_t>(fBar->sliderPosition());
    if (fOrientation == kOrientHorizontal)
        fScrollPane->DoHorizScroll(part);
    else
        fScrollPane->DoVertScroll(part);
    // Qt takes the slider position as the new value once this handler returns, so writing fValue
    // here decides the result. An arrow click moves the slider by 1, but if the panorama scrolled
    // 10 units at scale 1, Calibrate has set fValue 10 further and that is what the widget shows.
    fSetting = true;
    fBar->setSliderPosition(fValue);
    fSetting = false;
}

void CScrollBar::DoThumbDragged(int16_t delta)
{
    if (fThumbFunc != nullptr)
        fThumbFunc(this, delta);
}

void CScrollBar::SetViewSize(int32_t size)
{
    // Kept even without a widget, for MakeWidget to use. The page step is held at 1 or more.
    fViewSize = size;
    if (fBar != nullptr)
        fBar->setPageStep(std::max<int32_t>(size, 1));
}

int16_t CScrollBar::GetValue() const
{
    return fValue;
}

void CScrollBar::SetValue(int16_t value)
{
    // fValue is the value that counts and the widget only mirrors it. As it is clamped to the
    // current maximum, a larger maximum must be set before a value that needs it.
    fValue = std::clamp<int16_t>(value, 0, fMax);
    if (fBar != nullptr) {
        fSetting = true;
        fBar->setValue(fValue);
        fBar->setSliderPosition(fValue);
        fSetting = false;
    }
}

int16_t CScrollBar::GetMaxValue() const
{
    return fMax;
}

void CScrollBar::SetMaxValue(int16_t value)
{
    // A negative maximum, as when the content is smaller than the frame, becomes 0. Lowering the
    // maximum pulls the value along: value 80 with a new maximum of 50 becomes 50. The panorama is
    // not scrolled by this.
    fMax = std::max<int16_t>(value, 0);
    if (fBar != nullptr) {
        fSetting = true;
        fBar->setRange(0, fMax);
        fSetting = false;
    }
    if (fValue > fMax)
        SetValue(fMax);
}

void CScrollBar::Activate()
{
    CPane::Activate();
    if (fBar != nullptr)
        fBar->setEnabled(true);
}

void CScrollBar::Deactivate()
{
    CPane::Deactivate();
    if (fBar != nullptr)
        fBar->setEnabled(false);
}

// ---- Size box ----------------------------------------------------------------------------------------

CSizeBox::CSizeBox() = default;

void CSizeBox::ISizeBox(CView* enclosure, CBureaucrat* supervisor)
{
    LongRect frame;
    if (enclosure != nullptr)
        enclosure->GetFrame(&frame);
    // Sits in the bottom right corner of the enclosure: with a frame right of 200 the box starts
    // at 184.
    IPane(enclosure, supervisor, kBarWidth, kBarWidth, static_cast<int16_t>(frame.right - kBarWidth),
          static_cast<int16_t>(frame.bottom - kBarWidth), kSizingKeepRight, kSizingKeepBottom);
    fWantsClicks = true;
}

void CSizeBox::Draw(Rect*)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const QRect r(fFrame.left, fFrame.top, fWidth, fHeight);
    painter->fillRect(r, QColor(0xEF, 0xEF, 0xEF));
    painter->setPen(QColor(0x80, 0x80, 0x80));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height, so it
    // is shrunk to keep the outline inside the box.
    painter->drawRect(r.adjusted(0, 0, -1, -1));
    if (IsActive()) {
        // Three diagonal grip lines, at 4, 8 and 12 pixels from the corner, appear only while the
        // box is active. In a box at 0, 0 the shortest runs from (11, 14) to (14, 11).
        for (int i = 4; i <= 12; i += 4)
            painter->drawLine(r.right() - i, r.bottom() - 1, r.right() - 1, r.bottom() - i);
    }
}

void CSizeBox::Activate()
{
    // Returning early when the state is unchanged avoids a needless redraw; a real change needs
    // one because Draw shows the grip lines by state.
    if (PeekActive())
        return;
    CPane::Activate();
    Refresh();
}

void CSizeBox::Deactivate()
{
    if (!PeekActive())
        return;
    // Clears the active flag directly and does not go through CPane::Deactivate, unlike Activate,
    // which does call its base.
    PokeActive(false);
    Refresh();
}
