/*
 * Checks the stereo floating-point samples an AC-3 item delivers against ffmpeg's decoding of the
 * same file, then its descriptions, its length and its refusal of noise. Encoded makes the input,
 * ReadInOrder pulls the item's samples, and As16Bit brings them to ffmpeg's scale. The samples
 * read in order then serve as the reference for random reads, so they have to be collected first.
 */
#include "ItemFiles.h"

#include "audio/items/CAC3Item.h"
#include "platform/Errors.h"
#include "platform/media/Ac3Codec.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

#include <cmath>

namespace {

// The grainy source encoded by ffmpeg's AC-3 encoder.
std::filesystem::path Encoded(const std::string& name, const std::string& options)
{
    return SoxFiles::Shared().Encoded(name, options + " -c:a ac3 -f ac3");
}

// Float samples at 16 bits, as ffmpeg turns its decoder's floats into them.
std::vector<int16_t> As16Bit(const std::vector<double>& samples)
{
    std::vector<int16_t> out(samples.size());
    // The clamp comes before the narrowing: 1.0 scales to 32768, which int16_t cannot hold, and
    // becomes 32767, while -1.0 gives exactly -32768.
    for (size_t i = 0; i < samples.size(); ++i)
        out[i] = int16_t(std::lrint(std::clamp(samples[i] * 32768.0, -32768.0, 32767.0)));
    return out;
}

class AC3Item : public testing::Test {
protected:
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, so no item is made without a decoder.
        if (!platform::media::Ac3Decoder::IsAvailable())
            GTEST_SKIP() << "this system's codec library has no AC-3 decoder";
    }
};

TEST_F(AC3Item, DeliversStereoFloatsAsFFmpegDecodesThem)
{
    const struct {
        const char* name;
        const char* options;
        int rate;
    } cases[] = {
        {"item-s48.ac3", "-ar 48000 -b:a 192k", 48000},
        {"item-s44.ac3", "-b:a 160k", 44100},  // frames of alternating lengths
        {"item-six.ac3", "-ar 48000 -ac 6 -b:a 448k", 48000},
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = Encoded(c.name, c.options);
        TRackPtr<::CAC3Item> item(new ::CAC3Item(Spec(file), 2, false));
        EXPECT_EQ(item->GetSampleType(), CSampleType::kFloat64) << c.name;
        EXPECT_EQ(item->GetChannels(), 2) << c.name;
        EXPECT_EQ(item->GetSampleRate(), c.rate) << c.name;
        // Two channels of 8-byte doubles, also for the file that was encoded with six.
        EXPECT_EQ(item->GetFrameSize(), 16) << c.name;
        const std::vector<double> ours = ReadInOrder<double>(*item, 999);
        const std::vector<int16_t> theirs =
            FFmpegSamples(file, "-cons_noisegen 1 -downmix stereo", "", "stereo");
        EXPECT_LE(LargestSampleDifference(As16Bit(ours), theirs), 1) << c.name;
        // Random reads get no tolerance: a seek has to give the very doubles that reading straight
        // through gave.
        ReadAtRandom(*item, ours, 20,
                     [&](const std::vector<double>& piece, const std::vector<double>& expected, int64_t at) {
                         ASSERT_TRUE(piece == expected) << c.name << " at " << at;
                     });
    }
}

TEST_F(AC3Item, HasNoTitlesAndReadsPastTheEndAsSilence)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "Rehearsal Take.ac3";
    std::filesystem::copy_file(Encoded("item-s48.ac3", "-ar 48000 -b:a 192k"), file);
    TRackPtr<::CAC3Item> item(new ::CAC3Item(Spec(file), 2, false));
    EXPECT_TRUE(item->GetItemName().IsEmpty());
    EXPECT_TRUE(item->GetSourceTitle().IsEmpty() && item->GetSourceArtist().IsEmpty() &&
                item->GetSourceAlbum().IsEmpty());
    TCFString name, kind;
    item->GetDescription(name, kind);
    EXPECT_EQ(name.Ref().toStdString(), "Rehearsal Take");
    EXPECT_EQ(kind.Ref().toStdString(), "AC-3 audio file");
    EXPECT_TRUE(item->ShouldPrecache());
    EXPECT_EQ(item->GetSoundItemType(), kAC3ItemType);

    // An AC-3 frame holds 1536 samples per channel, so the length is a whole number of frames.
    EXPECT_EQ(item->GetFrameCount() % 1536, 0);
    const std::vector<double> whole = ReadInOrder<double>(*item, 4096);
    ExpectSilencePastTheEnd(*item, whole);
    ExpectCopyReadsOnItsOwn(item, whole);

    // What holds no AC-3 frame makes no item.
    WriteBytes(folder / "noise.ac3", RandomBytes(20000));
    EXPECT_EQ(ErrorOf([&] { ::CAC3Item bad(Spec(folder / "noise.ac3"), 2, false); }), kErrBadFileFormat);
}

}  // namespace
