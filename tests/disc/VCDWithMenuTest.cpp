// Video CDs and Super Video CDs with menus, written as disc images from MPEG streams that ffmpeg makes,
// and judged by the Video CD tools: vcd-info reads INFO, ENTRIES, the segment items and the play lists,
// cd-info the track modes, vcdxrip the play-sequence control and the stills, which ffmpeg decodes.
#include "authoring/vcd/CCachingConsumer.h"
#include "authoring/vcd/CVCDListFactory.h"
#include "authoring/vcd/UVCDStills.h"
#include "authoring/vcd/UVideoStills.h"
#include "builders/CISOBuilder.h"
#include "disc/CDataMPEG.h"
#include "disc/CDataVCDWithMenu.h"
#include "disc/CDisc.h"
#include "disc/CTrack.h"
#include "disc/UVCDImage.h"
#include "media/convert/UMediaConvertedItems.h"
#include "platform/Errors.h"
#include "platform/media/StillMovie.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <QImage>

#include <filesystem>
#include <fstream>
#include <regex>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

bool HaveTools()
{
    return Shell("command -v ffmpeg && command -v vcd-info && command -v cd-info && command -v vcdxrip")
               .status == 0;
}

// A movie of real-looking footage: moving shapes with film grain, and a tone.
fs::path MakeMovie(const fs::path& folder, const std::string& name, double seconds, bool superVideoCD)
{
    const fs::path movie = folder / name;
    const std::string size = superVideoCD ? "480x480" : "352x240";
    ShellOutput("ffmpeg -v error -y -f lavfi -i " +
                Quoted("testsrc2=size=" + size + ":rate=30000/1001,noise=alls=14:allf=t+u") +
                " -f lavfi -i " + Quoted("sine=frequency=330:sample_rate=44100") + " -t " +
                std::to_string(seconds) + " -target " + (superVideoCD ? "ntsc-svcd" : "ntsc-vcd") + " " +
                Quoted(movie.string()));
    return movie;
}

// A menu page as the generator would draw it: a photograph-like backdrop; `dimmed` is the same page
// darkened while a choice is confirmed.
fs::path MakeMenuPage(const fs::path& folder, int page, bool dimmed)
{
    const fs::path png = folder / ("page" + std::to_string(page) + (dimmed ? "-dim" : "") + ".png");
    ShellOutput("ffmpeg -v error -y -f lavfi -i " +
                Quoted("mandelbrot=size=720x480:start_scale=" + std::to_string(0.5 + page * 0.2) +
                       ":end_pts=1,format=rgb24,gblur=sigma=1.2,noise=alls=5:allf=u" +
                       (dimmed ? ",eq=brightness=-0.25" : "")) +
                " -frames:v 1 " + Quoted(png.string()));
    return png;
}

double Psnr(const fs::path& decoded, const fs::path& reference, int width, int height)
{
    const std::string out =
        Shell("ffmpeg -v info -nostats -i " + Quoted(decoded.string()) + " -i " + Quoted(reference.string()) +
              " -lavfi " +
              Quoted("[1:v]scale=" + std::to_string(width) + ":" + std::to_string(height) +
                     ":flags=bicubic,format=yuv420p[r];[0:v]format=yuv420p[d];[d][r]psnr") +
              " -frames:v 1 -f null -")
            .output;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("average:([0-9.]+|inf)")))
        return 0;
    return m[1] == "inf" ? 99.0 : std::stod(m[1]);
}

// A video disc of movies as the Video CD track sees it. Its menu pages are photograph-like pictures
// encoded as still segments; `itemSectors`, when set, gives segment items of those sizes instead.
class TestVideoDisc : public CDisc, public IVCDVideoDisc {
public:
    TestVideoDisc(const fs::path& folder, CVCDAssetTable assets)
        : CDisc(kTOCTypeData, 18, false), fFolder(folder), fAssets(std::move(assets))
    {
    }

