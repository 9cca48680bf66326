#include "ItemFiles.h"

#include "audio/files/CMP2File.h"
#include "audio/items/CMP2Item.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

namespace {

// The grainy source encoded by ffmpeg's Layer II encoder.
std::filesystem::path Encoded(const std::string& name, const std::string& options)
{
    return SoxFiles::Shared().Encoded(name, options + " -c:a mp2 -f mp2");
}

TEST(MP2Item, DeliversStereoAtTheStreamsRateAsFFmpegDecodesIt)
{
    const struct {
        const char* name;
        const char* options;
        int rate;
        bool mono;
    } cases[] = {
        {"item-s44.mp2", "-b:a 192k", 44100, false},                   // frames with and without padding
        {"item-mono48.mp2", "-ac 1 -ar 48000 -b:a 96k", 48000, true},  // a single channel on both
        {"item-low24.mp2", "-ar 24000 -b:a 64k", 24000, false},        // the half rates
    };
    for (const auto& c : cases) {
        const std::filesystem::path file = Encoded(c.name, c.options);
        TRackPtr<CMP2Item> item(new CMP2Item(Spec(file)));
        EXPECT_EQ(item->GetSampleType(), CSampleType::k16Bit) << c.name;
        EXPECT_EQ(item->GetChannels(), 2) << c.name;
        EXPECT_EQ(item->GetSampleRate(), c.rate) << c.name;
        EXPECT_EQ(item->GetSoundItemType(), kMP2ItemType);
        EXPECT_TRUE(item->ShouldPrecache());
        const std::vector<int16_t> ours = ReadInOrder<int16_t>(*item, 1001);
        // Both decoders round their own way: a step at most. ffmpeg would spread a single channel to two
        // at a lower level, so the stream's own channels are compared, and a single one is on both of ours.
        std::vector<int16_t> own = ours;
        if (c.mono) {
            own.resize(ours.size() / 2);
            for (size_t f = 0; f < own.size(); ++f) {
                own[f] = ours[2 * f];
                ASSERT_EQ(ours[2 * f + 1], own[f]) << c.name << " at " << f;
            }
        }
        EXPECT_LE(LargestSampleDifference(own, FFmpegSamples(file, "", "", "own")), 1) << c.name;
        ReadAtRandom(*item, ours, 20,
                     [&](const std::vector<int16_t>& piece, const std::vector<int16_t>& expected,
                         int64_t at) { ASSERT_TRUE(piece == expected) << c.name << " at " << at; });
    }
}

TEST(MP2Item, IsNamedByItsFileAndNeedsSixteenKilobytesOfFrames)
{
    TempFolder folder;
    const std::filesystem::path file = folder / "Brass Band.mp2";
    std::filesystem::copy_file(Encoded("item-s44.mp2", "-b:a 192k"), file);
    TRackPtr<CMP2Item> item(new CMP2Item(Spec(file)));
    TCFString name, kind;
    item->GetDescription(name, kind);
    EXPECT_EQ(name.Ref().toStdString(), "Brass Band");
    EXPECT_EQ(kind.Ref().toStdString(), "MPEG Layer 2 audio file");
    EXPECT_EQ(item->GetInfo().layer, 2);
    const std::vector<int16_t> whole = ReadInOrder<int16_t>(*item, 4096);
    ExpectSilencePastTheEnd(*item, whole);
    ExpectCopyReadsOnItsOwn(item, whole);

    // Ten thousand bytes of frames: a file the reader opens, but too little to be taken for an item.
    std::vector<uint8_t> bytes = ReadBytes(file);
    bytes.resize(10000);
    WriteBytes(folder / "short.mp2", bytes);
    CMP2File reader(kSoundModeCD);
    EXPECT_NO_THROW(reader.Initialize(Spec(folder / "short.mp2")));
    EXPECT_FALSE(CMP2Item::IsValidMP2File(Spec(folder / "short.mp2"), nullptr));
    EXPECT_EQ(ErrorOf([&] { CMP2Item tooShort(Spec(folder / "short.mp2")); }), kErrBadFileFormat);
    // Anything but frames at the start: refused.
    bytes = RandomBytes(4000);
    const std::vector<uint8_t> frames = ReadBytes(file);
    bytes.insert(bytes.end(), frames.begin(), frames.end());
    WriteBytes(folder / "junk.mp2", bytes);
    EXPECT_EQ(ErrorOf([&] { CMP2Item junk(Spec(folder / "junk.mp2")); }), kErrBadFileFormat);
}

}  // namespace
