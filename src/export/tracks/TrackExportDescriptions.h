#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

// The pieces of the save panel's summaries of an export's output.
namespace trackdescriptions {

constexpr int16_t kSoundStrings = 8123;
constexpr int16_t kExportStrings = 8127;

// "Mono", "Stereo" or "^0 channels".
TCFString Channels(int32_t channels);
// "44100 Hz".
TCFString Rate(int32_t rate);

}  // namespace trackdescriptions
