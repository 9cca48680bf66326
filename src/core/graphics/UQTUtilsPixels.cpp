/*
 * Converts pictures between ARGB, packed 4:2:2 and planar 4:2:0, and clears, copies and crops the
 * two YCbCr layouts. Whole pictures go pixel by pixel through the fixed-point helpers ToYCbCr and
 * ToARGB, while single colours are worked out in floating point. Chroma is shared by pairs or 2x2
 * blocks of pixels, so the loops step in twos and the crop offsets are kept even. Nothing is kept
 * between calls; the caller provides all buffers, which must be large enough for the sizes and
 * strides passed.
 */
#include "core/graphics/UQTUtilsPixels.h"

#include <algorithm>
#include <cstring>

namespace {

// 16.16 fixed-point BT.601 studio-range coefficients.
constexpr int32_t kHalf = 32768;

// Luma already has its offset of 16, but chroma is left without its 128, so that the callers can
// add up several pixels and apply the offset once, together with the averaging.
struct Forward {
    int32_t y = 0;
    int32_t cb = 0;  // around 0
    int32_t cr = 0;
};

uint32_t PixelAt(const uint8_t* row, int32_t x)
{
    // Copied with memcpy because a row need not be aligned for 32-bit access; the word comes out
    // in the machine's byte order, as the shifts in ToYCbCr expect.
    uint32_t argb = 0;
    std::memcpy(&argb, row + size_t(x) * 4, 4);
    return argb;
}

void PutPixel(uint8_t* row, int32_t x, uint32_t argb)
{
    std::memcpy(row + size_t(x) * 4, &argb, 4);
}

// Alpha is ignored. The luma weights add up to 56284, so white gives (56284 * 255 + 32768) >> 16 =
// 219, plus 16 = 235. Each chroma row of weights adds up to 0, so every gray gives exactly 0.
Forward ToYCbCr(uint32_t argb)
{
    const int32_t r = int32_t(argb >> 16 & 0xFF);
    const int32_t g = int32_t(argb >> 8 & 0xFF);
    const int32_t b = int32_t(argb & 0xFF);
    Forward out;
    out.y = ((16829 * r + 33039 * g + 6416 * b + kHalf) >> 16) + 16;
    out.cb = (-9729 * r - 19055 * g + 28784 * b + kHalf) >> 16;
    out.cr = (28784 * r - 24121 * g - 4663 * b + kHalf) >> 16;
    return out;
}

uint8_t Clamp255(int32_t value)
{
    return uint8_t(std::clamp(value, 0, 255));
}

// Takes stored bytes, chroma still around 128. Luma 235 with neutral chroma gives (76309 * 219 +
// 32768) >> 16 = 255, and luma 16 gives 0. Bytes outside the studio range, or chroma too strong
// for its luma, go past 0 or 255, which is why each channel is clamped before it is shifted into
// place.
uint32_t ToARGB(int32_t y, int32_t cb, int32_t cr)
{
    const int32_t luma = 76309 * (y - 16);
    cb -= 128;
    cr -= 128;
    const uint32_t r = Clamp255((luma + 104597 * cr + kHalf) >> 16);
    const uint32_t g = Clamp255((luma - 25675 * cb - 53279 * cr + kHalf) >> 16);
    const uint32_t b = Clamp255((luma + 132201 * cb + kHalf) >> 16);
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// The offset of the smaller extent centred in the larger one, rounded down to a multiple of `step`.
int32_t CentreOffset(int32_t larger, int32_t smaller, int32_t step)
{
    // Callers pass the larger extent first, so the difference is not negative. Extents 10 and 4
    // with step 2 give 3, rounded down to 2.
    const int32_t offset = (larger - smaller) / 2;
    return offset - offset % step;
}

}  // namespace

// Channels are 16 bits wide, hence the division by 65535. The results are cut off rather than
// rounded, so they can differ by one from what ToYCbCr gives for the same colour.
uint32_t UQTUtilsPixels::RGBToYCrCb(const RGBColor& rgb)
{
    const double r = rgb.red / 65535.0;
    const double g = rgb.green / 65535.0;
    const double b = rgb.blue / 65535.0;
    const auto y = uint32_t((0.299 * r + 0.587 * g + 0.114 * b) * 219 + 16);
    // The weighted sum lies between -0.5 and 0.5, so the result stays within about 16 to 240 and
    // is never negative when converted to unsigned.
    const auto cr = uint32_t((0.5 * r - 0.419 * g - 0.081 * b) * 224 + 128);
    const auto cb = uint32_t((-0.169 * r - 0.331 * g + 0.5 * b) * 224 + 128);
    return (y & 0xFF) << 16 | (cr & 0xFF) << 8 | (cb & 0xFF);
}

RGBColor UQTUtilsPixels::YCrCbToRGB(uint32_t ycrcb)
{
    // Values outside the studio range are pulled to its ends first: a luma byte of 5 counts as 16
    // and gives black when chroma is neutral.
    const double y = double(std::clamp<int32_t>(int32_t(ycrcb >> 16 & 0xFF), 16, 235) - 16);
    const double cr = double(std::clamp<int32_t>(int32_t(ycrcb >> 8 & 0xFF), 16, 240) - 128);
    const double cb = double(std::clamp<int32_t>(int32_t(ycrcb & 0xFF), 16, 240) - 128);
    const double n = y / 219;
    // Goes through a signed 64-bit integer so that negative results and those above 1 can be
    // clamped; converting them straight to 16 bits would be undefined.
    const auto channel = [](double value) {
        return uint16_t(std::clamp<int64_t>(int64_t(value * 65535), 0, 65535));
    };
    return RGBColor{channel(n + 1.402 * cr / 224), channel(n - 0.34414 * cb / 224 - 0.71414 * cr / 224),
                    channel(n + 1.772 * cb / 224)};
}

uint32_t UQTUtilsPixels::RGBToYUV422(uint32_t rgb)
{
    const double r = double(rgb >> 16 & 0xFF) / 255;
    const double g = double(rgb >> 8 & 0xFF) / 255;
    const double b = double(rgb & 0xFF) / 255;
    const auto y = uint32_t((0.299 * r + 0.587 * g + 0.114 * b) * 219 + 16) & 0xFF;
    const auto cr = uint32_t((0.5 * r - 0.419 * g - 0.081 * b) * 224 + 128) & 0xFF;
    const auto cb = uint32_t((-0.169 * r - 0.331 * g + 0.5 * b) * 224 + 128) & 0xFF;
    // The one luma serves both pixels of the pair. Pure red, 0xFF0000, has luma 81, Cr 240 and Cb
    // 90, which packs to 0x5A51F051.
    return cb << 24 | y << 16 | cr << 8 | y;
}

void UQTUtilsPixels::ConvertRGBTo420(const uint8_t* argb, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width,
                                     int32_t height, int32_t argbStride, int32_t yStride)
{
    const int32_t chromaStride = yStride / 2;
    // Works on two rows at a time; with an odd height the last row is not written, and with an odd
    // width the last column is not.
    for (int32_t row = 0; row + 1 < height; row += 2) {
        // Row offsets are computed in 64 bits because row times stride can exceed 32 bits for
        // large pictures.
        const uint8_t* top = argb + int64_t(row) * argbStride;
        const uint8_t* bottom = top + argbStride;
        uint8_t* lumaTop = y + int64_t(row) * yStride;
        uint8_t* lumaBottom = lumaTop + yStride;
        uint8_t* blue = cb + int64_t(row / 2) * chromaStride;
        uint8_t* red = cr + int64_t(row / 2) * chromaStride;
        for (int32_t x = 0; x + 1 < width; x += 2) {
            const Forward p[4] = {ToYCbCr(PixelAt(top, x)), ToYCbCr(PixelAt(top, x + 1)),
                                  ToYCbCr(PixelAt(bottom, x)), ToYCbCr(PixelAt(bottom, x + 1))};
            lumaTop[x] = Clamp255(p[0].y);
            lumaTop[x + 1] = Clamp255(p[1].y);
            lumaBottom[x] = Clamp255(p[2].y);
            lumaBottom[x + 1] = Clamp255(p[3].y);
            // The 512 is four times the 128 offset left out by ToYCbCr, so one division gives both
            // mean and offset. Two blue pixels (112 each) and two black ones (0) give (224 + 512)
            // / 4 = 184. The sum stays positive, so the division rounds down.
            blue[x / 2] = Clamp255((p[0].cb + p[1].cb + p[2].cb + p[3].cb + 512) / 4);
            red[x / 2] = Clamp255((p[0].cr + p[1].cr + p[2].cr + p[3].cr + 512) / 4);
        }
    }
}

void UQTUtilsPixels::ConvertRGBTo422(const uint8_t* argb, uint8_t* yuv, int32_t width, int32_t height,
                                     int32_t argbStride, int32_t yuvStride)
{
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* in = argb + int64_t(row) * argbStride;
        uint8_t* out = yuv + int64_t(row) * yuvStride;
        for (int32_t x = 0; x + 1 < width; x += 2, out += 4) {
            const Forward left = ToYCbCr(PixelAt(in, x));
            const Forward right = ToYCbCr(PixelAt(in, x + 1));
            // Mean of the pair plus 128, as 256 is twice the offset: blue beside black gives (112
            // + 0 + 256) >> 1 = 184.
            out[0] = Clamp255((left.cb + right.cb + 256) >> 1);
            out[1] = Clamp255(left.y);
            out[2] = Clamp255((left.cr + right.cr + 256) >> 1);
            out[3] = Clamp255(right.y);
        }
    }
}

