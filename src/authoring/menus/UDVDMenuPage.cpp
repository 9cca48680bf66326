#include "authoring/menus/UDVDMenuPage.h"

#include <cmath>

namespace UDVDMenu {

namespace {

constexpr int32_t kFrameWidth = 720;
constexpr int32_t kPALLines = 576;
constexpr int32_t kNTSCLines = 480;
// Buttons keep off the outermost rows and columns of the frame.
constexpr int32_t kSafeEdge = 2;

int32_t Round(float value)
{
    return int32_t(std::trunc(value + 0.5f));
}

}  // namespace

void ScaleRectToDVD(Rect& r, bool pal, const Rect& page)
{
    const float sy = float(page.bottom - page.top) / float(pal ? kPALLines : kNTSCLines);
    const float sx = float(page.right - page.left) / float(kFrameWidth);
    int32_t top = Round(float(r.top) / sy) - 1;
    int32_t left = Round(float(r.left) / sx) - 1;
    int32_t bottom = Round(float(r.bottom) / sy) + 1;
    int32_t right = Round(float(r.right) / sx) + 1;
    const int32_t maxY = (pal ? kPALLines : kNTSCLines) - kSafeEdge;
    const int32_t maxX = kFrameWidth - kSafeEdge;
    if (top < kSafeEdge)
        top = kSafeEdge;
    if (top > maxY)
        top = maxY;
    if (left < kSafeEdge)
        left = kSafeEdge;
    if (left > maxX)
        left = maxX;
    if (bottom < top)
        bottom = top;
    if (bottom > maxY)
        bottom = maxY;
    if (right < left)
        right = left;
    if (right > maxX)
        right = maxX;
    r = Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

Rect GetCorrectedMediaRect(const Rect& media, int32_t width, int32_t height)
{
    const int64_t mw = media.right - media.left;
    const int64_t mh = media.bottom - media.top;
    int64_t dx = 0, dy = 0;
    // A picture without area fills the whole area rather than dividing by zero.
    if (mw > 0 && mh > 0) {
        const int64_t h = width * mh / mw;
        if (h <= height) {
            dy = height - h;
        } else {
            dx = width - mw * height / mh;
        }
    }
    return Rect{int16_t(dy / 2), int16_t(dx / 2), int16_t(height - dy / 2), int16_t(width - dx / 2)};
}

}  // namespace UDVDMenu
