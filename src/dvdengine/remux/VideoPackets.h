#pragma once

#include "dvdengine/requant/CMpegWrt.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// A PTS with its DTS (the PTS again when a packet carries no DTS).
struct Stamp {
    uint32_t pts = 0;
    uint32_t dts = 0;
};

// The stamps of a VOBU's source video pack, and where its payload starts and ends in the VOBU's video.
struct PackStamp {
    size_t offset = 0;
    size_t end = 0;
    Stamp stamp;
};

// The stamps of a VOBU's pictures, in coding order and a frame coded as two fields counted once, as far
// as its source packs give them: a pack's stamps belong to the first picture whose start code begins in
// its payload (a field coded apart counts as a picture), or, when none does, to the picture whose
// sequence or GOP header begins there. Empty when no pack is stamped or the video cannot be timed.
using PictureStamp = std::optional<Stamp>;
std::vector<PictureStamp> StampsOfPictures(const uint8_t* video, size_t length,
                                           std::span<const PackStamp> packs);
// The same stamps, from the start codes that a re-quantiser noted as it read `video`, where they begin
// in it: nothing of the video but its headers is read.
std::vector<PictureStamp> StampsOfReadPictures(const uint8_t* video, size_t length,
                                               std::span<const StartCodeAt> codes,
                                               std::span<const PackStamp> packs);

// Splits `length` bytes of video, which holds the same pictures as the source video that `stamps` were
// found in. An I picture takes its source stamps, in a packet in which no picture begins before it; one
// without them is timed from `startPts` and `startDts`, those of the VOBU's first source video pack, when
// `startStamped` says that pack had them, and is left unstamped otherwise. `extension` tells whether that
// pack carried the P-STD extension. False when the video cannot be timed (no sequence header before a
// picture, or a frame rate other than 25 or 29.97 frames per second); the VOBU then keeps its source packing.
bool SplitVideo(const uint8_t* video, size_t length, uint32_t startPts, uint32_t startDts, bool startStamped,
                std::span<const PictureStamp> stamps, bool extension, std::vector<VideoPacket>& packets);

// The same split of `length` bytes of video that were only counted, from the start codes its
// re-quantiser noted in it and the `input` they were written for: nothing of the video itself is read.
bool SplitCountedVideo(const uint8_t* input, size_t inputLength, std::span<const StartCodeAt> codes,
                       size_t length, uint32_t startPts, uint32_t startDts, bool startStamped,
                       std::span<const PictureStamp> stamps, bool extension,
                       std::vector<VideoPacket>& packets);

// Room for payload in a video pack: 2,048 less the pack header and the 9 bytes of a plain PES header.
constexpr size_t kVideoPacketRoom = 2048 - 23;
constexpr size_t kStampBytes = 10;
constexpr size_t kExtensionBytes = 3;

}  // namespace dvdengine::remux
