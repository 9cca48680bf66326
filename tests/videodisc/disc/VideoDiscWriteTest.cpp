// The video disc's road from assets to the sectors the recorder writes, with the real encoder, judged by
// the DVD tools on the image those sectors make.
#include "../AssetFixtures.h"
#include "../encoder/EncoderFixture.h"
#include "core/LException.h"
#include "core/ScopeExit.h"
#include "disc/CDataFilesNFolders.h"
#include "disc/CTrack.h"
#include "disc/UDisc.h"
#include "disc/UVCDImage.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "platform/scsi/SimulatedDrive.h"
#include "recording/CChunk.h"
#include "recording/CDemoRecorder.h"
#include "recording/CDiscWriteThread.h"
#include "recording/CRecorder.h"
#include "recording/DriveRecorders.h"
#include "recording/URecorder.h"
#include "recording/WriteOptions.h"
#include "recording/devices/UMMC.h"
#include "support/ErrorOf.h"
#include "support/FlashBeepMovies.h"
#include "support/LogFile.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/Lsdvd.h"
#include "support/dvd/Player.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/disc/CDataMediaAssetList.h"
#include "videodisc/disc/CVideoDisc.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <regex>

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
    // The disc's estimate before its encode, its trials ended, is within 5% of the sectors it is then
    // written as: a DVD's image, which udfinfo reads, or a CD's bin. What the estimate tries the encoder
    // on leaves no file.
    void ExpectEstimateWithinFivePercent(CVideoDisc& disc, int32_t format, const std::string& name)
    {
        const fs::path items = UMediaConvertedItems::GetFolder();
        const auto listing = [&items] {
            std::vector<fs::path> files;
            if (fs::exists(items))
                for (const fs::directory_entry& entry : fs::recursive_directory_iterator(items))
                    files.push_back(entry.path());
            std::sort(files.begin(), files.end());
            return files;
        };
        const std::vector<fs::path> before = listing();
        const int64_t estimate = disc.GetMediaAssetList(true)->GetFinalNumSectors();
        ASSERT_GT(estimate, 0);
        EXPECT_EQ(listing(), before);
        disc.EncodeAndBuild(nullptr);
        int64_t written = 0;
        if (format == kVideoFormatDVD) {
            const fs::path image = fFolder / (name + ".iso");
            WriteImage(disc, image);
            EXPECT_EQ(Shell("udfinfo " + Quoted(image.string()) + " >/dev/null 2>&1").status, 0);
            written = int64_t(fs::file_size(image) / 2048);
        } else {
            const fs::path bin = fFolder / (name + ".bin"), cue = fFolder / (name + ".cue");
            UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
            written = int64_t(fs::file_size(bin) / 2352);
        }
        disc.DoneWriting();
        EXPECT_NEAR(double(estimate), double(written), 0.05 * double(written))
            << "estimated " << estimate << " sectors, written " << written;
    }
    // Screenshots and drawings, as ffmpeg draws them: flat colours and sharp edges, of odd sizes, in a
    // folder of that name.
    fs::path MakeDrawings(const std::string& name, int count, const std::string& extension)
    {
        const fs::path pictures = fFolder / name;
        fs::create_directories(pictures);
        for (int i = 0; i < count; ++i)
            ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=" +
                        std::string(i % 2 ? "1601x1067" : "1024x683") + ":rate=1 -ss " + std::to_string(i) +
                        " -frames:v 1 " +
                        Quoted((pictures / ("Drawing-" + std::to_string(i) + extension)).string()));
        return pictures;
    }
    // A DVD of the one item, built and written as `name`.iso, and the folder xorriso takes out of it.
    struct WrittenDisc {
        fs::path image;
        fs::path folder;
    };
    WrittenDisc WriteDiscOf(const fs::path& item, const std::string& name)
    {
        CVideoDisc disc(kDiscTypeVideo);
        AddTo(disc, item);
        disc.EncodeAndBuild(nullptr);
        WrittenDisc written{fFolder / (name + ".iso"), fFolder / name};
        WriteImage(disc, written.image);
        fs::remove_all(written.folder);
        ShellOutput("xorriso -osirrox on -indev " + Quoted(written.image.string()) + " -extract / " +
                    Quoted(written.folder.string()) + " 2>/dev/null");
        return written;
    }
};

// A simulated CD recorder, found by the recorder list as the current recorder, for as long as it lives.
class StSimulatedCDRecorder {
public:
    StSimulatedCDRecorder(const fs::path& state, uint64_t capacity) : fState(state)
    {
        EXPECT_EQ(
            platform::scsi::CreateSimulatedMedium(state.string(), platform::scsi::MediumKind::kCdR, capacity),
            kNoErr);
        ::setenv(platform::scsi::kSimulatedDrivesVariable, state.string().c_str(), 1);
        fSavedWait = UMMC::GetBusyWait();
        UMMC::SetBusyWait({5000, 1});
        fPreviousDrives = URecorder::SetDriveRecorders(&MMCDriveRecorders());
        URecorder::Init();
        URecorder::FindDefaultRecorder();
    }
    ~StSimulatedCDRecorder()
    {
        URecorder::SetCurrentRecorder(nullptr);
        URecorder::SetDriveRecorders(fPreviousDrives);
        UMMC::SetBusyWait(fSavedWait);
        ::unsetenv(platform::scsi::kSimulatedDrivesVariable);
    }
    StSimulatedCDRecorder(const StSimulatedCDRecorder&) = delete;
    StSimulatedCDRecorder& operator=(const StSimulatedCDRecorder&) = delete;
    fs::path Medium() const { return fState.string() + platform::scsi::kMediumSuffix; }

private:
    fs::path fState;
    IDriveRecorders* fPreviousDrives = nullptr;
    UMMC::tBusyWait fSavedWait;
};

// Zero bytes a title set's VOB spends on nothing: runs of zeros in its video elementary stream longer
// than any start code's prefix (the stuffing a rate floor puts between pictures) and zeros in its padding
// packets. Packs are walked as the program stream lays them out.
struct WastedBytes {
    int64_t video = 0;
    int64_t videoZeros = 0;
    int64_t paddingZeros = 0;
};

// Songs without a cover show the program's own picture for as long as this lives.
class StDefaultSongPicture {
public:
    StDefaultSongPicture()
    {
        const fs::path source = ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
        SetDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(
            (source / "../../../resources/pictures" / kDefaultAudioImageName).lexically_normal().string()));
    }
    ~StDefaultSongPicture() { SetDefaultAudioImageSpec(TFSSpec()); }
    StDefaultSongPicture(const StDefaultSongPicture&) = delete;
    StDefaultSongPicture& operator=(const StDefaultSongPicture&) = delete;
};

WastedBytes CountWastedBytes(const std::vector<uint8_t>& vob)
{
    constexpr size_t kPack = 2048;
    constexpr size_t kLongestStartCodePrefix = 8;
    WastedBytes wasted;
    for (size_t pack = 0; pack + kPack <= vob.size(); pack += kPack) {
        const uint8_t* p = vob.data() + pack;
        if (p[0] != 0 || p[1] != 0 || p[2] != 1 || p[3] != 0xBA)
            continue;
        size_t at = 14 + (p[13] & 7);
        while (at + 6 <= kPack && p[at] == 0 && p[at + 1] == 0 && p[at + 2] == 1) {
            const uint8_t stream = p[at + 3];
            const size_t length = std::min<size_t>(size_t(p[at + 4]) << 8 | p[at + 5], kPack - at - 6);
            const uint8_t* body = p + at + 6;
            if (stream == 0xE0 && length >= 3) {
                size_t run = 0;
                for (size_t i = 3 + size_t(body[2]); i < length; ++i) {
                    ++wasted.video;
                    run = body[i] == 0 ? run + 1 : 0;
                    if (run == kLongestStartCodePrefix)
                        wasted.videoZeros += int64_t(run);
                    else if (run > kLongestStartCodePrefix)
                        ++wasted.videoZeros;
                }
            } else if (stream == 0xBE) {
                wasted.paddingZeros += std::count(body, body + length, uint8_t(0));
            }
            at += 6 + length;
        }
    }
    return wasted;
}

}  // namespace

