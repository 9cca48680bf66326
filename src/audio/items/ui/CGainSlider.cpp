/*
 * Maps gains to slider positions in decibels and runs the mouse drag that changes one or both
 * channels. A negative fValue or fOldValue means off the scale, with the decibels then held in
 * fCurrentDb or fOldDb; GetDbValue and GetDbOldValue cover both cases, so read through them. The
 * drag loop moves this slider and its partner and hands both gains to the setter as it goes. The
 * old value is what a drag falls back to: InitDbValue sets it and KeepPresentAsOld replaces it.
 */
#include "audio/items/ui/CGainSlider.h"

#include "audio/items/CSimpleSoundItem.h"
#include "audio/items/ui/CGainSetter.h"
#include "audio/items/ui/CGainSliderDir.h"
#include "core/threads/LXThread.h"
#include "core/ui/CFDraw.h"
#include "framework/app/CDirector.h"
#include "framework/views/CWindow.h"
#include "framework/views/PaneTracking.h"
#include "platform/windowing/Graphics.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QWidget>

#include <cmath>

namespace {

constexpr double kFineStep = 0.1;
constexpr double kCoarseStep = 1.0;
// Half a fine step beyond +12 and -96 dB, so a sum of 0.1 steps that lands a rounding error past
// the end still counts, while 12.1 does not.
constexpr double kOffScaleTop = 12.05;
constexpr double kOffScaleBottom = -96.05;
constexpr int kTrackingMargin = 5;

// The bottom and right edges are outside, so zones that share an edge never both claim a point.
bool InZone(const Rect& r, QPoint p)
{
    return p.y() >= r.top && p.y() < r.bottom && p.x() >= r.left && p.x() < r.right;
}

// The window coordinates of a point on the screen.
QPoint InWindow(const CPane& pane, QPoint global)
{
    QWidget* widget = pane.GetWidget();
    QWidget* window = widget ? widget->parentWidget() : nullptr;
    return window ? window->mapFromGlobal(global) : global;
}

}  // namespace

CGainSlider::~CGainSlider() = default;

double CGainSlider::GainToDb(double gain)
{
    // The logarithm has no finite value at zero, so zero and negative gains read as -96 dB. A gain
    // of 0.5 gives about -6.02.
    return gain > 0 ? 20 * std::log10(gain) : kBottomDecibels;
}

double CGainSlider::DbToGain(double decibels)
{
    // -96 dB comes back as about 0.000016, not as zero.
    return std::pow(10.0, decibels / 20);
}

int32_t CGainSlider::ValueOfDb(double decibels) const
{
    // With a reference of 5 dB, 3.2 dB is value 18. Values grow downwards, so a louder gain has a
    // smaller value.
    if (fFine)
        return int32_t(std::lround((fReference - decibels) * 10));
    // 0 dB is value 12 and -96 dB is value 108.
    return int32_t(std::lround(kTopDecibels - decibels));
}

double CGainSlider::DbOfValue(int32_t value) const
{
    if (fFine)
        return fReference - kFineStep * value;
    return kTopDecibels - value;
}

void CGainSlider::IGainSlider(CView* enclosure, CBureaucrat* supervisor, int16_t h, int16_t v, bool left,
                              CGainSetter* setter)
{
    fLeft = left;
    fSetter = setter;
    // The pictures are the static worlds shared by all sliders of a side, so no single slider may
    // count them as its own.
    fOwnsBuffers = false;
    ISlider(enclosure, supervisor, h, v, left ? kLeftSliderID : kRightSliderID);
    SetSliderMax(fTravel);
    fReference = kTopDecibels;
    const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
    fFine = (keys & Qt::AltModifier) != 0;
    fMoveTogether = (keys & Qt::ControlModifier) != 0;
    CalcZones();
}

