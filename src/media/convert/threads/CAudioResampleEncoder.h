#pragma once

#include "audio/files/ChannelMix.h"
#include "media/convert/threads/CMediaEncoder.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace platform::media {
class PcmResampler;
}

// Converts big-endian PCM from one rate, channel count and sample size to another. Fewer channels are
// mixed down, never dropped: 5.1 keeps its centre (dialogue) and surrounds in the stereo mix. Output goes
// to the queue in pieces of 1,024 bytes, each flushed, and the last short piece at the end.
class CAudioResampleEncoder : public CMediaEncoder {
public:
    static constexpr int32_t kPieceBytes = 1024;
    static constexpr int32_t kInputBytes = 5120;
    static constexpr int32_t kMaxChannels = kMostMixedChannels;

    using ChannelMatrix = ::ChannelMatrix;

    CAudioResampleEncoder(int32_t srcRate, int32_t srcChannels, int32_t srcBits, uint32_t srcFlags,
                          int32_t dstRate, int32_t dstChannels, int32_t dstBits, uint32_t dstFlags);
    ~CAudioResampleEncoder() override;

    // -50 for a format it cannot convert (channels outside 1 to 8, samples other than 8, 16, 24 or 32
    // bits, a rate of 0).
    int32_t EncodeSelf() override;

    // How each output channel is made from the input channels. Input channels in the order of WAVE
    // files: left, right, centre, low frequency, surrounds (or back), sides.
    static ChannelMatrix MixMatrix(int32_t srcChannels, int32_t dstChannels);
    // Reads `samples` big-endian signed samples of `bits` into floats of full scale 1.
    static void ToFloat(const uint8_t* in, int32_t bits, int32_t samples, float* out);
    // Writes floats as big-endian samples of `bits`, clipped.
    static void FromFloat(const float* in, int32_t samples, int32_t bits, uint8_t* out);

    // The same, for any stream description flags (byte order, signedness, float).
    static void ToFloatWithFlags(const uint8_t* in, int32_t bits, uint32_t flags, int32_t samples,
                                 float* out);
    static void FromFloatWithFlags(const float* in, int32_t samples, int32_t bits, uint32_t flags,
                                   uint8_t* out);

private:
    bool ReadMore();
    void Emit(const float* frames, int32_t count, bool final);

    int32_t fSrcRate = 0;
    int32_t fSrcChannels = 0;
    int32_t fSrcBits = 0;
    uint32_t fSrcFlags = 0;
    int32_t fDstRate = 0;
    int32_t fDstChannels = 0;
    int32_t fDstBits = 0;
    uint32_t fDstFlags = 0;
    std::unique_ptr<platform::media::PcmResampler> fResampler;
    std::array<uint8_t, kInputBytes> fInput{};
    int32_t fInputFill = 0;
    std::vector<uint8_t> fOutput;
};