TEST_F(VideoDiscWrite, TwoMoviesBecomeADVDImageThatTheToolsReadAndTheProjectComesBack)
{
    const LogFile log;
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
    // The log has the build's format, its items and settings, and its phases.
    EXPECT_EQ(
        log.MissingInOrder({"video disc settings: format DVD-Video (3), encoder quality", "2 items",
                            "item 1: Arrival, ", "Arrival.mpg", "item 2: Speeches, ", "Speeches.mpg",
                            "video disc: preparing and encoding the items",
                            "video disc: items encoded, building the disc", "video disc: built, 1 tracks"}),
        "")
        << log.Text();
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

// A caption file beside a movie reaches the DVD, whether the movie is encoded again or its MPEG-2 is
// copied: every GOP of the written title carries the DVD caption user data, whose first-field pairs are
// the file's bytes in order, and ffmpeg's caption decoder reads the text back out of the VOB.
TEST_F(VideoDiscWrite, ACaptionFileBesideAMovieReachesTheDiscsVideo)
{
    const fs::path encoded = fFolder / "Holiday.mp4";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=30000/1001 -f lavfi -i "
                "sine=frequency=294:sample_rate=48000 -vf noise=alls=14:allf=t -t 5 -c:v mpeg4 -q:v 4 "
                "-c:a aac -shortest " +
                Quoted(encoded.string()));
    const fs::path copied = MakeClip("Garden.mpg", "720x480", "30000/1001", 5);
    // A pop-on caption reading HELLO, shown at half a second; then WORLD at three seconds.
    const std::string loadHello = "9420 9420 94ae 94ae 94d0 94d0 c845 4c4c 4f80 942f 942f";
    const std::string loadWorld = "9420 9420 94ae 94ae 94d0 94d0 574f 524c c480 942f 942f";
    std::vector<uint8_t> expected;
    for (const std::string& line : {loadHello, loadWorld})
        for (size_t at = 0; at + 4 <= line.size(); at += 5) {
            expected.push_back(uint8_t(std::stoul(line.substr(at, 2), nullptr, 16)));
            expected.push_back(uint8_t(std::stoul(line.substr(at + 2, 2), nullptr, 16)));
        }
    for (const fs::path& movie : {encoded, copied}) {
        fs::path captions = movie;
        WriteText(captions.replace_extension(".scc"), "Scenarist_SCC V1.0\r\n\r\n00:00:00;15\t" + loadHello +
                                                          "\r\n\r\n00:00:03;00\t" + loadWorld + "\r\n");
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Holiday"));
        AddTo(disc, movie);
        disc.EncodeAndBuild(nullptr);
        const fs::path image = fFolder / "holiday.iso";
        WriteImage(disc, image);
        const fs::path out = fFolder / "out";
        fs::remove_all(out);
        ShellOutput("xorriso -osirrox on -indev " + Quoted(image.string()) + " -extract / " +
                    Quoted(out.string()) + " 2>/dev/null");
        const fs::path vob = out / "VIDEO_TS" / "VTS_01_1.VOB";
        ASSERT_TRUE(fs::exists(vob)) << movie;

        // The video elementary stream, as ffmpeg takes it out of the program stream.
        const fs::path video = fFolder / "holiday.m2v";
        ShellOutput("ffmpeg -v error -y -i " + Quoted(vob.string()) + " -map 0:v:0 -c copy -f mpeg2video " +
                    Quoted(video.string()));
        const std::vector<uint8_t> es = ReadBytes(video);
        const uint8_t captionHeader[] = {0x00, 0x00, 0x01, 0xB2, 'C', 'C', 0x01, 0xF8};
        int gops = 0;
        int captioned = 0;
        size_t blockPairs = 0;
        std::vector<uint8_t> firstField;
        for (size_t at = 0; at + 8 + sizeof captionHeader < es.size(); ++at) {
            if (es[at] != 0 || es[at + 1] != 0 || es[at + 2] != 1 || es[at + 3] != 0xB8)
                continue;
            ++gops;
            const uint8_t* user = es.data() + at + 8;
            if (!std::equal(std::begin(captionHeader), std::end(captionHeader), user))
                continue;
            ++captioned;
            const int pairs = (user[8] >> 1) & 0x1F;
            blockPairs += size_t(pairs);
            for (int p = 0; p < pairs && at + 8 + 9 + size_t(p + 1) * 6 <= es.size(); ++p) {
                const uint8_t* pair = user + 9 + p * 6;
                EXPECT_EQ(pair[0], 0xFF);
                EXPECT_EQ(pair[3], 0xFE);
                if (pair[1] != 0x80 || pair[2] != 0x80) {
                    firstField.push_back(pair[1]);
                    firstField.push_back(pair[2]);
                }
            }
        }
        EXPECT_GE(gops, 5) << movie;
        EXPECT_EQ(captioned, gops) << movie << ": every GOP carries the caption block";
        EXPECT_EQ(firstField, expected) << movie;
        if (movie == copied) {
            // Copied, not encoded again: the stream is the source's with the caption blocks added.
            const fs::path source = fFolder / "garden.m2v";
            ShellOutput("ffmpeg -v error -y -i " + Quoted(movie.string()) +
                        " -map 0:v:0 -c copy -f mpeg2video " + Quoted(source.string()));
            EXPECT_EQ(es.size(), fs::file_size(source) + size_t(captioned) * (sizeof captionHeader + 1) +
                                     blockPairs * 6);
        }

        const std::string subtitles =
            ShellOutput("ffmpeg -v error -f lavfi -i " + Quoted("movie=" + vob.string() + "[out0+subcc]") +
                        " -map 0:s -f srt - 2>&1");
        EXPECT_THAT(subtitles, HasSubstr("HELLO")) << movie;
        EXPECT_THAT(subtitles, HasSubstr("WORLD")) << movie;
    }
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
    // The MPEG folder's files lie over the movies' tracks: each ripped movie lasts as long as its clip.
    for (const auto& [name, seconds] : {std::pair{"avseq01.mpg", 4.0}, std::pair{"avseq02.mpg", 3.0}}) {
        const fs::path movie = fFolder / "rip" / name;
        ASSERT_TRUE(fs::exists(movie)) << name;
        const double duration = std::stod(ShellOutput(
            "ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(movie.string())));
        EXPECT_NEAR(duration, seconds, 0.4) << name;
    }

    disc.DoneWriting();
    EXPECT_EQ(disc.GetNumTracks(), 1);
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 2);
}

// A music folder is one track of a Video CD: the songs' pages over their sound and the pauses.
TEST_F(VideoDiscWrite, AMusicFolderBecomesOneTrackOfAVideoCD)
{
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    fPrefs.SetSecondsBetweenSongs(2);
    const fs::path source = ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
    SetDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(
        (source / "../../../resources/pictures" / kDefaultAudioImageName).lexically_normal().string()));
    const fs::path folder = fFolder / "Harbour Songs";
    fs::create_directories(folder);
    AssetFixtures::MakeTune(folder / "01 Tide.mp3", 6, "-metadata title=Tide");
    AssetFixtures::MakeTune(folder / "02 Gulls.wav", 4, "-metadata title=Gulls");
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Harbour"));
    AddTo(disc, folder);
    disc.EncodeAndBuild(nullptr);
    const fs::path bin = fFolder / "harbour.bin", cue = fFolder / "harbour.cue";
    UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
    const fs::path rip = fFolder / "rip";
    fs::create_directories(rip);
    ShellOutput("cd " + Quoted(rip.string()) + " && vcdxrip --cue-file " + Quoted(cue.string()) +
                " >/dev/null 2>&1");
    const fs::path track = rip / "avseq01.mpg";
    ASSERT_TRUE(fs::exists(track));
    EXPECT_FALSE(fs::exists(rip / "avseq02.mpg"));
    const double seconds = std::strtod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(track.string()))
            .c_str(),
        nullptr);
    EXPECT_NEAR(seconds, 6 + 2 + 4 + 2, 0.5);
    SetDefaultAudioImageSpec(TFSSpec());
}

TEST_F(VideoDiscWrite, AMovieBecomesASuperVideoCDThatVcdInfoReadsWhole)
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
    // A stop in the middle of the image leaves neither file, nor a part of one.
    struct StopHalfWay : CProgressIndicator {
        int64_t total = 0, done = 0;
        void SetTotalToDo(int64_t sectors) override { total = sectors; }
        void SetProgress(int64_t sectors) override { done = sectors; }
        void CheckCancelCondition() override
        {
            if (done * 2 >= total)
                LException::Throw(kErrUserCanceled);
        }
    } stop;
    EXPECT_THROW(UVCDImage::WriteBinCue(disc, bin.string(), cue.string(), &stop), LException);
    EXPECT_GT(stop.total, 0);
    for (const auto& entry : fs::directory_iterator(fFolder.Path()))
        EXPECT_EQ(entry.path().string().find("harbour"), std::string::npos) << entry.path();
    // The project stays whole: built again, as the window does for each save, it makes the image.
    disc.DoneWriting();
    disc.EncodeAndBuild(nullptr);
    UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
    const std::string info =
        Shell("vcd-info --no-banner -c " + Quoted(cue.string()) + " -f -I -E -L -p -T -F -X 2>&1").output;
    EXPECT_THAT(info, HasSubstr("SVCD"));
    EXPECT_THAT(info, HasSubstr("AVSEQ01.MPG"));
    // The track list fills its sector, as the Video CD tools write it and read it back.
    EXPECT_THAT(info, ::testing::ContainsRegex("2048 +TRACKS\\.SVD"));
    EXPECT_THAT(info, ::testing::Not(HasSubstr("filesize")));
    EXPECT_THAT(info, HasSubstr("tracks: 1"));
    disc.DoneWriting();
    EXPECT_EQ(disc.GetNumTracks(), 1);
}

// The image's progress is asked only every few hundred sectors: a Stop the user confirms after its
// last report, as the last sectors go out, still keeps the image saved before and makes no cue sheet.
TEST_F(VideoDiscWrite, AStopAfterTheLastProgressReportKeepsTheSuperVideoCDImageSavedBefore)
{
    fPrefs.SetVideoFormat(kVideoFormatSVCD);
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Harbour"));
    AddTo(disc, MakeClip("Harbour.mpg", "480x480", "30000/1001", 3));
    disc.EncodeAndBuild(nullptr);
    const fs::path bin = fFolder / "harbour.bin", cue = fFolder / "harbour.cue";
    const fs::path kept = fFolder / "kept.bin";
    ShellOutput("head -c 705600 /dev/urandom > " + Quoted(bin.string()) + " && cp " + Quoted(bin.string()) +
                " " + Quoted(kept.string()));
    // The Stop is confirmed once the bar stands still: a look that no report came before.
    struct StopOnceTheBarStands : CProgressIndicator {
        int64_t reports = 0, looked = -1;
        void SetProgress(int64_t) override { ++reports; }
        void CheckCancelCondition() override
        {
            if (looked == reports)
                LException::Throw(kErrUserCanceled);
            looked = reports;
        }
    } stop;
    EXPECT_EQ(ErrorOf([&] { UVCDImage::WriteBinCue(disc, bin.string(), cue.string(), &stop); }),
              kErrUserCanceled);
    EXPECT_GT(stop.reports, 0);
    EXPECT_EQ(Shell("cmp " + Quoted(kept.string()) + " " + Quoted(bin.string())).status, 0);
    EXPECT_FALSE(fs::exists(cue));
    // Saved again without a Stop, the image takes the old one's place.
    disc.DoneWriting();
    disc.EncodeAndBuild(nullptr);
    UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
    EXPECT_NE(Shell("cmp -s " + Quoted(kept.string()) + " " + Quoted(bin.string())).status, 0);
    EXPECT_TRUE(fs::exists(cue));
    disc.DoneWriting();
}

