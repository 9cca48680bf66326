/*
 * Implements rectangle arithmetic on an origin and a size that may be negative. The edge methods
 * sort the two ends, and the tests for containment and equality build on sorted edges or on
 * Standardized, so a rectangle drawn backwards behaves like its forward twin there. A separate
 * flag marks the null rectangle that Inset produces when nothing is left.
 */
#include "views/graphics/Geometry.h"

#include <algorithm>
#include <cmath>

CGRect Standardized(const CGRect& rect)
{
    CGRect out = rect;
    // An x of 10 with width -4 becomes an x of 6 with width 4: the same area.
    if (out.size.width < 0) {
        out.origin.x += out.size.width;
        out.size.width = -out.size.width;
    }
    if (out.size.height < 0) {
        out.origin.y += out.size.height;
        out.size.height = -out.size.height;
    }
    return out;
}

TRect::TRect(const Rect& rect)
    : fRect{{float(rect.left), float(rect.top)},
            {float(rect.right - rect.left), float(rect.bottom - rect.top)}}
{
}

// The subtraction is done in 64 bits, since edges far apart could overflow 32.
TRect::TRect(const LongRect& rect)
    : fRect{{float(rect.left), float(rect.top)},
            {float(int64_t(rect.right) - rect.left), float(int64_t(rect.bottom) - rect.top)}}
{
}

TRect::TRect(const QRectF& rect)
    : fRect{{float(rect.x()), float(rect.y())}, {float(rect.width()), float(rect.height())}}
{
}

float TRect::MinX() const
{
    return std::min(fRect.origin.x, fRect.origin.x + fRect.size.width);
}
float TRect::MinY() const
{
    return std::min(fRect.origin.y, fRect.origin.y + fRect.size.height);
}
float TRect::MaxX() const
{
    return std::max(fRect.origin.x, fRect.origin.x + fRect.size.width);
}
float TRect::MaxY() const
{
    return std::max(fRect.origin.y, fRect.origin.y + fRect.size.height);
}

TRect::operator Rect() const
{
    // Truncation toward zero, as a cast does.
    return Rect{int16_t(MinY()), int16_t(MinX()), int16_t(MaxY()), int16_t(MaxX())};
}

QRectF TRect::ToQRectF() const
{
    return QRectF(fRect.origin.x, fRect.origin.y, fRect.size.width, fRect.size.height);
}

TRect& TRect::Inset(float dx, float dy)
{
    CGRect r = Standardized(fRect);
    r.origin.x += dx;
    r.origin.y += dy;
    r.size.width -= 2 * dx;
    r.size.height -= 2 * dy;
    // A 10-wide rectangle inset by 6 would be -2 wide and becomes null; inset by 5 it is 0 wide
    // and stays an ordinary, empty one. Null stays null, even through Outset.
    if (fNull || r.size.width < 0 || r.size.height < 0) {
        fRect = CGRect{{INFINITY, INFINITY}, {0, 0}};
        fNull = true;
    } else {
        fRect = r;
    }
    return *this;
}

TRect& TRect::MoveBy(float dx, float dy)
{
    fRect.origin = CGPoint{MinX() + dx, MinY() + dy};
    return *this;
}

CGPoint TRect::Center() const
{
    return CGPoint{(MinX() + MaxX()) / 2, (MinY() + MaxY()) / 2};
}

void TRect::SetAroundCenter(float cx, float cy, float width, float height)
{
    fRect = CGRect{{cx - width / 2, cy - height / 2}, {width, height}};
    fNull = false;
}

bool TRect::Contains(const CGPoint& point) const
{
    // With the maximum edges outside, a point on the border shared by two adjacent rectangles
    // belongs to one of them.
    return !fNull && point.x >= MinX() && point.x < MaxX() && point.y >= MinY() && point.y < MaxY();
}

bool TRect::Contains(const CGRect& rect) const
{
    const TRect other(rect);
    if (fNull || other.fNull)
        return false;
    // Edges may coincide here, so a rectangle contains itself.
    return other.MinX() >= MinX() && other.MaxX() <= MaxX() && other.MinY() >= MinY() &&
           other.MaxY() <= MaxY();
}

bool TRect::IsEmpty() const
{
    return fNull || fRect.size.width == 0 || fRect.size.height == 0;
}

bool operator==(const TRect& a, const TRect& b)
{
    // Two null rectangles are equal, and a null one equals no other.
    if (a.fNull || b.fNull)
        return a.fNull == b.fNull;
    return Standardized(a.fRect) == Standardized(b.fRect);
}
