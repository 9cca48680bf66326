// A rate stream's floats narrowed to 16 bits: whole blocks at once and one frame at a time must give the
// same samples, loud sound past full scale and a sample that is no number among them; sox makes the sound
// and ffmpeg, running the same filter, judges it.
#include "SoxFiles.h"

#include "audio/files/CAudioConverter.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

TEST(AudioConverter, ARateStreamNarrowsAlikeInBlocksAndFrameByFrame)
{
    SoxFiles& sox = SoxFiles::Shared();
    const std::filesystem::path raw = sox.Folder() / "loud22.f32";
    ShellOutput("sox -D -n -r 22050 -c 2 -e floating-point -b 32 -L -t raw " + Quoted(raw.string()) +
                " synth 3 whitenoise synth 3 sine amod 440 vol 1.4");
    std::vector<uint8_t> input = ReadBytes(raw);
    ASSERT_GT(input.size(), 100000u);

    const struct {
        int flags;
        bool big;
    } outputs[] = {{14, true}, {12, false}};
    for (const auto& o : outputs) {
        const AudioStreamBasicDescription in = CreateSoundMode(22050, 2, 32, 9);
        const AudioStreamBasicDescription out = CreateSoundMode(44100, 2, 16, o.flags);
        CAudioConverter converter(&in, &out);
        const uint32_t prime = converter.GetPrimeInfo().first;
        const auto convert = [&](const std::vector<uint8_t>& from, uint32_t piece) {
            const size_t frames = from.size() / 8 * 2 - 2 * prime;
            std::vector<uint8_t> to(frames * 4);
            converter.StreamStart();
            size_t have = converter.StreamConvert(from.data(), uint32_t(from.size()), to.data(),
                                                  uint32_t(std::min<size_t>(piece, to.size())));
            while (have < to.size()) {
                const uint32_t got = converter.StreamConvert(
                    nullptr, 0, to.data() + have, uint32_t(std::min<size_t>(piece, to.size() - have)));
                if (got == 0)
                    break;
                have += got;
            }
            to.resize(have);
            return to;
        };
        const std::vector<uint8_t> blocks = convert(input, 1u << 30);
        ASSERT_GT(blocks.size(), 400000u);
        EXPECT_TRUE(convert(input, 4) == blocks) << (o.big ? "big-endian" : "little-endian");

        if (o.big) {
            // ffmpeg's own run of the filter, which gives frame 0 for frame 0.
            const std::string filter =
                "aresample=44100:filter_size=144:kaiser_beta=10.5:exact_rational=1:cutoff=0.475";
            const std::filesystem::path judged = sox.Folder() / "loud22.ff.raw";
            ShellOutput("ffmpeg -v error -y -f f32le -ar 22050 -ac 2 -i " + Quoted(raw.string()) + " -af " +
                        filter + " -f s16be -ar 44100 -ac 2 " + Quoted(judged.string()));
            std::vector<uint8_t> theirs = ReadBytes(judged);
            const size_t skip = size_t(prime) * 2 * 4;
            ASSERT_GT(theirs.size(), skip + blocks.size() / 2);
            theirs.erase(theirs.begin(), theirs.begin() + int64_t(skip));
            theirs.resize(std::min(theirs.size(), blocks.size()));
            std::vector<uint8_t> ours(blocks.begin(), blocks.begin() + int64_t(theirs.size()));
            EXPECT_LT(DifferenceLevel(ours, theirs), -80);
        }

        // A sample that is no number spreads over the filter's reach, where both give silence alike.
        std::vector<uint8_t> spoilt = input;
        const float nothing = std::numeric_limits<float>::quiet_NaN();
        std::memcpy(spoilt.data() + spoilt.size() / 2 / 8 * 8, &nothing, 4);
        const std::vector<uint8_t> spoiltBlocks = convert(spoilt, 1u << 30);
        EXPECT_TRUE(convert(spoilt, 4) == spoiltBlocks);
        EXPECT_FALSE(spoiltBlocks == blocks);
    }
}

}  // namespace
