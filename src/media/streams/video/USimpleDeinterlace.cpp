#include "media/streams/video/USimpleDeinterlace.h"

#include <algorithm>
#include <cstddef>

namespace USimpleDeinterlace {

namespace {

constexpr uintptr_t kGroup = 16;

bool Aligned(const void* start, int32_t stride)
{
    return reinterpret_cast<uintptr_t>(start) % kGroup == 0 && stride % int32_t(kGroup) == 0;
}

uint8_t Average(uint8_t a, uint8_t b)
{
    return uint8_t((a + b + 1) / 2);
}

int32_t RoundUp(int32_t value, int32_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

}  // namespace

void BlendPlane(uint8_t* plane, int32_t width, int32_t rows, int32_t stride)
{
    if (!plane || width <= 0 || rows < 2)
        return;
    // Aligned planes are averaged in whole 16-byte groups, into the row's padding; the padding lies
    // within the stride, so nothing outside the plane is touched.
    const int32_t bytes = Aligned(plane, stride) ? std::min(RoundUp(RoundUp(width, 8), 16), stride) : width;
    for (int32_t r = rows - 1; r >= 1; --r) {
        uint8_t* row = plane + ptrdiff_t(r) * stride;
        const uint8_t* above = row - stride;
        for (int32_t x = 0; x < bytes; ++x)
            row[x] = Average(row[x], above[x]);
    }
}

void Blend420(uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width, int32_t height, int32_t stride)
{
    BlendPlane(y, width, height, stride);
    BlendPlane(cb, width / 2, height / 2, stride / 2);
    BlendPlane(cr, width / 2, height / 2, stride / 2);
}

void Blend422(uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    if (!pixels || width <= 0 || height < 3 || !Aligned(pixels, stride))
        return;
    const int32_t bytes = std::min(RoundUp(width * 2, 8), stride & ~1);
    for (int32_t r = height - 1; r >= 2; --r) {
        uint8_t* row = pixels + ptrdiff_t(r) * stride;
        const uint8_t* above = row - stride;
        const uint8_t* twoAbove = row - 2 * ptrdiff_t(stride);
        for (int32_t x = 0; x < bytes; x += 2) {
            row[x] = Average(row[x], twoAbove[x]);
            row[x + 1] = Average(row[x + 1], above[x + 1]);
        }
    }
}

}  // namespace USimpleDeinterlace