    const IVCDAssetList& GetVCDAssets() const override { return fAssets; }
    std::vector<TFSSpec> MakeMenuSegments(const TFSSpec& folder, int32_t stillSetting) override
    {
        std::vector<TFSSpec> items;
        const fs::path into = folder.GetPOSIXPath();
        if (!itemSectors.empty()) {
            for (const int32_t sectors : itemSectors) {
                const fs::path item = into / ("item" + std::to_string(items.size() + 1));
                WriteBytes(item, std::vector<uint8_t>(size_t(sectors) * 2352, 0));
                items.push_back(Spec(item));
            }
            if (missingMenuPicture)
                items.push_back(Spec(into / "never-encoded"));
            return items;
        }
        CCachingConsumer consumer;
        const auto setting = UVideoStills::EStillSettings(stillSetting);
        for (int32_t a = 1; a <= fAssets.GetNumberOfItems(); ++a) {
            for (const bool dimmed : {false, true}) {
                const fs::path page = MakeMenuPage(fFolder, a, dimmed);
                pages.push_back(page);
                // The generator hands its pages over as one-frame movies shown at 4:3.
                const fs::path movie = fs::path(page).replace_extension(".mov");
                platform::media::StillMovieFormat format;
                format.pixelAspectWidth = 4 * 480;
                format.pixelAspectHeight = 3 * 720;
                EXPECT_EQ(platform::media::WriteStillMovie(
                              movie.string(), QImage(QString::fromStdString(page.string())), format),
                          kNoErr);
                consumer.Reset();
                int32_t first = 0, second = 0;
                UVCDStills::EncodePicture(Spec(movie), setting, consumer, first, second);
                const fs::path item = into / ("menu" + std::to_string(items.size() + 1));
                items.push_back(WriteSegmentPlayItem(Spec(item), consumer, setting, first, second));
            }
        }
        if (missingMenuPicture)
            items.push_back(Spec(into / "never-encoded"));
        return items;
    }
    std::vector<TFSSpec> GetSlideSegments(int32_t /*asset*/) const override { return {}; }
    bool GetMovieTiming(int32_t asset, tMovieTiming& timing) const override
    {
        // An index entry every half second, as the muxer records its groups of pictures.
        const double seconds = asset == 1 ? 3.0 : 5.0;
        timing.videoDuration = int64_t(seconds * 90000);
        timing.audioDuration = timing.videoDuration;
        for (int i = 0; i * 0.5 < seconds; ++i)
            timing.entries.push_back({int64_t(i) * 45000 + 3003, i * 40});
        return true;
    }
    bool IsPAL() const override { return false; }
    TFSSpec MakeTemporaryFolder(const TCFString& name) override
    {
        temporaryFolder = fFolder / (name.UTF8() + ".tmp");
        fs::create_directories(temporaryFolder);
        return Spec(temporaryFolder);
    }
    void RemoveTemporaryFiles() override { ++removals; }

    std::vector<int32_t> itemSectors;
    bool missingMenuPicture = false;
    std::vector<fs::path> pages;
    fs::path temporaryFolder;
    int removals = 0;

private:
    fs::path fFolder;
    CVCDAssetTable fAssets;
};

using Kind = CVCDAssetTable::Kind;

CVCDAssetTable TwoMovies()
{
    return CVCDAssetTable({{Kind::kMPEGMovie, 0, 0}, {Kind::kMPEGMovie, 0, 0}});
}

// What the tools make of a written image.
struct Readback {
    std::string vcdInfo;
    std::string cdInfo;
    std::string xml;
};