TEST_F(VideoDiscWrite, AVideoCDWrittenToACDRecorderHoldsTheSectorsOfItsImage)
{
    if (Shell("command -v vcd-info && command -v cd-info").status != 0)
        GTEST_SKIP() << "vcd-info or cd-info is not installed";
    // Two layouts of the volume differ only in its dates, which this fixes.
    ::setenv("SOURCE_DATE_EPOCH", "1700000000", 1);
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Harbour"));
    AddTo(disc, MakeClip("Harbour.mpg", "352x240", "30000/1001", 4));
    AddTo(disc, MakeClip("Boats.mpg", "352x240", "30000/1001", 3));
    CDiscChunks ring(16, 8);

    const fs::path state = fFolder / "cd.state";
    {
        const LogFile log;
        StSimulatedCDRecorder drive(state, 20000);
        ASSERT_NE(gRecorder, nullptr);
        tWriteOptions options;
        ASSERT_EQ(CDiscWriteThread::WriteDisc(&disc, options), kNoErr)
            << gRecorder->GetFailureMessage().UTF8();
        // The log has the build and then the write: its drive, medium and speed, and its stages.
        EXPECT_EQ(log.MissingInOrder(
                      {"write: importing the media of Harbour", "write: encoding and building Harbour",
                       "video disc settings: format Video CD (1)", "video disc: built",
                       "write settings: drive " + gRecorder->GetName().UTF8(), ", medium class ", ", speed ",
                       "disc Harbour, ", "write: writing on ", "write ended: result 0"}),
                  "")
            << log.Text();
        ASSERT_EQ(disc.GetNumTracks(), 1) << "the project is back as the user left it";
        platform::scsi::SimulatedState written;
        ASSERT_EQ(platform::scsi::ReadStateFile(state.string(), written), kNoErr);
        size_t closed = 0;
        for (const auto& track : written.tracks)
            closed += track.size > 0 && !track.audio;
        EXPECT_EQ(closed, 3u) << "the data track and one track per movie";
    }
    const fs::path medium = state.string() + platform::scsi::kMediumSuffix;

    // The same project as an image, with no recorder: the tracks lie where the drive put them.
    const fs::path bin = fFolder / "harbour.bin", cue = fFolder / "harbour.cue";
    disc.EncodeAndBuild(nullptr);
    UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
    disc.DoneWriting();
    ::unsetenv("SOURCE_DATE_EPOCH");
    const std::vector<uint8_t> image = ReadBytes(bin), onDisc = ReadBytes(medium);
    ASSERT_EQ(onDisc.size(), image.size());
    // The files the build writes afresh (play lists, menu pictures) carry the time they were made in
    // their directory records, before INFO (sector 150); every sector keeps its header, and from INFO on,
    // through the segment items and both movies' tracks, every byte is the image's.
    int differing = 0, first = -1;
    for (size_t at = 0; at < image.size(); at += 2352) {
        const auto sector = [&](const std::vector<uint8_t>& bytes, size_t length) {
            return std::vector<uint8_t>(bytes.begin() + long(at), bytes.begin() + long(at + length));
        };
        EXPECT_EQ(sector(onDisc, 24), sector(image, 24)) << "header of sector " << at / 2352;
        if (at / 2352 >= 150 && sector(onDisc, 2352) != sector(image, 2352)) {
            first = first < 0 ? int(at / 2352) : first;
            ++differing;
        }
    }
    EXPECT_EQ(differing, 0) << "sectors unlike the image's, the first at " << first;

    // The Video CD tools read the medium through the image's own sheet.
    fs::create_symlink(medium, fFolder / "medium.bin");
    const fs::path mediumCue = fFolder / "medium.cue";
    WriteText(mediumCue, std::regex_replace(ReadText(cue), std::regex("harbour\\.bin"), "medium.bin"));
    const std::string info =
        Shell("vcd-info --no-banner -c " + Quoted(mediumCue.string()) + " -f -I -E -L -p -T -F -X 2>&1")
            .output;
    EXPECT_THAT(info, HasSubstr("VCD 2.0 detected"));
    EXPECT_THAT(info, HasSubstr("AVSEQ02.DAT"));
    EXPECT_THAT(info, HasSubstr("number of segments: 4"));
    const std::string tracks =
        Shell("cd-info --no-header --no-device-info --no-cddb -c " + Quoted(mediumCue.string()) + " 2>&1")
            .output;
    EXPECT_THAT(tracks, ::testing::ContainsRegex("  1: 00:02:00  000000 XA"));
    EXPECT_THAT(tracks, ::testing::ContainsRegex("  2: [0-9:]+ +[0-9]+ XA"));
    EXPECT_THAT(tracks, ::testing::ContainsRegex("  3: [0-9:]+ +[0-9]+ XA"));
    EXPECT_THAT(tracks, HasSubstr("Video CD"));
}

TEST_F(VideoDiscWrite, AVideoCDOfPicturesOnlyGetsItsBlackMovieAndVcdInfoReadsIt)
{
    if (Shell("command -v vcd-info").status != 0)
        GTEST_SKIP() << "vcd-info is not installed";
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Holiday"));
    AddTo(disc, MakePictureFolder("Holiday", 3));
    disc.EncodeAndBuild(nullptr);
    ASSERT_EQ(disc.GetNumTracks(), 2) << "the Video CD track and the black movie's";
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 2)
        << "the black movie is appended while the disc is built";
    const fs::path bin = fFolder / "holiday.bin", cue = fFolder / "holiday.cue";
    UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
    const std::string info =
        Shell("vcd-info --no-banner -c " + Quoted(cue.string()) + " -f -I -E -L -p -T -F -X 2>&1").output;
    EXPECT_THAT(info, HasSubstr("VCD 2.0 detected"));
    EXPECT_THAT(info, HasSubstr("AVSEQ01.DAT"));
    EXPECT_THAT(info, HasSubstr("entries: 1"));
    // The three pictures, each a still segment.
    EXPECT_THAT(info, ::testing::ContainsRegex("SEGMENT\\[0002\\]"));
    disc.DoneWriting();
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 1) << "the black movie is gone again";
    EXPECT_EQ(disc.GetNumTracks(), 1);
}

// A re-encoded title holds what the encoder made of its pictures: a quiet portrait phone clip and a song
// page (a still over sound) come out far below the disc's rate rather than stuffed up to it, in either
// standard, the phone's pictures coded whole; lsdvd reads the disc and dvdauthor takes each title.
TEST_F(VideoDiscWrite, NoTitleIsToppedUpWithZeroBytes)
{
    struct Standard {
        int32_t standard;
        const char* rate;  // of the clip the phone made for that standard
        const char* format;
    };
    const StDefaultSongPicture songPicture;
    for (const Standard c :
         {Standard{kTVStandardNTSC, "30000/1001", "NTSC"}, Standard{kTVStandardPAL, "25", "PAL"}}) {
        SCOPED_TRACE(c.format);
        fPrefs.SetTVFormat(c.standard);
        const fs::path phone = fFolder / (std::string("Phone-") + c.format + ".mp4");
        ShellOutput(std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=360x640:rate=") + c.rate +
                    " -f lavfi -i sine=frequency=330:sample_rate=44100 -vf noise=alls=4:allf=t -t 4 -c:v "
                    "libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac -shortest " +
                    Quoted(phone.string()));
        const fs::path songs = fFolder / (std::string("Songs-") + c.format);
        fs::create_directories(songs);
        ShellOutput("sox -n -r 44100 -c 2 " + Quoted((songs / "01 Pluck.flac").string()) +
                    " synth 5 pluck C3 pluck E3 pluck G3 2>&1");
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Rates"));
        AddTo(disc, phone);
        AddTo(disc, songs);
        disc.EncodeAndBuild(nullptr);
        const fs::path image = fFolder / "rates.iso";
        WriteImage(disc, image);
        disc.DoneWriting();
        const std::string listing = ShellOutput("lsdvd " + Quoted(image.string()) + " 2>&1");
        EXPECT_EQ(encoder_test::CountMatches(listing, "Title: 0"), 2) << listing;
        const fs::path out = fFolder / (std::string("rates-") + c.format);
        ShellOutput("xorriso -osirrox on -indev " + Quoted(image.string()) + " -extract / " +
                    Quoted(out.string()) + " 2>/dev/null");
        // The phone's whole pictures stay whole.
        EXPECT_THAT(
            ShellOutput("ffprobe -v error -select_streams v -show_entries stream=field_order -of csv=p=0 " +
                        Quoted((out / "VIDEO_TS" / "VTS_01_1.VOB").string())),
            HasSubstr("progressive"));
        for (const char* vob : {"VTS_01_1.VOB", "VTS_02_1.VOB"}) {
            const WastedBytes wasted = CountWastedBytes(ReadBytes(out / "VIDEO_TS" / vob));
            ASSERT_GT(wasted.video, 0) << vob;
            EXPECT_LT(wasted.videoZeros, wasted.video / 100)
                << vob << ": zero runs in " << wasted.video << " bytes of video";
            EXPECT_EQ(wasted.paddingZeros, 0) << vob;
            // dvdauthor takes the title's program stream as it is, without a complaint.
            const auto authored = Shell(std::string("VIDEO_FORMAT=") + c.format + " dvdauthor -o " +
                                        Quoted((out / "authored").string()) + " -t " +
                                        Quoted((out / "VIDEO_TS" / vob).string()) + " 2>&1");
            EXPECT_EQ(authored.status, 0) << authored.output;
            EXPECT_THAT(authored.output, ::testing::Not(HasSubstr("ERR:"))) << vob;
            EXPECT_THAT(authored.output, ::testing::Not(HasSubstr("WARN:"))) << vob;
        }
    }
}

