#pragma once

// What the packs of a consumer DV frame (25 Mbit/s) tell: the title time code and the recording
// time, the sound's sampling rate and sample size, the line system, and the display mode with the
// field and still-picture flags. The bytes are a run of 80-byte DIF blocks as a camera, a DV file or a
// movie's first DV sample gives them; nothing is kept between calls.

#include <cstdint>
#include <span>

// The bytes are not DV, or an item is absent from at least one frame's worth of them.
constexpr int32_t kDVFormatErr = -27345;
// Nothing was found in fewer bytes than a whole PAL frame: a longer buffer might tell.
constexpr int32_t kDVNotEnoughData = -1;

constexpr int32_t kDVFrameBytesNTSC = 120000;  // 525/60: 10 DIF sequences of 150 blocks
constexpr int32_t kDVFrameBytesPAL = 144000;   // 625/50: 12 sequences
constexpr int32_t kDVFrameRateNTSC = 30;       // nominal; 29.97 frames a second
constexpr int32_t kDVFrameRatePAL = 25;

// BCSYS x 8 + DISP of the video source control pack; the two 16:9 full-format modes are these.
using DVF_DisplayMode = int32_t;
constexpr DVF_DisplayMode kDVDisplayWide = 2;
constexpr DVF_DisplayMode kDVDisplayWide625 = 15;

// FF x 2 + FS of the video source control pack.
using DVF_FieldInfo = int32_t;

// Every field is -1 while it is unknown.
struct DVF_FilePars {
    int32_t mSampleRate = -1;     // 48,000, 44,100 or 32,000
    int32_t mBitsPerSample = -1;  // 16, 12 or 20
    int32_t mDisplayMode = -1;    // DVF_DisplayMode
    int32_t mFieldInfo = -1;      // DVF_FieldInfo
    int32_t mPAL = -1;            // 1 for 625/50, 0 for 525/60
    int32_t mInterlaced = -1;     // the IL bit
    int32_t mStillCamera = -1;    // 1 for a still-camera picture
    int32_t mStillField = -1;     // the SF bit
};

// Walks every block of `data`. The time code, the sound values and the recording-start flag must be
// found; the recording time is optional. With `strict` a malformed pack of a sought item fails the call
// at once, otherwise the search goes on past it. `recordingStart` may be null; `recSeconds` and
// `recFrames` are both given or both null, and set to 0 first. 0 or kDVFormatErr.
int32_t DVF_ExtractPars(std::span<const uint8_t> data, int32_t& tcSeconds, int32_t& tcFrames,
                        int32_t& sampleRate, int32_t& bitsPerSample, bool strict, bool* recordingStart,
                        int32_t* recSeconds, int32_t* recFrames);

// These three look at the first frame's worth of bytes only: 0 (or the system), kDVNotEnoughData or
// kDVFormatErr.
int32_t DVF_ExtractSoundPars(std::span<const uint8_t> data, int32_t& sampleRate, int32_t& bitsPerSample);
// 1 for 625/50, 0 for 525/60.
int32_t DVF_IsThisPAL(std::span<const uint8_t> data);
int32_t DVF_GetVideoFormatInfo(std::span<const uint8_t> data, DVF_DisplayMode& mode, bool& interlaced,
                               bool& stillCamera, DVF_FieldInfo& fieldInfo, bool& stillField);

// Fills what the frame tells; throws kDVFormatErr when its system or video format cannot be told. Missing
// sound leaves the sound fields at -1.
void DVF_ExtractBufferPars(DVF_FilePars& pars, std::span<const uint8_t> data);