class VCDWithMenu : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveTools())
            GTEST_SKIP() << "ffmpeg, vcd-info, cd-info or vcdxrip is not installed";
        StartThreadLayer();
        UMediaConvertedItems::SetFolder((fFolder / "items").string());
        fs::create_directories(fFolder / "items");
    }
    void TearDown() override { UMediaConvertedItems::SetFolder({}); }

    // Two movies of different lengths behind the data track, each after its two-second pause.
    std::unique_ptr<TestVideoDisc> MakeDisc(bool superVideoCD, CDataVCDWithMenu*& track)
    {
        auto disc = std::make_unique<TestVideoDisc>(fFolder.Path(), TwoMovies());
        track = new CDataVCDWithMenu(superVideoCD, false);
        disc->AddTrack(new CXATrack(track), 32000);
        for (const double seconds : {3.0, 5.0}) {
            auto* data = new CDataMPEG;
            const TFSSpec movie = Spec(MakeMovie(
                fFolder.Path(), "movie" + std::to_string(int(seconds)) + ".mpg", seconds, superVideoCD));
            data->UseFSSpec(&movie, nullptr);
            auto* xa = new CXATrack(data);
            xa->SetTrackPause(150);
            disc->AddTrack(xa, 32000);
        }
        return disc;
    }

    Readback WriteAndRead(CDisc& disc)
    {
        UVCDImage::WriteBinCue(disc, Bin().string(), Cue().string());
        Readback r;
        r.vcdInfo =
            Shell("vcd-info --no-banner -c " + Quoted(Cue().string()) + " -f -I -E -L -p -T -F -X 2>&1")
                .output;
        r.cdInfo =
            Shell("cd-info --no-header --no-device-info -c " + Quoted(Cue().string()) + " 2>&1").output;
        fs::create_directories(fFolder / "rip");
        ShellOutput("cd " + Quoted((fFolder / "rip").string()) + " && vcdxrip -q -c " +
                    Quoted(Cue().string()) + " -o disc.xml --nofiles --nosequences");
        std::ifstream in(fFolder / "rip" / "disc.xml");
        r.xml.assign(std::istreambuf_iterator<char>(in), {});
        return r;
    }

    // How close the first segment item, ripped from the image and decoded by ffmpeg, is to a page.
    double StillPsnr(const fs::path& page)
    {
        const fs::path item = fFolder / "rip" / "item0001.mpg";
        const fs::path decoded = fFolder / "still.png";
        if (!fs::exists(decoded))
            ShellOutput("ffmpeg -v error -y -i " + Quoted(item.string()) + " -frames:v 1 " +
                        Quoted(decoded.string()));
        const std::string size = ShellOutput(
            "ffprobe -v error -show_entries stream=width,height -of csv=p=0 " + Quoted(decoded.string()));
        const int width = std::stoi(size), height = std::stoi(size.substr(size.find(',') + 1));
        return Psnr(decoded, page, width, height);
    }

    fs::path Bin() const { return fFolder / "disc.bin"; }
    fs::path Cue() const { return fFolder / "disc.cue"; }

    TempFolder fFolder;
};

// The file listing of vcd-info: "[LSN  150]  2048  INFO.VCD;1".
::testing::Matcher<std::string> FileAt(const std::string& name, int sector)
{
    return ::testing::ContainsRegex("\\[LSN +" + std::to_string(sector) + "\\] +[0-9]+ .*" + name);
}