// What the window shows as the disc's size before writing is what the write then takes.
TEST_F(VideoDiscWrite, TheEstimateIsTheWrittenSizeWithinFivePercent)
{
    if (Shell("command -v convert && command -v udfinfo").status != 0)
        GTEST_SKIP() << "ImageMagick or udftools is not installed";
    // Camera footage: grainy H.264 of an odd size with AAC sound, as a phone or a camera leaves it.
    std::vector<fs::path> movies;
    for (const auto& [name, seconds] : {std::pair{"Beach.mp4", 14}, std::pair{"Dinner.mp4", 9}}) {
        movies.push_back(fFolder / name);
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=854x478:rate=30000/1001 -f lavfi -i "
                    "anoisesrc=color=pink:amplitude=0.1:sample_rate=44100 -vf noise=alls=20:allf=t+u -t " +
                    std::to_string(seconds) +
                    " -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac " +
                    Quoted(movies.back().string()));
    }
    const fs::path photos = MakePictureFolder("Photos", 4);
    // Songs show their page as video for as long as they play.
    const StDefaultSongPicture songPicture;
    const fs::path songs = fFolder / "Songs";
    fs::create_directories(songs);
    ShellOutput("sox -n -r 44100 -c 2 " + Quoted((songs / "01 Bells.flac").string()) +
                " synth 12 pluck C3 pluck E3 pluck G3 fade 0 12 2 2>&1");
    struct Case {
        int32_t format;
        const char* name;
    };
    for (const Case c : {Case{kVideoFormatDVD, "DVD-Video"}, Case{kVideoFormatVCD, "Video CD"}}) {
        SCOPED_TRACE(c.name);
        fPrefs.SetVideoFormat(c.format);
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Summer"));
        for (const fs::path& movie : movies)
            AddTo(disc, movie);
        AddTo(disc, photos);
        AddTo(disc, songs);
        ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 4);
        ExpectEstimateWithinFivePercent(disc, c.format, "summer");
    }
}

// A Video CD of movies alone still has a menu when the preference asks for one: a page and its dimmed
// twin for each movie, which the estimate left out and fell 25% short on a short movie.
TEST_F(VideoDiscWrite, TheEstimateOfAVideoCDOfMoviesAloneCountsItsMenuPages)
{
    struct Case {
        int32_t format;
        bool menu;
        const char* size;
        const char* name;
    };
    for (const Case c : {Case{kVideoFormatVCD, true, "352x240", "Video CD with a menu"},
                         Case{kVideoFormatSVCD, true, "480x480", "Super Video CD with a menu"},
                         Case{kVideoFormatVCD, false, "352x240", "Video CD without a menu"}}) {
        SCOPED_TRACE(c.name);
        fPrefs.SetVideoFormat(c.format);
        fPrefs.SetMakeOnDiscMenu(c.menu);
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Porch"));
        AddTo(disc, MakeClip(std::string("Porch-") + c.size + ".mpg", c.size, "30000/1001", 3));
        ExpectEstimateWithinFivePercent(disc, c.format, "porch");
    }
}

// Footage without grain and clean pictures take far less than the disc's rate allows: the estimate
// follows what the encoder makes of them, in either standard and on every disc kind, and stays right on
// grainy footage beside them.
TEST_F(VideoDiscWrite, TheEstimateOfCleanFootageIsTheWrittenSizeWithinFivePercent)
{
    if (Shell("command -v udfinfo").status != 0)
        GTEST_SKIP() << "udftools is not installed";
    struct Case {
        int32_t format;
        int32_t standard;
        const char* rate;
        const char* name;
        const char* footage;
    };
    for (const Case c :
         {Case{kVideoFormatDVD, kTVStandardNTSC, "30000/1001", "NTSC DVD-Video", "testsrc2"},
          Case{kVideoFormatDVD, kTVStandardPAL, "25", "PAL DVD-Video", "smptehdbars"},
          Case{kVideoFormatSVCD, kTVStandardNTSC, "30000/1001", "NTSC Super Video CD", "testsrc2"},
          Case{kVideoFormatVCD, kTVStandardPAL, "25", "PAL Video CD", "smptehdbars"}}) {
        SCOPED_TRACE(c.name);
        fPrefs.SetVideoFormat(c.format);
        fPrefs.SetTVFormat(c.standard);
        const std::string tag = std::to_string(c.format) + "-" + std::to_string(c.standard);
        // A screen recording or a test card: sharp, still regions and no grain, as a camera never makes.
        const fs::path clean = fFolder / ("Clean-" + tag + ".mp4");
        ShellOutput(std::string("ffmpeg -v error -y -f lavfi -i ") + c.footage +
                    "=size=1280x720:rate=" + c.rate +
                    " -f lavfi -i sine=frequency=440:sample_rate=48000 -t 12 -c:v libx264 -preset veryfast "
                    "-crf 20 -pix_fmt yuv420p -c:a aac " +
                    Quoted(clean.string()));
        const fs::path grainy = fFolder / ("Grainy-" + tag + ".mp4");
        ShellOutput(
            std::string("ffmpeg -v error -y -f lavfi -i testsrc2=size=854x478:rate=") + c.rate +
            " -f lavfi -i anoisesrc=color=pink:amplitude=0.1:sample_rate=44100 -vf noise=alls=20:allf=t+u "
            "-t 6 -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a aac " +
            Quoted(grainy.string()));
        const fs::path pictures = MakeDrawings("Drawings-" + tag, 6, ".jpg");
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Clean"));
        AddTo(disc, clean);
        AddTo(disc, grainy);
        AddTo(disc, pictures);
        ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 3);
        ExpectEstimateWithinFivePercent(disc, c.format, "clean");
    }
}

// A disc of a few clean pictures is mostly what every disc holds besides its streams: the volume, the
// information files, the menus and the padding the image is built with; the estimate counts them as
// they are written, with a menu and without, on a disc of pictures alone and of one picture.
TEST_F(VideoDiscWrite, TheEstimateOfAFewCleanPicturesIsTheWrittenSizeWithinFivePercent)
{
    if (Shell("command -v udfinfo").status != 0)
        GTEST_SKIP() << "udftools is not installed";
    struct Case {
        int32_t standard;
        bool menu;
        int pictures;
        const char* name;
    };
    for (const Case c : {Case{kTVStandardNTSC, true, 3, "three drawings, NTSC, with a menu"},
                         Case{kTVStandardPAL, false, 3, "three drawings, PAL, without a menu"},
                         Case{kTVStandardNTSC, true, 1, "one drawing, NTSC, with a menu"}}) {
        SCOPED_TRACE(c.name);
        fPrefs.SetTVFormat(c.standard);
        fPrefs.SetMakeOnDiscMenu(c.menu);
        const fs::path pictures = MakeDrawings("Few-" + std::to_string(c.standard) + "-" +
                                                   std::to_string(c.pictures) + (c.menu ? "-menu" : ""),
                                               c.pictures, ".png");
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Drawings"));
        AddTo(disc, pictures);
        ExpectEstimateWithinFivePercent(disc, kVideoFormatDVD, "few");
    }
}

// A disc of more items than a title page holds has more than one title page, and a slideshow of more
// slides than its page holds more than one page of slides: the estimate counts the menu's cells as the
// menu builder lays them for the theme, in either style of highlights, as udfinfo reads the image.
TEST_F(VideoDiscWrite, TheEstimateOfADiscOfManyItemsIsTheWrittenSizeWithinFivePercent)
{
    if (Shell("command -v udfinfo").status != 0)
        GTEST_SKIP() << "udftools is not installed";
    std::vector<fs::path> walks;
    for (int i = 0; i < 8; ++i)
        walks.push_back(MakeDrawings("Walk " + std::to_string(i), 2, ".png"));
    const fs::path many = MakeDrawings("Many slides", 14, ".png");
    struct Case {
        bool rendered;
        bool longShow;
        const char* name;
    };
    for (const Case c : {Case{false, false, "eight slideshows, highlights as subpictures"},
                         Case{true, false, "eight slideshows, highlights rendered"},
                         Case{false, true, "seven slideshows and one of fourteen slides, as subpictures"},
                         Case{true, true, "seven slideshows and one of fourteen slides, rendered"}}) {
        SCOPED_TRACE(c.name);
        fPrefs.SetDVDMenuRendering(c.rendered);
        fPrefs.SetCreateSlideMenus(true);
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Walks"));
        for (size_t i = 0; i < walks.size(); ++i)
            AddTo(disc, c.longShow && i == 3 ? many : walks[i]);
        ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 8);
        ExpectEstimateWithinFivePercent(disc, kVideoFormatDVD,
                                        std::string("walks-") + (c.rendered ? "r" : "s") +
                                            (c.longShow ? "l" : ""));
    }
}

// Photographs added one by one are each a picture of its own, which the disc codes as one picture at
// its own settings rather than as a slideshow's slide: the estimate codes them as the disc will, on
// DVD-Video in either standard, and on a Video CD and a Super Video CD, whose stills are coded
// differently again and where a picture of its own is shown as a slideshow of that one picture; a disc
// of pictures alone also holds its black movie and, on a Super Video CD, its scan points.
TEST_F(VideoDiscWrite, TheEstimateOfPhotographsAddedOneByOneIsTheWrittenSizeWithinFivePercent)
{
    if (Shell("command -v udfinfo").status != 0)
        GTEST_SKIP() << "udftools is not installed";
    // A camera's photographs: grainy, 2592x1944, a little over 2 MB each, one taken with the camera
    // turned, as its Exif orientation says.
    std::vector<fs::path> photos;
    for (int i = 0; i < 6; ++i) {
        photos.push_back(fFolder / ("IMG_" + std::to_string(4100 + i) + ".JPG"));
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=2592x1944:rate=1 -ss " + std::to_string(i) +
                    " -vf noise=alls=25:allf=u -frames:v 1 -q:v 2 " + Quoted(photos.back().string()));
        ASSERT_GT(fs::file_size(photos.back()), 2000000u);
    }
    if (Shell("command -v exiftool").status == 0)
        ShellOutput("exiftool -q -overwrite_original -Orientation=6 -n " + Quoted(photos[2].string()));
    struct Case {
        int32_t format;
        int32_t standard;
        const char* name;
    };
    for (const Case c : {Case{kVideoFormatDVD, kTVStandardPAL, "PAL DVD-Video"},
                         Case{kVideoFormatDVD, kTVStandardNTSC, "NTSC DVD-Video"},
                         Case{kVideoFormatVCD, kTVStandardPAL, "PAL Video CD"},
                         Case{kVideoFormatSVCD, kTVStandardNTSC, "NTSC Super Video CD"}}) {
        SCOPED_TRACE(c.name);
        fPrefs.SetVideoFormat(c.format);
        fPrefs.SetTVFormat(c.standard);
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Camera"));
        for (const fs::path& photo : photos)
            AddTo(disc, photo);
        ASSERT_EQ(disc.GetAssets(true)->GetNumItems(), 6);
        for (int32_t i = 1; i <= 6; ++i)
            EXPECT_TRUE(disc.GetAssets(true)->GetNthAsset(i)->IsPictureAsset());
        ExpectEstimateWithinFivePercent(disc, c.format, "camera");
        // Each photograph is a still segment of its own beside the menu's page and its dimmed twin for
        // each, and a play list shows it.
        if (c.format != kVideoFormatDVD && Shell("command -v vcd-info").status == 0) {
            const std::string info =
                Shell("vcd-info --no-banner -c " + Quoted((fFolder / "camera.cue").string()) +
                      " -f -I -E -L -p -T -F -X 2>&1")
                    .output;
            EXPECT_THAT(info, HasSubstr(c.format == kVideoFormatVCD ? "VCD 2.0 detected" : "SVCD detected"))
                << info;
            EXPECT_THAT(info, HasSubstr("number of segments: 18")) << info;
            for (int segment = 12; segment < 18; ++segment)
                EXPECT_THAT(info, HasSubstr("play-item: SEGMENT[" + std::to_string(segment) + "]"));
        }
    }
}

