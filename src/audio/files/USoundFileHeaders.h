#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The WAVE and AIFF-C headers that every writer of plain sample files uses. A header is made once the
// whole file is written, from the file's length, and goes over a placeholder of its own size at the
// file's start.
namespace USoundFileHeaders {

// The 32-bit sizes of the headers cannot describe a longer file: AIFF's chunk sizes are signed, WAVE's
// are not. A longer WAVE file is written as RF64, whose ds64 chunk carries the sizes in 64 bits.
constexpr int64_t kMaxFileLength = 0x7FFFF000;
constexpr int64_t kMaxWAVELength = 0xFFFFF000;
constexpr int32_t kErrTooLargeForHeader = -1310;

constexpr size_t kWAVEHeaderSize = 44;
constexpr size_t kWAVEExtensibleHeaderSize = 68;
constexpr size_t kAIFFHeaderSize = 100;
constexpr size_t kDS64ChunkSize = 36;

constexpr uint32_t kLayoutTagMono = 0x00640001;
constexpr uint32_t kLayoutTagStereo = 0x00650002;
constexpr uint32_t kLayoutTagDiscreteInOrder = 147u << 16;

// A channel layout as the AIFF-C 'CHAN' chunk stores it: tag, bitmap, number of descriptions and the
// first description (label, flags, three coordinates as float bits).
struct ChannelLayoutWords {
    uint32_t tag = kLayoutTagStereo;
    uint32_t bitmap = 0;
    uint32_t descriptions = 0;
    std::array<uint32_t, 5> first{};
};

// The plain layout tag of a channel count.
uint32_t DefaultLayoutTag(int32_t channels);
// The WAVE speaker mask of sound whose channels sit in the program's places (left, right, centre, low
// frequency, back pair, side pair): 0x3F for six channels, which readers take as 5.1. 0 above eight.
uint32_t DefaultChannelMask(int32_t channels);

struct SampleShape {
    int32_t rate = 44100;
    int32_t channels = 2;
    int32_t bits = 16;
    bool isFloat = false;
};

// 68 for more than two channels with a mask, else 44; kDS64ChunkSize more in the RF64 form.
size_t WAVEHeaderSize(int32_t channels, uint32_t channelMask, bool rf64 = false);
// Whether `dataBytes` of samples need the RF64 form: more than a WAVE file's 32-bit sizes hold.
bool NeedsRF64(int32_t channels, uint32_t channelMask, int64_t dataBytes);
// The RF64 form when asked for, else plain WAVE, which throws kErrTooLargeForHeader above kMaxWAVELength
// (AIFF: kMaxFileLength); -50 for a length shorter than the header.
// `trailingBytes` of chunks (text) follow the samples to the file's end.
std::vector<uint8_t> WAVEHeader(int64_t fileLength, const SampleShape& shape, uint32_t channelMask,
                                bool rf64 = false, int64_t trailingBytes = 0);
std::vector<uint8_t> AIFFHeader(int64_t fileLength, const SampleShape& shape,
                                const ChannelLayoutWords& layout, int64_t trailingBytes = 0);

// The texts a file of plain samples is tagged with, in UTF-8; empty ones are left out.
struct TextTags {
    std::string title;
    std::string artist;
    std::string album;
};
// The chunks after the samples that carry them, as ffmpeg writes them: WAVE's LIST of INFO texts
// (INAM, IART, IPRD), AIFF's NAME and AUTH chunks; nothing for no texts.
std::vector<uint8_t> WAVETextChunks(const TextTags& tags);
std::vector<uint8_t> AIFFTextChunks(const TextTags& tags);
// 'fl32', 'fl64', 'NONE', 'twos', 'in24', 'in32', or 'lpcm' for other widths.
uint32_t AIFFCompressionType(const SampleShape& shape);

}  // namespace USoundFileHeaders
