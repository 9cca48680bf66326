/*
 * Converts packed, 16-bit and indexed colours to float components, and those to a QColor.
 */
#include "views/graphics/Colors.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <array>

// 0x80FF0000 gives red 1, green and blue 0, and alpha 128/255, about 0.5.
TRGBColor::TRGBColor(uint32_t argb)
    : red(float((argb >> 16) & 0xFF) / 255), green(float((argb >> 8) & 0xFF) / 255),
      blue(float(argb & 0xFF) / 255), alpha(float((argb >> 24) & 0xFF) / 255)
{
}

TRGBColor::TRGBColor(uint16_t r16, uint16_t g16, uint16_t b16, float a)
    : red(float(r16) / 65535), green(float(g16) / 65535), blue(float(b16) / 65535), alpha(a)
{
}

TRGBColor TRGBColor::IndexColor(int32_t index, float alpha)
{
    struct Entry {
        float r, g, b;
    };
    // The order must match colorIndex. The first two entries are both black; kShadow differs by
    // its alpha.
    static constexpr std::array<Entry, 9> kColors = {{
        {0, 0, 0},
        {0, 0, 0},
        {1, 0, 0},
        {0, 1, 0},
        {0, 0, 1},
        {1, 1, 1},
        {0, 1, 1},
        {1, 1, 0},
        {1, 0, 1},
    }};
    // Checked before the cast to size_t, which would turn a negative index into a huge one.
    if (index < 0 || index >= int32_t(kColors.size()))
        LException::Throw(kErrParam);
    constexpr float kShadowAlpha = 0.7f;
    const Entry& entry = kColors[size_t(index)];
    return TRGBColor(entry.r, entry.g, entry.b, index == kShadow ? kShadowAlpha : alpha);
}

QColor TRGBColor::ToQColor() const
{
    return QColor::fromRgbF(red, green, blue, alpha);
}
