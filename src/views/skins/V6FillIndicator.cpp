/*
 * Paints a quarter-circle fill gauge and moves it gradually from one fill to the next. SetSizes
 * stores the new sizes at once, then either jumps the shown values to them or starts the timer,
 * whose ticks call Step to bring the shown values closer. Draw works from the shown values and the
 * current capacity, and takes its geometry from Sectors. The images loaded in InitializeSelf also
 * fix the dial's size, since Draw measures the empty image.
 */
#include "views/skins/V6FillIndicator.h"

#include "core/ScopeExit.h"
#include "core/ui/UCarbon.h"
#include "views/skins/USkinImages.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

constexpr float kDialInset = 3;
constexpr double kSectorGap = 0.02;
constexpr double kSectorAlpha = 0.9;
constexpr double kOverBase = 0.3;
constexpr int kTickMs = 1000 / 60;
constexpr int kArcPoints = 48;

// The fill as a share of all the discs together: 300 used on 4 discs of 100 gives 0.75. A zero
// count or capacity is taken as 1, so there is no division by zero.
double Fraction(int32_t used, int32_t capacity, int32_t discs)
{
    return double(used) / (double(discs == 0 ? 1 : discs) * double(capacity == 0 ? 1 : capacity));
}

int32_t DiscsShown(int32_t discs)
{
    return std::clamp(discs, 1, V6FillIndicator::kMostDiscs);
}

}  // namespace

V6FillIndicator::V6FillIndicator(QWidget* view) : TViewPlus(view, false)
{
    fAnimation.setInterval(kTickMs);
    QObject::connect(&fAnimation, &QTimer::timeout, [this] { Step(); });
}

void V6FillIndicator::InitializeSelf(TCarbonEvent&)
{
    fFullImage = USkinImages::GetImage(TCFString("V6FillIndicatorFull.png"));
    fEmptyImage = USkinImages::GetImage(TCFString("V6FillIndicatorEmpty.png"));
    fOverImage = USkinImages::GetImage(TCFString("V6FillIndicatorOver.png"));
    fYellowImage = USkinImages::GetImage(TCFString("V6FillIndicatorYellow.png"));
}

void V6FillIndicator::GetSizes(int32_t* used, int32_t* capacity, int32_t* discs) const
{
    if (used != nullptr)
        *used = fUsed;
    if (capacity != nullptr)
        *capacity = fCapacity;
    if (discs != nullptr)
        *discs = fDiscs;
}

void V6FillIndicator::GetShown(int32_t* used, int32_t* discs) const
{
    if (used != nullptr)
        *used = fShownUsed;
    if (discs != nullptr)
        *discs = fShownDiscs;
}

void V6FillIndicator::SetSizes(int32_t used, int32_t capacity, int32_t discs)
{
    const bool changes = used != fUsed || capacity != fCapacity || discs != fDiscs;
    const bool animate = fDiscs != -1 && changes && GetOwner() != nullptr;
    if (animate) {
        // Option and Shift together stretch the animation to 60 ticks of 16 ms, about a second,
        // instead of 7.
        fSteps = UEvents::OptionKeyIsDown() && UEvents::ShiftKeyIsDown() ? kSlowSteps : kSteps;
        // An animation under way starts again from what it shows.
        fFromFraction = Fraction(fShownUsed, fCapacity, fShownDiscs);
        fFromDiscs = fShownDiscs;
        fToFraction = Fraction(used, capacity, discs);
        fStep = 0;
    }
    // The starting fraction above needs the old capacity, so these assignments come after it; Step
    // below needs the new values, so they come before it.
    fUsed = used;
    fCapacity = capacity;
    fDiscs = discs;
    if (animate) {
        // With fStep at 0 this keeps the old fraction but restates it in the new capacity, which
        // Draw already uses: 50 of 100 becomes 100 when the capacity turns to 200.
        Step();
        fAnimation.start();
        return;
    }
    // Setting the same sizes again during an animation also ends up here and jumps straight to the
    // final values.
    fAnimation.stop();
    fShownUsed = used;
    fShownDiscs = discs;
    if (GetOwner() != nullptr)
        Invalidate();
}

