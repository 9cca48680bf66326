#include "ItemFiles.h"

#include "audio/files/CQTSoundConverter.h"
#include "audio/items/CQTSoundItem.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <sstream>

namespace {

// The grainy source put into a movie container by ffmpeg.
std::filesystem::path Contained(const std::string& name, const std::string& options)
{
    return SoxFiles::Shared().Encoded(name, options);
}

// The rate conversion's filter, given to ffmpeg's resampler too, in float as ours works: its cutoff is a
// share of the output's half rate, so that going up it is scaled to stop at the input's.
std::string SameFilter(int fromRate)
{
    std::ostringstream filter;
    filter.precision(17);
    filter
        << "-af "
           "aformat=sample_fmts=flt,aresample=44100:filter_size=144:kaiser_beta=10.5:exact_rational=1:cutoff="
        << 0.95 * std::min(1.0, fromRate / 44100.0);
    return filter.str();
}

TEST(QTSoundItem, DeliversAnySoundAsStereoAt44100Hz)
{
    SoxFiles& sox = SoxFiles::Shared();
    // At the rate of CD audio the samples come as they are.
    {
        TRackPtr<CQTSoundItem> item(new CQTSoundItem(Spec(Contained("item-pcm.mov", "-c:a pcm_s16be"))));
        EXPECT_EQ(item->GetSampleType(), CSampleType::k16Bit);
        EXPECT_EQ(item->GetChannels(), 2);
        EXPECT_EQ(item->GetSampleRate(), 44100);
        std::vector<uint8_t> cd = sox.AsCDAudio(sox.Make("s16.wav", "-b 16 -e signed"));
        for (size_t i = 0; i + 1 < cd.size(); i += 2)
            std::swap(cd[i], cd[i + 1]);
        const std::vector<int16_t> ours = ReadInOrder<int16_t>(*item, 3001);
        ASSERT_EQ(ours.size() * 2, cd.size());
        EXPECT_EQ(std::memcmp(ours.data(), cd.data(), cd.size()), 0);
    }
    // Other rates are converted; a mono source is on both channels.
    const struct {
        const char* name;
        const char* options;
        int rate;
    } cases[] = {
        {"item-aac48.m4a", "-ar 48000 -c:a aac -b:a 192k", 48000},
        {"item-flac22.mka", "-ar 22050 -c:a flac", 22050},
        {"item-mono32.mka", "-ar 32000 -ac 1 -c:a flac", 32000},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = Contained(c.name, c.options);
        TRackPtr<CQTSoundItem> item(new CQTSoundItem(Spec(file)));
        EXPECT_EQ(item->GetSampleRate(), 44100) << c.name;
        EXPECT_EQ(item->GetChannels(), 2) << c.name;
        const std::vector<int16_t> ours = ReadInOrder<int16_t>(*item, 2999);
        std::vector<int16_t> theirs = FFmpegSamples(file, "", "-ac 2 " + SameFilter(c.rate), "44k");
        // The length the container tells, which for AAC is a little less than the decoder gives.
        EXPECT_EQ(int64_t(ours.size()), 2 * 3 * 44100) << c.name;
        ASSERT_LE(ours.size(), theirs.size()) << c.name;
        // At the edges, as far as the filter reaches (72 frames of 22.05 kHz input), the two filters see
        // different things outside the sound; within it, the same.
        const auto edge = int64_t(2 * 160);
        const std::vector<int16_t> inner(ours.begin() + edge, ours.end() - edge);
        const std::vector<int16_t> innerTheirs(theirs.begin() + edge,
                                               theirs.begin() + int64_t(ours.size()) - edge);
        EXPECT_LE(LargestSampleDifference(inner, innerTheirs), 2) << c.name;
        // Positioned anywhere, what the reading in order gave.
        ReadAtRandom(*item, ours, 12,
                     [&](const std::vector<int16_t>& piece, const std::vector<int16_t>& expected,
                         int64_t at) { ASSERT_TRUE(piece == expected) << c.name << " at " << at; });
        TCFString name, kind;
        item->GetDescription(name, kind);
        EXPECT_THAT(kind.Ref().toStdString(), testing::HasSubstr(std::to_string(c.rate) + " Hz")) << c.name;
    }
}

}  // namespace

namespace {

TEST(QTSoundItem, IsNamedByItsTitleOrFileAndReadsPastTheEndAsSilence)
{
    TempFolder folder;
    const std::filesystem::path titled = folder / "take3.m4a";
    ShellOutput(
        "ffmpeg -v error -y -i " +
        Quoted(Contained("item-aac48.m4a", "-ar 48000 -c:a aac -b:a 192k").string()) +
        " -c copy -metadata title='Low Tide' -metadata artist='Shore Party' -metadata album='Coastline' " +
        Quoted(titled.string()));
    TRackPtr<CQTSoundItem> item(new CQTSoundItem(Spec(titled)));
    EXPECT_EQ(item->GetItemName().Ref().toStdString(), "Low Tide");
    EXPECT_EQ(item->GetSourceArtist().Ref().toStdString(), "Shore Party");
    EXPECT_TRUE(item->GetSourceAlbum().IsEmpty());
    TCFString name, kind;
    item->GetDescription(name, kind);
    EXPECT_EQ(name.Ref().toStdString(), "Low Tide");
    EXPECT_THAT(kind.Ref().toStdString(), testing::HasSubstr("Stereo, 48000 Hz"));
    EXPECT_EQ(item->GetSoundItemType(), kQTSoundItemType);
    EXPECT_TRUE(item->ShouldPrecache());
    EXPECT_EQ(item->GetFileLength(), int64_t(std::filesystem::file_size(titled)));

    const std::filesystem::path untitled = folder / "Night Swim.mka";
    std::filesystem::copy_file(Contained("item-flac22.mka", "-ar 22050 -c:a flac"), untitled);
    TRackPtr<CQTSoundItem> plain(new CQTSoundItem(Spec(untitled)));
    EXPECT_EQ(plain->GetItemName().Ref().toStdString(), "Night Swim");

    const std::vector<int16_t> whole = ReadInOrder<int16_t>(*item, 10000);
    ExpectSilencePastTheEnd(*item, whole);
    ExpectCopyReadsOnItsOwn(item, whole);

    // Nothing to hear: refused.
    WriteBytes(folder / "notes.txt", RandomBytes(10000));
    EXPECT_EQ(ErrorOf([&] { CQTSoundItem bad(Spec(folder / "notes.txt")); }), kErrBadFileFormat);
}

}  // namespace
