/*
 * Converts PCM from a source queue to another rate, channel count and sample format. EncodeSelf
 * drives the loop: ReadMore appends bytes to fInput, whole frames become floats, are mixed to the
 * target channels and pass the resampler if the rates differ, and Emit packs them into fOutput for
 * the destination queue. Both buffers carry a remainder from pass to pass, a partial frame on the
 * way in and a partial piece on the way out. After the source ends, the resampler is drained with
 * silence and a final Emit sends the last short piece.
 */
#include "media/convert/threads/CAudioResampleEncoder.h"

#include "audio/files/ChannelMix.h"
#include "audio/files/SoundMode.h"
#include "core/LException.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"
#include "platform/media/PcmResampler.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace {

int32_t BytesOf(int32_t bits)
{
    return (bits + 7) / 8;
}

bool SupportedBits(int32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

}  // namespace

// The formats are stored unchecked; EncodeSelf tests them and returns kErrParam for those it
// cannot convert.
CAudioResampleEncoder::CAudioResampleEncoder(int32_t srcRate, int32_t srcChannels, int32_t srcBits,
                                             uint32_t srcFlags, int32_t dstRate, int32_t dstChannels,
                                             int32_t dstBits, uint32_t dstFlags)
    : fSrcRate(srcRate), fSrcChannels(srcChannels), fSrcBits(srcBits), fSrcFlags(srcFlags), fDstRate(dstRate),
      fDstChannels(dstChannels), fDstBits(dstBits), fDstFlags(dstFlags)
{
    SetThreadName("CAudioResampleEncoder");
}

// Defined here because the header only forward-declares PcmResampler, and unique_ptr needs the
// whole type to delete it.
CAudioResampleEncoder::~CAudioResampleEncoder() = default;

CAudioResampleEncoder::ChannelMatrix CAudioResampleEncoder::MixMatrix(int32_t srcChannels,
                                                                      int32_t dstChannels)
{
    return ChannelMixMatrix(srcChannels, dstChannels);
}

void CAudioResampleEncoder::ToFloat(const uint8_t* in, int32_t bits, int32_t samples, float* out)
{
    ToFloatWithFlags(in, bits, kSoundFlagBigEndian | kSoundFlagSigned, samples, out);
}

void CAudioResampleEncoder::FromFloat(const float* in, int32_t samples, int32_t bits, uint8_t* out)
{
    FromFloatWithFlags(in, samples, bits, kSoundFlagBigEndian | kSoundFlagSigned, out);
}

void CAudioResampleEncoder::ToFloatWithFlags(const uint8_t* in, int32_t bits, uint32_t flags, int32_t samples,
                                             float* out)
{
    const int32_t bytes = BytesOf(bits);
    const bool big = (flags & kSoundFlagBigEndian) != 0;
    for (int32_t i = 0; i < samples; ++i, in += bytes) {
        uint32_t word = 0;
        // Builds the word from the most significant byte down, whatever the byte order.
        // Little-endian 34 12 takes in[1] first and gives 0x1234.
        for (int32_t b = 0; b < bytes; ++b)
            word |= uint32_t(in[big ? b : bytes - 1 - b]) << (8 * (bytes - 1 - b));
        // The word already has its bytes in order, so its bits are the float itself. At other
        // widths the float flag is ignored and the sample is read as an integer.
        if ((flags & kSoundFlagFloat) && bits == 32) {
            float value = 0;
            std::memcpy(&value, &word, sizeof value);
            out[i] = value;
            continue;
        }
        // Unsigned 8-bit silence is 0x80; flipping the top bit gives two's complement, so 0x80
        // becomes 0 and 0x00 becomes -128.
        if (bytes == 1 && !(flags & kSoundFlagSigned))
            word ^= 0x80;
        // Sign-extend from the sample's width.
        const int32_t shift = 32 - 8 * bytes;
        const int32_t value = int32_t(word << shift) >> shift;
        // Divides by half the integer range: at 16 bits -32768 gives exactly -1 and 32767 just
        // under 1. The 64-bit shift keeps the 32-bit divisor, 2^31, positive.
        out[i] = float(double(value) / double(int64_t(1) << (8 * bytes - 1)));
    }
}

void CAudioResampleEncoder::FromFloatWithFlags(const float* in, int32_t samples, int32_t bits, uint32_t flags,
                                               uint8_t* out)
{
    const int32_t bytes = BytesOf(bits);
    const bool big = (flags & kSoundFlagBigEndian) != 0;
    const double scale = double(int64_t(1) << (8 * bytes - 1));
    for (int32_t i = 0; i < samples; ++i, out += bytes) {
        uint32_t word = 0;
        if ((flags & kSoundFlagFloat) && bits == 32) {
            std::memcpy(&word, &in[i], sizeof word);
        } else {
            // The positive end is one step shorter: at 16 bits 1.0 scales to 32768 and is held at
            // 32767. Clamping before the rounding also keeps the 32-bit case inside int32_t.
            const double clipped = std::clamp(double(in[i]) * scale, -scale, scale - 1);
            word = uint32_t(int32_t(std::lround(clipped)));
            if (bytes == 1 && !(flags & kSoundFlagSigned))
                word ^= 0x80;
        }
        for (int32_t b = 0; b < bytes; ++b)
            out[big ? b : bytes - 1 - b] = uint8_t(word >> (8 * (bytes - 1 - b)));
    }
}

