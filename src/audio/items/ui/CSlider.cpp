/*
 * Implements a slider whose geometry comes from its pictures: ISlider loads the resource, fills
 * the image buffers and derives direction and travel from their sizes. CalcIndicatorRect turns the
 * value into a place, and DoClick does the reverse while the user drags. Changes go through
 * SetSlider, which repaints at once but tells no listener; DoClick and SetSliderMax broadcast.
 * ISlider must run before the slider is used.
 */
#include "audio/items/ui/CSlider.h"

#include "core/LException.h"
#include "framework/views/CPicture.h"
#include "framework/views/PaneTracking.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Resources.h"
#include "platform/windowing/Graphics.h"

#include <QCoreApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QWidget>

#include <algorithm>
#include <string>

namespace {

constexpr int16_t kResourceNotFound = -192;

bool IsEmpty(const Rect& r)
{
    return r.bottom <= r.top || r.right <= r.left;
}

// An empty rectangle is left out rather than merged, because a hidden indicator's all-zero one
// would stretch the result to the pane's corner.
Rect Union(const Rect& a, const Rect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    return Rect{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                std::max(a.right, b.right)};
}

CGraphicsWorld* WorldOfPicture(const QImage& picture)
{
    auto* world = new CGraphicsWorld;
    world->IGraphicsWorld(int16_t(picture.width()), int16_t(picture.height()), 32);
    world->SetPicture(picture);
    return world;
}

QImage RequiredPicture(int16_t id)
{
    const QImage picture = LoadResourcePicture(id);
    if (picture.isNull())
        LException::Throw(kResourceNotFound);
    return picture;
}

}  // namespace

tSliderInfoResource tSliderInfoResource::Load(int16_t id)
{
    const std::optional<std::vector<uint8_t>> bytes =
        platform::GetCompiledFile("data/SLID/" + std::to_string(id));
    if (!bytes)
        LException::Throw(kResourceNotFound);
    // Checked before reading, as the six fields need all 12 bytes; any bytes after them are
    // ignored.
    if (bytes->size() < kSize)
        LException::Throw(kErrParam);
    platform::Reader<platform::ByteOrder::kBigEndian> in(*bytes);
    tSliderInfoResource info;
    info.backgroundPicture = in.S16();
    info.indicatorPicture = in.S16();
    info.unused1 = in.S16();
    info.unused2 = in.S16();
    info.hInset = in.S16();
    info.vInset = in.S16();
    return info;
}

CSlider::CSlider() = default;

CSlider::~CSlider()
{
    // A subclass that shares its buffers with others must clear fOwnsBuffers, or they are deleted
    // here.
    if (fOwnsBuffers) {
        delete fBackground;
        delete fIndicator;
        delete fComposite;
    }
}

void CSlider::ISlider(CView* enclosure, CBureaucrat* supervisor, int16_t h, int16_t v, int16_t sliderId)
{
    const tSliderInfoResource info = tSliderInfoResource::Load(sliderId);
    const QImage background = RequiredPicture(info.backgroundPicture);
    IPane(enclosure, supervisor, int16_t(background.width()), int16_t(background.height()), h, v,
          kSizingKeepLeft, kSizingKeepTop);
    SetWantsClicks(true);
    fMax = 100;
    fValue = 0;
    fHInset = info.hInset;
    fVInset = info.vInset;
    // AllocateBuffers can be overridden, but it must leave a background and an indicator behind,
    // since their bounds are read next.
    AllocateBuffers(info);
    Rect back{};
    Rect knob{};
    fBackground->GetBounds(&back);
    fIndicator->GetBounds(&knob);
    // A square background counts as horizontal.
    fVertical = back.bottom - back.top > back.right - back.left;
    fIndicatorLength = int16_t(fVertical ? knob.bottom - knob.top : knob.right - knob.left);
    const int16_t length = int16_t(fVertical ? back.bottom - back.top : back.right - back.left);
    // The pixels the indicator can move. A background 120 high with insets of 5 and a knob 10 high
    // leaves 120 - 10 - 10 = 100.
    fTravel = int16_t(length - 2 * (fVertical ? fVInset : fHInset) - fIndicatorLength);
}

void CSlider::AllocateBuffers(const tSliderInfoResource& info)
{
    const QImage background = RequiredPicture(info.backgroundPicture);
    fBackground = WorldOfPicture(background);
    fIndicator = WorldOfPicture(RequiredPicture(info.indicatorPicture));
    fComposite = new CGraphicsWorld;
    fComposite->IGraphicsWorld(int16_t(background.width()), int16_t(background.height()), 32);
}