void CGainSlider::AllocateBuffers(const tSliderInfoResource& info)
{
    CGraphicsWorld*& background = fLeft ? cLeftColorSlider : cRightColorSlider;
    CGraphicsWorld*& indicator = fLeft ? cLeftColorIndicator : cRightColorIndicator;
    CGraphicsWorld*& buffer = fLeft ? cLeftColorBuffer : cRightColorBuffer;
    // The first slider of a side makes the worlds and stores them through the references; later
    // ones of that side reuse them.
    if (!background) {
        CSlider::AllocateBuffers(info);
        background = fBackground;
        indicator = fIndicator;
        buffer = fComposite;
    }
    fBackground = background;
    fIndicator = indicator;
    fComposite = buffer;
}

int32_t CGainSlider::SetSlider(int32_t value)
{
    const int32_t moved = CSlider::SetSlider(value);
    if (moved != 0)
        DrawNumbers();
    return moved;
}

// Uses the partner's own zone as it stands, so once the partner is set, both sliders need their
// own zones before the link zone comes out right.
void CGainSlider::CalcZones()
{
    int32_t h = 0;
    int32_t v = 0;
    GetEnclosurePosition(&h, &v);
    int16_t width = 0;
    int16_t height = 0;
    GetLengths(&width, &height);
    // A quarter of the width is left out on each side: a slider 40 wide at 100 reacts from 110 to
    // 130.
    fOwnZone = Rect{int16_t(v), int16_t(h + width / 4), int16_t(v + height), int16_t(h + width - width / 4)};
    if (!fPartner)
        return;
    const Rect& partner = fPartner->GetOwnZone();
    fPartnerZone = partner;
    const Rect& leftZone = fLeft ? fOwnZone : partner;
    const Rect& rightZone = fLeft ? partner : fOwnZone;
    // The gap between the two own zones, where a drag sets both channels.
    fLinkZone = Rect{fOwnZone.top, leftZone.right, fOwnZone.bottom, rightZone.left};
}

double CGainSlider::GetDbValue() const
{
    return fValue < 0 ? fCurrentDb : DbOfValue(fValue);
}

double CGainSlider::GetDbOldValue() const
{
    return fOldValue < 0 ? fOldDb : DbOfValue(fOldValue);
}

void CGainSlider::GoOffScale(double decibels)
{
    fCurrentDb = decibels;
    if (fValue >= 0) {
        // The indicator's place must be taken before the value becomes -1, so that the spot it
        // leaves can be redrawn.
        Rect before{};
        CalcIndicatorRect(&before);
        SetRawValue(-1);
        RedrawIndicatorChange(before, Rect{});
    }
    DrawNumbers();
}

void CGainSlider::PutOnScale(int32_t value)
{
    // Off the scale there is no indicator to move from, so the whole slider is redrawn instead.
    if (fValue < 0) {
        SetRawValue(value);
        Refresh();
    } else {
        SetSlider(value);
    }
    DrawNumbers();
}

// On the scale the decibels are rounded to a step, so 3.4 dB on the coarse scale reads 3; off it
// they are kept exactly.
void CGainSlider::SetDbOn(double decibels)
{
    const int32_t value = ValueOfDb(decibels);
    if (value >= 0 && value <= fMax) {
        PutOnScale(value);
    } else {
        GoOffScale(decibels);
    }
}

void CGainSlider::InitDbValue(double decibels, double reference)
{
    // Must come first, since ValueOfDb measures from the reference in fine mode.
    fReference = reference;
    // A gain beyond the scale is shown as it is and kept as it is, in either mode.
    const int32_t value = ValueOfDb(decibels);
    if (value < 0 || value > fMax) {
        SetRawValue(-1);
        fOldValue = -1;
        fCurrentDb = decibels;
        fOldDb = decibels;
    } else {
        SetRawValue(value);
        fOldValue = value;
        fCurrentDb = decibels;
        fOldDb = decibels;
    }
    Refresh();
}

void CGainSlider::ChangeToFine(double reference)
{
    if (fFine)
        return;
    // Both readings are taken before the mode and reference change, because the same values mean
    // other decibels afterwards.
    const double now = GetDbValue();
    const double old = GetDbOldValue();
    fFine = true;
    fReference = reference;
    const auto onScale = [this](int32_t value) { return value >= 0 && value <= fMax ? value : -1; };
    SetRawValue(onScale(ValueOfDb(now)));
    fCurrentDb = now;
    fOldValue = onScale(ValueOfDb(old));
    fOldDb = old;
    Refresh();
    DrawNumbers();
}

