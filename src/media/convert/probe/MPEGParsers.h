#pragma once

// Single questions about an MPEG stream read through a CFileBitIO: its kind, its pack spacing, its
// system header, sequence header and first picture coding extension, when its video starts and ends,
// how many pictures a stretch holds and what its first audio packet is. Each function positions the
// reader itself and keeps no state. Every search is bounded by a window from the start or the end of
// the stream; malformed content gives false (or 0), never an exception.

#include "media/convert/probe/CFileInfo.h"

#include <array>
#include <cstdint>

class CFileBitIO;

namespace mpeg {

constexpr uint32_t kPackStartCode = 0x000001BA;
constexpr uint32_t kSystemHeaderCode = 0x000001BB;
constexpr uint32_t kSequenceHeaderCode = 0x000001B3;
constexpr uint32_t kExtensionStartCode = 0x000001B5;
constexpr uint32_t kGroupStartCode = 0x000001B8;
constexpr uint32_t kPictureStartCode = 0x00000100;
constexpr uint32_t kPrivateStream1Code = 0x000001BD;
constexpr uint32_t kPaddingStreamCode = 0x000001BE;
constexpr uint32_t kPrivateStream2Code = 0x000001BF;
constexpr uint32_t kAudioStream0Code = 0x000001C0;
constexpr uint32_t kAudioStream7Code = 0x000001C7;
constexpr uint32_t kVideoStream0Code = 0x000001E0;
// The 00 00 01 prefix that every start code begins with, as Scan24 takes it.
constexpr uint32_t kStartCodePrefix = 0x000001;

constexpr int64_t kHeadWindow = 0x800000;   // 8 MiB
constexpr int64_t kFormatWindow = 0x10000;  // 64 KiB
constexpr int64_t kPackSpacingWindow = 0x220000;

}  // namespace mpeg

struct SequenceInfo {
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    double mPelAspectRatio = 0;
    double mDisplayAspect = 0;
    int32_t mFrameRate = 0;  // 16.16
    int32_t mBitRate = 0;
    int32_t mVBVBufferSize = 0;
    uint8_t mAspectRatioCode = 0;
    uint8_t mFrameRateCode = 0;
    uint8_t mConstrainedParameters = 0;
    uint8_t mHasSequenceExtension = 0;
    uint8_t mProgressiveSequence = 0;
    uint8_t mChromaFormat = 0;
};

struct PictureExtensionInfo {
    uint8_t mPictureStructure = 0;
    uint8_t mTopFieldFirst = 0;
    uint8_t mRepeatFirstField = 0;
    uint8_t mProgressiveFrame = 0;
};

struct TimeInfo {
    int64_t mStart = 0;
    int64_t mEnd = 0;
    uint32_t mFormat = 0;
};

// The four bytes of an MPEG audio frame header in stream order.
struct MPEGAudioHdr {
    std::array<uint8_t, 4> bytes{};
    uint32_t Value() const
    {
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    }
};

// What a frame header says, by the tables of the MPEG audio standards (MPEG-2.5 included).
struct MPEGAudioFrame {
    bool mpeg1 = false;   // the ID bit
    int layer = 0;        // 1 to 3
    bool hasCRC = false;  // protection_bit is 0
    bool singleChannel = false;
    int32_t bitRate = 0;  // bit/s
    int32_t sampleRate = 0;
    int32_t samplesPerFrame = 0;
    uint32_t frameBytes = 0;
};

// The kind of MPEG stream ('m1s ', 'm2s ', 'm1v ', 'm2v ', 'm1a ', 'm2a ', 'm2t '), or 0.
uint32_t GetMPEGFormat(CFileBitIO& in);
// The average pack distance in bytes (0 with fewer than two packs); `constant` when all are equal, and
// `first` where the first pack starts.
int32_t GetSectorSize(CFileBitIO& in, uint8_t& constant, int64_t* first = nullptr);
// rate_bound x 400 in bit/s, or 0; `fixed` the system header's fixed_flag.
int32_t GetMuxRateAndFixedFlag(CFileBitIO& in, uint8_t& fixed);
bool GetSequenceInfo(CFileBitIO& in, SequenceInfo& info);
bool GetPictureExtensionInfo(CFileBitIO& in, int64_t start, PictureExtensionInfo& info);
int32_t CountMPEGVideoFrames(CFileBitIO& in, int64_t start, int64_t end);
// The position is the first byte after PES_packet_length; on success it is left at the payload.
bool GetPTS(CFileBitIO& in, int64_t& pts);
bool IsValidMPEGAudioHeader(uint32_t header, uint32_t* frameBytes);
// The header's fields; false for a header that IsValidMPEGAudioHeader refuses.
bool ParseMPEGAudioHeader(uint32_t header, MPEGAudioFrame& frame);
// Fills an audio description from a Layer I or II frame header (stream id 0, no layout, 16 bits).
void DescribeMPEGAudioFrame(uint32_t header, FileAudioInfo& info);
// The stream's first frame header after ID3v2 tags and up to 4096 zero bytes; the reader is left at it.
bool GetMPEGAudioHeaderFromElementaryStream(CFileBitIO& in, MPEGAudioHdr& header, uint32_t* frameBytes);
// A frame header in a packet of the MPEG audio stream (0 means 0xC0).
bool GetMPEGAudioHeaderFromMuxedStream(CFileBitIO& in, MPEGAudioHdr& header, uint32_t* frameBytes,
                                       uint8_t streamID);
bool GetMuxedVideoTimeInfo(CFileBitIO& in, int32_t frameRate, TimeInfo& info);
// The first audio stream of a program stream (zero ids accept any); the duration is the caller's.
bool GetMuxedPrivateAudioInfo(CFileBitIO& in, FileAudioInfo& info, uint8_t streamID, uint8_t subStreamID);
int64_t HMSFToDuration(HMSF hmsf, int32_t frameRate);

// The pel aspect ratio and display aspect that an aspect_ratio_information code gives a picture size;
// false for code 0.
bool AspectFromCode(uint8_t code, int32_t width, int32_t height, double& pelAspect, double& displayAspect);
