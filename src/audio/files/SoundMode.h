#pragma once

#include <cstdint>

// The description of a linear-PCM stream: rate, format, sample layout. Readers are made for one output
// mode and describe their file's own samples in another.
struct AudioStreamBasicDescription {
    double mSampleRate = 0;
    uint32_t mFormatID = 0;
    uint32_t mFormatFlags = 0;
    uint32_t mBytesPerPacket = 0;
    uint32_t mFramesPerPacket = 0;
    uint32_t mBytesPerFrame = 0;
    uint32_t mChannelsPerFrame = 0;
    uint32_t mBitsPerChannel = 0;
    uint32_t mReserved = 0;
};

constexpr uint32_t kAudioFormatLinearPCM = 0x6C70636D;  // 'lpcm'

// Format flags.
constexpr uint32_t kSoundFlagFloat = 1;
constexpr uint32_t kSoundFlagBigEndian = 2;
constexpr uint32_t kSoundFlagSigned = 4;
constexpr uint32_t kSoundFlagPacked = 8;

// Big-endian 16-bit stereo at 44,100 Hz: CD audio.
constexpr AudioStreamBasicDescription kSoundModeCD{44100.0, kAudioFormatLinearPCM, 14, 4, 1, 4, 2, 16, 0};

// A linear-PCM mode of `channels` samples of `bits` bits, packed into whole bytes.
AudioStreamBasicDescription CreateSoundMode(int32_t rate, int32_t channels, int32_t bits, int32_t flags);
// Every field byte-reversed: a native mode becomes the big-endian form stored in references, and back.
AudioStreamBasicDescription SoundMode_BN(const AudioStreamBasicDescription& mode);
// Rates equal (never for NaN) and every field but the reserved word equal.
bool IsSameSoundMode(const AudioStreamBasicDescription& a, const AudioStreamBasicDescription& b);

// A change of rate as whole numbers: `output` frames at the output's rate take exactly the time of
// `native` frames at the native rate, in the least such numbers. A fractional rate is taken as the nearest
// fraction of a denominator up to 65,536 (an old AIFF file's 22,254.545... Hz is 244,800/11), and a ratio
// whose terms would pass kMostRatioTerm, as its nearest within it. `scale` is what both were divided by
// when both rates are whole: the rates are then output and native times it.
struct RateRatio {
    int64_t output = 1;
    int64_t native = 1;
    int64_t scale = 1;
    bool IsOne() const { return output == native; }
    // Output frames of `nativeFrames`, rounded to the nearest.
    int64_t OutputFrames(int64_t nativeFrames) const;
};
constexpr int64_t kMostRatioTerm = int64_t(1) << 20;
RateRatio RateRatioOf(double nativeRate, double outputRate);

// The four-character compression code of a PCM format: 'twos', 'sowt', 'in24', 'fl32' and the like;
// 'lpcm' for sizes without one.
uint32_t ClassicPCMFormat(int32_t bits, int32_t flags);

// The compression type an AIFF-C file names for samples of this shape. Big-endian integers of 8, 24 and 32
// bits are "NONE" and 16-bit ones "twos", which every reader takes: the size-named codes that a movie's
// sound description uses ("in24", "in32") are refused by some readers of AIFF-C.
uint32_t AIFCCompressionType(int32_t bits, int32_t flags);

// The code of four letters, the first in the top byte.
constexpr uint32_t TypeCode(const char* letters)
{
    return uint32_t(uint8_t(letters[0])) << 24 | uint32_t(uint8_t(letters[1])) << 16 |
           uint32_t(uint8_t(letters[2])) << 8 | uint32_t(uint8_t(letters[3]));
}
