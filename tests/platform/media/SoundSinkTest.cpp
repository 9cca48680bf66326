// The wave-file sound sink, judged by ffprobe and ffmpeg: each run of one rate and channel count is a
// file of its own that they read whole, holding the very samples written, even before the sink closes.
#include "platform/media/SoundSink.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

std::vector<int16_t> Tone(double frequency, int32_t rate, int32_t channels, double seconds)
{
    std::vector<int16_t> samples;
    for (int n = 0; n < int(rate * seconds); ++n)
        for (int c = 0; c < channels; ++c)
            samples.push_back(
                int16_t(8000 * std::sin(2 * std::numbers::pi * frequency * n / rate) + c * 100));
    return samples;
}

std::string Probe(const fs::path& wave)
{
    return ShellOutput("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels -of csv=p=0 " +
                       Quoted(wave.string()));
}

// The samples as ffmpeg decodes the file.
std::vector<int16_t> Decoded(const fs::path& wave)
{
    const std::string raw = ShellOutput("ffmpeg -v error -i " + Quoted(wave.string()) + " -f s16le -");
    std::vector<int16_t> samples(raw.size() / 2);
    for (size_t n = 0; n < samples.size(); ++n)
        samples[n] = int16_t(uint8_t(raw[2 * n]) | uint8_t(raw[2 * n + 1]) << 8);
    return samples;
}

TEST(WaveFileSoundSink, EachRunOfOneFormatIsAFileThatReadsBackWhole)
{
    TempFolder folder;
    const fs::path first = folder / "heard.wav";
    const auto mono = Tone(440, 44100, 1, 0.25);
    const auto stereo = Tone(660, 48000, 2, 0.5);
    auto sink = MakeWaveFileSoundSink(first.string());
    sink->Write(mono, 44100, 1);
    sink->Halt();
    // Written in two stretches, with a halt between them: still one run.
    sink->Write(std::span(stereo).first(stereo.size() / 2), 48000, 2);
    sink->Halt();
    sink->Write(std::span(stereo).subspan(stereo.size() / 2), 48000, 2);

    // While the sink is still open the files read whole.
    struct Case {
        fs::path file;
        const char* format;
        const std::vector<int16_t>& samples;
    } cases[] = {{first, "pcm_s16le,44100,1", mono}, {folder / "heard-2.wav", "pcm_s16le,48000,2", stereo}};
    for (const Case& c : cases) {
        EXPECT_EQ(Probe(c.file), std::string(c.format) + "\n") << c.file;
        EXPECT_EQ(Decoded(c.file), c.samples) << c.file;
    }
    sink.reset();
    EXPECT_EQ(Decoded(cases[1].file), stereo);
    EXPECT_FALSE(fs::exists(folder / "heard-3.wav"));
}

TEST(WaveFileSoundSink, AFileThatCannotBeMadeEndsTheWritingQuietly)
{
    TempFolder folder;
    auto sink = MakeWaveFileSoundSink((folder / "no such folder" / "heard.wav").string());
    const auto tone = Tone(440, 48000, 2, 0.1);
    sink->Write(tone, 48000, 2);
    sink->Write(tone, 44100, 2);
    sink->Halt();
    sink.reset();
    EXPECT_TRUE(fs::is_empty(folder.Path()));
}

}  // namespace