void UQTUtilsPixels::Convert420To422(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* yuv,
                                     int32_t width, int32_t height, int32_t yStride, int32_t yuvStride)
{
    const int32_t chromaStride = yStride / 2;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* luma = y + int64_t(row) * yStride;
        // Rows 0 and 1 both read chroma row 0, rows 2 and 3 read row 1: chroma is repeated
        // downwards, not interpolated, and luma passes through unchanged.
        const uint8_t* blue = cb + int64_t(row / 2) * chromaStride;
        const uint8_t* red = cr + int64_t(row / 2) * chromaStride;
        uint8_t* out = yuv + int64_t(row) * yuvStride;
        for (int32_t x = 0; x + 1 < width; x += 2, out += 4) {
            out[0] = blue[x / 2];
            out[1] = luma[x];
            out[2] = red[x / 2];
            out[3] = luma[x + 1];
        }
    }
}

void UQTUtilsPixels::Convert422To420(const uint8_t* yuv, uint8_t* y, uint8_t* cb, uint8_t* cr, int32_t width,
                                     int32_t height, int32_t yuvStride, int32_t yStride)
{
    const int32_t chromaStride = yStride / 2;
    for (int32_t row = 0; row + 1 < height; row += 2) {
        const uint8_t* top = yuv + int64_t(row) * yuvStride;
        const uint8_t* bottom = top + yuvStride;
        uint8_t* lumaTop = y + int64_t(row) * yStride;
        uint8_t* lumaBottom = lumaTop + yStride;
        uint8_t* blue = cb + int64_t(row / 2) * chromaStride;
        uint8_t* red = cr + int64_t(row / 2) * chromaStride;
        for (int32_t x = 0; x + 1 < width; x += 2) {
            // Two bytes a pixel, so an even x starts at the Cb byte of its pair.
            const int32_t at = x * 2;
            lumaTop[x] = top[at + 1];
            lumaTop[x + 1] = top[at + 3];
            lumaBottom[x] = bottom[at + 1];
            lumaBottom[x + 1] = bottom[at + 3];
            // Mean of the two rows, rounded down: 101 and 104 give 102. Equal rows keep their
            // value, so an even-sized picture that went through Convert420To422 comes back
            // unchanged.
            blue[x / 2] = uint8_t((top[at] + bottom[at]) >> 1);
            red[x / 2] = uint8_t((top[at + 2] + bottom[at + 2]) >> 1);
        }
    }
}

