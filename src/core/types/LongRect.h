#pragma once

#include <cstdint>

// The 16-bit geometry of stored records and of the drawing calls, and the framework's 32-bit geometry.
// A rectangle holds its left and top edges; its right and bottom edges lie just outside.
struct Point {
    int16_t v = 0;
    int16_t h = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct LongPt {
    int32_t v = 0;
    int32_t h = 0;
    friend bool operator==(const LongPt&, const LongPt&) = default;
};

struct LongRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
    friend bool operator==(const LongRect&, const LongRect&) = default;
};

// Widening copies, and narrowing ones that hold each coordinate to -32768 ... 32767.
void QDToLongPt(Point point, LongPt* out);
void QDToLongRect(const Rect* rect, LongRect* out);
void LongToQDPt(const LongPt* point, Point* out);
void LongToQDRect(const LongRect* rect, Rect* out);
// One coordinate held to -32768 ... 32767.
int16_t NarrowToShort(int32_t value);

void SetLongPt(LongPt* point, int32_t h, int32_t v);
void SetLongRect(LongRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom);
// Arithmetic that would leave 32 bits holds at the limit.
void OffsetLongRect(LongRect* rect, int32_t dh, int32_t dv);
void InsetLongRect(LongRect* rect, int32_t dh, int32_t dv);
// True unless top < bottom and left < right.
bool EmptyLongRect(const LongRect* rect);
// Left and top inclusive, right and bottom exclusive.
bool PtInLongRect(const LongPt* point, const LongRect* rect);
// Writes the intersection, even an empty one, and answers whether it is not empty. `out` may be `a`
// or `b`.
bool SectLongRect(const LongRect* a, const LongRect* b, LongRect* out);
bool EqualLongRect(const LongRect* a, const LongRect* b);
bool EqualLongPt(const LongPt* a, const LongPt* b);
// Moves the point into the rectangle, its edges included.
void PinInRect(const LongRect* rect, LongPt* point);
