/*
 * Works out where a source picture lies in a disc picture, and then where that area falls on
 * screen. Known pairs of disc sizes get fixed crops or borders, and the rest are fitted into a 4:3
 * frame. The screen step scales the disc result into the 4:3 centre of the display area.
 */
#include "media/convert/UMediaConverter.h"

#include <cmath>

namespace {

int32_t Width(const Rect& r)
{
    return int32_t(r.right) - int32_t(r.left);
}

int32_t Height(const Rect& r)
{
    return int32_t(r.bottom) - int32_t(r.top);
}

// Takes left before top, while Rect stores top first. Values are cut to 16 bits.
Rect MakeRect(int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

bool Divides(int32_t small, int32_t large)
{
    return small > 0 && large % small == 0;
}

// The standard disc sizes that map onto each other with a fixed crop or border.
bool IsFullHeight(int32_t h)
{
    return h == 480 || h == 576;
}

bool IsHalfHeight(int32_t h)
{
    return h == 240 || h == 288;
}

}  // namespace

Rect UMediaConverter::GetCorrectedMediaRect(const Rect& source, int32_t width, int32_t height)
{
    const int32_t w = Width(source);
    const int32_t h = Height(source);
    const Rect whole = MakeRect(0, 0, width, height);
    // An empty source or target has no shape to keep.
    if (w <= 0 || h <= 0 || width <= 0 || height <= 0)
        return whole;
    // Sizes that are whole multiples in both directions fill the target: 352 x 288 goes onto all
    // of 704 x 576.
    if ((Divides(width, w) && Divides(height, h)) || (Divides(w, width) && Divides(h, height)))
        return whole;
    if (w == 720 && IsFullHeight(h)) {
        // Half of 720 is 360, so -4..356 cuts 4 pixels from each side of a 352 wide picture.
        if (width == 352)
            return MakeRect(-4, 0, 356, height);
        if (width == 704)
            return MakeRect(-8, 0, 712, height);
        return whole;
    }
    if (w == 352 && IsHalfHeight(h))
        return width == 720 ? MakeRect(8, 0, 712, height) : whole;
    if (w == 480 && IsFullHeight(h))
        return whole;

    // Anything else keeps its shape inside a 4:3 frame of the target.
    const int32_t frame43 = 4 * height / 3;
    if (frame43 <= 0)
        return whole;
    // Into 720 x 576 the frame is 768 wide. A 640 x 360 source is wider than 4:3 and gets y = 432,
    // rows 72 to 504; a 480 x 640 source gets x = 405, columns 157 to 562.
    if (float(w) / float(h) <= float(frame43) / float(height)) {
        const int32_t x = int32_t(int64_t(int64_t(w) * height / h) * width / frame43);
        const int32_t margin = width - x;
        return MakeRect(margin / 2, 0, x + margin / 2, height);
    }
    const int32_t y = int32_t(int64_t(h) * frame43 / w);
    const int32_t margin = height - y;
    return MakeRect(0, margin / 2, width, y + margin / 2);
}

Rect UMediaConverter::GetMediaDisplayRect43(const Rect& source, Rect& display, int32_t width, int32_t height)
{
    Rect c = GetCorrectedMediaRect(source, width, height);
    MediaDisplayRect area{double(display.left), double(display.top), double(display.right),
                          double(display.bottom)};
    const double w = area.Width();
    const double h = area.Height();
    if (w > 0 && h > 0) {
        // A 1920 x 1080 display loses 240 on each side and keeps columns 240 to 1680.
        if (h / w > 0.75) {
            const double inset = (h - std::trunc(w * 0.75)) * 0.5;
            area.top += inset;
            area.bottom -= inset;
        } else if (h / w < 0.75) {
            const double inset = (w - std::trunc(h / 0.75)) * 0.5;
            area.left += inset;
            area.right -= inset;
        }
    }
    const double sx = width > 0 ? area.Width() / width : 0;
    const double sy = height > 0 ? area.Height() / height : 0;
    const auto scale = [](int16_t v, double s) { return int32_t(std::trunc(v * s)); };
    const int32_t left = scale(c.left, sx);
    const int32_t right = scale(c.right, sx);
    const int32_t top = scale(c.top, sy);
    const int32_t bottom = scale(c.bottom, sy);
    // `display` must be replaced first, because the source area is offset by its new corner.
    display = MakeRect(int32_t(area.left), int32_t(area.top), int32_t(area.right), int32_t(area.bottom));
    c = MakeRect(left + display.left, top + display.top, right + display.left, bottom + display.top);
    return c;
}