void UQTUtilsPixels::Convert420ToRGB(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* argb,
                                     int32_t width, int32_t height, int32_t yStride, int32_t argbStride)
{
    const int32_t chromaStride = yStride / 2;
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* luma = y + int64_t(row) * yStride;
        const uint8_t* blue = cb + int64_t(row / 2) * chromaStride;
        const uint8_t* red = cr + int64_t(row / 2) * chromaStride;
        uint8_t* out = argb + int64_t(row) * argbStride;
        // Each chroma sample is used for its whole 2x2 block. Unlike the pair-wise loops this one
        // also writes an odd last column, for which the chroma planes must hold a sample.
        for (int32_t x = 0; x < width; ++x)
            PutPixel(out, x, ToARGB(luma[x], blue[x / 2], red[x / 2]));
    }
}

void UQTUtilsPixels::Convert422ToRGB(const uint8_t* yuv, uint8_t* argb, int32_t width, int32_t height,
                                     int32_t yuvStride, int32_t argbStride)
{
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* in = yuv + int64_t(row) * yuvStride;
        uint8_t* out = argb + int64_t(row) * argbStride;
        for (int32_t x = 0; x + 1 < width; x += 2, in += 4) {
            PutPixel(out, x, ToARGB(in[1], in[0], in[2]));
            PutPixel(out, x + 1, ToARGB(in[3], in[0], in[2]));
        }
    }
}

void UQTUtilsPixels::ClearYUV420(uint8_t* y, uint8_t* cb, uint8_t* cr, int64_t ySize)
{
    // A negative size would become a huge unsigned count in memset.
    if (ySize <= 0)
        return;
    std::memset(y, kBlackLuma, size_t(ySize));
    std::memset(cb, kNeutralChroma, size_t(ySize / 4));
    std::memset(cr, kNeutralChroma, size_t(ySize / 4));
}

void UQTUtilsPixels::ClearYUV422(uint8_t* yuv, int32_t width, int32_t height, int32_t stride)
{
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* out = yuv + int64_t(row) * stride;
        // Goes pixel by pixel, since black has the same two bytes at every position; odd widths
        // are filled too, and the bytes between the width and the stride are left as they are.
        for (int32_t x = 0; x < width; ++x) {
            out[2 * x] = kNeutralChroma;
            out[2 * x + 1] = kBlackLuma;
        }
    }
}

