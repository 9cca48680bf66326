#include "media/streams/video/USimpleDeinterlace.h"

#include <cstddef>
#include <cstring>
#include <utility>
#include <vector>

namespace USimpleDeinterlace {

namespace {

// [1 2 1] / 4 of three rows, rounded.
uint8_t Blend(uint8_t up, uint8_t at, uint8_t down)
{
    return uint8_t((up + 2 * at + down + 2) / 4);
}

// Blends `count` bytes of `rows` rows, `stride` bytes apart, each byte with the ones `spacing` rows
// away; the bytes of a row lie `pitch` apart from `start` (every byte, or every other one). A row at
// the edge takes its one neighbour for both.
void BlendRows(uint8_t* first, int32_t rows, int32_t stride, int32_t spacing, int32_t count, int32_t start,
               int32_t pitch)
{
    // The last rows as they were before the blend, one slot a row, `spacing` of them back.
    const int32_t slots = spacing + 1;
    std::vector<uint8_t> before(size_t(slots) * size_t(count));
    for (int32_t r = 0; r < rows; ++r) {
        uint8_t* row = first + ptrdiff_t(r) * stride + start;
        uint8_t* original = before.data() + size_t(r % slots) * size_t(count);
        for (int32_t i = 0; i < count; ++i)
            original[i] = row[ptrdiff_t(i) * pitch];
        const bool hasUp = r >= spacing;
        const bool hasDown = r + spacing < rows;
        if (!hasUp && !hasDown)
            continue;
        const uint8_t* up = before.data() + size_t((r + 1) % slots) * size_t(count);
        const uint8_t* down = row + ptrdiff_t(spacing) * stride;
        if (hasUp && hasDown) {
            for (int32_t i = 0; i < count; ++i)
                row[ptrdiff_t(i) * pitch] = Blend(up[i], original[i], down[ptrdiff_t(i) * pitch]);
        } else if (hasUp) {
            for (int32_t i = 0; i < count; ++i)
                row[ptrdiff_t(i) * pitch] = Blend(up[i], original[i], up[i]);
        } else {
            for (int32_t i = 0; i < count; ++i)
                row[ptrdiff_t(i) * pitch] =
                    Blend(down[ptrdiff_t(i) * pitch], original[i], down[ptrdiff_t(i) * pitch]);
        }
    }
}

}  // namespace

void BlendPlane(uint8_t* plane, int32_t width, int32_t rows, int32_t stride)
{
    if (!plane || width <= 0 || rows < 2)
        return;
    BlendRows(plane, rows, stride, 1, width, 0, 1);
}

void Blend420(uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width, int32_t height, int32_t stride)
{
    BlendPlane(y, width, height, stride);
    BlendPlane(cb, width / 2, height / 2, stride / 2);
    BlendPlane(cr, width / 2, height / 2, stride / 2);
}

void Blend422(uint8_t* pixels, int32_t width, int32_t height, int32_t stride)
{
    if (!pixels || width <= 0 || height < 3)
        return;
    BlendRows(pixels, height, stride, 1, width, 1, 2);
    BlendRows(pixels, height, stride, 2, width, 0, 2);
}

}  // namespace USimpleDeinterlace
