#include "MemorySource.h"

#include "audio/items/KRVFQuantizer.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>

namespace {

TEST(Quantizer, WithoutDitherSamplesAreTruncatedAndClipped)
{
    const NoDither plain;
    KRVFQuantizer quantizer;
    const struct {
        float in;
        int16_t out;
    } cases[] = {{0.5f, 16383}, {-0.5f, -16384}, {1.5f, 32767}, {-1.5f, -32768},
                 {1.0f, 32767}, {-1.0f, -32768}, {0, 0}};
    for (const auto& c : cases) {
        int16_t out = 1;
        quantizer.DitherBuffer(&out, &c.in, 1, 1, 1);
        EXPECT_EQ(out, c.out) << c.in;
        quantizer.DitherBufferSwapped(&out, &c.in, 1, 1, 1);
        EXPECT_EQ(int16_t(uint16_t(uint16_t(out) << 8 | uint16_t(out) >> 8)), c.out) << c.in;
        EXPECT_EQ(quantizer.QuantiseForBuffer(c.in), c.out) << c.in;
    }
}

// A tone of a third of a step: plain truncation loses it, dither lets it through as noise that carries
// it, and a second quantizer in the same stream makes noise of its own.
TEST(Quantizer, DitherLetsASoundBelowOneStepThrough)
{
    constexpr int kSamples = 48000;
    std::vector<float> tone(kSamples);
    for (int i = 0; i < kSamples; ++i)
        tone[size_t(i)] = float(std::sin(2 * std::numbers::pi * 441 * i / 48000.0) / 3 / 32767.0);
    const auto correlation = [&](const std::vector<int16_t>& out) {
        double sum = 0;
        for (int i = 0; i < kSamples; ++i)
            sum += double(out[size_t(i)]) * tone[size_t(i)] * 32767.0;
        return sum / kSamples;
    };
    std::vector<int16_t> plainOut(kSamples), ditheredOut(kSamples), otherOut(kSamples);
    {
        const NoDither plain;
        KRVFQuantizer quantizer;
        quantizer.DitherBuffer(plainOut.data(), tone.data(), kSamples, 1, 1);
    }
    KRVFQuantizer one, two;
    one.DitherBuffer(ditheredOut.data(), tone.data(), kSamples, 1, 1);
    two.DitherBuffer(otherOut.data(), tone.data(), kSamples, 1, 1);
    EXPECT_TRUE(std::all_of(plainOut.begin(), plainOut.end(), [](int16_t s) { return s == 0; }));
    // The tone's power is 1/18 of a step squared; what comes through carries it.
    EXPECT_NEAR(correlation(ditheredOut), 1.0 / 18, 0.02);
    EXPECT_NE(ditheredOut, otherOut);
    EXPECT_TRUE(
        std::all_of(ditheredOut.begin(), ditheredOut.end(), [](int16_t s) { return s >= -2 && s <= 2; }));
}

// A quantizer started from its channel makes the same noise for the same samples every time, so a
// file quantised twice is the same file; the channels' noise still differs.
TEST(Quantizer, AChannelsQuantizerRepeatsItsNoise)
{
    constexpr int kSamples = 4800;
    std::vector<float> tone(kSamples);
    for (int i = 0; i < kSamples; ++i)
        tone[size_t(i)] = float(std::sin(2 * std::numbers::pi * 441 * i / 48000.0) / 3 / 32767.0);
    const auto quantised = [&](uint32_t channel) {
        std::vector<int16_t> out(kSamples);
        KRVFQuantizer(channel).DitherBuffer(out.data(), tone.data(), kSamples, 1, 1);
        return out;
    };
    EXPECT_EQ(quantised(0), quantised(0));
    EXPECT_EQ(quantised(1), quantised(1));
    EXPECT_NE(quantised(0), quantised(1));
}

}  // namespace
