// The sample-rate converter against ffmpeg's resampling of the same sound: the length of round(N x
// out / in) frames with the tail kept, the samples within -60 dB, and blocks read in any order the
// same as read straight through.
#include "audio/pipeline/CSampleRateConverter.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <random>

namespace {

// 16-bit sound in memory at its rate.
class Recorded : public CSoundPullSocket {
public:
    Recorded(std::vector<int16_t> samples, int channels, int rate)
        : CSoundPullSocket(CSoundTraits(CSampleType::k16Bit, channels, rate)), fSamples(std::move(samples))
    {
    }
    int32_t Read(void* buffer, int32_t frames, int64_t position) override
    {
        if (position != kCurrentPosition)
            fPosition = position;
        const int64_t total = int64_t(fSamples.size()) / GetChannels();
        const auto n = int32_t(std::clamp<int64_t>(total - fPosition, 0, frames));
        std::memcpy(buffer, fSamples.data() + fPosition * GetChannels(), size_t(n) * GetFrameSize());
        fPosition += n;
        return n;
    }
    int64_t GetFrameCount() const override { return int64_t(fSamples.size()) / GetChannels(); }

private:
    std::vector<int16_t> fSamples;
    int64_t fPosition = 0;
};

template <class T>
std::vector<T> RawOf(const std::string& command)
{
    const std::string out = ShellOutput(command);
    std::vector<T> samples(out.size() / sizeof(T));
    std::memcpy(samples.data(), out.data(), samples.size() * sizeof(T));
    return samples;
}

double DecibelsApart(const std::vector<float>& ours, const std::vector<float>& theirs)
{
    double difference = 0, signal = 0;
    for (size_t i = 0; i < std::min(ours.size(), theirs.size()); ++i) {
        difference += (ours[i] - theirs[i]) * (ours[i] - theirs[i]);
        signal += theirs[i] * theirs[i];
    }
    return 10 * std::log10(difference / signal);
}

}  // namespace

TEST(SampleRate, MatchesFfmpegKeepsTheTailAndReadsAlikeInAnyOrder)
{
    if (Shell("command -v ffmpeg >/dev/null").status != 0)
        GTEST_SKIP() << "needs ffmpeg";
    TempFolder folder;
    struct Case {
        int from;
        int to;
        int channels;
    };
    for (const Case& c :
         {Case{44100, 48000, 2}, Case{48000, 44100, 2}, Case{22050, 44100, 1}, Case{32000, 48000, 2}}) {
        const std::string wav = (folder / "in.wav").string();
        // Grainy sound, as a user's is: a tone under noise, two seconds and a bit.
        ASSERT_EQ(Shell("ffmpeg -v error -y -f lavfi -i 'sine=frequency=997:duration=2.0137:sample_rate=" +
                        std::to_string(c.from) + "' -f lavfi -i 'anoisesrc=d=2.0137:c=pink:a=0.1:seed=7:r=" +
                        std::to_string(c.from) + "' -filter_complex amix=inputs=2 -ac " +
                        std::to_string(c.channels) + " -c:a pcm_s16le " + Quoted(wav))
                      .status,
                  0);
        const auto input = RawOf<int16_t>("ffmpeg -v error -i " + Quoted(wav) + " -f s16le -");
        const int64_t frames = int64_t(input.size()) / c.channels;
        // ffmpeg resamples float input in float, as the converter does, through the converter's filter (whose
        // cutoff is a share of the output's half rate, scaled going up to stop at the input's).
        const auto reference =
            RawOf<float>("ffmpeg -v error -i " + Quoted(wav) + " -f f32le - | ffmpeg -v error -f f32le -ar " +
                         std::to_string(c.from) + " -ac " + std::to_string(c.channels) +
                         " -i - -af aresample=" + std::to_string(c.to) +
                         ":filter_size=144:kaiser_beta=10.5:exact_rational=1:cutoff=" +
                         std::to_string(0.95 * std::min(1.0, double(c.from) / c.to)) + " -f f32le -");
        TRackPtr<CSampleRateConverter> converter(
            new CSampleRateConverter(TRackPtr<Recorded>(new Recorded(input, c.channels, c.from)), c.to));
        const int64_t expected = std::llround(double(frames) * c.to / c.from);
        EXPECT_EQ(converter->GetFrameCount(), expected) << c.from << " to " << c.to;
        EXPECT_NEAR(double(reference.size()) / c.channels, double(expected), 2.0);

        std::vector<float> straight(size_t(expected) * c.channels);
        EXPECT_EQ(converter->Read(straight.data(), int32_t(expected), 0), expected);
        // Away from the two ends, where ffmpeg takes what lies beyond the sound otherwise than as silence,
        // the samples are ffmpeg's.
        const size_t edge = size_t(256 * c.channels);
        ASSERT_GT(std::min(straight.size(), reference.size()), 2 * edge);
        const std::vector<float> ours(straight.begin() + long(edge), straight.end() - long(edge));
        const std::vector<float> theirs(reference.begin() + long(edge),
                                        reference.begin() + long(straight.size() - edge));
        EXPECT_LT(DecibelsApart(ours, theirs), -60) << c.from << " to " << c.to;
        EXPECT_LT(DecibelsApart(straight, reference), -50) << c.from << " to " << c.to;
        // The tail is sound, not cut: the last tenth of a second still carries the tone.
        double tail = 0;
        for (size_t i = straight.size() - size_t(c.to / 10) * c.channels; i < straight.size(); ++i)
            tail += straight[i] * straight[i];
        EXPECT_GT(tail, 1.0) << c.from << " to " << c.to;

        // Reads in random order give the same samples.
        TRackPtr<CSampleRateConverter> again(
            new CSampleRateConverter(TRackPtr<Recorded>(new Recorded(input, c.channels, c.from)), c.to));
        std::mt19937 random(3);
        std::vector<float> piece(size_t(1500) * c.channels);
        for (int i = 0; i < 30; ++i) {
            const int64_t at = int64_t(random() % uint32_t(expected - 1500));
            ASSERT_EQ(again->Read(piece.data(), 1500, at), 1500);
            ASSERT_EQ(
                std::memcmp(piece.data(), straight.data() + at * c.channels, piece.size() * sizeof(float)), 0)
                << c.from << " to " << c.to << " at " << at;
        }
    }
}