// A user who presses Cancel while the movies are encoded, or once the disc's sectors are being built.
class CCancelWhile : public CProgressIndicator {
public:
    explicit CCancelWhile(bool encoding) : fEncoding(encoding) {}
    void SetString(const TCFString&, bool) override { ++fTexts; }
    void CheckCancelCondition() override
    {
        const bool encoding = CDiscWriteThread::IsEncoding();
        const bool building = !encoding && !CDiscWriteThread::IsImporting();
        if ((fEncoding ? encoding && fTexts > 0 : building) && ++fChecks > kChecksBeforeCancel)
            LException::Throw(kErrUserCanceled);
    }
    static constexpr int kChecksBeforeCancel = 2;
    int fChecks = 0;

private:
    bool fEncoding = false;
    int fTexts = 0;
};

TEST_F(VideoDiscWrite, ACancelledWriteLeavesNothingBehind)
{
    const fs::path temporary = fFolder / "tmp";
    fs::create_directories(temporary);
    const char* savedTemporary = std::getenv("TMPDIR");
    const std::string saved = savedTemporary ? savedTemporary : "";
    ::setenv("TMPDIR", temporary.string().c_str(), 1);
    CDiscChunks ring(16, 8);
    for (const bool duringEncode : {true, false}) {
        SCOPED_TRACE(duringEncode ? "cancelled during the encode" : "cancelled during the build");
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Garden Party"));
        AddTo(disc, MakeClip("Arrival.mpg", "720x480", "30000/1001", 8));
        AddTo(disc, MakeClip("Speeches.mpg", "720x480", "30000/1001", 6));
        AddTo(disc, MakePictureFolder("Cake", 3));
        const fs::path image = fFolder / "party.iso";
        CImageFileRecorder recorder(true);
        recorder.SetTarget(TFSSpec::FromPOSIXPath(image.string()), DiskImageOptions{});
        StCurrentRecorder current(&recorder);
        CCancelWhile cancel(duringEncode);
        tWriteOptions options;
        options.fProgress = &cancel;
        EXPECT_EQ(CDiscWriteThread::WriteDisc(&disc, options), kErrUserCanceled);
        EXPECT_GT(cancel.fChecks, CCancelWhile::kChecksBeforeCancel)
            << "the cancel came where it was meant to";
        EXPECT_FALSE(fs::exists(image));
        EXPECT_FALSE(fs::exists(image.string() + ".tmp"));
        // Whatever the encoder or the authoring made on the way is gone again; finished converted
        // items (the slides' encodings) stay for the next write.
        std::vector<std::string> left;
        for (const auto& entry : fs::recursive_directory_iterator(fFolder.Path())) {
            const std::string name = entry.path().filename().string();
            if (name == "VIDEO_TS" || name.ends_with(".tmp") || name.ends_with(".VOB") ||
                name.ends_with(".IFO"))
                left.push_back(entry.path().string());
        }
        EXPECT_EQ(left, std::vector<std::string>{});
        EXPECT_TRUE(fs::is_empty(temporary));
        EXPECT_EQ(disc.GetNumTracks(), 1);
        EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 3);
    }
    if (savedTemporary)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// A movie cut short after it was added to the project, as a copy that stopped leaves it: the disc's
// write fails while the movie is encoded on the converter's threads, and the failure the write hands on
// names the place that raised it there, not the threads that handed its code on; no image is left, and
// the log has the disc's settings, its phases and the failure with that place.
TEST_F(VideoDiscWrite, AMovieCutShortAfterItWasAddedFailsTheWriteWithThePlaceThatRaisedIt)
{
    const fs::path movie = fFolder / "Garden.mkv";
    ASSERT_EQ(
        Shell(
            "ffmpeg -v error -y -f lavfi -i \"mandelbrot=size=720x480:rate=30000/1001,noise=alls=12:allf=t\" "
            "-f lavfi -i sine=frequency=440 -t 6 -c:v libx264 -preset ultrafast -c:a aac " +
            Quoted(movie.string()))
            .status,
        0);
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Garden Party"));
    AddTo(disc, movie);
    const fs::path whole = fFolder / "whole.mkv";
    fs::rename(movie, whole);
    ASSERT_TRUE(WriteFirstThird(whole.string(), movie.string()));
    const LogFile log;
    const fs::path image = fFolder / "party.iso";
    CImageFileRecorder recorder(true);
    recorder.SetTarget(TFSSpec::FromPOSIXPath(image.string()), DiskImageOptions{});
    StCurrentRecorder current(&recorder);
    const StWriteFailureText failureText;
    tWriteOptions options;
    const int32_t result = CDiscWriteThread::WriteDisc(&disc, options);
    EXPECT_NE(result, kNoErr);
    EXPECT_NE(result, kErrUserCanceled);
    const std::string place = failureText.LastPlace();
    EXPECT_TRUE(std::regex_search(place, std::regex(R"(^[a-z_]+(/[A-Za-z0-9_]+)+\.(cpp|h):[0-9]+ )")))
        << place;
    for (const char* handsOn :
         {"CMediaConverter.cpp", "CMediaThread.cpp", "CDiscWriteThread.cpp", "WorkerThread.cpp"})
        EXPECT_THAT(place, ::testing::Not(HasSubstr(handsOn)));
    EXPECT_FALSE(fs::exists(image));
    EXPECT_EQ(log.MissingInOrder({"video disc settings: format DVD-Video", "Garden.mkv",
                                  "video disc: preparing and encoding the items", "raised at " + place}),
              "")
        << log.Text();
    EXPECT_EQ(disc.GetAssets(true)->GetNumItems(), 1);
}

// A film with an English 5.1 track and a German stereo one becomes a DVD title that holds both, each
// named by its language in the title set's audio attributes as lsdvd reads them, the surround one as
// 5.1 AC-3, and each in step with the pictures. The title held the first track alone, of no language.
TEST_F(VideoDiscWrite, EverySoundTrackOfAFilmIsOnTheDVDWithItsLanguage)
{
    const fs::path film = fFolder / "film.mkv";
    MakeTwoLanguageFilm(film, 7);
    // The second disc finds the first one's encoded files, which hold the chosen track alone.
    for (const char* name : {"first", "again"}) {
        SCOPED_TRACE(name);
        const WrittenDisc written = WriteDiscOf(film, name);
        const std::string listing =
            ShellOutput("lsdvd -a " + Quoted(written.image.string()) + " 2>/dev/null");
        EXPECT_THAT(listing, HasSubstr("Audio streams: 02")) << listing;
        EXPECT_THAT(listing,
                    testing::ContainsRegex("Audio: 1, Language: en[^\n]*Format: ac3[^\n]*Channels: 6"))
            << listing;
        EXPECT_THAT(listing,
                    testing::ContainsRegex("Audio: 2, Language: de[^\n]*Format: ac3[^\n]*Channels: 2"))
            << listing;
        const fs::path vob = written.folder / "VIDEO_TS" / "VTS_01_1.VOB";
        for (int track : {0, 1}) {
            const ShellResult sync = FlashBeepSync(vob, track, 25, 2);
            EXPECT_EQ(sync.status, 0) << "track " << track << ": " << sync.output;
        }
    }
}

// A title set from another disc whose information file claims more channels than its AC-3 stream holds
// (dvdauthor authors it from ffmpeg's stereo AC-3, then its audio attributes are damaged) is described
// by the stream's own sync frames, in the movie editor's text and in the information file of the disc
// made from it, which lsdvd reads.
TEST_F(VideoDiscWrite, TheSoundOfACopiedTitleSetIsWhatItsStreamHolds)
{
    const fs::path clip =
        MakeClip("stereo.mpg", "720x480", "30000/1001", 2, "-c:a ac3 -ac 2 -b:a 384k", "-aspect 4:3 -f dvd");
    const fs::path authored = fFolder / "authored";
    ShellOutput("VIDEO_FORMAT=NTSC dvdauthor -o " + Quoted(authored.string()) + " -t " +
                Quoted(clip.string()) + " 2>/dev/null && VIDEO_FORMAT=NTSC dvdauthor -o " +
                Quoted(authored.string()) + " -T 2>/dev/null");
    const fs::path ifo = authored / "VIDEO_TS" / "VTS_01_0.IFO";
    const std::vector<uint8_t> original = ReadBytes(ifo);
    // The first audio stream's attributes: coding in byte 0, channels less one in the low bits of byte 1.
    constexpr size_t kFirstAudioAttributes = 0x204;
    ASSERT_GT(original.size(), kFirstAudioAttributes + 8);
    ASSERT_EQ(original[kFirstAudioAttributes] >> 5, 0) << "AC-3";
    ASSERT_EQ(original[kFirstAudioAttributes + 1] & 7, 1) << "stereo";
    for (const int claimed : {6, 8}) {
        SCOPED_TRACE(claimed);
        std::vector<uint8_t> damaged = original;
        damaged[kFirstAudioAttributes + 1] =
            uint8_t((damaged[kFirstAudioAttributes + 1] & ~7) | (claimed - 1));
        WriteBytes(ifo, damaged);
        WriteBytes(authored / "VIDEO_TS" / "VTS_01_0.BUP", damaged);
        const fs::path vob = authored / "VIDEO_TS" / "VTS_01_1.VOB";
        ASSERT_THAT(ShellOutput("lsdvd -a " + Quoted(authored.string()) + " 2>/dev/null"),
                    HasSubstr("Channels: " + std::to_string(claimed)));

        std::unique_ptr<CFileInfo> info = AssetFixtures::Probe(vob);
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetAudioFormatDescription(nullptr).UTF8(), "Dolby Digital, 2/0, 48000 Hz");
        const WrittenDisc written = WriteDiscOf(vob, "copied");
        const std::string listing =
            ShellOutput("lsdvd -a " + Quoted(written.image.string()) + " 2>/dev/null");
        EXPECT_THAT(listing, HasSubstr("Format: ac3, Frequency: 48000, Quantization: drc, Channels: 2,"))
            << listing;
        EXPECT_EQ(
            ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,channel_layout "
                        "-of csv=p=0 " +
                        Quoted((written.folder / "VIDEO_TS" / "VTS_01_1.VOB").string())),
            "ac3,stereo\n");
    }
}

