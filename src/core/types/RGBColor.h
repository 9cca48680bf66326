#pragma once

#include <cstdint>

// A colour of 16 bits a channel.
struct RGBColor {
    uint16_t red = 0;
    uint16_t green = 0;
    uint16_t blue = 0;
};
