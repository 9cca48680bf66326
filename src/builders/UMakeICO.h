#pragma once

#include <cstdint>
#include <span>
#include <vector>

// Windows icon files (.ico) holding one 32-bit image with its transparency mask.
struct UMakeICO {
    // The size the hybrid builder asks for.
    static constexpr unsigned kIconSize = 64;

    // Appends the whole ICO file for width x height pixels of 4 bytes each (red, green, blue, alpha;
    // rows from the bottom of the image up) to `out`. A pixel whose alpha is below 128 is transparent in
    // the mask. kErrParam for a size of 0 or of 256 and more (the directory entry holds one byte) or a
    // buffer of the wrong length.
    static int32_t ConvertRawDataOfWidthAndHeightToICO(std::span<const uint8_t> pixels, unsigned width,
                                                       unsigned height, std::vector<uint8_t>& out);
    // The length of the ICO file of that size.
    static size_t ICOFileSize(unsigned width, unsigned height);
};
