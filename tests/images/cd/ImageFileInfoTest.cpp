#include "CDImageFixtures.h"

#include <gtest/gtest.h>

namespace {

TEST(ImageFileInfo, InsertedTracksKeepTheirPlaces)
{
    CImageFileInfo info;
    info.InsertTrack(0, TrackRecord(0, 2352, 1000));
    EXPECT_EQ(info.GetTrackOffset(1), 0);
    EXPECT_EQ(info.NumAudioTracks(), 1);
    info.InsertTrack(0, TrackRecord(1, 2048, 1000, 150, true));
    EXPECT_EQ(info.GetTrackOffset(2), 2659200);
    EXPECT_EQ(info.NumSectors(), 2150u);

    // In front of track 1: everything moves by the new track's bytes.
    info.InsertTrack(1, TrackRecord(0, 2352, 10));
    EXPECT_EQ(info.GetTrackOffset(1), 0);
    EXPECT_EQ(info.GetTrackOffset(2), 23520);
    EXPECT_EQ(info.GetTrackOffset(3), 2659200 + 23520);
    info.InsertTrack(9, TrackRecord(0, 2352, 10));  // an impossible place
    EXPECT_EQ(info.NumTracks(), 3);

    while (info.NumTracks() < 99)
        info.InsertTrack(0, TrackRecord(0, 2352, 1));
    info.InsertTrack(0, TrackRecord(0, 2352, 1));
    EXPECT_EQ(info.NumTracks(), 99);
}

TEST(ImageFileInfo, QueriesOutsideTheTracks)
{
    CImageFileInfo info;
    info.InsertTrack(0, TrackRecord(1, 2048, 10));
    info.InsertTrack(0, TrackRecord(0, 2352, 10));
    EXPECT_EQ(info.GetTrackMode(0), 255);
    EXPECT_EQ(info.GetTrackFlags(3), 6);
    EXPECT_FALSE(info.GetCopyProhibited(0));
    ImageFileTrackInfo record;
    record.numSectors = 5;
    EXPECT_EQ(info.GetTrackInfo(0, record), kErrParam);
    EXPECT_EQ(record.numSectors, 0u);

    EXPECT_EQ(info.AudioTrackIndexToTrackIndex(1), 2);
    EXPECT_EQ(info.DataTrackIndexToTrackIndex(1), 1);
    EXPECT_EQ(info.DataTrackIndexToTrackIndex(2), 0);
    EXPECT_FALSE(info.GetCopyProhibited(1));  // flags 6 permit copies
}

TEST(ImageFileInfo, FlagsAndCatalog)
{
    CImageFileInfo info;
    ImageFileTrackInfo track = TrackRecord(1, 2048, 10);
    track.flags = 0x04;
    info.InsertTrack(0, track);
    track.flags = 0x03;
    info.InsertTrack(0, track);
    EXPECT_TRUE(info.GetCopyProhibited(1));
    EXPECT_FALSE(info.GetCopyProhibited(2));
    EXPECT_TRUE(info.GetPreEmphasis(2));

    const unsigned char fourteen[] = "\x0e"
                                     "12345678901234";
    info.SetMCN(fourteen);
    unsigned char out[16] = {};
    info.GetMCN(out);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "1234567890123");
}

TEST(ImageFileInfo, SoundResources)
{
    CImageFileInfo info;
    info.InsertTrack(0, TrackRecord(1, 2048, 100));
    EXPECT_EQ(info.GetMarkerList().size(), 8u);
    EXPECT_EQ(info.GetRegionList().size(), 18u);

    info.InsertTrack(0, TrackRecord(0, 2352, 100, 150, true));
    const std::vector<uint8_t> markers = info.GetMarkerList();
    ASSERT_EQ(markers.size(), 8u + 31);
    EXPECT_EQ(markers[7], 1);  // one marker
    const uint32_t position =
        uint32_t(markers[12]) << 24 | uint32_t(markers[13]) << 16 | markers[14] << 8 | markers[15];
    EXPECT_EQ(position, uint32_t(info.GetTrackOffset(2) / 4));
    EXPECT_EQ(std::string(markers.begin() + 28, markers.end()), "Track Start");

    const std::vector<uint8_t> regions = info.GetRegionList();
    ASSERT_EQ(regions.size(), 18u + 56);
    uint32_t number = 0;
    std::memcpy(&number, regions.data() + 18, 4);
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(regions[18 + 24], std::strlen("2 Audio Track"));

    EXPECT_TRUE(info.GetResource('sdML', 1001).empty());
    EXPECT_TRUE(info.GetResource('TAat', 1).empty());
    EXPECT_EQ(info.GetResource('STR ', 1001), (std::vector<uint8_t>{5, '4', '4', '1', '0', '0'}));
    EXPECT_EQ(info.GetResource('TAit', 2).size(), 16u);
}

TEST(ImageFileInfo, CDTextFillsTheTextsAndCopiesStayApart)
{
    CImageFileInfo info;
    info.InsertTrack(0, TrackRecord(0, 2352, 10));
    info.InsertTrack(0, TrackRecord(0, 2352, 10));
    const std::vector<uint8_t> titles = TitlePacks({"Disc", "One", "Two"});
    std::vector<uint8_t> packs = titles;
    const std::vector<uint8_t> composers = TitlePacks({"", "", "Writer"}, 0x83);
    packs.insert(packs.end(), composers.begin(), composers.end());
    info.SetCDTextBuffer(packs.data(), int32_t(packs.size()));
    info.SetCDTextInfo();
    TCFString text;
    info.GetTrackName(1, text);
    EXPECT_EQ(text, TCFString("One"));
    info.GetComposer(2, text);
    EXPECT_EQ(text, TCFString("Writer"));
    EXPECT_EQ(info.GetTextEncoding(), kCFStringEncodingUTF8);

    CImageFileInfo copy;
    copy = info;
    info.SetCDTextBuffer(nullptr, 0);
    uint32_t length = 0;
    EXPECT_EQ(copy.GetCDTextBuffer(length), packs);
    EXPECT_EQ(length, packs.size());
    EXPECT_FALSE(info.HasCDText());
}

}  // namespace