// Each song of a music folder is a cell whose playback time is that of the pictures shown over it, in
// whatever order the songs come: the last song's cell once took the longest song's time. sox makes the
// songs; lsdvd reads the cells' times and ffprobe counts the pictures of the title's VOB.
TEST_F(VideoDiscWrite, EachSongsCellLastsAsLongAsTheSong)
{
    const fs::path source = ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
    SetDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(
        (source / "../../../resources/pictures" / kDefaultAudioImageName).lexically_normal().string()));
    const std::vector<std::vector<double>> orders = {{5.05, 4.00, 3.06}, {5.05, 3.06, 4.00}};
    for (const std::vector<double>& seconds : orders) {
        SCOPED_TRACE(seconds.back());
        const fs::path folder = fFolder / "Songs";
        fs::remove_all(folder);
        fs::create_directories(folder);
        const char* const sounds[] = {"pluck C3 pluck E3", "pinknoise vol 0.1", "sine 300-900 vol 0.3"};
        for (size_t n = 0; n < seconds.size(); ++n)
            ShellOutput("sox -n -r 44100 -c 2 " +
                        Quoted((folder / ("0" + std::to_string(n + 1) + ".wav")).string()) + " synth " +
                        std::to_string(seconds[n]) + " " + sounds[n]);
        const WrittenDisc written = WriteDiscOf(folder, "songs");
        const std::string listing =
            ShellOutput("lsdvd -x " + Quoted(written.image.string()) + " 2>/dev/null");
        const std::regex cell(R"(Cell: (\d+), Length: (\d\d):(\d\d):(\d\d)\.(\d\d\d))");
        std::vector<double> cells;
        for (auto it = std::sregex_iterator(listing.begin(), listing.end(), cell);
             it != std::sregex_iterator(); ++it)
            cells.push_back(std::stoi((*it)[3]) * 60 + std::stoi((*it)[4]) + std::stoi((*it)[5]) / 1000.0);
        ASSERT_EQ(cells.size(), seconds.size()) << listing;
        // lsdvd gives whole frames at 30 a second; the pictures of a song cover it and end within a frame.
        double total = 0;
        for (size_t n = 0; n < cells.size(); ++n) {
            EXPECT_GT(cells[n], seconds[n] - 0.04) << n;
            EXPECT_LT(cells[n], seconds[n] + 0.07) << n;
            total += cells[n];
        }
        // The pictures the title's VOB holds, as ffprobe decodes them, at 29.97 a second.
        const double pictures = std::strtod(
            ShellOutput(
                "ffprobe -v error -select_streams v -count_frames -show_entries stream=nb_read_frames "
                "-of csv=p=0 " +
                Quoted((written.folder / "VIDEO_TS" / "VTS_01_1.VOB").string()))
                .c_str(),
            nullptr);
        EXPECT_NEAR(total, pictures * 1001 / 30000, 0.07) << listing;
    }
    SetDefaultAudioImageSpec(TFSSpec());
}

// Every still of a Video CD, the menu pages and the slides alike, holds both its pictures whole: vcdxrip
// takes each segment out of the image as a player reads it, ffmpeg decodes both pictures without a
// damaged macroblock, the normal picture ends with its sequence end code, and a slide's normal picture
// shows what its high-resolution one shows.
TEST_F(VideoDiscWrite, VideoCDStillsHoldBothPicturesWhole)
{
    if (Shell("command -v vcdxrip").status != 0)
        GTEST_SKIP() << "vcdxrip is not installed";
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    for (const int32_t standard : {kTVStandardPAL, kTVStandardNTSC}) {
        SCOPED_TRACE(standard);
        fPrefs.SetTVFormat(standard);
        const bool pal = standard == kTVStandardPAL;
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Harbour"));
        AddTo(disc, MakeClip("Harbour.mpg", pal ? "352x288" : "352x240", pal ? "25" : "30000/1001", 2));
        AddTo(disc, MakePictureFolder("Slides", 3));
        disc.EncodeAndBuild(nullptr);
        const fs::path bin = fFolder / "harbour.bin", cue = fFolder / "harbour.cue";
        UVCDImage::WriteBinCue(disc, bin.string(), cue.string());
        const fs::path rip = fFolder / "rip";
        fs::remove_all(rip);
        fs::create_directories(rip);
        ShellOutput("cd " + Quoted(rip.string()) + " && vcdxrip -q -c " + Quoted(cue.string()) +
                    " -o disc.xml >/dev/null 2>&1");
        std::vector<fs::path> items;
        for (const fs::directory_entry& entry : fs::directory_iterator(rip))
            if (entry.path().filename().string().rfind("item", 0) == 0)
                items.push_back(entry.path());
        std::sort(items.begin(), items.end());
        ASSERT_GE(items.size(), 4u) << "the menu pages and three slides";
        for (size_t n = 0; n < items.size(); ++n) {
            SCOPED_TRACE(items[n].filename().string());
            const std::string item = Quoted(items[n].string());
            EXPECT_EQ(
                ShellOutput("ffprobe -v error -show_entries stream=id,width,height -of csv=p=0 " + item),
                std::string(pal ? "352,288,0x1e1\n704,576,0x1e2\n" : "352,240,0x1e1\n704,480,0x1e2\n"));
            const fs::path low = fFolder / "low.png", high = fFolder / "high.png";
            for (const auto& [map, picture] : {std::pair{"0:v:0", low}, std::pair{"0:v:1", high}})
                EXPECT_EQ(Shell("ffmpeg -v error -y -i " + item + " -map " + map + " -frames:v 1 " +
                                Quoted(picture.string()) + " 2>&1")
                              .output,
                          "")
                    << map;
            // The normal picture's sequence end code, which ffmpeg's copy of its stream keeps.
            EXPECT_THAT(ShellOutput("ffmpeg -v error -i " + item +
                                    " -map 0:v:0 -c copy -f mpeg1video - | xxd -p | "
                                    "tr -d '\\n' | grep -c 000001b7 || true"),
                        HasSubstr("1"));
            // A slide's two pictures are one photograph at two sizes (a menu page is drawn for each).
            if (n + 3 < items.size())
                continue;
            const std::string compared =
                Shell("ffmpeg -nostats -i " + Quoted(low.string()) + " -i " + Quoted(high.string()) +
                      " -lavfi \"[1]scale=352:" + (pal ? "288" : "240") +
                      ":flags=area[h];[0][h]psnr\" -f null - 2>&1")
                    .output;
            std::smatch psnr;
            ASSERT_TRUE(std::regex_search(compared, psnr, std::regex("average:([0-9.]+)"))) << compared;
            EXPECT_GT(std::stod(psnr[1]), 27.0);
        }
    }
}

// A PAL MPEG-2 movie with MPEG sound, kept on an NTSC DVD when the user is asked, plays with AC-3 sound,
// which NTSC players must have, in as many channels as it had: ffmpeg makes the movies, DVD-ready and
// not, lsdvd reads the title's sound and standard, ffprobe the VOB's.
TEST_F(VideoDiscWrite, MPEGSoundOfAPALMovieBecomesAC3OnAnNTSCDVD)
{
    fServices.answer = 2;  // keep the disc NTSC
    struct Case {
        const char* container;
        const char* sound;
        const char* layout;
    };
    const Case cases[] = {{"-f vob", "-c:a mp2 -ac 2 -b:a 224k", "stereo"},
                          {"-f dvd", "-c:a mp2 -ac 1 -b:a 128k", "mono"},
                          {"-f mpeg", "-c:a mp2 -ac 2 -ar 44100 -b:a 192k", "stereo"}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.container) + " " + c.sound);
        const std::string name = "pal" + std::to_string(++n);
        const fs::path clip = MakeClip(name + ".mpg", "720x576", "25", 2, c.sound, c.container);
        const WrittenDisc written = WriteDiscOf(clip, name);
        const std::string listing =
            ShellOutput("lsdvd -x " + Quoted(written.image.string()) + " 2>/dev/null");
        EXPECT_THAT(listing, HasSubstr("Format: NTSC"));
        EXPECT_THAT(listing, HasSubstr("Format: ac3")) << listing;
        EXPECT_EQ(
            ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,channel_layout "
                        "-of csv=p=0 " +
                        Quoted((written.folder / "VIDEO_TS" / "VTS_01_1.VOB").string())),
            "ac3," + std::string(c.layout) + "\n");
    }
}

// The sound formats a user picks in the preferences.
constexpr int32_t kAudioFormatPrefLPCM = 1;
constexpr int32_t kAudioFormatPrefAC3 = 2;

