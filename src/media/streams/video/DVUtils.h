#pragma once

#include "media/streams/video/DVFrameParameters.h"

#include <cstdint>
#include <span>
#include <vector>

namespace platform::media {
class MediaFile;
}

// DV codec types, and what the first DV frame of a movie says about its pictures.

constexpr uint32_t kDVCodecPAL = 0x64766370;         // 'dvcp'
constexpr uint32_t kDVCodecNTSC = 0x64766320;        // 'dvc '
constexpr uint32_t kDVCodecProPAL = 0x64767070;      // 'dvpp'
constexpr uint32_t kDVCodecProNTSC = 0x6476706E;     // 'dvpn'
constexpr uint32_t kDVCodec50NTSC = 0x6476356E;      // 'dv5n'
constexpr uint32_t kDVCodec50PAL = 0x64763570;       // 'dv5p'
constexpr uint32_t kDVCodecProGeneric = 0x64767020;  // 'dvp '
constexpr uint32_t kDVCodec50Generic = 0x64767035;   // 'dvp5'
constexpr uint32_t kDVCodecGeneric = 0x64762020;     // 'dv  '

// The first DV frame of a movie cannot be read by the movie layer.
constexpr int32_t kErrDVSampleUnavailable = -2010;

// The 80-byte DIF blocks of a frame.
constexpr size_t kDIFBlockSize = 80;

struct DVUtils {
    static uint32_t GetDVCodecType(uint32_t codecType, bool isNTSC);
    static bool IsDVMediaFormat(uint32_t format);
    // The first DV frame of the movie's first DV video track into `sample`: true with at least one DIF
    // block.
    static bool GetDVMediaSample(platform::media::MediaFile& movie, std::vector<uint8_t>& sample);
    // The three outputs start as interlaced 1, field flag 1 and wide 0; false when the frame's system or
    // video format cannot be told.
    static bool GetDVInfoFromSample(std::span<const uint8_t> frame, DVF_FilePars& pars, int32_t& interlaced,
                                    int32_t& fieldFlag, int32_t& wide);
    static bool GetDVInfoFromMovie(platform::media::MediaFile& movie, DVF_FilePars& pars, int32_t& interlaced,
                                   int32_t& fieldFlag, int32_t& wide);
};
