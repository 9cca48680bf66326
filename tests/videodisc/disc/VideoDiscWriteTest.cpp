// The video disc's road from assets to the sectors the recorder writes, with the real encoder, judged by
// the DVD tools on the image those sectors make.
#include "../AssetFixtures.h"
#include "../encoder/EncoderFixture.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CTrack.h"
#include "disc/UVCDImage.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/Player.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"

#include <gmock/gmock.h>

#include <fstream>

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

class VideoDiscWrite : public encoder_test::EncoderTest {
protected:
    void AddTo(CVideoDisc& disc, const fs::path& file)
    {
        std::unique_ptr<CFileInfo> info = AssetFixtures::Probe(file);
        disc.InsertAsset(UVeskoMediaAsset::CreateMediaAsset(*info, false).release(), 0x7FFF);
    }
    // What the recorder would put on the disc, as an image.
    void WriteImage(CVideoDisc& disc, const fs::path& image)
    {
        ASSERT_EQ(disc.GetNumTracks(), 1);
        CTrackData& data = *disc.NthTrack(1)->GetTrackData();
        std::ofstream out(image, std::ios::binary);
        std::vector<uint8_t> buffer(size_t(256) * 2048);
        for (int64_t at = 0; at < data.GetNumSectors(); at += 256) {
            const int32_t count = int32_t(std::min<int64_t>(256, data.GetNumSectors() - at));
            data.ReadSectors(buffer.data(), at, count);
            out.write(reinterpret_cast<const char*>(buffer.data()), std::streamsize(count) * 2048);
        }
    }
};

}  // namespace

TEST_F(VideoDiscWrite, TwoMoviesBecomeADVDImageThatTheToolsReadAndTheProjectComesBack)
{
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Garden Party"));
    AddTo(disc, MakeClip("Arrival.mpg", "720x480", "30000/1001", 4));
    AddTo(disc, MakeClip("Speeches.mpg", "720x480", "30000/1001", 3));
    // As just saved.
    disc.GetMediaAssetList(true)->RestoreChangedFlag(false);
    disc.SetChanged(false);
    ASSERT_FALSE(disc.WasChanged(true));

    disc.EncodeAndBuild(nullptr);
    ASSERT_TRUE(disc.IsBuilt());
    ASSERT_NE(dynamic_cast<CDataUDF*>(disc.NthTrack(1)->GetTrackData()), nullptr);
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 2) << "the assets are still reachable while built";
    const int64_t sectors = disc.NthTrack(1)->GetNumSectors();
    disc.EncodeAndBuild(nullptr);
    EXPECT_EQ(disc.NthTrack(1)->GetNumSectors(), sectors) << "a second build does nothing";

    const fs::path image = fFolder / "party.iso";
    WriteImage(disc, image);
    EXPECT_EQ(Shell("udfinfo " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(image.string()) + " 2>&1");
    EXPECT_THAT(listing, HasSubstr("Title: 01"));
    EXPECT_THAT(listing, HasSubstr("Title: 02"));
    EXPECT_THAT(listing, HasSubstr("Format: NTSC"));
    const fs::path out = fFolder / "out";
    ShellOutput("xorriso -osirrox on -indev " + Quoted(image.string()) + " -extract / " +
                Quoted(out.string()) + " 2>/dev/null");
    EXPECT_EQ(ReadBytes(out / "VIDEO_TS" / "VIDEO_TS.IFO"), ReadBytes(out / "VIDEO_TS" / "VIDEO_TS.BUP"));
    EXPECT_EQ(ReadBytes(out / "VIDEO_TS" / "VTS_01_0.IFO"), ReadBytes(out / "VIDEO_TS" / "VTS_01_0.BUP"));
    EXPECT_TRUE(fs::is_empty(out / "AUDIO_TS"));
    const std::string streams = ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                            Quoted((out / "VIDEO_TS" / "VTS_02_1.VOB").string()));
    EXPECT_THAT(streams, HasSubstr("mpeg2video"));
    // A player goes from first play through the menu into each title: one button on the title page, and
    // one more where a title opens its own page of chapters first.
    for (int32_t title = 1; title <= 2; ++title) {
        ReachedChapter reached = ChapterThroughMenus(out, {title});
        if (reached.title == 0)
            reached = ChapterThroughMenus(out, {title, 1});
        EXPECT_EQ(reached.title, title);
        EXPECT_EQ(reached.chapter, 1) << title;
        ASSERT_FALSE(reached.pageButtons.empty()) << "no menu was shown";
        EXPECT_GE(reached.pageButtons.front(), 2) << "the title page shows a button for each title";
    }

    disc.DoneWriting();
    EXPECT_FALSE(disc.IsBuilt());
    ASSERT_EQ(disc.GetNumTracks(), 1);
    ASSERT_NE(disc.PeekMediaAssetList(), nullptr);
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
    EXPECT_EQ(disc.GetAssets(true)->GetNthAsset(1)->GetNumberOfVirtualFiles(), 0);
    EXPECT_FALSE(disc.WasChanged(true));
}

