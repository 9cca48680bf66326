#pragma once

// A menu page on the disc is one video object unit of the menu VOB: a navigation pack, one intra-coded
// MPEG-2 still and one subpicture unit, in 2048-byte packs. These turn a rendered page into that still,
// lay the still and the subpicture out as program-stream packs behind a system sector (which the
// navigation-pack writer overwrites later), and decode the pictures of a stream back into a picture.

#include "core/types/LongRect.h"

#include <QImage>

#include <cstdint>
#include <span>
#include <vector>

namespace UDVDMenu {

constexpr size_t kMenuSectorSize = 2048;
// The aspect_ratio_information codes of a menu still.
constexpr int32_t kMPEGAspect4x3 = 2;
constexpr int32_t kMPEGAspect16x9 = 3;
// The presentation time of a menu cell's still and subpicture, in 90 kHz ticks.
constexpr uint32_t kMenuPresentationTime = 21211;
// What the clock of 27 MHz advances by per pack at the menu mux rate.
constexpr int64_t kPackTicks = 43886;
// The largest still a menu VOBU can hold: the decoder buffer of main level.
constexpr size_t kMaxStillBytes = 112 * 2048;
// A still that no quantiser brings within its buffer.
constexpr int32_t kErrStillTooLarge = -50;

// Encodes the page (the `rect` part of it, or all of it) as an MPEG-2 video elementary stream of
// `frames` identical pictures into `buffer`: PAL 25 Hz or NTSC 29.97 Hz, `aspect` one of the codes
// above. Returns the stream's length, ended by a sequence end code; 0 when the codec cannot be set up.
// A one-frame still that does not fit the buffer is coded again more coarsely; when even the coarsest
// does not fit, kErrStillTooLarge is thrown (never a cut stream).
uint32_t GWorldToMPEG(const QImage& world, std::span<uint8_t> buffer, bool pal, const Rect* rect,
                      int32_t frames, int32_t aspect);

// Decodes a program stream or video elementary stream held in memory: the last of at most three
// pictures, 32-bit RGB of the stream's size, or a null picture when none decodes. bounds becomes
// (0, 0, height, width). -50 when the video is shorter than 100 bytes or lacks a leading sequence header.
QImage MPEGToGWorld(std::span<const uint8_t> data, Rect& bounds);

// Copies the video elementary stream out of a program stream (the payloads of video stream 0) or an
// elementary stream (all of it from its first video start code) into `out`, which needs no more room
// than `in` has bytes. Returns the bytes written.
size_t ExtractVideoStream(std::span<const uint8_t> in, std::span<uint8_t> out);

// The packs of a menu cell. `out` is where the call's first pack goes; each call writes
// (result - sector) packs there and advances `scr` (27 MHz) by kPackTicks per pack. -50 is thrown when
// `out` lacks the room.
uint32_t MuxSystemSector(std::span<uint8_t> out, uint32_t sector, int64_t& scr);
uint32_t MuxVideoFrame(std::span<uint8_t> out, std::span<const uint8_t> stream, uint32_t sector, int64_t& scr,
                       uint32_t pts);
// `spu` is the subpicture unit itself, without the 12-byte container header that CSubpicture writes.
uint32_t MuxSPUFrame(std::span<uint8_t> out, std::span<const uint8_t> spu, uint32_t sector, int64_t& scr,
                     uint32_t pts);

// The packs a stream of `length` bytes takes (beside the system sector).
uint32_t VideoPackCount(size_t length);
uint32_t SPUPackCount(size_t length);

}  // namespace UDVDMenu
