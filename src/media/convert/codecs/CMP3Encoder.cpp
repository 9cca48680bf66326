/*
 * Turns PCM into MPEG-1 Layer III bytes through LAME, with Init having to succeed before any
 * encoding call gives output. Both EncodeFrame variants wrap their LAME call in a lambda and pass
 * it to EncodeInto, which lets LAME write straight to the caller or, in whole-frame mode, behind
 * the bytes held in fOutput. TakeWholeFrame then cuts one finished frame from the front of
 * fOutput, so further finished frames come out one per later call. The static helpers share the
 * bit rate table of MKDL.
 */
#include "media/convert/codecs/CMP3Encoder.h"

#include "media/convert/codecs/MKDL.h"
#include "platform/Errors.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr int32_t kLayerIII = 3;
constexpr int32_t kLayerIIIRates = 14;
constexpr std::array<int32_t, 3> kSampleRates = {44100, 48000, 32000};
constexpr int32_t kQuality = 5;
constexpr int kModeJointStereo = 1;
constexpr int kModeMono = 3;
constexpr int kVbrDefault = 2;
constexpr float kFloatScale = 32767.0f;

// Indexes start at 1 because index 0 is the free format, which has no rate of its own.
bool IsLayerIIIRate(int32_t kilobits)
{
    for (int32_t i = 1; i <= kLayerIIIRates; ++i)
        if (MKDL::MPEG1AudioBitRate(kLayerIII, i) == kilobits)
            return true;
    return false;
}

}  // namespace

CMP3Encoder::CMP3Encoder()
    : fFloatPlanes(size_t(2 * kSamplesPerFrame), 0.0f), fOutput(size_t(kOutputBufferSize), 0)
{
    IsAvailable();
}

CMP3Encoder::~CMP3Encoder()
{
    CMP3Encoder::Close();
}

bool CMP3Encoder::IsAvailable()
{
    return platform::media::LameEncoder::IsAvailable();
}

int32_t CMP3Encoder::GetClosestMP3Bitrate(int32_t bitRate)
{
    int32_t best = MKDL::MPEG1AudioBitRate(kLayerIII, 1) * 1000;
    for (int32_t i = 2; i <= kLayerIIIRates; ++i) {
        const int32_t rate = MKDL::MPEG1AudioBitRate(kLayerIII, i) * 1000;
        // The strict comparison lets the lower rate win a tie: 120000 lies 8000 from both 112000
        // and 128000 and gives 112000. The difference is taken in 64 bits so that an extreme
        // argument cannot overflow it.
        if (std::abs(int64_t(rate) - bitRate) < std::abs(int64_t(best) - bitRate))
            best = rate;
    }
    return best;
}

bool CMP3Encoder::IsValidMP3Sync(uint32_t header, int32_t& frameLength)
{
    frameLength = 0;
    // Clearing the lowest bit ignores the protection flag, so both 0xFFFA and 0xFFFB pass: sync
    // bits, MPEG-1, Layer III.
    if (((header >> 16) & ~1u) != 0xFFFA)
        return false;
    const int32_t rateIndex = int32_t(header >> 12 & 0xF);
    const uint32_t sampleIndex = header >> 10 & 3;
    // Free format (0) gives no length, and 15 and sample index 3 are not valid. This must come
    // before the division, as kSampleRates has only three entries.
    if (rateIndex == 0 || rateIndex == 15 || sampleIndex == 3)
        return false;
    const int32_t padding = int32_t(header >> 9 & 1);
    // 1,152 samples are 144 bytes per bit/s of rate over the sample rate. For 128 kbit/s at 44100
    // that is 18432000 / 44100 = 417, or 418 with padding.
    frameLength =
        144000 * MKDL::MPEG1AudioBitRate(kLayerIII, rateIndex) / kSampleRates[sampleIndex] + padding;
    return true;
}