void CGainSlider::KeepPresentAsOld()
{
    fOldValue = fValue;
    fOldDb = GetDbValue();
    DrawNumbers();
}

// Positive steps lower the gain. In fine mode with reference 1.2, going 5 steps up from value 0
// gives 1.7 dB, which is value -5 and so off the scale. A move past the outer limits is dropped
// and the gain stays.
void CGainSlider::SetSliderDiff(int32_t steps)
{
    if (steps == 0)
        return;
    if (!fFine && fValue >= 0) {
        SetSlider(fValue + steps);
        DrawNumbers();
        return;
    }
    const double decibels = GetDbValue() - (fFine ? kFineStep : kCoarseStep) * steps;
    const int32_t value = ValueOfDb(decibels);
    if (value >= 0 && value <= fMax)
        SetDbOn(decibels);
    else if (decibels > kOffScaleBottom && decibels < kOffScaleTop)
        GoOffScale(decibels);
}

void CGainSlider::RestoreOldValue()
{
    if (fOldValue >= 0) {
        PutOnScale(fOldValue);
        return;
    }
    // Skips the redraw when the slider already is off the scale at the old decibels. Exact
    // comparison works because these are stored copies, not recomputed.
    const bool differs = fCurrentDb != fOldDb || fValue >= 0;
    if (differs)
        GoOffScale(fOldDb);
}

void CGainSlider::Draw(Rect* area)
{
    CSlider::Draw(area);
    // Tells DrawNumbers that the port may be painted on; calls from elsewhere only schedule a
    // repaint.
    fDrawing = true;
    DrawNumbers();
    fDrawing = false;
}

void CGainSlider::DrawNumbers()
{
    QWidget* widget = GetWidget();
    if (!widget)
        return;
    QPainter* port = fDrawing ? GetPort() : nullptr;
    // Outside a paint the numbers are drawn by the next one.
    if (!port) {
        widget->update(QRect(0, 0, widget->width(), kNumberBand));
        widget->update(QRect(0, widget->height() - kNumberBand, widget->width(), kNumberBand));
        return;
    }
    const CFDrawContext context(kThemeSmallSystemFont, kThemeStateActive);
    const QColor background = QApplication::palette().color(QPalette::Window);
    port->save();
    port->setFont(CFDraw::FontFor(context));
    port->setPen(QApplication::palette().color(QPalette::WindowText));
    // Inside the picture's edge.
    const QRect top(1, 1, widget->width() - 2, kNumberBand - 1);
    const QRect bottom(1, widget->height() - kNumberBand, widget->width() - 2, kNumberBand - 1);
    port->fillRect(top, background);
    port->fillRect(bottom, background);
    // The present gain goes at the top, the one to fall back to at the bottom.
    const TCFString now = DoubleToString00x0(GetDbValue());
    const TCFString old = DoubleToString00x0(GetDbOldValue());
    const QFontMetrics metrics(port->font());
    port->drawText(QPoint((widget->width() - metrics.horizontalAdvance(now.Ref())) / 2, 10), now.Ref());
    port->drawText(QPoint((widget->width() - metrics.horizontalAdvance(old.Ref())) / 2, widget->height() - 3),
                   old.Ref());
    port->restore();
}