TEST_F(VideoDiscWrite, AMovieAndAMenuBecomeAVideoCDThatTheVideoCDToolsRead)
{
    if (Shell("command -v vcd-info && command -v vcdxrip").status != 0)
        GTEST_SKIP() << "vcd-info or vcdxrip is not installed";
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Harbour"));
    AddTo(disc, MakeClip("Harbour.mpg", "352x240", "30000/1001", 4));
    AddTo(disc, MakeClip("Boats.mpg", "352x240", "30000/1001", 3));
    disc.EncodeAndBuild(nullptr);
    ASSERT_EQ(disc.GetNumTracks(), 3) << "the Video CD track and one MPEG track per movie";

    // What a recorder is handed of the data track: the raw Mode 2 sectors the image holds too.
    CTrack& dataTrack = *disc.NthTrack(1);
    ASSERT_EQ(dataTrack.GetSectorSize(), 2352);
    ASSERT_EQ(dataTrack.GetMode(), 2);
    EXPECT_EQ(dataTrack.GetRecordableData()->GetVolumeBuilder(), nullptr);
    std::vector<uint8_t> recorded(size_t(dataTrack.GetNumSectors()) * 2352);
    dataTrack.GetTrackData()->ReadSectors(recorded.data(), 0, int32_t(dataTrack.GetNumSectors()));

    const fs::path bin = fFolder / "harbour.bin", cue = fFolder / "harbour.cue";
    UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
    std::vector<uint8_t> image = ReadBytes(bin);
    ASSERT_GE(image.size(), recorded.size());
    image.resize(recorded.size());
    // The image was laid out again a moment later, so the volume's own sectors before INFO (sector 150)
    // differ in their dates; from INFO on, with the segment items, every sector is the image's.
    int differing = 0;
    for (size_t at = 0; at < image.size(); at += 2352) {
        EXPECT_EQ(recorded[at + 15], 2) << "Mode 2, sector " << at / 2352;
        if (at / 2352 >= 150 && !std::equal(image.begin() + long(at), image.begin() + long(at + 2352),
                                            recorded.begin() + long(at)))
            ++differing;
    }
    EXPECT_EQ(differing, 0) << "sectors the recorder would write unlike the image's";
    const std::string info =
        Shell("vcd-info --no-banner -c " + Quoted(cue.string()) + " -f -I -E -L -p -T -F -X 2>&1").output;
    EXPECT_THAT(info, HasSubstr("VCD 2.0 detected"));
    EXPECT_THAT(info, ::testing::ContainsRegex("AVSEQ02.DAT"));
    fs::create_directories(fFolder / "rip");
    ShellOutput("cd " + Quoted((fFolder / "rip").string()) + " && vcdxrip -q -c " + Quoted(cue.string()) +
                " -o disc.xml --nofiles");
    EXPECT_TRUE(fs::exists(fFolder / "rip" / "avseq01.mpg") || fs::exists(fFolder / "rip" / "AVSEQ01.MPG"));
    const fs::path ripped = fs::exists(fFolder / "rip" / "avseq01.mpg") ? fFolder / "rip" / "avseq01.mpg"
                                                                        : fFolder / "rip" / "AVSEQ01.MPG";
    const std::string streams = ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                            Quoted(ripped.string()));
    EXPECT_THAT(streams, HasSubstr("mpeg1video"));

    disc.DoneWriting();
    EXPECT_EQ(disc.GetNumTracks(), 1);
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
}

TEST_F(VideoDiscWrite, AMovieBecomesASuperVideoCDThatVcdInfoReads)
{
    if (Shell("command -v vcd-info").status != 0)
        GTEST_SKIP() << "vcd-info is not installed";
    fPrefs.SetVideoFormat(kVideoFormatSVCD);
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Harbour"));
    AddTo(disc, MakeClip("Harbour.mpg", "480x480", "30000/1001", 3));
    disc.EncodeAndBuild(nullptr);
    ASSERT_EQ(disc.GetNumTracks(), 2);
    const fs::path bin = fFolder / "harbour.bin", cue = fFolder / "harbour.cue";
    UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
    const std::string info =
        Shell("vcd-info --no-banner -c " + Quoted(cue.string()) + " -f -I -E -L -p -T -F -X 2>&1").output;
    EXPECT_THAT(info, HasSubstr("SVCD"));
    EXPECT_THAT(info, HasSubstr("AVSEQ01.MPG"));
    disc.DoneWriting();
    EXPECT_EQ(disc.GetNumTracks(), 1);
}