// Appends up to one piece behind the bytes left in fInput. ReadData changes length to the count it
// delivered, so a last read that brings both data and the end still returns true.
bool CAudioResampleEncoder::ReadMore()
{
    if (fEndOfSource || !fSrcQueues)
        return false;
    int32_t length = kPieceBytes;
    length = std::min(length, kInputBytes - fInputFill);
    if (fSrcQueues->ReadData(fInput.data() + fInputFill, length) == kMediaBufferEOD)
        fEndOfSource = true;
    fInputFill += length;
    return length > 0;
}

// Converts the frames onto the end of fOutput, then sends every full piece. With 2,500 bytes
// waiting, two pieces of 1,024 go out and 452 stay for the next call, unless final is set.
void CAudioResampleEncoder::Emit(const float* frames, int32_t count, bool final)
{
    const int32_t frameBytes = fDstChannels * BytesOf(fDstBits);
    const size_t start = fOutput.size();
    fOutput.resize(start + size_t(count) * size_t(frameBytes));
    FromFloatWithFlags(frames, count * fDstChannels, fDstBits, fDstFlags, fOutput.data() + start);
    size_t sent = 0;
    while (fOutput.size() - sent >= size_t(kPieceBytes) || (final && sent < fOutput.size())) {
        const int32_t piece = int32_t(std::min<size_t>(kPieceBytes, fOutput.size() - sent));
        // Without a destination queue the bytes are still counted as sent, so fOutput does not
        // grow.
        if (fDstQueues)
            fDstQueues->WriteData(fOutput.data() + sent, piece, kMediaBufferPCM, true);
        sent += size_t(piece);
    }
    fOutput.erase(fOutput.begin(), fOutput.begin() + std::ptrdiff_t(sent));
}

int32_t CAudioResampleEncoder::EncodeSelf()
{
    // These checks come before any arithmetic because the source rate and the frame size are
    // divisors below.
    if (fSrcRate <= 0 || fDstRate <= 0 || fSrcChannels < 1 || fSrcChannels > kMaxChannels ||
        fDstChannels < 1 || fDstChannels > kMaxChannels || !SupportedBits(fSrcBits) ||
        !SupportedBits(fDstBits))
        return kErrParam;
    const ChannelMatrix matrix = MixMatrix(fSrcChannels, fDstChannels);
    // A null fResampler is what later marks equal rates, where frames go straight to Emit.
    if (fSrcRate != fDstRate)
        fResampler = std::make_unique<platform::media::PcmResampler>(
            fSrcRate, fDstRate, fDstChannels, platform::media::PcmResampler::Quality::kBest);
    const int32_t srcFrameBytes = fSrcChannels * BytesOf(fSrcBits);
    const int32_t maxFrames = kInputBytes / srcFrameBytes + 1;
    std::vector<float> source(size_t(maxFrames * fSrcChannels));
    std::vector<float> mixed(size_t(maxFrames * fDstChannels));
    // Output room for one full input buffer, plus 64 frames of slack. For 16-bit stereo from
    // 48,000 to 44,100, maxFrames is 1,281 and room is 1,176 + 64 = 1,240 frames.
    const int32_t room = int32_t(int64_t(maxFrames) * fDstRate / fSrcRate + 64);
    std::vector<float> resampled(size_t(room * fDstChannels));
    int64_t framesIn = 0;
    int64_t framesOut = 0;

    auto resampleAndEmit = [&](const float* frames, int32_t count) {
        if (!fResampler) {
            Emit(frames, count, false);
            framesOut += count;
            return;
        }
        const int32_t made = fResampler->Process(frames, count, resampled.data(), room);
        Emit(resampled.data(), made, false);
        framesOut += made;
    };

    while (!fEndOfSource) {
        UPauseEncoder::BlockWhilePaused();
        if (const int32_t error = GetAdjustedCallbackError())
            return error;
        if (!ReadMore())
            continue;
        const int32_t frames = fInputFill / srcFrameBytes;
        // Less than one frame stays in fInput and is completed by the next read.
        if (frames == 0)
            continue;
        ToFloatWithFlags(fInput.data(), fSrcBits, fSrcFlags, frames * fSrcChannels, source.data());
        // A partial frame waits for the rest of its bytes.
        const int32_t used = frames * srcFrameBytes;
        std::memmove(fInput.data(), fInput.data() + used, size_t(fInputFill - used));
        fInputFill -= used;
        for (int32_t f = 0; f < frames; ++f)
            for (int32_t o = 0; o < fDstChannels; ++o) {
                // Row o holds the weight of each input channel in output channel o. The sum is not
                // clipped here; that waits until integer samples are written.
                float sum = 0;
                const auto& row = matrix[size_t(o)];
                for (int32_t i = 0; i < fSrcChannels; ++i)
                    sum += row[size_t(i)] * source[size_t(f * fSrcChannels + i)];
                mixed[size_t(f * fDstChannels + o)] = sum;
            }
        framesIn += frames;
        resampleAndEmit(mixed.data(), frames);
    }
    if (fResampler) {
        // The filter holds back the frames its reach still needs: silence pushes them out, and the
        // output is cut to the length the input lasts.
        const int64_t expected = (framesIn * fDstRate + fSrcRate / 2) / fSrcRate;
        std::fill(mixed.begin(), mixed.end(), 0.0f);
        // The limit of 64 rounds ends the drain even if the resampler stops giving frames.
        for (int32_t round = 0; framesOut < expected && round < 64; ++round) {
            const int32_t made = fResampler->Process(mixed.data(), maxFrames, resampled.data(), room);
            const int32_t keep = int32_t(std::min<int64_t>(made, expected - framesOut));
            Emit(resampled.data(), keep, false);
            framesOut += keep;
        }
    }
    // Sends the tail shorter than a piece, which the earlier calls kept back.
    Emit(nullptr, 0, true);
    return 0;
}
