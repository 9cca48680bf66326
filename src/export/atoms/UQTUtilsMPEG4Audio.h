#pragma once

#include "export/atoms/LosslessCookie.h"

#include <cstdint>
#include <span>
#include <vector>

class TFSSpec;

// The records that describe AAC and lossless sound in MPEG-4 files, and turning a movie file with such
// sound into an M4A file in place.
class UQTUtilsMPEG4Audio {
public:
    static constexpr int32_t kEscapeRateIndex = 15;
    static constexpr int32_t kDescriptorSize = 39;
    static constexpr int32_t kDescriptorAtomSize = 51;
    static constexpr int32_t kDescriptorBufferSize = 256;
    static constexpr int32_t kDefaultBitRate = 128000;

    // The sampling-frequency index of a rate; a rate not in the table is 15 with `allowEscape`, else
    // the nearest index by the standard's mapping thresholds.
    static int32_t GetM4ASampleRateIndex(int32_t rate, bool allowEscape);
    static int32_t GetM4AChannelConfiguration(uint32_t layoutTag, bool useProgramConfiguration);
    // The 'esds' record (39 bytes, 51 with the atom header) for AAC LC; `out` holds at least 256 bytes.
    // Its length.
    static int32_t WriteM4ADescriptor(std::span<uint8_t> out, int32_t rate, uint32_t layoutTag,
                                      int32_t bitRate, bool withAtomHeader);
    // The average bit rate of an AAC cookie ('frma' 'mp4a', ..., 'esds'), or 0.
    static int32_t GetMPEG4AudioDataRate(std::span<const uint8_t> cookie);
    static void GetLosslessCookie(LosslessCookie& cookie, int16_t bitDepth, int16_t channels, int32_t rate);
    // Rewrites a lossless or AAC cookie for another rate, channel count and bit depth; 0 or -50.
    static int32_t AdjustCodecSettings(std::span<uint8_t> cookie, int32_t rate, int32_t channels,
                                       int32_t bitDepth);
    // Turns a big-endian 'mp4a' or 'alac' sound description of a movie file into the plain MPEG-4 form,
    // in place and without changing its size (the rest becomes a 'free' atom); 0 or -50.
    static int32_t ConvertSoundDescriptionForM4A(std::span<uint8_t> description);
    // Makes a movie file whose first sound track is AAC or lossless an M4A file ('M4A ' brand, the
    // movie atom in front when it fits). 0, or -43 for every failure, which leaves the file as it was.
    static int32_t ConvertFileToM4A(const TFSSpec& file);
};