// Leaves an empty rectangle when the value is below 0, which both hit testing and redrawing rely
// on.
void CSlider::CalcIndicatorRect(Rect* rect) const
{
    *rect = Rect{};
    if (fValue < 0 || !fIndicator)
        return;
    fIndicator->GetBounds(rect);
    // Multiplied in 64 bits, so a large maximum can't overflow, then cut to whole pixels: travel
    // 200 and value 26 of 100 give 52. A maximum of 0 keeps the indicator at the start.
    const int32_t along = fMax != 0 ? int32_t(int64_t(fTravel) * fValue / fMax) : 0;
    const int16_t dh = int16_t(fHInset + (fVertical ? 0 : along));
    const int16_t dv = int16_t(fVInset + (fVertical ? along : 0));
    rect->left = int16_t(rect->left + dh);
    rect->right = int16_t(rect->right + dh);
    rect->top = int16_t(rect->top + dv);
    rect->bottom = int16_t(rect->bottom + dv);
}

void CSlider::RedrawIndicatorChange(const Rect& before, const Rect& after)
{
    if (before == after)
        return;
    Rect both = Union(before, after);
    RefreshRect(&both);
    // Painted at once instead of queued, so the indicator keeps up with the pointer during a drag.
    if (QWidget* widget = GetWidget())
        widget->repaint(QRect(both.left, both.top, both.right - both.left, both.bottom - both.top));
}

int32_t CSlider::SetSlider(int32_t value)
{
    // A negative maximum is treated as 0, which keeps the bounds given to clamp in order.
    value = std::clamp(value, int32_t(0), std::max(fMax, int32_t(0)));
    const int32_t old = fValue;
    if (value == old)
        return 0;
    Rect before{};
    // Has to be taken before fValue changes, as the rectangle is computed from it.
    CalcIndicatorRect(&before);
    fValue = value;
    Rect after{};
    CalcIndicatorRect(&after);
    RedrawIndicatorChange(before, after);
    // The old value may be -1, so showing a hidden indicator at 0 answers 1, not 0.
    return value - old;
}

void CSlider::SetSliderMax(int32_t maximum)
{
    if (maximum == fMax)
        return;
    Rect before{};
    CalcIndicatorRect(&before);
    fMax = maximum;
    // At value 0 the indicator stands at the start whatever the maximum, so nothing needs
    // redrawing or reporting. Any other value, -1 included, goes back to 0 and is broadcast.
    if (fValue != 0) {
        fValue = 0;
        Rect after{};
        CalcIndicatorRect(&after);
        RedrawIndicatorChange(before, after);
        BroadcastChange(kSliderMoved, &fValue);
    }
}

void CSlider::DoClick(Point hitPt, int16_t, int32_t)
{
    Rect knob{};
    CalcIndicatorRect(&knob);
    // Only a press on the indicator starts a drag; the background does nothing. The bottom and
    // right edges lie outside, so an empty rectangle is never hit.
    if (hitPt.v < knob.top || hitPt.v >= knob.bottom || hitPt.h < knob.left || hitPt.h >= knob.right)
        return;
    BroadcastChange(kSliderPressed, &fValue);
    QWidget* widget = GetWidget();
    // How far into the indicator the press fell. Taking it off each pointer position keeps the
    // knob from jumping to the pointer.
    const int grab = fVertical ? hitPt.v - knob.top : hitPt.h - knob.left;
    const PointerWatch watch(QCursor::pos());
    while (widget && !watch.Released() && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
        const QPoint at = widget->mapFromGlobal(watch.Global());
        const int start = fVertical ? at.y() - grab - fVInset : at.x() - grab - fHInset;
        // Inverts CalcIndicatorRect, rounding to the nearest value: with travel 200 and maximum
        // 100, start 51 gives (5100 + 100) / 200 = 26. Positions beyond the ends give values out
        // of range, which SetSlider clamps.
        const int32_t value = fTravel > 0 ? int32_t((int64_t(start) * fMax + fTravel / 2) / fTravel) : 0;
        if (SetSlider(value) != 0)
            BroadcastChange(kSliderMoved, &fValue);
    }
    // Sent after every press broadcast, even when there is no widget to track in, so listeners can
    // pair the two.
    BroadcastChange(kSliderReleased, &fValue);
}

void CSlider::Draw(Rect* area)
{
    QPainter* port = GetPort();
    if (!port || !fBackground || !fComposite)
        return;
    const QRect target(area->left, area->top, area->right - area->left, area->bottom - area->top);
    {
        // Composed off screen, so that the indicator never flickers over the background.
        QImage composite = fBackground->GetImage().copy();
        if (fValue >= 0 && fIndicator) {
            Rect knob{};
            CalcIndicatorRect(&knob);
            // Paints on a copy, so the background stays free of old indicators. The painter ends
            // with this block, before the image is handed to fComposite.
            QPainter painter(&composite);
            painter.drawImage(QPoint(knob.left, knob.top), fIndicator->GetImage());
        }
        fComposite->SetPicture(composite);
    }
    // Source and target are the same rectangle, so only the requested area is copied, at its own
    // place.
    port->drawImage(target, fComposite->GetImage(), target);
}