int Count(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

void ExpectMenusAndPlayLists(const Readback& r)
{
    // Both menu pages, each with its dimmed page, and both movies.
    EXPECT_THAT(r.vcdInfo, HasSubstr("psd size: 136"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("first segment addr: 00:05:00"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("maximum lid: 6"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("number of segments: 4"));
    EXPECT_THAT(r.vcdInfo, ::testing::ContainsRegex("SEGMENT\\[0000\\]: track# 0, LSN +225 "));
    EXPECT_THAT(r.vcdInfo, ::testing::ContainsRegex("SEGMENT\\[0001\\]: track# 0, LSN +375 "));
    EXPECT_EQ(Count(r.vcdInfo, "video: NTSC still"), 4);
    EXPECT_THAT(r.vcdInfo, HasSubstr("entries: 2"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("LID[1]: offset = 0 (0x0000)"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("PSD[00] (LID[1] @0x0000): selection list descriptor"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("play-item: SEGMENT[0] (0x03e8)"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("prev: disabled | next: LID[5] @0x000c | return: disabled"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("play-item[0]: SEQUENCE[0] (0x0002)"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("play-item[0]: SEQUENCE[1] (0x0003)"));
    EXPECT_EQ(Count(r.xml, "<selection "), 4);
    EXPECT_EQ(Count(r.xml, "<playlist "), 2);
    EXPECT_EQ(Count(r.xml, "<segment-item "), 4);
    EXPECT_EQ(Count(r.xml, "<sequence-item "), 2);
}

// The data track is Mode 2 and each movie an XA track of its own, where ENTRIES says it starts.
void ExpectTracks(const Readback& r)
{
    EXPECT_THAT(r.cdInfo, HasSubstr("Disc mode is listed as: CD DATA (Mode 2)"));
    EXPECT_THAT(r.cdInfo, HasSubstr("CD-ROM Track List (1 - 3)"));
    EXPECT_THAT(r.cdInfo, ::testing::ContainsRegex("1: 00:02:00  000000 XA"));
    std::smatch track;
    for (int t = 2; t <= 3; ++t) {
        ASSERT_TRUE(
            std::regex_search(r.cdInfo, track, std::regex(std::to_string(t) + ": [0-9:]+  ([0-9]+) XA")));
        const int lsn = std::stoi(track[1]);
        EXPECT_THAT(r.vcdInfo,
                    ::testing::ContainsRegex("ENTRY\\[0" + std::to_string(t - 2) + "\\]: track# +" +
                                             std::to_string(t - 1) + " \\(SEQUENCE\\[" +
                                             std::to_string(t - 2) + "\\]\\), LSN +" + std::to_string(lsn)));
    }
    EXPECT_THAT(r.cdInfo, HasSubstr("Video CD"));
}

TEST_F(VCDWithMenu, VideoCDReadsBackThroughTheVideoCDTools)
{
    CDataVCDWithMenu* track = nullptr;
    auto disc = MakeDisc(false, track);
    const Readback r = WriteAndRead(*disc);
    EXPECT_THAT(r.vcdInfo, HasSubstr("VCD 2.0 detected"));
    EXPECT_THAT(r.vcdInfo, FileAt("INFO.VCD", 150));
    EXPECT_THAT(r.vcdInfo, FileAt("ENTRIES.VCD", 151));
    EXPECT_THAT(r.vcdInfo, FileAt("LOT.VCD", 152));
    EXPECT_THAT(r.vcdInfo, FileAt("PSD.VCD", 184));
    EXPECT_THAT(r.vcdInfo, ::testing::ContainsRegex("\\[fn 01\\] \\[LSN +[0-9]+\\] .*AVSEQ01.DAT"));
    ExpectMenusAndPlayLists(r);
    ExpectTracks(r);

    // The first menu still, as the player shows it, is the page it was drawn from.
    EXPECT_GE(StillPsnr(disc->pages.at(0)), 30.0);
    EXPECT_LT(StillPsnr(disc->pages.at(2)), 25.0);

    // What the track made for itself is gone once the disc is written.
    EXPECT_FALSE(fs::exists(disc->temporaryFolder));
    EXPECT_EQ(disc->removals, 1);
    EXPECT_EQ(track->GetSegmentItemCount(), 4);
}

TEST_F(VCDWithMenu, SuperVideoCDCarriesItsTrackListAndScanPoints)
{
    CDataVCDWithMenu* track = nullptr;
    auto disc = MakeDisc(true, track);
    const Readback r = WriteAndRead(*disc);
    EXPECT_THAT(r.vcdInfo, HasSubstr("SVCD detected"));
    EXPECT_THAT(r.vcdInfo, FileAt("INFO.SVD", 150));
    EXPECT_THAT(r.vcdInfo, FileAt("PSD.SVD", 184));
    EXPECT_THAT(r.vcdInfo, FileAt("ITEM0001.MPG", 225));
    ExpectMenusAndPlayLists(r);
    ExpectTracks(r);
    EXPECT_THAT(r.vcdInfo, HasSubstr("tracks: 2"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("track[00]: 00:03:00, audio: 1 stream, video: NTSC stream"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("track[01]: 00:05:00, audio: 1 stream, video: NTSC stream"));
    // Eight seconds of movies: a scan point each half second but the last.
    EXPECT_THAT(r.vcdInfo, HasSubstr("scanpoints: 15"));
    // The first menu still, as the player shows it, is the page it was drawn from.
    EXPECT_GE(StillPsnr(disc->pages.at(0)), 30.0);
    EXPECT_LT(StillPsnr(disc->pages.at(2)), 25.0);
    std::smatch second;
    ASSERT_TRUE(std::regex_search(r.cdInfo, second, std::regex("3: [0-9:]+  ([0-9]+) XA")));
    EXPECT_THAT(r.vcdInfo, ::testing::ContainsRegex("real time: 00:00:03.0\\)  sector: LSN " +
                                                    std::to_string(std::stoi(second[1]))));
}

TEST_F(VCDWithMenu, AMenuPictureThatCannotBeAddedFailsTheDisc)
{
    CDataVCDWithMenu* track = nullptr;
    auto disc = MakeDisc(false, track);
    disc->itemSectors = {1, 1, 1};
    disc->missingMenuPicture = true;
    EXPECT_EQ(ErrorOf([&] { UVCDImage::WriteBinCue(*disc, Bin().string(), Cue().string()); }),
              kErrFileNotFound);
    EXPECT_FALSE(fs::exists(Bin()));
    EXPECT_FALSE(fs::exists(Cue()));
    EXPECT_FALSE(fs::exists(Bin().string() + ".tmp"));
    EXPECT_FALSE(fs::exists(disc->temporaryFolder));
}

TEST_F(VCDWithMenu, MoviesWithoutOnDiscMenuPlayWithoutPlaybackControl)
{
    CDataVCDWithMenu* track = nullptr;
    auto disc = MakeDisc(false, track);
    track->SetMenuLevel(CVCDListFactory::kNoMenus);
    const Readback r = WriteAndRead(*disc);
    EXPECT_EQ(track->GetMenuLevel(), CVCDListFactory::kNoPlaybackControl);
    EXPECT_THAT(r.vcdInfo, HasSubstr("psd size: 0"));
    EXPECT_THAT(r.vcdInfo, HasSubstr("number of segments: 0"));
    EXPECT_THAT(r.vcdInfo, Not(HasSubstr("PSD.VCD")));
    EXPECT_THAT(r.vcdInfo, Not(HasSubstr("LOT.VCD")));
    EXPECT_THAT(r.vcdInfo, Not(HasSubstr("ITEM0001")));
    ExpectTracks(r);
}

// Segment items are padded to whole multiples of 150 sectors, at least two more than the item.
TEST(CDataVCDWithMenu, SegmentItemsLieWhereTheFormatWantsThem)
{
    const TempFolder folder;
    TestVideoDisc disc(folder.Path(), TwoMovies());
    disc.itemSectors = {1, 149, 150, 298};
    auto* track = new CDataVCDWithMenu(false, false);
    disc.AddTrack(new CXATrack(track), 32000);
    track->FinalizeVCD(&disc);
    CISOBuilder& builder = *track->GetBuilder();
    auto at = [&](CDataVCD::ENames folderName, const std::string& name) {
        int64_t start = -1, length = 0;
        EXPECT_EQ(
            builder.GetNodePosition(track->FindFolder(folderName), TCFString(name.c_str()), start, length), 0)
            << name;
        return start;
    };
    EXPECT_EQ(at(CDataVCD::kControlFolder, "INFO.VCD"), 150);
    EXPECT_EQ(at(CDataVCD::kControlFolder, "ENTRIES.VCD"), 151);
    EXPECT_EQ(at(CDataVCD::kControlFolder, "LOT.VCD"), 152);
    EXPECT_EQ(at(CDataVCD::kControlFolder, "PSD.VCD"), 184);
    EXPECT_EQ(at(CDataVCD::kSegmentFolder, "ITEM0001.DAT"), 225);
    EXPECT_EQ(at(CDataVCD::kSegmentFolder, "ITEM0002.DAT"), 375);
    EXPECT_EQ(at(CDataVCD::kSegmentFolder, "ITEM0003.DAT"), 675);
    EXPECT_EQ(at(CDataVCD::kSegmentFolder, "ITEM0004.DAT"), 975);
    EXPECT_GE(builder.GetNumSectors(), 975 + 298);
    EXPECT_EQ(track->GetListCount(), 6);
}

// A play-sequence file that cannot join the volume is an error, not a disc without menus.
TEST(CDataVCDWithMenu, AFailedAddOfThePlayListsFailsTheDisc)
{
    const TempFolder folder;
    TestVideoDisc disc(folder.Path(), TwoMovies());
    disc.itemSectors = {1, 1, 1, 1};
    auto* track = new CDataVCDWithMenu(false, false);
    disc.AddTrack(new CXATrack(track), 32000);
    EXPECT_EQ(ErrorOf([&] { track->GetTempFolderSpec(); }), kErrNilPointer) << "no video disc yet";
    EXPECT_EQ(ErrorOf([&] { track->CreateAndAddSegmentPlayItems(nullptr); }), kErrNilPointer);
    track->Finalize(&disc, 1);
    EXPECT_EQ(ErrorOf([&] { track->CreateAndAddSegmentPlayItems(&disc); }), kErrDuplicateName);
}

// Our Mode 2 sectors, Form 1 with their parity and Form 2 with their error-detection code, are the
// sectors vcdimager writes for the same subheader and data.
TEST_F(VCDWithMenu, SectorsAreTheOnesVcdimagerWrites)
{
    const fs::path movie = MakeMovie(fFolder.Path(), "movie.mpg", 1.0, false);
    ShellOutput("cd " + Quoted(fFolder.Path().string()) +
                " && vcdimager -q -t vcd2 -c ref.cue -b ref.bin movie.mpg");
    std::ifstream in(fFolder / "ref.bin", std::ios::binary);
    const std::vector<uint8_t> image(std::istreambuf_iterator<char>(in), {});
    int form1 = 0, form2 = 0;
    for (size_t lsn = 16; (lsn + 1) * 2352 <= image.size() && lsn < 2000; ++lsn) {
        const uint8_t* theirs = image.data() + lsn * 2352;
        const bool isForm2 = (theirs[18] & 0x20) != 0;
        // vcdimager leaves the error-detection code of some Form 2 sectors out.
        if (isForm2 && theirs[2348] == 0 && theirs[2349] == 0 && theirs[2350] == 0 && theirs[2351] == 0)
            continue;
        std::vector<uint8_t> ours(theirs, theirs + 2352);
        std::fill(ours.begin(), ours.begin() + 24, uint8_t(0));
        std::fill(ours.begin() + (isForm2 ? 2348 : 2072), ours.end(), uint8_t(0));
        UVCDImage::FinishSector(ours, int32_t(lsn), isForm2, theirs[16], theirs[17], theirs[18], theirs[19]);
        ASSERT_TRUE(std::equal(ours.begin(), ours.end(), theirs)) << "sector " << lsn;
        ++(isForm2 ? form2 : form1);
    }
    EXPECT_GT(form1, 100);
    EXPECT_GT(form2, 20);
}

// Movie j of the disc is its track j + 1 whatever lies between the movies: the track list takes the
// playing time of the movie, not of the asset at position j.
TEST(CDataVCDWithMenu, TrackTimesFollowTheMoviesPastASlideshow)
{
    const TempFolder folder;
    using Kind = CVCDAssetTable::Kind;
    TestVideoDisc disc(folder.Path(), CVCDAssetTable({{Kind::kSlideshow, 1, 5}, {Kind::kMPEGMovie, 0, 0}}));
    disc.itemSectors = {1, 1, 1, 1};
    auto* track = new CDataVCDWithMenu(true, false);
    disc.AddTrack(new CXATrack(track), 32000);
    // A program stream's pack header, and enough of a stream for one track.
    std::vector<uint8_t> stream(2324 * 400, 0);
    const uint8_t pack[] = {0x00, 0x00, 0x01, 0xBA, 0x44};
    std::copy(std::begin(pack), std::end(pack), stream.begin());
    WriteBytes(folder / "movie.mpg", stream);
    auto* data = new CDataMPEG;
    const TFSSpec movie = Spec(folder / "movie.mpg");
    data->UseFSSpec(&movie, nullptr);
    disc.AddTrack(new CXATrack(data), 32000);
    track->FinalizeVCD(&disc);
    CISOBuilder& builder = *track->GetBuilder();
    CISODir* control = track->FindFolder(CDataVCD::kControlFolder);
    const std::vector<uint8_t>* tracks = builder.LoadFileIntoMemory(control, TCFString("TRACKS.SVD"));
    ASSERT_TRUE(tracks);
    ASSERT_EQ(tracks->size(), 2048u) << "a whole sector, whatever the track count";
    EXPECT_EQ(tracks->at(10), 1);
    EXPECT_EQ(std::vector<uint8_t>(tracks->begin() + 11, tracks->begin() + 14),
              (std::vector<uint8_t>{0, 5, 0}))
        << "the five seconds of asset 2";
    const std::vector<uint8_t>* search = builder.LoadFileIntoMemory(control, TCFString("SEARCH.DAT"));
    ASSERT_TRUE(search);
    EXPECT_EQ(search->at(11), 9) << "ten entries of five seconds less the last";
}

}  // namespace

// The name typed in the save chooser keeps its stem: an image's extension gives way to the pair's own, any
// other part of the name stays. "Holiday.iso" was written as "Holiday.iso.bin" and "Holiday.iso.cue".
TEST(BinCueNames, TheTypedNameTakesThePairsExtensions)
{
    const struct {
        const char* typed;
        const char* bin;
        const char* cue;
    } cases[] = {
        {"/m/Holiday.iso", "/m/Holiday.bin", "/m/Holiday.cue"},
        {"/m/Holiday.CUE", "/m/Holiday.bin", "/m/Holiday.cue"},
        {"/m/Holiday.bin", "/m/Holiday.bin", "/m/Holiday.cue"},
        {"/m/Holiday.img", "/m/Holiday.bin", "/m/Holiday.cue"},
        {"/m/Holiday", "/m/Holiday.bin", "/m/Holiday.cue"},
        {"/m/Holiday 2026.v2", "/m/Holiday 2026.v2.bin", "/m/Holiday 2026.v2.cue"},
        {"/m.d/.cue", "/m.d/.cue.bin", "/m.d/.cue.cue"},
    };
    for (const auto& c : cases) {
        std::string bin, cue;
        UVCDImage::BinCueNames(c.typed, bin, cue);
        EXPECT_EQ(bin, c.bin) << c.typed;
        EXPECT_EQ(cue, c.cue) << c.typed;
    }
}
