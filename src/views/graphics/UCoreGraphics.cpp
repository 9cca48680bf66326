/*
 * Computes fade masks, rounded outlines and a window function. The outline is left as the
 * context's current path, ready for FillPath or StrokePath, with its radius settled by
 * EffectiveRadius.
 */
#include "views/graphics/UCoreGraphics.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

TCGImage UCoreGraphics::CreateShadeMaskImage(CGPoint start, CGPoint rampStart, CGPoint end, CGPoint)
{
    // Unless the x values are exactly equal the mask runs horizontally and the y values are
    // ignored.
    const bool vertical = end.x == start.x;
    const auto along = [vertical](CGPoint point) { return vertical ? point.y : point.x; };
    // The length is truncated, so points less than one unit apart give an empty image.
    const int n = int(std::fabs(along(end) - along(start)));
    if (n <= 0)
        return TCGImage();
    int total = std::min(int(std::fabs(along(end) - along(start))), n);
    int solid = std::min(std::min(int(std::fabs(along(rampStart) - along(start))), n), total);
    QImage mask(vertical ? 1 : n, vertical ? n : 1, QImage::Format_Alpha8);
    if (mask.isNull())
        return TCGImage();
    // With start 0, rampStart 4 and end 10, pixels 0 to 4 are 255, pixel 5 is 212 and pixel 9 is
    // 42. Index 0 is the start, even when end lies above or left of it.
    std::vector<uint8_t> ramp(size_t(n), 0);
    for (int i = 0; i < n; ++i) {
        if (i < solid)
            ramp[size_t(i)] = 255;
        else if (i < total)
            ramp[size_t(i)] = uint8_t(255.0f - float(i - solid) * 255.0f / float(total - solid));
    }
    // Written through scanLine because QImage pads its rows to four bytes, even in a
    // one-pixel-wide mask.
    for (int i = 0; i < n; ++i)
        *(vertical ? mask.scanLine(i) : mask.scanLine(0) + i) = ramp[size_t(i)];
    return TCGImage(std::move(mask));
}

float UCoreGraphics::EffectiveRadius(const TRect& rect, float radius)
{
    const float shorter = std::min(rect.Width(), rect.Height());
    // For a 100 by 40 rectangle, 30 is held to 20, while 0.25 counts as a fraction and gives 10.
    if (radius > 0.5f)
        return 2 * radius > shorter ? shorter / 2 : radius;
    if (radius > 0)
        return shorter * radius;
    return 0;
}

void UCoreGraphics::RoundedRectPath(CGContext* context, const TRect& rect, float radius)
{
    const float r = EffectiveRadius(rect, radius);
    const float x = rect.Origin().x, y = rect.Origin().y, w = rect.Width(), h = rect.Height();
    QPainterPath& path = context->Path();
    // Replaces whatever path the context was building.
    path = QPainterPath();
    // Each corner is a quarter circle; the arcs turn the same way, so the outline runs round once.
    const auto corner = [&path, r](float cx, float cy, double fromDegrees) {
        // Qt counts angles counter-clockwise from three o'clock, so the corner starting at 270
        // leads from the bottom edge to the right one.
        path.arcTo(QRectF(cx - r, cy - r, 2 * r, 2 * r), fromDegrees, 90);
    };
    path.moveTo(x + r, y + h);
    path.lineTo(x + w - r, y + h);
    corner(x + w - r, y + h - r, 270);
    path.lineTo(x + w, y + r);
    corner(x + w - r, y + r, 0);
    path.lineTo(x + r, y);
    corner(x + r, y + r, 90);
    path.lineTo(x, y + h - r);
    corner(x + r, y + h - r, 180);
}

double CWindowFunctions::BlackmanWindow(double x)
{
    if (x < -std::numbers::pi || x > std::numbers::pi)
        return 0;
    // Gives 1 at x = 0 and falls to 0.42 - 0.5 + 0.08 = 0 at either end, so it meets the zero
    // outside without a step.
    return 0.42 + 0.5 * std::cos(x) + 0.08 * std::cos(2 * x);
}
