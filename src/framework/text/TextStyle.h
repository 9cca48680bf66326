#pragma once

#include "core/ui/CFDraw.h"

#include <cstdint>
#include <span>
#include <vector>

// Face bits of a text style.
constexpr uint8_t kFaceBold = 0x01;
constexpr uint8_t kFaceItalic = 0x02;
constexpr uint8_t kFaceUnderline = 0x04;
constexpr uint8_t kFaceOutline = 0x08;
constexpr uint8_t kFaceShadow = 0x10;
constexpr uint8_t kFaceCondense = 0x20;
constexpr uint8_t kFaceExtend = 0x40;

// Which attributes a style operation takes or gives.
constexpr int16_t doFont = 0x0001;
constexpr int16_t doFace = 0x0002;
constexpr int16_t doSize = 0x0004;
constexpr int16_t doColor = 0x0008;
constexpr int16_t doAll = 0x000F;
constexpr int16_t addSize = 0x0010;
constexpr int16_t doToggle = 0x0020;

// The character style: font number (GetFontNumber), face bits, size in points, colour.
struct TextStyle {
    int16_t font = 0;
    uint8_t face = 0;
    int16_t size = 0;
    RGBColor color;
};

bool operator==(const RGBColor& a, const RGBColor& b);
bool operator==(const TextStyle& a, const TextStyle& b);

// One run of a style scrap: from `start` (relative to the text it describes) to the next run.
struct StyleRun {
    int32_t start = 0;
    int16_t lineHeight = 0;
    int16_t ascent = 0;
    TextStyle style;
};
using StyleScrap = std::vector<StyleRun>;

// The style scrap's clipboard form 'styl': a 16-bit run count, then 20-byte runs (start, line height,
// ascent, font, face and a filler byte, size, red, green, blue), all big-endian. Reading refuses a
// count that the bytes do not hold, with -1702.
std::vector<uint8_t> FlattenStyleScrap(const StyleScrap& scrap);
StyleScrap UnflattenStyleScrap(std::span<const uint8_t> bytes);
constexpr size_t kStyleRunSize = 20;
