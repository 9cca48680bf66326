#pragma once

// The MPEG audio frame sync that the muxer's audio frames, the demuxer and the header reader look for;
// not for use outside this folder.
#include "platform/ByteStream.h"

#include <cstdint>
#include <span>

namespace mpeg {

// The twelve sync bits and the upper layer bit: the first two bytes of a Layer I or II frame header.
constexpr uint32_t kAudioSyncMask = 0xFFF4;

// True when the two bytes at `at`, which the caller holds, begin a Layer I or II frame header.
inline bool IsAudioSync(const uint8_t* at)
{
    return (platform::BigEndianReader(std::span<const uint8_t>(at, 2)).U16() & kAudioSyncMask) ==
           kAudioSyncMask;
}

}  // namespace mpeg
