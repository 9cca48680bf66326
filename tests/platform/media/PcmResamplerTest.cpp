// Resamplers of the same settings share the contexts of those let go: one opened after another gives what
// a resampler opened first on a thread gives, however much the other converted and whatever settings came
// between.
#include "platform/media/PcmResampler.h"

#include <gmock/gmock.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace platform::media;

namespace {

constexpr int kFrames = 4000;

std::vector<float> Tone(int channels, double step)
{
    std::vector<float> samples(size_t(kFrames) * size_t(channels));
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(0.5 * std::sin(step * double(i)));
    return samples;
}

struct Converted {
    std::vector<float> whole;
    std::vector<float> streamed;
};

// A stretch streamed through Process as the resampler opened, then the same converted at once.
Converted Convert(PcmResampler& resampler, const std::vector<float>& input, int channels, int outputFrames)
{
    Converted out;
    out.streamed.resize(size_t(2 * outputFrames) * size_t(channels));
    const int done = resampler.Process(input.data(), kFrames, out.streamed.data(), 2 * outputFrames);
    out.streamed.resize(size_t(done) * size_t(channels));
    out.whole.resize(size_t(outputFrames) * size_t(channels));
    resampler.Convert(input.data(), kFrames, out.whole.data(), outputFrames);
    return out;
}

// As a resampler opened first on a thread of its own converts it, with nothing kept to reuse.
Converted Fresh(int in, int out, int channels, const std::vector<float>& input, int outputFrames)
{
    Converted converted;
    std::thread([&] {
        PcmResampler resampler(in, out, channels, PcmResampler::Quality::kBest);
        converted = Convert(resampler, input, channels, outputFrames);
    }).join();
    return converted;
}

TEST(PcmResampler, OneOpenedAfterAnotherOfTheSameSettingsConvertsAsAFreshOne)
{
    const std::vector<float> first = Tone(2, 0.01);
    const std::vector<float> second = Tone(2, 0.037);
    const Converted expected = Fresh(48000, 44100, 2, second, 3675);
    {
        // Left mid-stream, with the filter holding input back.
        PcmResampler used(48000, 44100, 2, PcmResampler::Quality::kBest);
        Convert(used, first, 2, 3675);
        used.Restart();
        std::vector<float> held(4000 * 2);
        used.Process(first.data(), kFrames / 3, held.data(), 4000);
    }
    {
        // Other settings in between take nothing meant for these.
        PcmResampler other(32000, 44100, 1, PcmResampler::Quality::kBest);
        const std::vector<float> mono = Tone(1, 0.02);
        const Converted otherExpected = Fresh(32000, 44100, 1, mono, 5512);
        const Converted otherGot = Convert(other, mono, 1, 5512);
        EXPECT_EQ(otherGot.whole, otherExpected.whole);
        EXPECT_EQ(otherGot.streamed, otherExpected.streamed);
    }
    PcmResampler again(48000, 44100, 2, PcmResampler::Quality::kBest);
    const Converted got = Convert(again, second, 2, 3675);
    EXPECT_EQ(got.whole, expected.whole);
    EXPECT_EQ(got.streamed, expected.streamed);
    EXPECT_EQ(again.ContextFrames(), 2 * 144 * 2);  // twice the reach of the 144 taps, at twice the rate
}

}  // namespace
