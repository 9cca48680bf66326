/*
 * Cuts the wanted picture out of a packed 4:2:2 buffer and brings it to the output size. Convert
 * derives the row length and the crop from the traits, then picks one of two paths: the integer
 * 15-to-16 filter when only the width changes by that ratio, or the platform's scaler. It returns
 * a ratio computed from the display aspect and both sizes, or 0 when nothing was converted.
 */
#include "media/streams/video/CQT422To422Converter.h"

#include "platform/media/MovieFrames.h"

#include <algorithm>

namespace {

constexpr int32_t kGroupPixels = 30;  // source pixels of one 15-to-16 group
constexpr int32_t kGroupBytes = kGroupPixels * 2;
constexpr int32_t kScaledGroupBytes = 64;

int32_t RoundUp32(int32_t x)
{
    // Taking off 1 before masking keeps multiples of 32 as they are: 704 stays 704, while 720
    // gives 704 + 32 = 736.
    return ((x - 1) & ~31) + 32;
}

}  // namespace

CQT422To422Converter::CQT422To422Converter(int32_t outputWidth, int32_t outputHeight, bool flag, double)
    : fOutputWidth(outputWidth), fOutputHeight(outputHeight), fFlag(flag)
{
}

void CQT422To422Converter::SetOutputSize(int32_t width, int32_t height)
{
    fOutputWidth = width;
    fOutputHeight = height;
}

void CQT422To422Converter::Reset()
{
    fLastOwn = false;
}

void CQT422To422Converter::Scale15To16(const uint8_t* in, uint8_t* out, int32_t step)
{
    auto at = [&](int i) { return int32_t(in[i * step]); };
    out[0] = in[0];
    // Output n, from 1 to 14, mixes n parts of input n - 1 with 15 - n parts of input n; here n is
    // 1, in the loop it is k + 2. Adding 7 rounds to the nearest value: for n = 8, inputs 100 and
    // 115 give (800 + 805 + 7) / 15 = 107. Inputs are read after earlier outputs are written, so
    // the two runs must not overlap.
    out[step] = uint8_t((at(0) + 14 * at(1) + 7) / 15);
    for (int k = 0; k <= 12; ++k)
        out[(k + 2) * step] = uint8_t((at(k + 1) * (k + 2) + at(k + 2) * (13 - k) + 7) / 15);
    out[15 * step] = in[14 * step];
}

void CQT422To422Converter::HScale15To16(const uint8_t* source, uint8_t* destination, int32_t width,
                                        int32_t height, int32_t sourceRowBytes, int32_t destinationRowBytes)
{
    // Columns beyond the last whole group are not written. A width of 720 makes 24 groups, hence
    // 768 output pixels.
    const int32_t groups = width / kGroupPixels;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* in = source + int64_t(y) * sourceRowBytes;
        uint8_t* out = destination + int64_t(y) * destinationRowBytes;
        for (int32_t g = 0; g < groups; ++g, in += kGroupBytes, out += kScaledGroupBytes) {
            Scale15To16(in, out, 4);            // Cb
            Scale15To16(in + 2, out + 2, 4);    // Cr
            // A group holds 15 samples of each chroma but 30 of luma, so luma takes two runs. The
            // second starts 15 * 2 bytes further on in the source and 16 * 2 in the destination.
            Scale15To16(in + 1, out + 1, 2);    // the first 15 luma samples
            Scale15To16(in + 31, out + 33, 2);  // the last 15
        }
    }
}

double CQT422To422Converter::Convert(const MD422BufferTraits& traits, const uint8_t* source,
                                     uint8_t* destination, int32_t destinationRowBytes)
{
    const double left = traits.GetUnappliedLeftOverscan();
    const double top = traits.GetUnappliedTopOverscan();
    const int32_t w = traits.GetIdealWidth() & ~1;
    const int32_t h = traits.GetIdealHeight();
    const int32_t display = traits.GetDisplayWidth();
    const int32_t rowPixels = traits.mRowPixels > 0 ? traits.mRowPixels
                              : traits.mRowAlign32  ? RoundUp32(display)
                                                    : display;
    const int32_t sourceRowBytes = 2 * rowPixels;
    const bool fields = traits.mPictureStructure != 1;
    if (destinationRowBytes < 1)
        destinationRowBytes = 2 * fOutputWidth;
    // Cleared ahead of the early returns, so that a failed call does not report the filter of an
    // earlier one.
    fLastOwn = false;
    if (!source || !destination || w <= 0 || h <= 0 || fOutputWidth <= 0 || fOutputHeight <= 0)
        return 0;
    const int32_t topRow = std::max(int32_t(top), 0);
    // Two pixels share one Cb and Cr, so the crop must start on an even column to begin at a Cb
    // byte: 9 becomes 8, which is byte 16 of the row.
    const int32_t leftColumn = std::max(int32_t(left), 0) & ~1;
    const uint8_t* start = source + int64_t(topRow) * sourceRowBytes + int64_t(leftColumn) * 2;
    // With w even, this ratio holds only for multiples of 30, so the filter leaves no columns
    // over. It works within single rows, so fields need no separate handling here.
    if (fOutputHeight == h && fOutputWidth % 2 == 0 && w * 16 == fOutputWidth * 15) {
        // The cropped picture, not the buffer's corner, is what gets scaled.
        HScale15To16(start, destination, w, fOutputHeight, sourceRowBytes, destinationRowBytes);
        fLastOwn = true;
    } else {
        using platform::media::YuvLayout;
        using platform::media::YuvPlanes;
        YuvPlanes from;
        from.layout = YuvLayout::kPacked422;
        from.width = w;
        from.height = h;
        from.planes[0] = const_cast<uint8_t*>(start);
        from.rowBytes[0] = sourceRowBytes;
        YuvPlanes to;
        to.layout = YuvLayout::kPacked422;
        to.width = fOutputWidth;
        to.height = fOutputHeight;
        to.planes[0] = destination;
        to.rowBytes[0] = destinationRowBytes;
        if (platform::media::ScaleYuv(from, to, fields) != 0)
            return 0;
    }
    return h * traits.mDisplayAspect / w * fOutputWidth / fOutputHeight;
}
