#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

// The texts the slideshow and music-folder assets make of their counts and times, from string list
// 8117. A missing text reads as empty, so a damaged resource never stops a project from opening.
namespace MediaAssetTexts {
constexpr int16_t kStringList = 8117;

TCFString Text(int16_t index);
// "^0 item" for one, "^0 items" otherwise, with the count in place of ^0.
TCFString CountText(int16_t oneIndex, int16_t manyIndex, int32_t count);
// Whether the text is such a count text, for whatever count it names: digits, a space and the rest of
// the matching text.
bool IsCountText(const TCFString& text, int16_t oneIndex, int16_t manyIndex);
// [H:]MM:SS; empty for negative or unshowable times.
TCFString TimeText(int64_t seconds);
}  // namespace MediaAssetTexts
