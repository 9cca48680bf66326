#pragma once

#include <cstdint>

// Four-character atom types of movie files, the first letter in the top byte.
namespace atoms {

constexpr uint32_t Type(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) << 24 | uint32_t(uint8_t(code[1])) << 16 |
           uint32_t(uint8_t(code[2])) << 8 | uint32_t(uint8_t(code[3]));
}

// The same code with its characters in the opposite order: what a little-endian variant that has no
// code of its own is known by.
constexpr uint32_t Reversed(uint32_t code)
{
    return (code >> 24) | ((code >> 8) & 0xFF00) | ((code << 8) & 0xFF0000) | (code << 24);
}

constexpr int64_t kAtomHeaderSize = 8;
constexpr int64_t kLargeAtomHeaderSize = 16;  // a size field of 1 and a 64-bit size after the type

constexpr uint32_t kMovie = Type("moov");
constexpr uint32_t kMovieHeader = Type("mvhd");
constexpr uint32_t kMediaData = Type("mdat");
constexpr uint32_t kFileType = Type("ftyp");
constexpr uint32_t kFree = Type("free");
constexpr uint32_t kSkip = Type("skip");
constexpr uint32_t kWide = Type("wide");
constexpr uint32_t kUUID = Type("uuid");
constexpr uint32_t kTrack = Type("trak");
constexpr uint32_t kTrackHeader = Type("tkhd");
constexpr uint32_t kTrackReference = Type("tref");
constexpr uint32_t kEdits = Type("edts");
constexpr uint32_t kMedia = Type("mdia");
constexpr uint32_t kMediaHeader = Type("mdhd");
constexpr uint32_t kHandler = Type("hdlr");
constexpr uint32_t kMediaInfo = Type("minf");
constexpr uint32_t kDataInfo = Type("dinf");
constexpr uint32_t kDataRef = Type("dref");
constexpr uint32_t kSampleTable = Type("stbl");
constexpr uint32_t kSampleDescriptions = Type("stsd");
constexpr uint32_t kTimeToSample = Type("stts");
constexpr uint32_t kCompositionOffsets = Type("ctts");
constexpr uint32_t kSampleToChunk = Type("stsc");
constexpr uint32_t kSampleSizes = Type("stsz");
constexpr uint32_t kChunkOffsets = Type("stco");
constexpr uint32_t kChunkOffsets64 = Type("co64");
constexpr uint32_t kSyncSamples = Type("stss");
constexpr uint32_t kUserData = Type("udta");
constexpr uint32_t kMeta = Type("meta");
constexpr uint32_t kPixelAspect = Type("pasp");
constexpr uint32_t kAVCConfig = Type("avcC");
constexpr uint32_t kESDescriptor = Type("esds");
constexpr uint32_t kChapterRef = Type("chap");

constexpr uint32_t kVideoMedia = Type("vide");
constexpr uint32_t kSoundMedia = Type("soun");
constexpr uint32_t kTextMedia = Type("text");
constexpr uint32_t kCaptionMedia = Type("clcp");

constexpr uint32_t kAVC = Type("avc1");
constexpr uint32_t kMPEG4Video = Type("mp4v");
constexpr uint32_t kMPEG4Audio = Type("mp4a");
constexpr uint32_t kLosslessAudio = Type("alac");
constexpr uint32_t kCEA608 = Type("c608");

}  // namespace atoms
