#pragma once

#include "core/types/Int64.h"

#include <cstddef>
#include <cstdint>

class BitIO;

// MPEG start codes (the byte after 00 00 01) that the muxer, its inputs and the demuxer look for.
namespace mpeg {
constexpr uint8_t kPictureStartCode = 0x00;
constexpr uint8_t kUserDataStartCode = 0xB2;
constexpr uint8_t kSequenceHeaderCode = 0xB3;
constexpr uint8_t kExtensionStartCode = 0xB5;
constexpr uint8_t kSequenceEndCode = 0xB7;
constexpr uint8_t kGOPStartCode = 0xB8;
constexpr uint8_t kProgramEndCode = 0xB9;
constexpr uint8_t kPackStartCode = 0xBA;
constexpr uint8_t kSystemHeaderCode = 0xBB;
constexpr uint8_t kProgramStreamMap = 0xBC;
constexpr uint8_t kPrivateStream1 = 0xBD;
constexpr uint8_t kPaddingStream = 0xBE;
constexpr uint8_t kPrivateStream2 = 0xBF;
constexpr uint8_t kFirstAudioStream = 0xC0;
constexpr uint8_t kFirstVideoStream = 0xE0;
// Substream ids of private stream 1 (the low bits number the stream).
constexpr uint8_t kAC3Substream = 0x80;
constexpr uint8_t kLPCMSubstream = 0xA0;
constexpr uint8_t kSubpictureSubstream = 0x20;
constexpr uint8_t kSubstreamKindMask = 0xF8;

constexpr uint8_t kSequenceExtensionId = 1;
constexpr uint8_t kPictureCodingExtensionId = 8;

// The 90 kHz clock and the time stamp field that carries it.
constexpr int64_t kTicksPerSecond = 90000;
constexpr int64_t kTimeStampModulus = int64_t(1) << 33;
// The largest Int64 stands for an unknown time and passes the movie-time conversions unchanged.
constexpr int64_t kUnknownTime = INT64_MAX;
}  // namespace mpeg

// The rate bound of a system header.
struct MPEGTool_SystemInfo {
    int32_t rateBound = 0;  // bytes per second
};

// What the headers of an MPEG video elementary stream say, header by header; callers start from a
// cleared record and keep it across the headers of a stream.
struct MPEGTool_VideoFrameInfo {
    // Sequence header.
    int32_t bitRate = 0;        // bits per second
    int32_t frameDuration = 0;  // 90 kHz ticks
    int32_t width = 0;
    int32_t height = 0;
    int32_t aspectRatio = 0;  // the 4-bit code
    int32_t frameRateCode = 0;
    int32_t vbvBufferSize = 0;  // the 10-bit value
    int32_t constrainedParameters = 0;
    // GOP header.
    int32_t timeCodeHours = 0;
    int32_t timeCodeMinutes = 0;
    int32_t timeCodeSeconds = 0;
    int32_t timeCodePictures = 0;
    int32_t dropFrame = 0;
    // A time stamp carried in user data (tag 2).
    uint32_t userDataTimeLow = 0;
    uint32_t userDataTimeHigh = 0;  // bit 32
    int32_t closedGOP = 0;
    int32_t brokenLink = 0;
    // Picture header.
    int32_t temporalReference = 0;
    int32_t pictureCodingType = 0;  // 1 I, 2 P, 3 B
    int32_t sceneChange = 0;        // user data tag 1
    int32_t reserved = 0;           // no reader touches it
    // Picture coding extension (and the sequence extension's progressive flag).
    int32_t pictureStructure = 0;  // 1 top field, 2 bottom field, 3 frame
    int32_t topFieldFirst = 0;
    int32_t repeatFirstField = 0;
    int32_t progressiveSequence = 0;
    int32_t progressiveFrame = 0;
    int32_t closedCaptions = 0;  // DVD caption user data
};

// One MPEG audio frame header.
struct MPEGTool_AudioFrameInfo {
    int32_t skippedBytes = 0;
    int32_t bitRate = 0;   // kbit/s
    int32_t duration = 0;  // 90 kHz ticks, rounded to nearest
    double exactDuration = 0;
    int32_t frameSize = 0;  // bytes, padding slot included
    int32_t layer = 0;
    uint32_t samplingRate = 0;
    uint32_t samplesPerFrame = 0;
    uint32_t lowerSamplingFrequency = 0;  // 1 for the half-rate extension's headers
};

