/*
 * Supplies a placeholder image, zeroed pixel blocks and conversions between 16-bit RGB and packed
 * YCrCb. Blocks come from calloc and must go back through one of the two release functions here.
 */
#include "views/graphics/UQTUtils.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

TCGImage UQTUtils::GetDummyCGImage()
{
    constexpr int kSide = 16;
    // Made on the first call and shared afterwards; if making it throws, the next call tries
    // again.
    static const TCGImage sDummy = [] {
        QImage image(kSide, kSide, QImage::Format_ARGB32);
        if (image.isNull())
            LException::Throw(kErrNilPointer);
        image.fill(Qt::transparent);
        return TCGImage(std::move(image));
    }();
    return sDummy;
}

uint8_t* UQTUtils::AllocateBitmapDataBuffer(size_t size)
{
    // A size of 0 asks for one byte, so a null result means failure.
    auto* block = static_cast<uint8_t*>(std::calloc(size == 0 ? 1 : size, 1));
    if (block == nullptr)
        LException::Throw(kErrNilPointer);
    return block;
}

void UQTUtils::ReleaseBitmapDataBuffer(uint8_t* block)
{
    std::free(block);
}

// Has the signature QImage expects of a cleanup function.
void UQTUtils::CGReleaseCallback(void* block)
{
    std::free(block);
}

namespace {

uint16_t EightTo16(double component)
{
    // 257 maps the byte range exactly onto 16 bits: 255 * 257 = 65535.
    return uint16_t(std::lround(std::clamp(component, 0.0, 255.0)) * 257);
}

uint32_t ByteOf(double value)
{
    return uint32_t(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

RGBColor UQTUtils::YCrCbToRGB(uint32_t ycrcb)
{
    // Luma is in bits 16 to 23, Cr in 8 to 15 and Cb in 0 to 7. Extreme combinations leave the RGB
    // range, which EightTo16 clamps.
    const double y = 1.164 * (double((ycrcb >> 16) & 0xFF) - 16);
    const double cr = double((ycrcb >> 8) & 0xFF) - 128;
    const double cb = double(ycrcb & 0xFF) - 128;
    return RGBColor{EightTo16(y + 1.596 * cr), EightTo16(y - 0.392 * cb - 0.813 * cr),
                    EightTo16(y + 2.017 * cb)};
}

uint32_t UQTUtils::RGBToYCrCb(const RGBColor& rgb)
{
    const double r = rgb.red / 65535.0;
    const double g = rgb.green / 65535.0;
    const double b = rgb.blue / 65535.0;
    // White gives 16 + 219 = 235 with both chroma values at 128, packed as 0xEB8080.
    const uint32_t y = ByteOf(16 + 65.481 * r + 128.553 * g + 24.966 * b);
    const uint32_t cr = ByteOf(128 + 112.0 * r - 93.786 * g - 18.214 * b);
    const uint32_t cb = ByteOf(128 - 37.797 * r - 74.203 * g + 112.0 * b);
    return y << 16 | cr << 8 | cb;
}