void UQTUtilsPixels::CopyYUV420(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* toY,
                                uint8_t* toCb, uint8_t* toCr, int64_t ySize)
{
    // Each plane is copied as one block, row padding included, so source and destination must have
    // the same strides.
    if (ySize <= 0)
        return;
    std::memcpy(toY, y, size_t(ySize));
    std::memcpy(toCb, cb, size_t(ySize / 4));
    std::memcpy(toCr, cr, size_t(ySize / 4));
}

void UQTUtilsPixels::CopyYUV422(const uint8_t* yuv, uint8_t* to, int32_t width, int32_t height,
                                int32_t stride, int32_t toStride)
{
    // Guards the byte count below, which a negative width would turn into a huge unsigned number.
    if (width <= 0)
        return;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(to + int64_t(row) * toStride, yuv + int64_t(row) * stride, size_t(width) * 2);
}

void UQTUtilsPixels::CropYUV420(const uint8_t* y, const uint8_t* cb, const uint8_t* cr, uint8_t* toY,
                                uint8_t* toCb, uint8_t* toCr, int32_t width, int32_t height, int32_t yStride,
                                int32_t toWidth, int32_t toHeight, int32_t toYStride)
{
    // Must come before the copy, which covers only the common area. Cropping 720x480 to 640x576
    // reads from x 40 and writes from y 48, so the 48 rows above and below keep the black set
    // here.
    if (toWidth > width || toHeight > height)
        ClearYUV420(toY, toCb, toCr, int64_t(toHeight) * toYStride);
    // Offsets into the source (when it is larger) and into the destination (when it is).
    const int32_t fromX = width > toWidth ? CentreOffset(width, toWidth, 2) : 0;
    const int32_t intoX = toWidth > width ? CentreOffset(toWidth, width, 2) : 0;
    const int32_t fromY = height > toHeight ? CentreOffset(height, toHeight, 2) : 0;
    const int32_t intoY = toHeight > height ? CentreOffset(toHeight, height, 2) : 0;
    const int32_t copyWidth = std::min(width, toWidth);
    const int32_t copyHeight = std::min(height, toHeight);
    if (copyWidth <= 0 || copyHeight <= 0)
        return;
    for (int32_t row = 0; row < copyHeight; ++row)
        std::memcpy(toY + int64_t(intoY + row) * toYStride + intoX,
                    y + int64_t(fromY + row) * yStride + fromX, size_t(copyWidth));
    const int32_t chromaStride = yStride / 2;
    const int32_t toChromaStride = toYStride / 2;
    // The luma offsets are even, so halving them is exact and the chroma stays under the pixels it
    // belongs to.
    for (int32_t row = 0; row < copyHeight / 2; ++row) {
        const int64_t from = int64_t(fromY / 2 + row) * chromaStride + fromX / 2;
        const int64_t into = int64_t(intoY / 2 + row) * toChromaStride + intoX / 2;
        std::memcpy(toCb + into, cb + from, size_t(copyWidth / 2));
        std::memcpy(toCr + into, cr + from, size_t(copyWidth / 2));
    }
}

void UQTUtilsPixels::CropYUV422(const uint8_t* yuv, uint8_t* to, int32_t width, int32_t height,
                                int32_t stride, int32_t toWidth, int32_t toHeight, int32_t toStride)
{
    if (toWidth > width || toHeight > height)
        ClearYUV422(to, toWidth, toHeight, toStride);
    // Horizontal offsets are in bytes, whole pixel pairs.
    const int32_t fromX = width > toWidth ? CentreOffset(width * 2, toWidth * 2, 4) : 0;
    // The step of 4 bytes keeps Cb on Cb: a width of 320 placed in 326 gives 6 bytes, rounded down
    // to 4. Starting at byte 6 would put the source's Cb where Cr belongs.
    const int32_t intoX = toWidth > width ? CentreOffset(toWidth * 2, width * 2, 4) : 0;
    const int32_t fromY = height > toHeight ? CentreOffset(height, toHeight, 2) : 0;
    const int32_t intoY = toHeight > height ? CentreOffset(toHeight, height, 2) : 0;
    const int32_t copyWidth = std::min(width, toWidth);
    const int32_t copyHeight = std::min(height, toHeight);
    if (copyWidth <= 0)
        return;
    for (int32_t row = 0; row < copyHeight; ++row)
        std::memcpy(to + int64_t(intoY + row) * toStride + intoX, yuv + int64_t(fromY + row) * stride + fromX,
                    size_t(copyWidth) * 2);
}
