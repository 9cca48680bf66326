#include "core/types/LongRect.h"

#include <algorithm>

namespace {

int32_t Sum(int32_t a, int64_t b)
{
    return static_cast<int32_t>(std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX));
}

}  // namespace

int16_t NarrowToShort(int32_t value)
{
    return static_cast<int16_t>(std::clamp<int32_t>(value, INT16_MIN, INT16_MAX));
}

void QDToLongPt(Point point, LongPt* out)
{
    *out = {point.v, point.h};
}

void QDToLongRect(const Rect* rect, LongRect* out)
{
    *out = {rect->top, rect->left, rect->bottom, rect->right};
}

void LongToQDPt(const LongPt* point, Point* out)
{
    *out = {NarrowToShort(point->v), NarrowToShort(point->h)};
}

void LongToQDRect(const LongRect* rect, Rect* out)
{
    *out = {NarrowToShort(rect->top), NarrowToShort(rect->left), NarrowToShort(rect->bottom),
            NarrowToShort(rect->right)};
}

void SetLongPt(LongPt* point, int32_t h, int32_t v)
{
    *point = {v, h};
}

void SetLongRect(LongRect* rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    *rect = {top, left, bottom, right};
}

void OffsetLongRect(LongRect* rect, int32_t dh, int32_t dv)
{
    *rect = {Sum(rect->top, dv), Sum(rect->left, dh), Sum(rect->bottom, dv), Sum(rect->right, dh)};
}

void InsetLongRect(LongRect* rect, int32_t dh, int32_t dv)
{
    *rect = {Sum(rect->top, dv), Sum(rect->left, dh), Sum(rect->bottom, -int64_t(dv)),
             Sum(rect->right, -int64_t(dh))};
}

bool EmptyLongRect(const LongRect* rect)
{
    return !(rect->top < rect->bottom && rect->left < rect->right);
}

bool PtInLongRect(const LongPt* point, const LongRect* rect)
{
    return point->h >= rect->left && point->h < rect->right && point->v >= rect->top &&
           point->v < rect->bottom;
}

bool SectLongRect(const LongRect* a, const LongRect* b, LongRect* out)
{
    const LongRect section = {std::max(a->top, b->top), std::max(a->left, b->left),
                              std::min(a->bottom, b->bottom), std::min(a->right, b->right)};
    *out = section;
    return !EmptyLongRect(out);
}

bool EqualLongRect(const LongRect* a, const LongRect* b)
{
    return *a == *b;
}

bool EqualLongPt(const LongPt* a, const LongPt* b)
{
    return *a == *b;
}

void PinInRect(const LongRect* rect, LongPt* point)
{
    point->h = std::clamp(point->h, rect->left, std::max(rect->left, rect->right));
    point->v = std::clamp(point->v, rect->top, std::max(rect->top, rect->bottom));
}