void V6FillIndicator::Step()
{
    // The last tick copies the real sizes, so no rounding from the interpolation stays on the
    // dial.
    if (fStep >= fSteps) {
        fAnimation.stop();
        fShownUsed = fUsed;
        fShownDiscs = fDiscs;
        Invalidate();
        return;
    }
    const double f = fFromFraction + (fToFraction - fFromFraction) / fSteps * fStep;
    // Rounded to the nearest whole disc: going from 1 to 4 in 7 steps, fStep 3 gives 2.29 and
    // shows 2.
    const int32_t k = int32_t(double(fDiscs - fFromDiscs) / fSteps * fStep + fFromDiscs + 0.5);
    fShownDiscs = k == 0 ? 1 : k;
    fShownUsed = int32_t(f * double(fCapacity) * fShownDiscs + 0.5);
    ++fStep;
    Invalidate();
}

std::vector<V6FillIndicator::Sector> V6FillIndicator::Sectors(int32_t used, int32_t capacity, int32_t discs)
{
    // Counted in discs here, not as a share of the total: 250 used with a capacity of 100 is 2.5,
    // so three discs get two full sectors and a half one. Whatever exceeds the last disc is
    // dropped.
    const double fraction = double(used) / double(capacity == 0 ? 1 : capacity);
    const int32_t n = DiscsShown(discs);
    if (fraction > 1 && n <= 1)
        return {};
    std::vector<Sector> sectors;
    const double step = (std::numbers::pi / 2) / n;
    double remaining = fraction;
    for (int32_t i = 0; i < n; ++i) {
        const double start = std::numbers::pi + step * i;
        const double part = std::min(1.0, remaining);
        remaining = std::max(0.0, remaining - part);
        const double sweep = part * step;
        // The gap is left out for a sliver narrower than itself, which would otherwise end before
        // it starts.
        const double end = start + sweep - (sweep > kSectorGap ? kSectorGap : 0);
        sectors.push_back(Sector{start, end});
    }
    return sectors;
}

void V6FillIndicator::Draw(const QRegion&, CGContext* context)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    const CGSize size = USkinImages::SizeOf(fEmptyImage);
    const TRect r(0, 0, size.width, size.height);
    // A view smaller than the skin shows the whole dial, shrunk into its lower right corner, rather
    // than a clipped piece of it.
    const TRect bounds = Bounds();
    const double scale =
        size.width > 0 && size.height > 0
            ? std::min({1.0, double(bounds.Width()) / size.width, double(bounds.Height()) / size.height})
            : 1.0;
    painter.save();
    // Covers the early return for an overflowing disc as well as the normal end.
    ScopeExit fitted([&painter] { painter.restore(); });
    painter.translate(bounds.MaxX() - size.width * scale, bounds.MaxY() - size.height * scale);
    painter.scale(scale, scale);
    USkinImages::DrawIn(context, fEmptyImage, r);
    const double fraction = double(fShownUsed) / double(fCapacity == 0 ? 1 : fCapacity);
    if (fraction > 1 && DiscsShown(fShownDiscs) <= 1) {
        USkinImages::DrawIn(context, fYellowImage, r);
        painter.save();
        // The warning grows stronger with the excess: a fraction of 1.2 gives an opacity of 0.5,
        // and 1.7 or more is opaque.
        painter.setOpacity(std::min(1.0, fraction - 1 + kOverBase));
        USkinImages::DrawIn(context, fOverImage, r);
        painter.restore();
        return;
    }
    TRect dial = r;
    dial.Inset(kDialInset, kDialInset);
    const QPointF corner(dial.MaxX(), dial.MaxY());
    const double radius = dial.Width();
    for (const Sector& sector : Sectors(fShownUsed, fCapacity, fShownDiscs)) {
        if (sector.end <= sector.start)
            continue;
        // A pie slice around the lower right corner, its arc made of 48 short lines. Since y grows
        // downwards, angles rising from pi run from the left upwards. The slice serves as a clip,
        // through which the full image shows in its usual place.
        QPainterPath path(corner);
        for (int i = 0; i <= kArcPoints; ++i) {
            const double angle = sector.start + (sector.end - sector.start) * i / kArcPoints;
            path.lineTo(corner + QPointF(std::cos(angle), std::sin(angle)) * radius);
        }
        path.closeSubpath();
        painter.save();
        painter.setOpacity(kSectorAlpha);
        painter.setClipPath(path, Qt::IntersectClip);
        USkinImages::DrawIn(context, fFullImage, r);
        painter.restore();
    }
}
