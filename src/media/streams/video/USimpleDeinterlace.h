#pragma once

// Removes combing from interlaced pictures by averaging each row with the one above it, in place.

#include <cstdint>

namespace USimpleDeinterlace {

// Planar 4:2:0: the luma plane with (width, height, stride), each chroma plane with half of each.
void Blend420(uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width, int32_t height, int32_t stride);
// Packed 4:2:2 (Cb Y Cr Y): luma rows with the row above, chroma with the row two above (the same
// field's previous chroma line lies one row up). Left unchanged unless `pixels` and `stride` are
// multiples of 16.
void Blend422(uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
// One plane of bytes: rows 1 to rows - 1, bottom up, each with the row above as it was.
void BlendPlane(uint8_t* plane, int32_t width, int32_t rows, int32_t stride);

}  // namespace USimpleDeinterlace