int32_t CMP3Encoder::Init(int32_t inSampleRate, int32_t outSampleRate, int32_t bitRate, int32_t inChannels,
                          int32_t outChannels, bool variableBitRate, bool wholeFrames)
{
    if (!IsAvailable())
        return kErrParam;
    // From here on a failed Init leaves the encoder closed, and bytes held from an earlier stream
    // are gone.
    Close();
    const bool outRateKnown =
        std::find(kSampleRates.begin(), kSampleRates.end(), outSampleRate) != kSampleRates.end();
    // Any positive input rate will do, but the output rate must be one of the three MPEG-1 rates.
    // The bit rate must be a whole table entry: 128000 passes, 128500 does not.
    if (inSampleRate <= 0 || !outRateKnown || inChannels < 1 || inChannels > 2 || outChannels < 1 ||
        outChannels > 2 || bitRate <= 0 || bitRate % 1000 != 0 || !IsLayerIIIRate(bitRate / 1000))
        return kErrParam;
    fInSampleRate = inSampleRate;
    fOutSampleRate = outSampleRate;
    fInChannels = inChannels;
    fOutChannels = outChannels;
    fVariableBitRate = variableBitRate;
    fWholeFrames = wholeFrames;
    fLame = platform::media::LameEncoder::Init();
    if (!fLame)
        return kErrParam;
    fLame->SetInSampleRate(inSampleRate);
    fLame->SetOutSampleRate(outSampleRate);
    fLame->SetNumChannels(inChannels);
    fLame->SetQuality(kQuality);
    fLame->SetMode(outChannels == 2 ? kModeJointStereo : kModeMono);
    fLame->SetBitRate(bitRate / 1000);
    fLame->SetWriteVbrTag(false);
    fLame->SetVbr(variableBitRate ? kVbrDefault : 0);
    if (fLame->InitParams() < 0) {
        fLame.reset();
        return kErrParam;
    }
    return kNoErr;
}

void CMP3Encoder::Close()
{
    // Held bytes that no call has taken yet are dropped, so flush before closing.
    fHeld = 0;
    fLame.reset();
}

template <typename Encode>
int32_t CMP3Encoder::EncodeInto(uint8_t* out, Encode encode)
{
    if (!fLame || !out)
        return 0;
    // In whole-frame mode new bytes go behind the held ones, so the room offered shrinks as fHeld
    // grows.
    const std::span<uint8_t> target =
        fWholeFrames ? std::span<uint8_t>(fOutput.data() + fHeld, size_t(kOutputBufferSize - fHeld))
                     : std::span<uint8_t>(out, size_t(kOutputBufferSize));
    const int made = encode(target);
    // An encoder error looks like "nothing came" to the caller; bytes already held stay in place.
    if (made < 0)
        return 0;
    if (!fWholeFrames)
        return made;
    fHeld += made;
    return TakeWholeFrame(out);
}

int32_t CMP3Encoder::TakeWholeFrame(uint8_t* out)
{
    if (fHeld <= 3)
        return 0;
    const uint32_t header =
        uint32_t(fOutput[0]) << 24 | uint32_t(fOutput[1]) << 16 | uint32_t(fOutput[2]) << 8 | fOutput[3];
    int32_t length = 0;
    // A frame that is still incomplete stays in fOutput until later calls bring the rest.
    if (!IsValidMP3Sync(header, length) || length > fHeld)
        return 0;
    std::memcpy(out, fOutput.data(), size_t(length));
    // The ranges can overlap, hence memmove: with 1000 bytes held and a frame of 417, the last 583
    // move to the front.
    std::memmove(fOutput.data(), fOutput.data() + length, size_t(fHeld - length));
    fHeld -= length;
    return length;
}

int32_t CMP3Encoder::EncodeFrame(const int16_t* samples, uint8_t* out)
{
    return EncodeInto(out, [&](std::span<uint8_t> target) {
        if (!samples)
            return fLame->EncodeFlushNoGap(target);
        if (fInChannels == 1)
            return fLame->EncodeBuffer(samples, samples, kSamplesPerFrame, target);
        return fLame->EncodeBufferInterleaved(samples, kSamplesPerFrame, target);
    });
}

int32_t CMP3Encoder::EncodeFrameFloat(const float* samples, uint8_t* out)
{
    return EncodeInto(out, [&](std::span<uint8_t> target) {
        if (!samples)
            return fLame->EncodeFlushNoGap(target);
        // LAME takes separate planes at 16-bit scale, so the pairs are split and 0.5 becomes
        // 16383.5. Mono input fills both planes alike.
        float* left = fFloatPlanes.data();
        float* right = left + kSamplesPerFrame;
        for (int32_t i = 0; i < kSamplesPerFrame; ++i) {
            left[i] = samples[fInChannels == 1 ? i : 2 * i] * kFloatScale;
            right[i] = samples[fInChannels == 1 ? i : 2 * i + 1] * kFloatScale;
        }
        return fLame->EncodeBufferFloat(left, right, kSamplesPerFrame, target);
    });
}