// Each kind of movie a user brings is estimated as the write then makes it, alone on a disc: MPEG-2 of
// the other TV standard, which the disc makes in its own; DVD-ready MPEG-2, copied; a Matroska file of
// two sound tracks, the second a 448 kbit/s 5.1 AC-3 one that goes on the disc beside the first; 5.1
// AC-3 at 640 kbit/s, more than a DVD carries; and a music folder alone in either standard.
TEST_F(VideoDiscWrite, TheEstimateOfEachKindOfMovieIsTheWrittenSizeWithinFivePercent)
{
    if (Shell("command -v udfinfo && command -v sox").status != 0)
        GTEST_SKIP() << "udftools or sox is not installed";
    fServices.answer = 2;  // keep the disc's standard
    const StDefaultSongPicture songPicture;
    const fs::path songs = fFolder / "Songs";
    fs::create_directories(songs);
    ShellOutput("sox -n -r 44100 -c 2 " + Quoted((songs / "01 Bells.flac").string()) +
                " synth 14 pluck C3 pluck E3 pluck G3 fade 0 14 2 2>&1");
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=300:sample_rate=44100:duration=9 -c:a libmp3lame "
        "-b:a 192k " +
        Quoted((songs / "02 Tone.mp3").string()));
    const fs::path twoTracks = fFolder / "Two tracks.mkv";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=854x478:rate=24000/1001 -f lavfi -i "
        "anoisesrc=color=pink:amplitude=0.1:sample_rate=48000 -f lavfi -i "
        "sine=frequency=550:sample_rate=48000 -filter_complex "
        "\"[2]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[b]\" -map 0:v -map 1:a -map \"[b]\" -vf "
        "noise=alls=16:allf=t -t 12 -c:v libx264 -preset veryfast -crf 23 -pix_fmt yuv420p -c:a:0 aac "
        "-b:a:0 160k -c:a:1 ac3 -b:a:1 448k " +
        Quoted(twoTracks.string()));
    const fs::path surround = fFolder / "Surround.mpg";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -filter_complex "
                "\"[1]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]\" -map 0 -map \"[a]\" -vf "
                "noise=alls=10:allf=t -t 12 -c:v mpeg2video -b:v 6M -maxrate 8M -bufsize 1835k -aspect 4:3 "
                "-c:a ac3 -b:a 640k -f vob " +
                Quoted(surround.string()) + " 2>&1");
    struct Case {
        const char* name;
        int32_t standard;
        fs::path item;
        int32_t sound = kAudioFormatPrefAC3;
    };
    // A recording of clean pictures, which its trial reads a few stretches of: a stream's own reader read
    // the whole file for each, and the estimate took the disc's full rate for the movie.
    const fs::path cleanPAL = fFolder / "Clean PAL.mpg";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -t 15 -c:v mpeg2video -b:v 6M -aspect 4:3 -c:a mp2 "
                "-b:a 192k " +
                Quoted(cleanPAL.string()));
    const Case cases[] = {
        {"PAL MPEG-2 on an NTSC disc", kTVStandardNTSC, MakeClip("pal.mpg", "720x576", "25", 12)},
        {"clean PAL MPEG-2 on an NTSC disc", kTVStandardNTSC, cleanPAL},
        {"NTSC DVD-ready MPEG-2 on a PAL disc", kTVStandardPAL,
         MakeClip("ntsc.mpg", "720x480", "30000/1001", 12, "-c:a ac3 -b:a 192k", "-f dvd")},
        {"NTSC DVD-ready MPEG-2", kTVStandardNTSC,
         MakeClip("ready.mpg", "720x480", "30000/1001", 12, "-c:a ac3 -b:a 192k", "-f dvd")},
        {"two sound tracks", kTVStandardNTSC, twoTracks},
        {"640 kbit/s 5.1 AC-3", kTVStandardPAL, surround},
        {"music folder, NTSC", kTVStandardNTSC, songs},
        {"music folder, PAL", kTVStandardPAL, songs},
        {"music folder in linear PCM", kTVStandardNTSC, songs, kAudioFormatPrefLPCM},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fPrefs.SetTVFormat(c.standard);
        fPrefs.SetAudioFormat(c.sound);
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Kinds"));
        AddTo(disc, c.item);
        ExpectEstimateWithinFivePercent(disc, kVideoFormatDVD, "kind" + std::to_string(++n));
    }
}

// Projects of 1, 6 and 30 movies of a second each, as a phone takes them: panned, grainy footage cut
// halfway to another scene. Each title's first pictures, its buffer's filling and its menu pages are
// most of what such a movie takes, and the estimate falls further short with each movie unless it is
// what the encoder makes of the movie at the rates its write is given.
TEST_F(VideoDiscWrite, TheEstimateOfProjectsOfManyShortMoviesIsTheWrittenSizeWithinFivePercent)
{
    if (Shell("command -v udfinfo").status != 0)
        GTEST_SKIP() << "udftools is not installed";
    std::vector<fs::path> movies;
    for (int i = 0; i < 30; ++i) {
        const fs::path movie = fFolder / ("Clip " + std::to_string(i) + ".mp4");
        const std::string seed = std::to_string(i + 1);
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i gradients=size=1600x900:rate=30000/1001:speed=0.05:seed=" + seed +
            " -f lavfi -i mandelbrot=size=1280x720:rate=30000/1001:start_scale=" +
            std::to_string(0.5 + 0.1 * i) + " -f lavfi -i sine=frequency=" + std::to_string(300 + 10 * i) +
            ":sample_rate=48000 -filter_complex \"[0]crop=1280:720:'n*4':'n*2',trim=duration=0.5[a];"
            "[1]trim=duration=0.5[b];[a][b]concat=n=2:v=1:a=0,noise=alls=12:allf=t,format=yuv420p[v]\" "
            "-map \"[v]\" -map 2:a -t 1 -c:v libx264 -preset veryfast -crf 22 -c:a aac -b:a 160k " +
            Quoted(movie.string()));
        movies.push_back(movie);
    }
    for (const size_t count : {size_t(1), size_t(6), size_t(30)}) {
        SCOPED_TRACE(std::to_string(count) + " movies");
        CVideoDisc disc(kDiscTypeVideo);
        disc.SetDiscName(TCFString("Clips"));
        for (size_t i = 0; i < count; ++i)
            AddTo(disc, movies[i]);
        ExpectEstimateWithinFivePercent(disc, kVideoFormatDVD, "clips" + std::to_string(count));
    }
}

// A DivX disc holds movies only. Its rows say which items it leaves off and why, and so does the write
// that makes its image: the slideshow and the music folder of a project read "converted when the disc
// is written", and the image was saved with the two movies alone and not a word.
TEST_F(VideoDiscWrite, ADivXDiscSaysInTheRowsAndTheSaveWhichItemsItLeavesOff)
{
    struct Notices : IDiscMessages {
        void PostMessage(int16_t, int16_t, const std::array<TCFString, 4>&) override {}
        void PostText(const TCFString& text) override { texts.push_back(text.UTF8()); }
        std::vector<std::string> texts;
    } notices;
    IDiscMessages* const before = UDisc::SetMessages(&notices);
    ScopeExit restore([before] { UDisc::SetMessages(before); });
    fPrefs.SetVideoFormat(kVideoFormatDivX);
    const StDefaultSongPicture songPicture;
    const fs::path songs = fFolder / "Tunes";
    fs::create_directories(songs);
    AssetFixtures::MakeTune(songs / "01 Tide.mp3", 2, "-metadata title=Tide");
    CVideoDisc disc(kDiscTypeVideo);
    disc.SetDiscName(TCFString("Mixed"));
    AddTo(disc, MakeClip("Porch.mpg", "352x240", "30000/1001", 2));
    AddTo(disc, MakeClip("Yard.mpg", "352x288", "25", 1.5));
    AddTo(disc, MakePictureFolder("Walk", 3));
    AddTo(disc, songs);
    VeskoMediaAssetList& list = *disc.GetAssets(true);
    ASSERT_EQ(list.GetNumItems(), 4);
    const TCFString leftOff(kAssetSummaryDivXList, kAssetSummaryNotOnDivXIndex);
    for (int32_t i = 1; i <= 4; ++i)
        EXPECT_EQ(list.GetNthAsset(i)->GetCellSummaryText() == leftOff, i > 2)
            << list.GetNthAsset(i)->GetCellSummaryText().UTF8();

    disc.EncodeAndBuild(nullptr);
    const fs::path image = fFolder / "mixed.iso";
    WriteImage(disc, image);
    disc.DoneWriting();
    const std::string files =
        ShellOutput("xorriso -indev " + Quoted(image.string()) + " -find / -type f 2>/dev/null");
    EXPECT_EQ(std::count(files.begin(), files.end(), '\n'), 2) << files;
    ASSERT_EQ(notices.texts.size(), 1u);
    EXPECT_THAT(notices.texts[0], HasSubstr("\u201CWalk\u201D"));
    EXPECT_THAT(notices.texts[0], HasSubstr(list.GetNthAsset(4)->GetAssetDescription(1).UTF8()));
    EXPECT_THAT(notices.texts[0], HasSubstr("movies only"));
}

