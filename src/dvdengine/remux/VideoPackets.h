#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// How the video of one VOBU is cut into the payloads of 2,048-byte video packs: which packets carry
// time stamps (those that start an I picture), and in which packet each reference picture ends.
namespace dvdengine::remux {

struct VideoPacket {
    size_t offset = 0;  // of its payload in the video
    size_t payload = 0;
    bool stamped = false;    // carries PTS and DTS
    bool extension = false;  // carries the PES extension with the P-STD buffer size
    uint32_t pts = 0;
    uint32_t dts = 0;
    uint32_t referenceEnds = 0;
};

// Splits `length` bytes of video. `startPts` and `startDts` are those of the VOBU's first source video
// pack; `extension` whether that pack carried the P-STD extension. False when the video cannot be timed
// (no sequence header before a picture, or a frame rate other than 25 or 29.97 frames per second); the
// VOBU then keeps its source packing.
bool SplitVideo(const uint8_t* video, size_t length, uint32_t startPts, uint32_t startDts, bool extension,
                std::vector<VideoPacket>& packets);

// Room for payload in a video pack: 2,048 less the pack header and the 9 bytes of a plain PES header.
constexpr size_t kVideoPacketRoom = 2048 - 23;
constexpr size_t kStampBytes = 10;
constexpr size_t kExtensionBytes = 3;

}  // namespace dvdengine::remux
