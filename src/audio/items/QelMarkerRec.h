#pragma once

#include "core/types/TCFString.h"

#include <cstdint>

// One marker of a sound file, as its source reports it.
struct QelMarkerRec {
    static constexpr int16_t kNumbered = 1;  // a marker without a name
    static constexpr int16_t kNamed = 2;

    uint32_t position = 0;  // frame within the file
    int16_t kind = kNumbered;
    int16_t id = 0;       // the marker's number as the file gives it
    HFSUniStr255 name{};  // empty for a numbered marker
};

// One region of a sound file: a stretch that a region item delivers as the audio of one track. Sources
// choose regions by their place in the list, not by their number.
struct QelRegionRec {
    int16_t number = 0;       // as the file numbers it
    uint32_t start = 0;       // the first frame
    uint32_t end = 0;         // just after the last frame
    uint32_t extraFrame = 0;  // a third position some files carry; 0 when none
    HFSUniStr255 name{};
};

// Where a PCM file keeps its frames and how they are stored.
struct QelAIFFInfo {
    uint64_t dataOffset = 0;   // of the first frame
    uint32_t compression = 0;  // as the file names its format; 0 for plain AIFF
    int32_t sampleType = 0;    // a CSampleType
    int16_t channels = 0;
    int16_t bitsPerSample = 0;
    int32_t sampleRate = 0;
    int32_t frameCount = 0;
    int32_t bytesPerFrame = 0;
    int32_t framesPerPacket = 0;
};
using QelWaveInfo = QelAIFFInfo;
