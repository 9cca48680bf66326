#pragma once

// Pictures moved between the three layouts that the encoders, the menu renderer and the colour wells
// use: 32-bit ARGB offscreens, packed 4:2:2 ('2vuy': Cb Y0 Cr Y1) and planar 4:2:0 (Y, then Cb, then
// Cr; each chroma plane one byte a 2x2 block with half the luma plane's row bytes). All conversions are
// ITU-R BT.601 in studio range (Y 16-235, chroma 16-240 around 128) and integer only.
//
// An ARGB pixel is what a 32-bit offscreen (QImage::Format_ARGB32) holds: one 32-bit word 0xAARRGGBB in
// the machine's byte order. The functions allocate nothing, take every size and row stride (in bytes)
// from the caller and never fail; the pair-wise conversions take even widths and heights.

#include "core/types/RGBColor.h"

#include <cstdint>

class UQTUtilsPixels {
public:
    // Studio-range luma and chroma of black, which an empty picture shows.
    static constexpr uint8_t kBlackLuma = 16;
    static constexpr uint8_t kNeutralChroma = 128;

    // Single colours. A packed YCrCb value holds Y in bits 23-16, Cr in 15-8 and Cb in 7-0, as the DVD
    // palettes keep it; a packed '2vuy' pair holds Cb, Y, Cr, Y from the highest byte down.
    static uint32_t RGBToYCrCb(const RGBColor& rgb);
    static RGBColor YCrCbToRGB(uint32_t ycrcb);
    // `rgb` is 0x00RRGGBB.
    static uint32_t RGBToYUV422(uint32_t rgb);

    // Whole pictures.
    static void ConvertRGBTo420(const uint8_t* argb, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width,
                                int32_t height, int32_t argbStride, int32_t yStride);
    static void ConvertRGBTo422(const uint8_t* argb, uint8_t* yuv, int32_t width, int32_t height,
                                int32_t argbStride, int32_t yuvStride);
    static void Convert420To422(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* yuv,
                                int32_t width, int32_t height, int32_t yStride, int32_t yuvStride);
    static void Convert422To420(const uint8_t* yuv, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width,
                                int32_t height, int32_t yuvStride, int32_t yStride);
    // The written pixels are opaque.
    static void Convert420ToRGB(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* argb,
                                int32_t width, int32_t height, int32_t yStride, int32_t argbStride);
    static void Convert422ToRGB(const uint8_t* yuv, uint8_t* argb, int32_t width, int32_t height,
                                int32_t yuvStride, int32_t argbStride);

    // Black pictures: Y 16 with chroma 128. `ySize` is the luma plane's size in bytes; each chroma
    // plane is a quarter of it.
    static void ClearYUV420(uint8_t* y, uint8_t* cb, uint8_t* cr, int64_t ySize);
    static void ClearYUV422(uint8_t* yuv, int32_t width, int32_t height, int32_t stride);
    static void CopyYUV420(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* toY,
                           uint8_t* toCb, uint8_t* toCr, int64_t ySize);
    static void CopyYUV422(const uint8_t* yuv, uint8_t* to, int32_t width, int32_t height, int32_t stride,
                           int32_t toStride);
    // The smaller picture centred in the larger one, in each direction apart: a larger destination is
    // cleared to black first and gets the source in its middle, a smaller one the source's middle.
    static void CropYUV420(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* toY,
                           uint8_t* toCb, uint8_t* toCr, int32_t width, int32_t height, int32_t yStride,
                           int32_t toWidth, int32_t toHeight, int32_t toYStride);
    static void CropYUV422(const uint8_t* yuv, uint8_t* to, int32_t width, int32_t height, int32_t stride,
                           int32_t toWidth, int32_t toHeight, int32_t toStride);
};