// Each pass of the loop may switch to fine mode, then either keeps the present gains as old or
// follows the pointer, and reports both gains. Because reports go out during the drag, falling
// back means setting the old gains again.
bool CGainSlider::MouseUpInSlider(CGainSlider** next)
{
    *next = nullptr;
    CGainSlider* partner = fPartner;
    auto reportGains = [this, partner] {
        const CGainSlider* left = fLeft ? this : partner;
        const CGainSlider* right = fLeft ? partner : this;
        KGainArray gains;
        // A missing partner counts as 0 dB, a factor of 1.
        gains[0] = DbToGain(left ? left->GetDbValue() : 0);
        gains[1] = DbToGain(right ? right->GetDbValue() : 0);
        if (fSetter)
            fSetter->SetGains(gains);
        LXThreadYield();
        if (auto* document = dynamic_cast<CDirector*>(gVeskoCddaDoc))
            if (CWindow* window = document->GetWindow())
                window->Update();
    };
    int16_t width = 0;
    int16_t height = 0;
    GetLengths(&width, &height);
    int32_t paneH = 0;
    int32_t paneV = 0;
    GetEnclosurePosition(&paneH, &paneV);
    const int low = fVInset + kTrackingMargin;
    const int high = height - fVInset - kTrackingMargin;

    QPoint last = QCursor::pos();
    const PointerWatch watch(last);
    while (!watch.Released() && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        const Qt::KeyboardModifiers keys = QGuiApplication::queryKeyboardModifiers();
        // Window managers often keep a press with Alt for moving windows, so Alt also counts once the
        // button is down. The reference keeps the indicator under the pointer: at coarse value v,
        // d = 12 - v and d + v / 10 lie at or below +12 dB, with the scale's bottom at or above -96.
        if ((keys & Qt::AltModifier) != 0 && !fFine) {
            // At coarse value 12, which is 0 dB, the reference becomes 1.2, and 0 dB is again
            // value 12 on the fine scale.
            const double reference =
                fValue >= 0 ? GetDbValue() + kFineStep * fValue : CGainSliderDir::FineReference(GetDbValue());
            ChangeToFine(reference);
            if (partner)
                partner->ChangeToFine(reference);
        }
        const bool shift = (keys & Qt::ShiftModifier) != 0;
        // Shift makes the present gains of both sliders the old ones. The test for a difference
        // lets the next pass follow the pointer again while Shift is still held.
        if (shift && partner &&
            (fValue != fOldValue || partner->fValue != partner->fOldValue ||
             GetDbValue() != GetDbOldValue() || partner->GetDbValue() != partner->GetDbOldValue())) {
            KeepPresentAsOld();
            partner->KeepPresentAsOld();
        } else {
            const QPoint mouse = InWindow(*this, watch.Global());
            if (partner && InZone(fPartnerZone, mouse)) {
                // This slider gives up its change before the partner takes over. No report is made
                // on this path.
                RestoreOldValue();
                *next = partner;
                return false;
            }
            // The inner maximum keeps the bounds in order for std::clamp when the slider is too
            // short for its margins.
            const int v = std::clamp(int(mouse.y() - paneV), low, std::max(low, high));
            // Half the travel is added to round to the nearest value, in 64 bits so the product
            // cannot overflow.
            const int32_t value =
                fTravel > 0 ? int32_t((int64_t(v - low) * fMax + fTravel / 2) / fTravel) : 0;
            if (InZone(fOwnZone, mouse)) {
                if (fMoveTogether && partner) {
                    const int32_t before = fValue;
                    SetDbOn(DbOfValue(value));
                    // The partner moves by the same number of steps: from 12 to 15 here takes a
                    // partner at 20 to 23. If this slider was off the scale there is no step
                    // count, and the partner stays.
                    partner->SetSliderDiff(before >= 0 ? fValue - before : 0);
                } else {
                    if (partner)
                        partner->RestoreOldValue();
                    SetDbOn(DbOfValue(value));
                }
            } else if (partner && InZone(fLinkZone, mouse)) {
                SetDbOn(DbOfValue(value));
                // The partner gets this slider's decibels, not its position, so with another
                // reference its indicator can stand elsewhere or leave the scale.
                partner->SetDbOn(DbOfValue(value));
            } else {
                // Outside all zones both return to their old gains, and the report below passes
                // those on.
                RestoreOldValue();
                if (partner)
                    partner->RestoreOldValue();
            }
        }
        reportGains();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    last = watch.Global();
    const QPoint mouse = InWindow(*this, last);
    // A release over the partner's own zone gives false with a null next, unlike the handover
    // inside the loop.
    return InZone(fOwnZone, mouse) || (partner && InZone(fLinkZone, mouse));
}
