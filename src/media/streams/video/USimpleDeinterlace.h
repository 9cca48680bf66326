#pragma once

// Removes combing from interlaced pictures, in place: each row becomes half itself and a quarter of
// each of its neighbours of the other field, so the picture stays where it was.

#include <cstdint>

namespace USimpleDeinterlace {

// Planar 4:2:0: the luma plane with (width, height, stride), each chroma plane with half of each.
void Blend420(uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width, int32_t height, int32_t stride);
// Packed 4:2:2 (Cb Y Cr Y): luma rows with the rows beside them, chroma with the rows two away (each
// 4:2:0 chroma line of a field stands on two rows).
void Blend422(uint8_t* pixels, int32_t width, int32_t height, int32_t stride);
// One plane of bytes; a row at the edge takes its one neighbour for both.
void BlendPlane(uint8_t* plane, int32_t width, int32_t rows, int32_t stride);

}  // namespace USimpleDeinterlace
