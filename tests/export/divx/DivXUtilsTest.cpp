/*
 * Checks the static helpers of DivXUtils, from choosing export settings to storing them, picking a
 * decoder and growing a work buffer. A DivXSource describing the picture and sound goes in, and a
 * DivXOutputSettings comes back through a reference beside an error code. Those settings then
 * become a fixed-size record, which is wrapped in a container, read back and hashed. No helper
 * needs an object or an earlier call, so the tests share no state and can run in any order.
 */
#include "export/divx/DivXUtils.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

namespace {

TEST(DivXUtilsTest, ProfilesHaveTheirBitRatesAndUnknownOnesThoseOf1080HD)
{
    struct Case {
        int32_t profile, first, second, third;
    };
    for (const Case& c : {Case{0, 200000, 200000, 712400}, Case{1, 768000, 600000, 3650400},
                          Case{2, 4000000, 1300000, 6951200}, Case{3, 8000000, 4000000, 29902800},
                          Case{4, 16000000, 8000000, 160000000}, Case{7, 16000000, 8000000, 160000000},
                          Case{-1, 16000000, 8000000, 160000000}}) {
        // Cleared for each case, so an output the call leaves unset shows up as 0 and not as the
        // previous profile's rate.
        int32_t first = 0, second = 0, third = 0;
        DivXUtils::GetBitrateSettingsForProfile(c.profile, first, second, third);
        EXPECT_EQ(first, c.first) << c.profile;
        EXPECT_EQ(second, c.second) << c.profile;
        EXPECT_EQ(third, c.third) << c.profile;
    }
}

TEST(DivXUtilsTest, FrameRatesSnapToTheBroadcastRates)
{
    // The flag allows halving of high rates: 50 becomes 25 with it and stays 50 without, while 60
    // is halved to 30 and then snaps to 30000/1001, about 29.97003. A rate of 25 is left alone
    // either way, and 0.5 is raised to 1.
    struct Case {
        double source;
        bool halve;
        float expected;
    };
    for (const Case& c :
         {Case{30, true, 29.97003f}, Case{29.97, true, 29.97003f}, Case{24, true, 23.976025f},
          Case{25, true, 25}, Case{50, true, 25}, Case{60, true, 29.97003f}, Case{59.94, true, 29.97003f},
          Case{0.5, true, 1}, Case{15, false, 15}, Case{50, false, 50}})
        EXPECT_FLOAT_EQ(DivXUtils::ChooseFrameRate(c.source, c.halve), c.expected) << c.source;
}

TEST(DivXUtilsTest, DefaultsShapeThePictureForEachProfile)
{
    // A DVD picture shown 4:3, a 1080 HD one at 59.94, and a square 4:3 picture without sound.
    const DivXSource dvd{720, 480, 29.97, 720.0 / 480 / (4.0 / 3), 4.0 / 3, true, true, 44100};
    const DivXSource hd{1920, 1080, 59.94, 1, 16.0 / 9, false, true, 22050};
    const DivXSource svcd{480, 480, 25, 480.0 / 480 / (4.0 / 3), 4.0 / 3, false, false, 0};

    // One object is reused for every call below, so each call has to overwrite what the one before
    // it left, such as fromSource going from 1 back to 0.
    DivXOutputSettings s;
    ASSERT_EQ(DivXUtils::DefaultSettingsFromSource(dvd, s), kNoErr);
    // The fourth source value is the stored shape over the shown shape, here 1.5 / 1.3333 = 1.125.
    // That is near enough to 1 for the size to stay as it is.
    EXPECT_EQ(s.profile, 2);
    EXPECT_EQ(s.width, 720);
    EXPECT_EQ(s.height, 480);
    EXPECT_FLOAT_EQ(s.frameRate, 29.97003f);
    EXPECT_TRUE(s.interlaced);
    EXPECT_EQ(s.audioSampleRate, 44100);
    EXPECT_EQ(s.fromSource, 1);

    ASSERT_EQ(DivXUtils::DefaultSettingsFromSource(hd, s), kNoErr);
    EXPECT_EQ(s.profile, 3);
    EXPECT_EQ(s.width, 1280);
    EXPECT_EQ(s.height, 720);
    EXPECT_FLOAT_EQ(s.frameRate, 29.97003f);
    EXPECT_EQ(s.audioSampleRate, 48000);  // 22,050 Hz is no DivX rate

    // Pixels far from square are made square by shrinking; no sound is no sound.
    ASSERT_EQ(DivXUtils::DefaultSettingsFromSource(svcd, s), kNoErr);
    // Here the ratio is 1 / 1.3333 = 0.75, so the height shrinks to 480 * 0.75 = 360 and the width
    // is kept.
    EXPECT_EQ(s.width, 480);
    EXPECT_EQ(s.height, 360);
    EXPECT_FALSE(s.audio);
    EXPECT_EQ(s.audioSampleRate, 48000);

    for (const DivXSource& source : {dvd, hd, svcd}) {
        ASSERT_EQ(DivXUtils::DefaultSettingsForProfile(source, 0, s), kNoErr);
        EXPECT_LE(s.width, 176);
        EXPECT_LE(s.height, 144);
        EXPECT_FLOAT_EQ(s.frameRate, 15);
        EXPECT_EQ(s.audioBitRate, 64000);
        EXPECT_EQ(s.fromSource, 0);
    }
    ASSERT_EQ(DivXUtils::DefaultSettingsForProfile(svcd, 1, s), kNoErr);
    EXPECT_FLOAT_EQ(s.frameRate, 25);
    ASSERT_EQ(DivXUtils::DefaultSettingsForProfile(DivXSource{640, 480, 24, 1, 4.0 / 3}, 1, s), kNoErr);
    EXPECT_FLOAT_EQ(s.frameRate, 29.97003f);
    EXPECT_EQ(s.width, 320);
    EXPECT_EQ(s.height, 240);
    // A small picture is doubled while it fits the profile.
    ASSERT_EQ(DivXUtils::DefaultSettingsForProfile(DivXSource{320, 240, 25, 1, 4.0 / 3}, 3, s), kNoErr);
    // Doubling once gives 640 by 480; a second doubling would give a height of 960, above the 720
    // that this profile gave the HD source.
    EXPECT_EQ(s.width, 640);
    EXPECT_EQ(s.height, 480);
    EXPECT_EQ(s.audioBitRate, 160000);

    // Unlike the bit rate lookup, which falls back for an unknown profile, this call refuses one.
    EXPECT_EQ(DivXUtils::DefaultSettingsForProfile(dvd, 5, s), kErrParam);
    EXPECT_EQ(DivXUtils::DefaultSettingsFromSource(DivXSource{}, s), kErrParam);
}

TEST(DivXUtilsTest, TheSettingsRecordKeepsItsLayoutAndOnlyWholeRecordsAreRead)
{
    DivXOutputSettings s;
    ASSERT_EQ(DivXUtils::DefaultSettingsFromSource(
                  DivXSource{720, 576, 25, 720.0 / 576 / (4.0 / 3), 4.0 / 3, false, true, 48000}, s),
              kNoErr);
    const std::vector<uint8_t> record = DivXUtils::SettingsRecord(s);
    ASSERT_EQ(record.size(), 200u);
    // Puts the word together from single bytes, lowest first, so the check holds on any host byte
    // order. The casts come before the shifts because a byte promoted to int could overflow when
    // shifted by 24.
    auto word = [&](size_t at) {
        return uint32_t(record[at]) | uint32_t(record[at + 1]) << 8 | uint32_t(record[at + 2]) << 16 |
               uint32_t(record[at + 3]) << 24;
    };
    EXPECT_EQ(word(0), 2u);
    EXPECT_EQ(word(28), 720u);
    EXPECT_EQ(word(32), 576u);
    EXPECT_EQ(word(80), 4000u);
    EXPECT_EQ(word(84), 1300000u);
    EXPECT_EQ(word(112), 1u);
    EXPECT_EQ(word(124), 160000u);
    EXPECT_EQ(word(148), DivXUtils::kCodecTag);

    std::optional<DivXOutputSettings> read;
    std::optional<double> aspect;
    const std::vector<uint8_t> stored = DivXUtils::StoreSettings(s, 1.5);
    // An atom container: the record under 'CDVX' and the ratio under 'CDAR', both of id 1000.
    ASSERT_EQ(stored.size(), 20u + 200 + 20 + 8);
    // The container's numbers are stored highest byte first, unlike the record's. A size counts
    // its own 20-byte header, so 20 + 200 = 220 is also where the second atom starts.
    EXPECT_EQ(std::vector<uint8_t>(stored.begin(), stored.begin() + 12),
              (std::vector<uint8_t>{0, 0, 0, 220, 'C', 'D', 'V', 'X', 0, 0, 0x03, 0xE8}));
    EXPECT_EQ(std::vector<uint8_t>(stored.begin() + 220, stored.begin() + 232),
              (std::vector<uint8_t>{0, 0, 0, 28, 'C', 'D', 'A', 'R', 0, 0, 0x03, 0xE8}));
    ASSERT_TRUE(DivXUtils::ReadSettings(stored, read, aspect));
    EXPECT_EQ(*read, s);
    EXPECT_DOUBLE_EQ(*aspect, 1.5);
    // The hash covers the first 188 bytes only, and shows as eight upper-case digits.
    DivXOutputSettings other = s;
    // The width sits at byte 28 of the record, inside the hashed part, so changing it must change
    // the hash.
    other.width = 704;
    EXPECT_NE(DivXUtils::HashSettings(other), DivXUtils::HashSettings(s));
    EXPECT_EQ(DivXUtils::CacheExtension(s).UTF8().substr(8), ".divx");

    // Sizes that lie are refused without reading past the bytes.
    std::vector<uint8_t> lying = stored;
    // Raises the first atom's size from 220 to 255, past the 248 bytes there are. The next check
    // keeps the size honest but cuts the data to 100 bytes.
    lying[3] = 0xFF;
    EXPECT_FALSE(DivXUtils::ReadSettings(lying, read, aspect));
    EXPECT_FALSE(DivXUtils::ReadSettings(std::span<const uint8_t>(stored.data(), 100), read, aspect));
}

TEST(DivXUtilsTest, TheLowestAcceptableDecoderOfTheMakerIsChosen)
{
    constexpr uint32_t kOther = 0x58564944;  // 'XVID'
    std::vector<size_t> foreign;
    // None of the maker's at 520 or later: none chosen, nobody gives way.
    const DivXCodecCandidate old[] = {{DivXUtils::kCodecMaker, 500}, {kOther, 900}};
    EXPECT_EQ(DivXUtils::ChooseCodec(old, 520, foreign), -1);
    EXPECT_TRUE(foreign.empty());

    const DivXCodecCandidate several[] = {{DivXUtils::kCodecMaker, 600},
                                          {kOther, 700},
                                          {DivXUtils::kCodecMaker, 521},
                                          {DivXUtils::kCodecMaker, 0, false},
                                          {DivXUtils::kCodecMaker, 510, true, 530}};
    // The result is an index into the array. 521 is the lowest version that reaches 520, so it
    // wins over 600. Entry 3 is listed as foreign despite its maker code, because its third member
    // is false, while the maker's entries that merely lose are not listed.
    EXPECT_EQ(DivXUtils::ChooseCodec(several, 520, foreign), 2);
    EXPECT_EQ(foreign, (std::vector<size_t>{1, 3}));

    // From 0x05200000 up, the top four hex digits are read as decimal ones: 0x0520 gives 520, not
    // 5 * 100 + 32. Smaller values come back unchanged.
    EXPECT_EQ(DivXUtils::DecodeCodecVersion(0x06010000), 601);
    EXPECT_EQ(DivXUtils::DecodeCodecVersion(0x05200000), 520);
    EXPECT_EQ(DivXUtils::DecodeCodecVersion(0x051FFFFF), 0x051FFFFF);
    EXPECT_EQ(DivXUtils::DecodeCodecVersion(521), 521);
}

TEST(DivXUtilsTest, BuffersGrowByDoublingAndRefuseHugeSizes)
{
    std::vector<uint8_t> buffer(65536, 7);
    EXPECT_EQ(DivXUtils::ReallocBuffer(buffer, 1000), kNoErr);
    EXPECT_EQ(buffer.size(), 65536u);
    EXPECT_EQ(DivXUtils::ReallocBuffer(buffer, 65537), kNoErr);
    // 65536 * 2 + 4096 = 135168, although only one more byte was asked for.
    EXPECT_EQ(buffer.size(), 131072u + 4096u);
    // The old contents, all 7, are not carried over when the buffer grows, so a caller must not
    // count on them.
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(DivXUtils::ReallocBuffer(buffer, int64_t(0x1FFFFFFF) + 1), kErrNotEnoughMemory);
    // A refused request leaves the buffer at the size it had.
    EXPECT_EQ(buffer.size(), 131072u + 4096u);
}

}  // namespace
