#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// Colour matching through ICC profiles: printing inks and CIE Lab colours into the RGB of the screen
// (sRGB), with the perceptual intent. The CMYK profile is the system's default one for printing inks,
// found in the XDG data folders.
namespace platform {

enum class ColorSource { kCMYK, kLab };

// `in` holds four 16-bit inks (65,535 full ink) or three 16-bit Lab values (L 0 ... 65,535 for 0 ... 100,
// a and b with 32,896 for 0) per colour; `out` receives three 16-bit values per colour. kErrParam when a
// profile or the transform cannot be had, or the spans do not match `count`.
int32_t MatchColorsToRGB(ColorSource source, std::span<const uint16_t> in, std::span<uint16_t> out,
                         size_t count);

}  // namespace platform
