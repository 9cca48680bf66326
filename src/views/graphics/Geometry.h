#pragma once

#include "core/types/LongRect.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

// The toolkit's geometry is in points held as 32-bit floats, with the origin at a view's top left.
// QuickDraw rectangles and points appear only at conversions.
struct CGPoint {
    float x = 0;
    float y = 0;
    friend bool operator==(const CGPoint&, const CGPoint&) = default;
};

struct CGSize {
    float width = 0;
    float height = 0;
    friend bool operator==(const CGSize&, const CGSize&) = default;
};

struct CGRect {
    CGPoint origin;
    CGSize size;
    friend bool operator==(const CGRect&, const CGRect&) = default;
};

// The same rectangle with a non-negative width and height.
CGRect Standardized(const CGRect& rect);

class TRect {
public:
    TRect() = default;
    TRect(float x, float y, float width, float height) : fRect{{x, y}, {width, height}} {}
    TRect(const CGRect& rect) : fRect(rect) {}
    explicit TRect(const Rect& rect);
    explicit TRect(const LongRect& rect);
    explicit TRect(const QRectF& rect);

    void Set(float x, float y, float width, float height) { fRect = {{x, y}, {width, height}}; }
    void Set(const CGRect& rect) { fRect = rect; }

    // Edges truncated toward zero.
    operator Rect() const;
    operator const CGRect&() const { return fRect; }
    QRectF ToQRectF() const;

    // Shrinks the standardised rectangle by dx on the left and right and dy at the top and bottom; a
    // negative size left over makes it the null rectangle.
    TRect& Inset(float dx, float dy);
    TRect& Outset(float dx, float dy) { return Inset(-dx, -dy); }
    // The minimum corner moves; the size, even a negative one, stays.
    TRect& MoveBy(float dx, float dy);
    CGPoint Center() const;
    void SetAroundCenter(float cx, float cy, float width, float height);

    // The minimum edges are inside, the maximum edges outside.
    bool Contains(const CGPoint& point) const;
    bool Contains(const Point& point) const { return Contains(CGPoint{float(point.h), float(point.v)}); }
    bool Contains(const CGRect& rect) const;
    bool IsNull() const { return fNull; }
    bool IsEmpty() const;

    float MinX() const;
    float MinY() const;
    float MaxX() const;
    float MaxY() const;
    float Width() const { return fRect.size.width; }
    float Height() const { return fRect.size.height; }
    CGPoint Origin() const { return fRect.origin; }
    CGSize Size() const { return fRect.size; }

    friend bool operator==(const TRect& a, const TRect& b);

private:
    CGRect fRect;
    bool fNull = false;  // the result of an inset that left nothing
};

inline QPointF ToQPointF(const CGPoint& point)
{
    return QPointF(point.x, point.y);
}
inline CGPoint ToCGPoint(const QPointF& point)
{
    return CGPoint{float(point.x()), float(point.y())};
}
