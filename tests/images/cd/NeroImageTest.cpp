#include "CDImageFixtures.h"

#include "images/cd/UNeroUtils.h"
#include "support/Shell.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

class NeroImages : public testing::Test {
protected:
    int32_t Read(const std::vector<uint8_t>& image, CImageFileInfo& info, const char* name = "disc.nrg")
    {
        WriteBytes(fFolder / name, image);
        return CImageFileInfo::InitWithFile(Spec(fFolder / name), info);
    }
    TempFolder fFolder;
};

std::vector<uint8_t> TwoAudioTracks()
{
    return NeroImage(
        NumberedSectors(2000, 2352),
        {{{7, 2352, 0, 352800, 2352000, "ABCDE1234567"}, {7, 2352, 2352000, 2704800, 4704000, ""}}}, {},
        "1234567890123");
}

TEST_F(NeroImages, DiscAtOnce)
{
    CImageFileInfo info;
    ASSERT_EQ(Read(TwoAudioTracks(), info), kNoErr);
    ASSERT_EQ(info.NumTracks(), 2);
    EXPECT_EQ(info.GetNumSectors(1), 850u);
    EXPECT_EQ(info.GetNumSectors(2), 850u);
    EXPECT_EQ(info.GetPregapSize(1), 150);
    EXPECT_TRUE(info.HasPregapData(2));
    EXPECT_EQ(info.GetTrackOffset(2), 2704800);
    EXPECT_EQ(info.NumSectors(), 2000u);
    EXPECT_STREQ(info.MCN(), "1234567890123");
    unsigned char isrc[16] = {};
    info.GetISRC(1, isrc);
    EXPECT_EQ(isrc[0], 12);

    // A data track's differing indexes make no pregap data.
    ASSERT_EQ(Read(NeroImage(NumberedSectors(1000, 2048), {{{0, 2048, 0, 307200, 2048000, ""}}}), info),
              kNoErr);
    EXPECT_EQ(info.GetPregapSize(1), 150);
    EXPECT_FALSE(info.HasPregapData(1));
    EXPECT_EQ(info.GetTrackMode(1), 1);
}

TEST_F(NeroImages, SessionsGetGaps)
{
    const std::vector<uint8_t> sectors = NumberedSectors(300, 2048);
    const auto track = [](uint64_t first) {
        return NeroTrack{0, 2048, first * 2048, first * 2048, (first + 100) * 2048, ""};
    };
    CImageFileInfo info;
    ASSERT_EQ(Read(NeroImage(sectors, {{track(0)}, {track(100)}, {track(200)}}), info), kNoErr);
    ASSERT_EQ(info.NumTracks(), 3);
    EXPECT_EQ(info.GetPostgapSize(1), 11250);
    EXPECT_EQ(info.GetPostgapSize(2), 6750);
    EXPECT_EQ(info.GetPostgapSize(3), 0);
}

TEST_F(NeroImages, TrackAtOnce)
{
    const std::vector<uint8_t> sectors(100 * 2048 + 200 * 2352);
    CImageFileInfo info;
    ASSERT_EQ(
        Read(NeroTAOImage(sectors,
                          {{0, 100 * 2048, 0}, {204800, 100 * 2352, 7}, {204800 + 235200, 100 * 2352, 7}}),
             info),
        kNoErr);
    EXPECT_EQ(info.GetPostgapSize(1), 150);
    EXPECT_EQ(info.GetPostgapSize(2), 0);
    ASSERT_EQ(
        Read(NeroTAOImage(sectors, {{0, 100 * 2352, 7}, {235200, 100 * 2352, 7}, {470400, 100 * 2048, 0}}),
             info),
        kNoErr);
    EXPECT_EQ(info.GetPostgapSize(2), 11250);
    EXPECT_EQ(info.NumDataTracks(), 1);
}

