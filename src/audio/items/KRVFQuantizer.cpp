/*
 * Turns floating-point samples into 16-bit ones, by plain scaling and clipping or with dither.
 * Quantise adds generated noise and can feed back its last three errors; it changes fSeed and
 * fErrors on each call, so results depend on sample order and interleaved channels sharing an
 * instance would mix their errors.
 */
#include "audio/items/KRVFQuantizer.h"

#include "core/threads/EventRecord.h"

#include <cmath>
#include <cstdlib>

namespace {

constexpr uint32_t kBufferAddend = 28713;
constexpr uint32_t kShapedAddend = 48713;
constexpr double kNoiseScale = 1.4073749e-14;
constexpr double kOffset = 1.0 / 65536.0;

int16_t Swap(int16_t value)
{
    const auto bits = uint16_t(value);
    return int16_t(uint16_t(bits << 8 | bits >> 8));
}

}  // namespace

KRVFQuantizer::KRVFQuantizer()
{
    const auto address = uint32_t(reinterpret_cast<uintptr_t>(this));
    fSeed = int32_t(2197u * TickCount() + 3817u * uint32_t(std::rand()) + (9872611u * address) / 44u);
}

// Gives repeatable noise for a channel number: channel 0 starts from 2197 + 9872611 = 9874808.
KRVFQuantizer::KRVFQuantizer(uint32_t channel) : fSeed(int32_t(2197u + 9872611u * (channel + 1))) {}

int16_t KRVFQuantizer::Plain(double v)
{
    if (std::isnan(v))
        return 0;
    if (v < -1)
        return -32768;
    // Separate factors let -1 reach -32768 and 1 reach 32767 without overflow; the casts cut
    // toward zero.
    if (v < 0)
        return int16_t(v * 32768.0);
    if (v <= 1)
        return int16_t(v * 32767.0);
    return 32767;
}

int16_t KRVFQuantizer::Quantise(double v, uint32_t addend, double shaping)
{
    if (std::isnan(v))
        v = 0;
    const uint32_t seed = uint32_t(fSeed);
    const uint32_t next = seed * 1103515245u + addend;
    const double w = v + shaping * (1.33 * fErrors[0] - 0.73 * fErrors[1] + 0.065 * fErrors[2]);
    // The noise stays within about 0.0000302, just under one 16-bit step.
    const double y = double(int32_t(next - seed)) * kNoiseScale + w + kOffset;
    int16_t out = 0;
    // Stays 0 when the sample clips, so an overload is not fed back.
    double error = 0;
    if (y < -1) {
        out = -32768;
    } else if (y < 0) {
        // At least -32,767 - 1, which a 16-bit sample holds.
        out = int16_t(int32_t(y * 32767.0) - 1);
        error = w - out / 32768.0;
    } else if (y > 1) {
        out = 32767;
    } else {
        out = int16_t(y * 32767.0);
        error = w - out / 32767.0;
    }
    fErrors[2] = fErrors[1];
    fErrors[1] = fErrors[0];
    fErrors[0] = error;
    fSeed = int32_t(next);
    return out;
}

int16_t KRVFQuantizer::Dither(double x)
{
    return Quantise(x, kShapedAddend, 0.5);
}

int16_t KRVFQuantizer::QuantiseForBuffer(double v)
{
    return sDitheringActive.load(std::memory_order_relaxed) ? Quantise(v, kBufferAddend, 0.0) : Plain(v);
}

template <bool Swapped>
void KRVFQuantizer::Buffer(int16_t* out, const float* in, int count, int inStride, int outStride)
{
    // Read once, so a change of the setting does not take effect mid-buffer.
    const bool dither = sDitheringActive.load(std::memory_order_relaxed);
    for (int i = 0; i < count; ++i, in += inStride, out += outStride) {
        const int16_t value = dither ? Quantise(*in, kBufferAddend, 0.0) : Plain(*in);
        *out = Swapped ? Swap(value) : value;
    }
}

void KRVFQuantizer::DitherBuffer(int16_t* out, const float* in, int count, int inStride, int outStride)
{
    Buffer<false>(out, in, count, inStride, outStride);
}

void KRVFQuantizer::DitherBufferSwapped(int16_t* out, const float* in, int count, int inStride, int outStride)
{
    Buffer<true>(out, in, count, inStride, outStride);
}

int16_t KRVFQuantizer::ProcessSampleToSample(int16_t sample, double gain)
{
    // Divides by the factors Plain multiplies by, so -32768 becomes -1 and 32767 becomes 1 before
    // the gain.
    const double v = (sample < 0 ? sample / 32768.0 : sample / 32767.0) * gain;
    return sDitheringActive.load(std::memory_order_relaxed) ? Dither(v) : Plain(v);
}
