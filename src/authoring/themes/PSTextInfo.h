#pragma once

#include <array>
#include <cstdint>

// What a menu renderer needs to set its own words in the place of a theme's text layer.
struct PSTextInfo {
    int16_t top = 0;
    int16_t left = 0;
    int16_t bottom = 0;
    int16_t right = 0;
    std::array<char, 256> fontName{};  // the family, or the PostScript name when no family is installed
    int16_t style = 0;                 // kTextBold | kTextItalic
    int16_t size = 0;                  // points
    int16_t antiAlias = 0;             // 0 none, 1 crisp, 2 strong, 3 smooth, 4 sharp
    int16_t justification = 0;         // 0 left, 1 right, 2 centre, others as stored
    uint32_t color = 0;                // 0xAARRGGBB
    int32_t shadowOffsetX = 0;
    int32_t shadowOffsetY = 0;
    uint32_t shadowColor = 0;  // red, green and blue below the shadow's opacity percentage
    uint8_t shadowEnabled = 0;
    std::array<char, 256> text{};  // line breaks written as backslash-n and backslash-r

    static constexpr int16_t kTextBold = 1;
    static constexpr int16_t kTextItalic = 2;
};