// A title takes no more room than ffmpeg and dvdauthor make of the same streams: packs are filled as far
// as the buffers allow, several small pictures to a pack and sound frames split across packs, where a
// pack of a song page's tiny pictures or of a few AC-3 frames ended in padding. The title's own video
// and sound, taken out by ffmpeg, are multiplexed again by ffmpeg and authored by dvdauthor; ffprobe
// reads the streams of both alike.
TEST_F(VideoDiscWrite, ATitleTakesNoMoreRoomThanTheToolsMakeOfItsStreams)
{
    const StDefaultSongPicture songPicture;
    const fs::path songs = fFolder / "Songs";
    fs::create_directories(songs);
    ShellOutput("sox -n -r 44100 -c 2 " + Quoted((songs / "01 Pluck.flac").string()) +
                " synth 12 pluck C3 pluck E3 pluck G3 2>&1");
    ShellOutput("sox -n -r 48000 -c 2 " + Quoted((songs / "02 Noise.wav").string()) +
                " synth 8 pinknoise vol 0.2 2>&1");
    struct Case {
        const char* name;
        int32_t standard;
        fs::path item;
    };
    const Case cases[] = {
        {"music folder", kTVStandardNTSC, songs},
        {"low-rate PAL clip", kTVStandardPAL,
         MakeClip("clip.mpg", "720x576", "25", 12, "-c:a mp2 -b:a 192k", "-f dvd -b:v 1500k -maxrate 2M")},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fPrefs.SetTVFormat(c.standard);
        const std::string name = "title" + std::to_string(++n);
        const WrittenDisc written = WriteDiscOf(c.item, name);
        const fs::path vob = written.folder / "VIDEO_TS" / "VTS_01_1.VOB";
        const fs::path streams = fFolder / (name + "-again.mpg");
        ShellOutput("ffmpeg -v error -y -i " + Quoted(vob.string()) + " -map 0:v -map 0:a -c copy -f dvd " +
                    Quoted(streams.string()) + " 2>&1");
        const fs::path authored = fFolder / (name + "-authored");
        const auto made =
            Shell(std::string("VIDEO_FORMAT=") + (c.standard == kTVStandardPAL ? "PAL" : "NTSC") +
                  " dvdauthor -o " + Quoted(authored.string()) + " -t " + Quoted(streams.string()) + " 2>&1");
        ASSERT_EQ(made.status, 0) << made.output;
        const fs::path reference = authored / "VIDEO_TS" / "VTS_01_1.VOB";
        // The pictures and the sound: a song page's button highlights are the disc's own.
        const auto streamsOf = [](const fs::path& file) {
            return ShellOutput(
                       "ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 " +
                       Quoted(file.string())) +
                   ShellOutput(
                       "ffprobe -v error -select_streams a -show_entries stream=codec_name,channels -of "
                       "csv=p=0 " +
                       Quoted(file.string()));
        };
        ASSERT_EQ(streamsOf(vob), streamsOf(reference));
        const double ours = double(fs::file_size(vob));
        const double theirs = double(fs::file_size(reference));
        RecordProperty(name + " size against the tools'", std::to_string(ours / theirs));
        EXPECT_LE(ours, 1.2 * theirs) << ours << " bytes against " << theirs;
    }
}

// One row for each kind of item users put on a video disc: movies of their encoders and containers,
// sizes and rates, field orders, channels and depths of sound, and a second's length; a folder of songs
// of 24 bits; a folder of photographs of odd sizes. Each is made by ffmpeg or sox and becomes a DVD of
// its own in the row's TV standard. lsdvd reads the image and the title's length, ffprobe the title's
// streams, ffmpeg's interlace detector the order of its fields by their motion; ffmpeg decodes the title
// without a complaint and dvdauthor takes it. Probing the items, each of the program's readers asked in
// turn whether a file is of its kind, leaves nothing in the log.
TEST_F(VideoDiscWrite, EachKindOfItemUsersBringBecomesATitleTheToolsRead)
{
    const LogFile log;
    const StDefaultSongPicture songPicture;
    const std::string grain = ",noise=alls=18:allf=t+u";
    const std::string weaveTop = ",tinterlace=interleave_top,setfield=tff";
    const std::string weaveBottom = ",tinterlace=interleave_bottom,setfield=bff";
    const std::string sine = "sine=frequency=523:sample_rate=";
    struct Row {
        const char* name;
        std::string pictures;  // ffmpeg's source, or "songs" or "photos"
        std::string sound;
        std::string codecs;
        double seconds;
        int32_t standard;
        const char* fields;  // of the title's stream: progressive, tt or bb
        const char* motion;  // what the detector finds of its pictures
        const char* sound_made;
        // The title's picture where it is not a full-size MPEG-2 one: codec,width,height,order,rate.
        const char* video = nullptr;
        // Of the file's bytes, for a download that stopped half way: the disc's plan took the length its
        // header declares, and the build is refused, naming the file.
        double kept = 1;
    };
    const Row rows[] = {
        {"phone.mp4", "testsrc2=size=638x356:rate=30000/1001", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 3, kTVStandardNTSC, "progressive", "Progressive", "ac3,2"},
        {"broadcast.ts", "testsrc2=size=720x576:rate=50" + grain + weaveTop, sine + "48000",
         "-c:v mpeg2video -b:v 6M -flags +ilme+ildct -top 1 -c:a mp2 -f mpegts", 3, kTVStandardPAL, "tt",
         "TFF", "mp2,2"},
        {"camera.mpg", "testsrc2=size=720x480:rate=60000/1001" + grain + weaveBottom, sine + "48000",
         "-c:v mpeg2video -b:v 6M -flags +ilme+ildct -top 0 -c:a ac3 -f vob", 3, kTVStandardNTSC, "bb", "BFF",
         "ac3,1"},
        {"hd-interlaced.mkv", "testsrc2=size=1920x1080:rate=50" + grain + weaveTop, sine + "48000",
         "-c:v libx264 -x264-params interlaced=1:tff=1 -pix_fmt yuv420p -c:a ac3 -ac 6", 3, kTVStandardPAL,
         "tt", "TFF", "ac3,6"},
        {"film.mkv", "testsrc2=size=1280x720:rate=24000/1001", sine + "48000",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac -ac 6", 3, kTVStandardNTSC, "progressive", "Progressive",
         "ac3,6"},
        {"tape.avi", "testsrc2=size=720x576:rate=50" + grain + weaveBottom, sine + "48000",
         "-c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le", 3, kTVStandardPAL, "bb", "BFF", "ac3,2"},
        {"editor.mov", "testsrc2=size=640x360:rate=25", sine + "44100",
         "-c:v mjpeg -q:v 3 -c:a pcm_s24le -ac 1", 3, kTVStandardPAL, "progressive", "Progressive", "ac3,2"},
        {"web.webm", "testsrc2=size=426x240:rate=30", sine + "48000", "-c:v libvpx-vp9 -b:v 1M -c:a libopus",
         3, kTVStandardNTSC, "progressive", "Progressive", "ac3,2"},
        {"second.mp4", "testsrc2=size=640x480:rate=25", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 1, kTVStandardPAL, "progressive", "Progressive", "ac3,2"},
        {"small.mp4", "testsrc2=size=320x240:rate=25", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac", 3, kTVStandardPAL, "", "", "ac3,2",
         "mpeg1video,352,288,unknown,25/1"},
        {"download.mp4", "testsrc2=size=640x480:rate=25", sine + "44100",
         "-c:v libx264 -pix_fmt yuv420p -c:a aac -movflags +faststart", 4, kTVStandardPAL, "progressive",
         "Progressive", "ac3,2", nullptr, 0.5},
        {"Songs", "songs", "", "", 4, kTVStandardPAL, "tt", "Progressive", "ac3,2"},
        {"Photos", "photos", "", "", 0, kTVStandardNTSC, "progressive", "Progressive", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        fPrefs.SetTVFormat(row.standard);
        const fs::path item = fFolder / row.name;
        if (row.pictures == "songs") {
            fs::create_directories(item);
            ShellOutput("sox -n -r 48000 -b 24 -c 2 " + Quoted((item / "01 Pluck.flac").string()) +
                        " synth " + std::to_string(row.seconds) + " pluck C3 pluck E3 pluck G3 2>&1");
        } else if (row.pictures == "photos") {
            MakePictureFolder(row.name, 3);
        } else {
            ShellOutput("ffmpeg -v error -y -f lavfi -i " + Quoted(row.pictures + grain) + " -f lavfi -i " +
                        Quoted(row.sound) + " -t " + std::to_string(row.seconds) + " " + row.codecs + " " +
                        Quoted(item.string()) + " 2>&1");
        }
        ASSERT_TRUE(fs::exists(item));
        const size_t logged = log.Text().size();
        if (row.kept < 1) {
            std::vector<uint8_t> bytes = ReadBytes(item);
            bytes.resize(size_t(double(bytes.size()) * row.kept));
            WriteBytes(item, bytes);
            CVideoDisc disc(kDiscTypeVideo);
            AddTo(disc, item);
            try {
                disc.EncodeAndBuild(nullptr);
                ADD_FAILURE() << "a disc was built of a file cut short";
            } catch (const LException& failure) {
                EXPECT_EQ(failure.GetErrorCode(), kErrEndOfFile);
                EXPECT_THAT(failure.GetErrorString().UTF8(), HasSubstr("\u201Cdownload\u201D"));
            }
            fs::remove_all(item);
            continue;
        }
        const WrittenDisc written = WriteDiscOf(item, "sweep");
        const double length = FirstLsdvdTitle(written.image).seconds;
        if (row.seconds > 0) {
            EXPECT_NEAR(length, row.seconds, 0.25);
        } else {
            EXPECT_GT(length, 0);
        }
        const fs::path vob = written.folder / "VIDEO_TS" / "VTS_01_1.VOB";
        const auto probed = [&](const std::string& select, const std::string& entries) {
            return ShellOutput("ffprobe -v error -select_streams " + select +
                               " -show_entries stream=" + entries + " -of csv=p=0 " + Quoted(vob.string()) +
                               " | head -n 1 | sed 's/,*$//'");
        };
        const bool pal = row.standard == kTVStandardPAL;
        EXPECT_EQ(probed("v", "codec_name,width,height,field_order,r_frame_rate"),
                  (row.video ? std::string(row.video)
                             : std::string("mpeg2video,720,") + (pal ? "576," : "480,") + row.fields + "," +
                                   (pal ? "25/1" : "30000/1001")) +
                      "\n");
        // MPEG-1 codes frames alone.
        if (!row.video) {
            EXPECT_EQ(DetectedFields(vob.string()), row.motion);
        }
        EXPECT_EQ(probed("a", "codec_name,channels"),
                  *row.sound_made ? std::string(row.sound_made) + "\n" : "");
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "");
        const ShellResult authored =
            Shell(std::string("VIDEO_FORMAT=") + (pal ? "PAL" : "NTSC") + " dvdauthor -o " +
                  Quoted((written.folder / "authored").string()) + " -t " + Quoted(vob.string()) + " 2>&1");
        EXPECT_EQ(authored.status, 0) << authored.output;
        EXPECT_THAT(authored.output, ::testing::Not(HasSubstr("ERR:")));
        EXPECT_EQ(encoder_test::CountMatches(log.Text().substr(logged), "caught at"), 0) << log.Text();
        fs::remove_all(item);
    }
}
