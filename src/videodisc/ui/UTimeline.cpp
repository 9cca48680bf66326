/*
 * Draws a timeline band with its markers, and converts times in 90 kHz ticks to positions and
 * texts. TimeToXPos is the base of the geometry: CalculateMarkerRects builds a marker's body and
 * handles on it, and DrawMarker paints those rectangles. The pictures are shared by all callers
 * and loaded by Initialize. While they are absent, plain rectangles take their place, and band and
 * handles decide this separately.
 */
#include "videodisc/ui/UTimeline.h"

#include "views/images/UCGImagePool.h"

#include <QPainter>

#include <array>

namespace {

// The band's caps and middle, and the marker handles; drawings, so that they stay sharp on dense screens.
enum Image { kLeft, kCentre, kRight, kMarkerBegin, kMarkerEnd, kImageCount };
// The names stand in the order of the Image enumerators, since Initialize uses one index for both
// arrays.
constexpr std::array<const char*, kImageCount> kImageNames = {"TLDL.svg", "TLDC.svg", "TLDR.svg",
                                                              "TLDMarkerBegin.svg", "TLDMarkerEnd.svg"};

std::array<TCGImage, kImageCount>& Images()
{
    // A function-local static is built on first use, so it does not depend on the start-up order
    // of other globals.
    static std::array<TCGImage, kImageCount> images;
    return images;
}

// The caps reach past the band: 3 points left of it and 2 above, 16 wide and 22 high.
constexpr float kCapOutsetX = 3;
constexpr float kCapOutsetY = 2;
constexpr float kCapWidth = 16;
constexpr float kCapHeight = 22;

// The image is dereferenced unchecked: callers test HasBandImages or HasHandleImages first.
void DrawImage(CGContext* context, const TCGImage& image, const TRect& rect)
{
    context->Painter().drawImage(rect.ToQRectF(), *image.Get());
}

bool Intersects(const TRect& a, const TRect& b)
{
    return a.ToQRectF().intersects(b.ToQRectF());
}

void FillRect(CGContext* context, const TRect& rect, const QColor& colour)
{
    context->Painter().fillRect(rect.ToQRectF(), colour);
}

void FillAndStroke(CGContext* context, const TRect& rect, const QColor& colour)
{
    QPainter& painter = context->Painter();
    painter.fillRect(rect.ToQRectF(), colour);
    painter.save();
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    // Without a brush drawRect adds only the outline; a second translucent fill would darken the
    // rectangle.
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(rect.ToQRectF());
    painter.restore();
}

}  // namespace

// Only empty slots are loaded, so a repeated call is cheap and tries again any picture that did
// not load before.
void UTimeline::Initialize()
{
    for (size_t i = 0; i < kImageCount; ++i)
        if (!Images()[i])
            Images()[i] = UCGImagePool::GetImage(kImageNames[i]);
}

// Until the next Initialize the drawing uses the plain rectangles, and marker handles change size
// and place accordingly.
void UTimeline::ReleaseImages()
{
    for (TCGImage& image : Images())
        image = TCGImage();
}

bool UTimeline::HasBandImages()
{
    return Images()[kLeft] && Images()[kCentre] && Images()[kRight];
}

bool UTimeline::HasHandleImages()
{
    return Images()[kMarkerBegin] && Images()[kMarkerEnd];
}

// The end of the movie falls on the band's last point, not one past it, hence the width less 1.
// With a band at x 10, 101 wide, and a duration of 900, time 450 gives 60 and time 900 gives 110.
// Times outside 0 ... duration are not clamped and land outside the band.
float UTimeline::TimeToXPos(int64_t t, int64_t duration, const TRect& band)
{
    if (duration <= 0)
        return band.MinX();
    const double ratio = double(t) / double(duration);
    return float(band.MinX() + ratio * (band.Width() - 1));
}

void UTimeline::CalculateMarkerRects(const KavriMarker& marker, const TRect& band, int64_t duration,
                                     TRect& body, TRect& startHandle, TRect& endHandle)
{
    const float x0 = TimeToXPos(marker.Start(), duration, band);
    const float x1 = TimeToXPos(marker.End(), duration, band);
    // The extra point includes the end position itself. In the band at x 10, 101 wide, a marker
    // from 450 to 900 of 900 runs from 60 to 110: its body is 51 wide and ends at 111, the band's
    // own edge. A marker of no length is still one point wide.
    body = TRect(x0, band.MinY(), x1 + 1 - x0, band.Height());
    if (HasHandleImages()) {
        startHandle = TRect(x0 - kStartHandleOverhang, body.MinY(), kStartHandleWidth, kHandleHeight);
        // The picture handle overlaps the last 2 points of the body; for a body from 60 to 111 it
        // starts at 109.
        endHandle = TRect(x0 + body.Width() - 2, body.MinY(), kEndHandleWidth, kHandleHeight);
    } else {
        // Plain handles hang below the band, on either side of the body and without overlapping
        // it.
        startHandle = TRect(x0 - kPlainHandleSize, body.MaxY(), kPlainHandleSize, kPlainHandleSize);
        endHandle = TRect(x1 + 1, body.MaxY(), kPlainHandleSize, kPlainHandleSize);
    }
}

