#pragma once

#include <cstdint>

// The kinds of sound files shown beside their names: list 241 holds the formats the program has always
// read, and the shared list 8117 the two that came later.
namespace soundkinds {

constexpr int16_t kList = 241;
constexpr int16_t kAIFF = 1;
constexpr int16_t kSoundDesigner = 2;
constexpr int16_t kSoundDesignerRegion = 3;  // of the file named ^0
constexpr int16_t kMP3 = 4;
constexpr int16_t kWAVE = 6;

constexpr int16_t kLaterList = 8117;
constexpr int16_t kFLAC = 89;
constexpr int16_t kOggVorbis = 90;

}  // namespace soundkinds