// One AC-3 sync frame header.
struct MPEGTool_AC3AudioFrameInfo {
    uint8_t byteSwapped = 0;  // the stream is held in swapped 16-bit words
    int32_t syncOffset = 0;   // GetAC3AudioInfo2 only
    int32_t bitRate = 0;      // bits/s from GetAC3AudioInfo, kbit/s from GetAC3AudioInfo2
    int32_t channels = 0;     // full-bandwidth channels
    uint32_t duration = 0;    // 90 kHz ticks, rounded to nearest
    double exactDuration = 0;
    int32_t frameSize = 0;  // bytes
    int32_t samplingRate = 0;
    int32_t samplesPerFrame = 0;  // GetAC3AudioInfo2 only
};

// Stateless readers of MPEG-1/2 system and elementary stream headers. Each starts where the caller put
// the reader, as a rule just after the structure's four-byte start code, and never throws: missing sync
// words and invalid codes leave the records cleared or partly filled, and past the end of the buffer the
// reader yields zero bits.
class CMPEGTool {
public:
    static int32_t GetInfoFromSystemHeader(BitIO* io, MPEGTool_SystemInfo* info);
    static void GetVideoInfoFromSequenceHeader(BitIO* io, MPEGTool_VideoFrameInfo* info);
    static void GetVideoInfoFromGOPHeader(BitIO* io, MPEGTool_VideoFrameInfo* info);
    static void GetVideoInfoFromPictureHeader(BitIO* io, MPEGTool_VideoFrameInfo* info);
    static void GetVideoInfoFromExtension(BitIO* io, MPEGTool_VideoFrameInfo* info);
    static void GetVideoInfoFromUserData(BitIO* io, MPEGTool_VideoFrameInfo* info);

    // Scans from the current byte for a Layer I or II header; leaves the position one bit past it.
    static void GetAudioInfo(BitIO* io, MPEGTool_AudioFrameInfo* info);
    // Only full-rate Layer I and II headers; at the current byte, or the next one with `scan`. Answers
    // the rounded duration, or 0 with the record cleared.
    static int32_t GetAudioInfo2(BitIO* io, MPEGTool_AudioFrameInfo* info, bool scan);
    static void GetAC3AudioInfo(BitIO* io, MPEGTool_AC3AudioFrameInfo* info);
    static void GetAC3AudioInfo2(BitIO* io, MPEGTool_AC3AudioFrameInfo* info, bool scan);

    // A 33-bit time stamp field. With `add` not 0 the field is rewritten in place as (value + add) mod 2^33
    // and that is the answer.
    static Int64 GetClock(BitIO* io, int64_t add);
    // The pack header after 00 00 01 BA; answers the SCR base.
    static Int64 GetSCR(BitIO* io, int32_t* muxRate, int32_t* scrExtension, int64_t add);
    // After the six bytes of a PES packet's start code and length; leaves the position at the payload.
    static void GetDtsPts(BitIO* io, Int64* dts, Int64* pts, int64_t add);

    // Both round up; 2997 and 2500 go through whole frames of 100 units.
    static Int64 MovieTimeFrom90000(Int64 t, int32_t timeScale);
    static Int64 MovieTimeTo90000(Int64 t, int32_t timeScale);

    // The frame duration in 90 kHz ticks of a sequence header's frame rate code, 0 for an invalid one.
    static int32_t FrameDurationOfRateCode(int32_t code);
    // The offset of the first 00 00 01 at or after `from` whose code byte lies before `end`, or -1.
    static int32_t FindStartCode(const uint8_t* data, int32_t from, int32_t end);
    // Takes the bytes from `at` on, before `end`, into `window`, the last four bytes taken (kept from one
    // piece of a stream to the next), up to and with the one that ends a start code; answers where it
    // stopped, and `found` whether the window then ends in 00 00 01 and a code.
    static size_t PassToStartCode(const uint8_t* data, size_t at, size_t end, uint32_t& window, bool& found);
};

// ((value + unit - 1) / unit) x scale.
Int64 ScaleTime(Int64 value, Int64 unit, Int64 scale);