TCFString UTimeline::BuildTimeString(int64_t t, int64_t frameDuration, bool& longForm)
{
    int64_t seconds = t / 90000;
    // Frames are counted from the remainder after whole seconds, so this must come before
    // `seconds` is reduced to 0 ... 59. At 3600 ticks a frame, t = 5895000 is 65 seconds and 45000
    // ticks, thus 12 frames: "01:05.12". A frame duration of 0 leaves the frames out: "01:05".
    const int64_t frames = frameDuration != 0 ? (t - seconds * 90000) / frameDuration : 0;
    int64_t minutes = seconds / 60;
    seconds %= 60;
    const int64_t hours = minutes / 60;
    minutes %= 60;
    // Set from the time alone: from one hour on, the text gains an hours field.
    longForm = hours > 0;
    const int m = int(minutes), s = int(seconds), f = int(frames), h = int(hours);
    if (!longForm)
        return frameDuration != 0 ? TCFString::CFPrintf("%.2d:%.2d.%.2d", m, s, f)
                                  : TCFString::CFPrintf("%.2d:%.2d", m, s);
    return frameDuration != 0 ? TCFString::CFPrintf("%.2d:%.2d:%.2d.%.2d", h, m, s, f)
                              : TCFString::CFPrintf("%.2d:%.2d:%.2d", h, m, s);
}

void UTimeline::DrawTimeline(CGContext* context, const TRect& band, const TRect& dirty)
{
    if (!HasBandImages()) {
        FillRect(context, band, QColor::fromRgbF(0.1f, 0.1f, 1.0f, 0.3f));
        return;
    }
    const TRect left(band.MinX() - kCapOutsetX, band.MinY() - kCapOutsetY, kCapWidth, kCapHeight);
    if (Intersects(left, dirty))
        DrawImage(context, Images()[kLeft], left);
    TRect right = left;
    right.MoveBy(band.Width() - 2 * kCapOutsetX, 0);
    if (Intersects(right, dirty))
        DrawImage(context, Images()[kRight], right);
    const TRect centre(left.MaxX(), left.MinY(), right.MinX() - left.MaxX(), kCapHeight);
    // The middle fills what the caps leave, the band's width less 22: 78 points for a band of 100.
    // At 22 or less the caps meet or overlap and there is no middle to draw.
    if (centre.Width() > 0 && Intersects(centre, dirty))
        DrawImage(context, Images()[kCentre], centre);
}

// `selected` matters only for the plain look, and `drawHandles` and `dirty` only for the pictures.
void UTimeline::DrawMarker(CGContext* context, const TRect& dirty, const TRect& band, int64_t duration,
                           const KavriMarker& marker, bool selected, bool drawHandles)
{
    TRect body, startHandle, endHandle;
    CalculateMarkerRects(marker, band, duration, body, startHandle, endHandle);
    if (HasHandleImages()) {
        // What lies outside the kept stretch is shaded; the shading of several markers adds up.
        const QColor shade = QColor::fromRgbF(0, 0, 0, 0.3f);
        // The comparisons keep the shaded rectangles from getting a zero or negative width when
        // the marker reaches an edge of the band.
        if (body.MinX() > band.MinX())
            FillRect(context, TRect(band.MinX(), band.MinY(), body.MinX() - band.MinX(), band.Height()),
                     shade);
        if (body.MaxX() < band.MaxX())
            FillRect(context, TRect(body.MaxX(), band.MinY(), band.MaxX() - body.MaxX(), band.Height()),
                     shade);
        if (drawHandles) {
            if (Intersects(startHandle, dirty))
                DrawImage(context, Images()[kMarkerBegin], startHandle);
            if (Intersects(endHandle, dirty))
                DrawImage(context, Images()[kMarkerEnd], endHandle);
        }
        return;
    }
    const QColor fill = QColor::fromRgbF(0, 0, 0, selected ? 0.5f : 0.2f);
    FillAndStroke(context, body, fill);
    FillAndStroke(context, startHandle, fill);
    FillAndStroke(context, endHandle, fill);
}