TEST_F(NeroImages, Refusals)
{
    const std::vector<uint8_t> sectors(100 * 2352);
    struct Case {
        const char* what;
        std::vector<uint8_t> image;
    };
    std::vector<uint8_t> firstVersion = TwoAudioTracks();
    std::memcpy(firstVersion.data() + firstVersion.size() - 12, "NERO", 4);
    std::vector<uint8_t> footerPastEnd = TwoAudioTracks();
    for (size_t i = footerPastEnd.size() - 8; i < footerPastEnd.size(); ++i)
        footerPastEnd[i] = 0xFF;
    std::vector<uint8_t> hugeCount = TwoAudioTracks();
    {
        // The DAOX size field claims far more entries than the chunk holds.
        const std::vector<uint8_t> daox = {'D', 'A', 'O', 'X'};
        auto at = std::search(hugeCount.begin(), hugeCount.end(), daox.begin(), daox.end());
        at[8] = 0x00;
        at[9] = 0x00;
        at[10] = 0x40;
        at[11] = 0x00;
    }
    const Case cases[] = {
        {"a whole number of sectors", NeroTAOImage(sectors, {{0, 2000, 0}})},
        {"outside the data", NeroTAOImage(sectors, {{200000, 100000, 7}})},
        {"no tracks", NeroTAOImage(sectors, {})},
        {"unknown mode", NeroTAOImage(sectors, {{0, 2352, 9}})},
        {"first version footer", firstVersion},
        {"footer past the end", footerPastEnd},
        {"entries beyond the chunk", hugeCount},
        {"end before the track", NeroImage(sectors, {{{7, 2352, 0, 2352 * 50, 2352 * 10, ""}}})},
        {"end past the data", NeroImage(sectors, {{{7, 2352, 0, 0, 2352 * 1000, ""}}})},
        {"too short", std::vector<uint8_t>(100)},
    };
    for (const Case& c : cases) {
        CImageFileInfo info;
        EXPECT_NE(Read(c.image, info), kNoErr) << c.what;
        EXPECT_EQ(info.NumTracks(), 0) << c.what;
    }
    CImageFileInfo info;
    EXPECT_EQ(Read(TwoAudioTracks(), info, "disc.iso"), kErrParam);  // only .nrg names are Nero images
}

TEST_F(NeroImages, CDText)
{
    CImageFileInfo info;
    const std::vector<uint8_t> packs = TitlePacks({"Disc", "One", "Two"});
    ASSERT_EQ(
        Read(NeroImage(NumberedSectors(2000, 2352),
                       {{{7, 2352, 0, 0, 2352000, ""}, {7, 2352, 2352000, 2352000, 4704000, ""}}}, packs),
             info),
        kNoErr);
    TCFString title;
    info.GetTrackName(2, title);
    EXPECT_EQ(title, TCFString("Two"));
}

TEST_F(NeroImages, CDInfoAgrees)
{
    // A data track, then two audio tracks.
    std::vector<uint8_t> sectors = NumberedSectors(300, 2048);
    const std::vector<uint8_t> audio = NumberedSectors(500, 2352);
    sectors.insert(sectors.end(), audio.begin(), audio.end());
    const uint64_t audioStart = 300 * 2048;
    const std::vector<uint8_t> image = NeroImage(
        sectors,
        {{{0, 2048, 0, 0, audioStart, ""},
          {7, 2352, audioStart, audioStart + 150 * 2352, audioStart + 300 * 2352, ""},
          {7, 2352, audioStart + 300 * 2352, audioStart + 300 * 2352, audioStart + 500 * 2352, ""}}});
    CImageFileInfo info;
    ASSERT_EQ(Read(image, info), kNoErr);
    ASSERT_EQ(info.NumTracks(), 3);

    const std::string output = ShellOutput("cd-info --no-header --no-device-info --no-analyze --no-cddb -N " +
                                           Quoted((fFolder / "disc.nrg").string()) + " 2>&1");
    const std::regex line(R"(\n\s*(\d+): \d\d:\d\d:\d\d\s+(\d+) (data|audio|leadout))");
    std::vector<std::pair<int64_t, std::string>> tracks;
    for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it)
        tracks.emplace_back(std::stoll((*it)[2]), (*it)[3]);
    ASSERT_EQ(tracks.size(), 4u) << output;
    // Track starts on the disc: each track's place counts the sectors before it, pregaps included. (The
    // tool names every track of a disc-at-once image a data track, so only the places are compared.)
    int64_t start = 0;
    for (int16_t t = 1; t <= 3; ++t) {
        start += info.HasPregapData(t) ? info.GetPregapSize(t) : 0;
        EXPECT_EQ(tracks[size_t(t - 1)].first, start) << output;
        start += info.GetNumSectors(t);
    }
    EXPECT_EQ(tracks[3].first, int64_t(info.NumSectors()));
}

}  // namespace
