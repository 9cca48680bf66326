// The encoder over footage, pictures and songs that ffmpeg and ImageMagick make, judged by the DVD and
// MPEG tools: lsdvd reads the information files, ffprobe the streams the disc writer would pull.
#include "EncoderFixture.h"

#include "../AssetFixtures.h"
#include "core/LException.h"
#include "media/convert/CMediaConverter.h"
#include "media/convert/MediaConverterErrors.h"
#include "media/convert/VirtualFileContents.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/CMediaInformation.h"
#include "support/ErrorOf.h"
#include "support/FailingReads.h"
#include "support/Shell.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/encoder/StPrepareMediaAssets.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <gmock/gmock.h>

#include <regex>

namespace fs = std::filesystem;
using namespace encoder_test;
using ::testing::HasSubstr;

namespace {

FileMediaInfo Video(int width, int height, double rate)
{
    FileMediaInfo info;
    info.mHasVideo = 1;
    info.mVideo.mWidth = width;
    info.mVideo.mHeight = height;
    info.mVideo.mFrameRate = int32_t(rate * 65536.0 + 0.5);
    return info;
}

}  // namespace

TEST(EncoderRules, SourcesCountAsTheStandardTheirSizeAndRateBelongTo)
{
    struct Case {
        int width, height;
        double rate;
        ETVStandard standard;
    };
    const Case cases[] = {
        {720, 480, 29.97, kTVStandardNTSC},    {352, 240, 23.976, kTVStandardNTSC},
        {720, 576, 25.0, kTVStandardPAL},      {352, 288, 50.0, kTVStandardPAL},
        {720, 576, 29.97, kTVStandardNeither}, {1280, 720, 23.976, kTVStandardNeither},
        {1280, 720, 59.94, kTVStandardNTSC},   {1920, 1088, 25.0, kTVStandardPAL},
        {1920, 1080, 29.97, kTVStandardNTSC},  {1440, 1080, 25.0, kTVStandardNeither},
        {640, 360, 30.0, kTVStandardNeither},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UVeskoMediaAssetEncoder::ClassifyStandard(Video(c.width, c.height, c.rate)), c.standard)
            << c.width << "x" << c.height << " at " << c.rate;
}

TEST(EncoderRules, ChaptersFollowTheIntervalOrTheSceneMarks)
{
    constexpr int64_t kMinute = UVeskoMediaAssetEncoder::kTicksPerMinute;
    // No interval and no marks: every five minutes.
    EXPECT_EQ(UVeskoMediaAssetEncoder::ComputeChapterTimes(0, 12 * kMinute, {}),
              (std::vector<int64_t>{0, 5 * kMinute, 10 * kMinute}));
    // Ten minutes over 95 minutes: ten chapters.
    EXPECT_EQ(UVeskoMediaAssetEncoder::ComputeChapterTimes(10, 95 * kMinute, {}).size(), 10u);
    // Never more than 98.
    EXPECT_EQ(UVeskoMediaAssetEncoder::ComputeChapterTimes(1, 500 * kMinute, {}).size(), 98u);
    // The marks of a movie's own chapter track: the title's start is always a chapter, whether a
    // mark sits there or not; marks before the start, past the end or twice over add none.
    struct Marks {
        std::vector<int64_t> marks;
        std::vector<int64_t> starts;
    };
    const int64_t kS = 90000;
    for (const Marks& c : {
             Marks{{0, 30 * kS, 70 * kS, 125 * kS}, {0, 30 * kS, 70 * kS, 125 * kS}},
             Marks{{30 * kS, 70 * kS, 125 * kS}, {0, 30 * kS, 70 * kS, 125 * kS}},
             Marks{{125 * kS, 30 * kS, 70 * kS, 30 * kS}, {0, 30 * kS, 70 * kS, 125 * kS}},
             Marks{{-900, 1 * kS, 3 * kS, 200 * kS}, {0, 1 * kS, 3 * kS}},
         })
        EXPECT_EQ(UVeskoMediaAssetEncoder::ComputeChapterTimes(0, 150 * kS, c.marks), c.starts)
            << ::testing::PrintToString(c.marks);
    EXPECT_TRUE(UVeskoMediaAssetEncoder::ComputeChapterTimes(-1, kMinute, {}).empty());
    EXPECT_EQ(UVeskoMediaAssetEncoder::ClampStillTime(400), 255u);
    EXPECT_EQ(UVeskoMediaAssetEncoder::ClampStillTime(5), 5u);
}

// Units of half a second: a chapter starts at the first unit at or past its time; marks closer
// together than a unit make one chapter and hold back none of the later ones.
TEST(EncoderRules, CellsStartAtTheChapterTimes)
{
    struct Case {
        std::vector<int64_t> times;
        std::vector<int32_t> cells;
    };
    for (const Case& c : {
             Case{{90000, 180000}, {1, 1, 1, 1, 2, 2}},
             Case{{0, 90000, 180000}, {1, 1, 2, 2, 3, 3}},
             Case{{0, 50000, 60000, 180000}, {1, 1, 2, 2, 3, 3}},
         }) {
        CMediaInformation info;
        for (int n = 0; n < 6; ++n) {
            MediaInformationEntry entry;
            entry.mFirstSector = n * 10;
            entry.mSectorCount = 10;
            entry.mVideoStart = 1000 + n * 45000;
            info.AddMediaInformation(entry);
        }
        UVeskoMediaAssetEncoder::AssignChapterCells(info, c.times);
        std::vector<int32_t> cells;
        for (int n = 1; n <= info.GetMediaInformationCount(); ++n) {
            MediaInformationEntry entry;
            info.GetIndMediaInformation(n, entry);
            EXPECT_EQ(entry.mNavWork >> 16, 1);
            cells.push_back(entry.mNavWork & 0xFFFF);
        }
        EXPECT_EQ(cells, c.cells) << ::testing::PrintToString(c.times);
    }
}

// A 2 GB movie becomes three VOB files; the first closes with the unit that takes it past 516,096
// sectors, and a second piece carries on in the file the first left open.
TEST(EncoderRules, LongTitlesAreCutIntoVOBFilesAfterTheUnitThatCrossesTheLimit)
{
    CMediaInformation movie;
    for (int n = 0; n < 1050; ++n) {
        MediaInformationEntry entry;
        entry.mFirstSector = n * 1000;
        entry.mSectorCount = 1000;
        entry.mVideoStart = n * 45000;
        movie.AddMediaInformation(entry);
    }
    int64_t fileSectors = 0;
    const auto parts = UVeskoMediaAssetEncoder::PlanVobParts(movie, fileSectors);
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0].bytes, 517000LL * 2048);
    EXPECT_TRUE(parts[0].startsHere && parts[0].closesFile && !parts[0].endsHere);
    EXPECT_EQ(parts[1].bytes, 517000LL * 2048);
    EXPECT_FALSE(parts[1].startsHere);
    EXPECT_EQ(parts[2].bytes, 16000LL * 2048);
    EXPECT_TRUE(parts[2].endsHere && !parts[2].closesFile);
    EXPECT_EQ(fileSectors, 16000);

    CMediaInformation song;
    MediaInformationEntry entry;
    entry.mSectorCount = 50;
    song.AddMediaInformation(entry);
    const auto next = UVeskoMediaAssetEncoder::PlanVobParts(song, fileSectors);
    ASSERT_EQ(next.size(), 1u);
    EXPECT_TRUE(next[0].startsHere && next[0].endsHere);
    EXPECT_EQ(fileSectors, 16050);
}

// A movie and a slideshow become two titles: the movie's VOB stays virtual and reads as MPEG-2 with its
// navigation packs, the slideshow's is a real file; lsdvd reads the folder with the chapters at the
// scene marks and a chapter per slide.
TEST_F(EncoderTest, AMovieAndASlideshowBecomeADVDThatTheToolsRead)
{
    auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(Add(MakeClip("Beach.mpg", "720x480", "30000/1001", 7)));
    ASSERT_NE(movie, nullptr);
    movie->SetChapterMinutes(0);
    movie->ClearSceneIndexTimes();
    movie->AddSceneIndexTime(2 * 90000);
    movie->AddSceneIndexTime(5 * 90000);
    VeskoMediaAsset* slideshow = Add(MakePictureFolder("Holiday", 3));
    ASSERT_TRUE(slideshow->IsSlideShowAsset());

    const TFSSpec folder = Encode();
    const fs::path disc = folder.GetPOSIXPath();
    ASSERT_TRUE(fs::exists(disc / "VIDEO_TS.IFO"));
    ASSERT_TRUE(fs::exists(disc / "VTS_01_0.IFO"));
    ASSERT_TRUE(fs::exists(disc / "VTS_02_1.VOB"));
    EXPECT_FALSE(fs::exists(disc / "VTS_01_1.VOB"));  // the disc writer pulls it from the job

    ASSERT_EQ(movie->GetNumberOfVirtualFiles(), 1);
    const std::vector<uint8_t> vob = ReadVirtualFile(*movie, 1);
    ASSERT_FALSE(vob.empty());
    EXPECT_EQ(vob.size() % 2048, 0u);
    // Every unit begins with a navigation pack: pack header, system header, then private stream 2.
    EXPECT_EQ(vob[14 + 24 + 3], 0xBF);
    WriteBytes(disc / "VTS_01_1.VOB", vob);

    const std::string streams = ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                                            Quoted((disc / "VTS_01_1.VOB").string()));
    EXPECT_THAT(streams, HasSubstr("mpeg2video"));
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(disc.string()) + " 2>&1");
    EXPECT_THAT(listing, HasSubstr("Title: 01"));
    EXPECT_THAT(listing, HasSubstr("Title: 02"));
    const size_t second = listing.find("Title: 02");
    ASSERT_NE(second, std::string::npos);
    // Every mark starts a chapter and the title's start one more: 0 s, 2 s and 5 s.
    EXPECT_EQ(CountMatches(listing.substr(0, second), "Chapter: \\d+"), 3) << listing;
    EXPECT_THAT(listing.substr(0, second), ::testing::ContainsRegex("Chapter: 01, Length: 00:00:0[12]"));
    EXPECT_THAT(listing.substr(0, second), ::testing::ContainsRegex("Chapter: 02, Length: 00:00:0[23]"));
    EXPECT_EQ(CountMatches(listing.substr(second), "Chapter: \\d+"), 3) << listing;
    EXPECT_THAT(listing, HasSubstr("Format: NTSC"));
    // The slideshow's VOB walks with its patched navigation packs.
    EXPECT_EQ(
        ShellOutput("ffmpeg -v error -i " + Quoted((disc / "VTS_02_1.VOB").string()) + " -f null - 2>&1"),
        "");
    EXPECT_GT(fServices.spaceAskedFor, 0);
}

// A movie that ffmpeg gave four chapter marks, the first at its start, is a title of four chapters at
// those marks without any setting, in each container that keeps chapters: its own marks are its default.
TEST_F(EncoderTest, AMoviesOwnChapterMarksAreItsChaptersByDefault)
{
    WriteText(fFolder / "marks.txt",
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1500\ntitle=Gate\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3500\ntitle=Yard\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=3500\nEND=5500\ntitle=Hall\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=5500\nEND=7000\ntitle=Tower\n");
    const struct {
        const char* name;
        const char* codecs;
    } kinds[] = {
        {"Tour.mkv", "-c:v mpeg2video -b:v 4M -g 12 -c:a ac3"},
        {"Tour.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac"},
        {"Tour.mov", "-c:v mpeg4 -q:v 4 -c:a pcm_s16le"},
    };
    ASSERT_EQ(fPrefs.GetChapterMarkersInterval(), -1);
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path clip = fFolder / kind.name;
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000 -i " +
                    Quoted((fFolder / "marks.txt").string()) +
                    " -map 0:v -map 1:a -map_chapters 2 -vf noise=alls=16:allf=t -t 7 " + kind.codecs + " " +
                    Quoted(clip.string()));
        ASSERT_EQ(CountMatches(ShellOutput("ffprobe -v error -show_chapters " + Quoted(clip.string())),
                               "\\[CHAPTER\\]"),
                  4);
        auto* movie = dynamic_cast<VeskoMediaAssetMovie*>(Add(clip));
        ASSERT_NE(movie, nullptr);
        EXPECT_EQ(movie->GetChapterMinutes(), 0);

        const fs::path disc = Encode().GetPOSIXPath();
        const std::string listing = ShellOutput("lsdvd -x " + Quoted(disc.string()) + " 2>&1");
        EXPECT_EQ(CountMatches(listing, "Chapter: \\d+"), 4) << listing;
        for (const char* chapter : {"Chapter: 01, Length: 00:00:01", "Chapter: 02, Length: 00:00:0[12]",
                                    "Chapter: 03, Length: 00:00:0[12]"})
            EXPECT_THAT(listing, ::testing::ContainsRegex(chapter)) << listing;
        fList.DisposeAllAssets();
    }
}

// NTSC footage on a PAL disc asks; switching holds for the encode only, and the cancelling button
// cancels before any job exists. Mixed sources ask whether to go on.
TEST_F(EncoderTest, SourcesOfTheOtherStandardAreAskedAbout)
{
    fPrefs.SetTVFormat(kTVStandardPAL);
    VeskoMediaAsset* movie = Add(MakeClip("Porch.mpg", "352x240", "30000/1001", 1.5));
    {
        fServices.answer = 3;
        StPrepareMediaAssets prepared(fList, nullptr);
        EXPECT_EQ(ErrorOf([&] { UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false); }), 1);
        EXPECT_EQ(fServices.alerts, (std::vector<int16_t>{kAlertNTSCSourcesOnPAL}));
        EXPECT_EQ(movie->GetMediaConverter(), nullptr);
    }
    {
        fServices.answer = 1;
        StPrepareMediaAssets prepared(fList, nullptr);
        EXPECT_GT(UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false), 0);
        EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardNTSC);
        ASSERT_NE(movie->GetMediaConverter(), nullptr);
        EXPECT_EQ(movie->GetMediaConverter()->GetSettings().mVideo.mStandard,
                  kMediaSettingsVideoStandardNTSC);
    }
    EXPECT_EQ(fPrefs.GetTVFormat(), kTVStandardPAL);

    Add(MakeClip("Hall.mpg", "352x288", "25", 1.5));
    fServices.alerts.clear();
    fServices.answer = 2;
    StPrepareMediaAssets prepared(fList, nullptr);
    EXPECT_EQ(ErrorOf([&] { UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false); }), 1);
    EXPECT_EQ(fServices.alerts, (std::vector<int16_t>{kAlertMixedStandards}));
}

// A slideshow counts 100 units a picture, and a movie its job's pass times.
TEST_F(EncoderTest, TheTotalCountsSlidesAndPassTimes)
{
    Add(MakePictureFolder("Trip", 4));
    {
        StPrepareMediaAssets prepared(fList, nullptr);
        EXPECT_EQ(UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false), 400);
    }
    VeskoMediaAsset* movie = Add(MakeClip("Porch.mpg", "352x240", "30000/1001", 1));
    StPrepareMediaAssets prepared(fList, nullptr);
    const int32_t total = UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false);
    ASSERT_NE(movie->GetMediaConverter(), nullptr);
    EXPECT_EQ(total, 400 + movie->GetMediaConverter()->GetTimeForPass0() +
                         movie->GetMediaConverter()->GetTimeForPass1());
    EXPECT_GT(total, 400);
}

TEST_F(EncoderTest, EmptySlideshowsStopTheEncodeWithTheirMessage)
{
    Add(MakeClip("Porch.mpg", "352x240", "30000/1001", 1));
    auto* slideshow = dynamic_cast<VeskoMediaAssetSlideshow*>(Add(MakePictureFolder("Trip", 1)));
    ASSERT_NE(slideshow, nullptr);
    slideshow->DisposeAssetList();
    ASSERT_EQ(slideshow->GetNumberOfItems(), 0);
    StPrepareMediaAssets prepared(fList, nullptr);
    EXPECT_EQ(ErrorOf([&] { UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false); }), 1);
    EXPECT_EQ(fServices.messages, (std::vector<std::pair<int16_t, int16_t>>{
                                      {kEncoderMessagesList, kEncoderMessageEmptySlideshows}}));
    EXPECT_EQ(fList.GetNthAsset(1)->GetMediaConverter(), nullptr);
}

// A multiplexer failure in the first run sets the asset to re-encode and the second run succeeds; a
// failure that carries no code stops the encode instead of leaving the movie off the disc.
TEST_F(EncoderTest, OneMoreRunAfterAStreamErrorAndNoSuccessWithoutCode)
{
    VeskoMediaAsset* movie = Add(MakeClip("Beach.mpg", "720x480", "30000/1001", 2));
    {
        auto progress = std::make_unique<ScriptedProgress>();
        int failures = 0;
        progress->onCheck = [&failures](ScriptedProgress&) {
            if (failures++ == 0)
                LException::Throw(kErrMediaMuxFailure);
        };
        fServices.dialog = std::move(progress);
        UVeskoMediaAssetEncoder::EncodeAssets(fList, false);
        EXPECT_GT(failures, 1);
        EXPECT_TRUE(movie->GetForceReEncoding());
        EXPECT_EQ(movie->GetNumberOfVirtualFiles(), 1);
    }
    {
        auto progress = std::make_unique<ScriptedProgress>();
        progress->onCheck = [](ScriptedProgress&) { throw LException(0); };
        fServices.dialog = std::move(progress);
        int32_t code = 0;
        bool failed = false;
        try {
            UVeskoMediaAssetEncoder::EncodeAssets(fList, false);
        } catch (const LException& failure) {
            failed = true;
            code = failure.GetErrorCode();
        }
        EXPECT_TRUE(failed);
        EXPECT_EQ(code, kErrAssetEncodeFailed);
    }
}

// A movie cut off part way, as a download that stopped leaves it, stops the encode on every kind of
// disc with a message that says which of the disc's files it was.
TEST_F(EncoderTest, AMovieCutOffStopsTheEncodeNamingIt)
{
    const fs::path whole = fFolder / "whole.mkv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440 "
                "-vf noise=alls=16:allf=t -t 8 -c:v libx264 -preset ultrafast -c:a aac " +
                Quoted(whole.string()));
    ASSERT_GT(fs::file_size(whole), 100'000u);
    const fs::path cut = fFolder / "Garden Party.mkv";
    fs::copy_file(whole, cut);
    fs::resize_file(cut, fs::file_size(whole) / 3);

    for (const EVideoDiscFormat format : {kVideoFormatDVD, kVideoFormatVCD}) {
        fList.DisposeAllAssets();
        fPrefs.SetVideoFormat(format);
        Add(cut);
        const CaughtFailure failure = FailureOf([&] { Encode(); });
        EXPECT_EQ(failure.code, kErrEndOfFile) << format;
        EXPECT_THAT(failure.message, HasSubstr("“Garden Party” could not be read to the end")) << format;
    }
}

// A movie on a disk that fails its reads over 64 KB, at its start, middle and end, stops the encode of
// a DVD and of a Video CD with a failure that names the file, the byte and a read error, and leaves no
// VOB or VIDEO_TS folder. A read error part way was taken for the movie's end.
TEST_F(EncoderTest, AMovieWhoseReadsFailStopsTheEncodeNamingThePlace)
{
    if (!FailingReads::Available())
        GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
    const fs::path sources = fFolder / "sources";
    fs::create_directory(sources);
    const fs::path movie = sources / "Garden Party.mkv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=frequency=440 "
                "-vf noise=alls=16:allf=t -t 8 -c:v libx264 -preset ultrafast -c:a aac " +
                Quoted(movie.string()));
    const int64_t size = int64_t(fs::file_size(movie));
    constexpr int64_t kDamage = 64 * 1024;
    ASSERT_GT(size, 8 * kDamage);
    for (const EVideoDiscFormat format : {kVideoFormatDVD, kVideoFormatVCD}) {
        for (const int64_t offset : {int64_t(0), size / 2, size - kDamage}) {
            SCOPED_TRACE("format " + std::to_string(int(format)) + " damaged at " + std::to_string(offset));
            FailingReads damaged(sources, {{movie.filename().string(), offset, kDamage}});
            fList.DisposeAllAssets();
            fPrefs.SetVideoFormat(format);
            const CaughtFailure failure = FailureOf([&] {
                Add(damaged / movie.filename());
                Encode();
            });
            EXPECT_GT(damaged.FailedReads(), 0);
            EXPECT_NE(failure.code, kNoErr);
            EXPECT_THAT(failure.message, HasSubstr("read error at byte ")) << failure.place;
            EXPECT_THAT(failure.message, HasSubstr("Garden Party.mkv"));
            if (fs::exists(fFolder / "items"))
                for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fFolder / "items")) {
                    EXPECT_NE(entry.path().extension(), ".VOB") << entry.path();
                    EXPECT_FALSE(entry.is_directory()) << entry.path();
                }
        }
    }
}

// A slideshow cancelled after its first slide leaves no VOB that could be taken for a whole one, and
// no VIDEO_TS folder.
TEST_F(EncoderTest, ACancelledSlideshowLeavesNoVOB)
{
    Add(MakePictureFolder("Trip", 3));
    ScriptedProgress progress;
    progress.onCheck = [](ScriptedProgress& self) {
        if (self.checks > 1)
            LException::Throw(kErrUserCanceled);
    };
    EXPECT_EQ(ErrorOf([&] { Encode(&progress); }), kErrUserCanceled);
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(fFolder / "items")) {
        EXPECT_NE(entry.path().extension(), ".VOB") << entry.path();
        EXPECT_FALSE(entry.is_directory()) << entry.path();
    }
}

// A Video CD or Super Video CD gets one virtual track per movie, in the disc's stream format as ffprobe
// reads it, and still segments for the slideshow's pictures.
TEST_F(EncoderTest, VideoCDTracksAreTheDiscsStreams)
{
    struct Case {
        EVideoDiscFormat format;
        const char* video;
    };
    for (const Case& c :
         {Case{kVideoFormatVCD, "mpeg1video,352,240"}, Case{kVideoFormatSVCD, "mpeg2video,480,480"}}) {
        fList.DisposeAllAssets();
        fPrefs.SetVideoFormat(c.format);
        VeskoMediaAsset* movie = Add(MakeClip("Porch.mpg", "720x480", "30000/1001", 2));
        Add(MakePictureFolder("Trip", 2));
        Encode();
        ASSERT_EQ(movie->GetNumberOfVirtualFiles(), 1);
        const std::vector<uint8_t> track = ReadVirtualFile(*movie, 1);
        ASSERT_FALSE(track.empty());
        EXPECT_EQ(int64_t(track.size()), movie->GetFinalByteSize());
        WriteBytes(fFolder / "track.mpg", track);
        const std::string streams =
            ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                        Quoted((fFolder / "track.mpg").string()));
        EXPECT_THAT(streams, HasSubstr(c.video)) << c.format;
        EXPECT_THAT(streams, HasSubstr("mp2")) << c.format;
    }
}

// A stream already made for the disc goes on as it is: a Super Video CD counts only the time of
// scanning it, a Video CD nothing, and the track's bytes are the file's.
TEST_F(EncoderTest, DiscReadyStreamsPassThroughUnchanged)
{
    struct Case {
        EVideoDiscFormat format;
        const char* target;
        const char* size;
    };
    for (const Case& c :
         {Case{kVideoFormatVCD, "ntsc-vcd", "352x240"}, Case{kVideoFormatSVCD, "ntsc-svcd", "480x480"}}) {
        fList.DisposeAllAssets();
        fPrefs.SetVideoFormat(c.format);
        const fs::path clip = fFolder / (std::string(c.target) + ".mpg");
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::string(c.size) +
            ":rate=30000/1001 -f lavfi -i sine=frequency=330:sample_rate=44100 -vf noise=alls=16:allf=t "
            "-t 2 -target " +
            c.target + " " + Quoted(clip.string()));
        VeskoMediaAsset* movie = Add(clip);
        StPrepareMediaAssets prepared(fList, nullptr);
        const int32_t total = UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false);
        ASSERT_NE(movie->GetMediaConverter(), nullptr);
        const int64_t bytes = int64_t(fs::file_size(clip));
        EXPECT_EQ(total,
                  c.format == kVideoFormatSVCD ? movie->GetMediaConverter()->GetTimeForScanning(bytes) : 0)
            << c.target;
        TFSSpec folder;
        UVeskoMediaAssetEncoder::EncodeAssets(fList, nullptr, &folder, false);
        ASSERT_EQ(movie->GetNumberOfVirtualFiles(), 1) << c.target;
        EXPECT_EQ(movie->GetFinalByteSize(), bytes);
        VirtualFileContents* track = movie->GetIndVirtualFile(1);
        std::vector<uint8_t> read(static_cast<size_t>(bytes));
        track->Open();
        track->Read(read.data(), bytes);
        track->Close();
        EXPECT_EQ(read, ReadBytes(clip)) << c.target;
    }
}

// A title from another tool's DVD preset declares a 9 Mbit/s peak, which the disc allows, and averages
// far less than a new encoding would be given: the video disc only re-multiplexes it, keeping its
// pictures, where it was encoded again at four times the size.
TEST_F(EncoderTest, ADVDPresetTitleIsOnlyRemultiplexed)
{
    const struct {
        const char* preset;
        const char* size;
        const char* rate;
        int32_t standard;
        const char* format;
        int32_t audio;  // the sound asked for: linear PCM, AC-3
    } cases[] = {
        {"ntsc-dvd", "720x480", "30000/1001", kTVStandardNTSC, "NTSC", 1},
        {"ntsc-dvd", "720x480", "30000/1001", kTVStandardNTSC, "NTSC", 2},
        {"pal-dvd", "720x576", "25", kTVStandardPAL, "PAL", 2},
        {"pal-dvd -c:a mp2 -b:a 224k -ac 2", "720x576", "25", kTVStandardPAL, "PAL", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.preset);
        fList.DisposeAllAssets();
        fPrefs.SetTVFormat(c.standard);
        fPrefs.SetAudioFormat(c.audio);
        // The rate the disc was fitted to, at the top of the ladder the fitting offers.
        fList.SetMaxVideoBitRate(8000000);
        const fs::path clip = fFolder / "preset.mpg";
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=" + std::string(c.size) + ":rate=" + c.rate +
            " -f lavfi -i sine=frequency=1000:sample_rate=48000:beep_factor=4 -vf noise=alls=16:allf=t "
            "-t 3 -target " +
            c.preset + " " + Quoted(clip.string()));
        VeskoMediaAsset* movie = Add(clip);
        StPrepareMediaAssets prepared(fList, nullptr);
        UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false);
        ASSERT_NE(movie->GetMediaConverter(), nullptr);
        EXPECT_FALSE(movie->GetMediaConverter()->GetVideoNeedsReEncoding());
        TFSSpec folder;
        UVeskoMediaAssetEncoder::EncodeAssets(fList, nullptr, &folder, false);
        ASSERT_EQ(movie->GetNumberOfVirtualFiles(), 1);
        const fs::path vob = fs::path(folder.GetPOSIXPath()) / "VTS_01_1.VOB";
        WriteBytes(vob, ReadVirtualFile(*movie, 1));
        EXPECT_LT(fs::file_size(vob), fs::file_size(clip) * 11 / 10);
        const auto pictures = [](const fs::path& file) {
            return ShellOutput("ffmpeg -nostdin -v error -i " + Quoted(file.string()) +
                               " -map 0:v -f framemd5 - | grep -v '^#'");
        };
        EXPECT_EQ(pictures(vob), pictures(clip));
        const std::string listing = ShellOutput("lsdvd -x " + Quoted(folder.GetPOSIXPath()) + " 2>&1");
        EXPECT_THAT(listing, ::testing::ContainsRegex("Title: 01, Length: 00:00:0[23]"));
        EXPECT_THAT(listing, HasSubstr(std::string("Format: ") + c.format));
    }
}

// The mean volume in dB of `file`'s sound through `filter`.
double VolumeThrough(const fs::path& file, const std::string& filter)
{
    const std::string report = ShellOutput("ffmpeg -nostdin -i " + Quoted(file.string()) +
                                           " -map 0:a:0 -af " + filter + ",volumedetect -f null - 2>&1");
    std::smatch m;
    return std::regex_search(report, m, std::regex("mean_volume: (-?[0-9.]+) dB")) ? std::stod(m[1]) : -200;
}

// A movie's second sound track, chosen by the user, is the one on the disc: the movie library took the
// track it thought best, the first here, whatever was chosen and shown.
TEST_F(EncoderTest, TheChosenSoundTrackOfAMovieIsTheOneOnTheDisc)
{
    const fs::path movie = fFolder / "Travels.mkv";
    // English at 1 kHz in 5.1, German at 330 Hz in mono, as a muxing tool tags them.
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                "sine=frequency=1000:sample_rate=48000 -f lavfi -i sine=frequency=330:sample_rate=48000 -vf "
                "noise=alls=16:allf=t -filter_complex '[1:a]pan=5.1(side)|FL=c0|FR=c0|FC=c0[en]' -map 0:v "
                "-map '[en]' -map 2:a -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a:0 ac3 "
                "-c:a:1 libvorbis -metadata:s:a:0 language=eng -metadata:s:a:1 language=ger " +
                Quoted(movie.string()));
    VeskoMediaAsset* asset = Add(movie);
    ASSERT_TRUE(asset->GetAudioFileInfo()->SetCurrentAudioInfo(1));
    asset->SetAudioStreamIndex(1);
    const fs::path vob = EncodeOneTitle(*asset);
    const double low = VolumeThrough(vob, "lowpass=f=500:p=2,lowpass=f=500:p=2");
    const double high = VolumeThrough(vob, "highpass=f=700:p=2,highpass=f=700:p=2");
    EXPECT_GT(low, high + 20) << "below 500 Hz " << low << " dB, above 700 Hz " << high << " dB";
}

// A movie whose only sound is 5.1 keeps its six channels, in AC-3, on the disc: a 5.1 AAC track and a
// 5.1 AC-3 track of 640 kbit/s came out as AC-3 stereo at 192 kbit/s. ffprobe reads the title's sound
// and lsdvd its IFO.
TEST_F(EncoderTest, AMovieWhoseOnlySoundIsSurroundKeepsItsChannels)
{
    const struct {
        const char* name;
        const char* codecs;
    } cases[] = {{"Surround.mp4", "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 384k"},
                 {"Surround.mpg", "-c:v mpeg2video -b:v 5000k -c:a ac3 -b:a 640k -f dvd"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path movie = fFolder / c.name;
        ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                    "sine=frequency=440:sample_rate=48000 -vf noise=alls=16:allf=t -filter_complex "
                    "'[1:a]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[a]' -map 0:v -map '[a]' -t 2 " +
                    std::string(c.codecs) + " " + Quoted(movie.string()) + " 2>/dev/null");
        ASSERT_EQ(
            ShellOutput("ffprobe -v error -select_streams a -show_entries stream=channels -of csv=p=0 " +
                        Quoted(movie.string())),
            "6\n");
        VeskoMediaAsset* asset = Add(movie);
        const TFSSpec folder = Encode();
        ASSERT_EQ(asset->GetNumberOfVirtualFiles(), 1);
        const fs::path disc = folder.GetPOSIXPath();
        WriteBytes(disc / "VTS_01_1.VOB", ReadVirtualFile(*asset, 1));
        EXPECT_EQ(
            ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels -of "
                        "csv=p=0 " +
                        Quoted((disc / "VTS_01_1.VOB").string())),
            "ac3,6\n");
        EXPECT_THAT(ShellOutput("lsdvd -a " + Quoted(disc.string()) + " 2>/dev/null"),
                    HasSubstr("Format: ac3, Frequency: 48000, Quantization: drc, Channels: 6"));
        fList.DisposeAllAssets();
    }
}

// A movie of three sound tracks, 5.1, mono and stereo, keeps all three in AC-3, each at the rate of its
// own channels: the mono and stereo ones were coded at the 5.1 track's 448 kbit/s. ffprobe reads the
// title's streams.
TEST_F(EncoderTest, EachSoundTrackIsCodedAtTheRateOfItsChannels)
{
    const fs::path movie = fFolder / "Three.mkv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                "anoisesrc=color=pink:amplitude=0.2:sample_rate=48000 -f lavfi -i "
                "sine=frequency=330:sample_rate=48000 -vf noise=alls=16:allf=t -filter_complex "
                "'[1:a]asplit=3[s][m][t];[s]pan=5.1|c0=c0|c1=c0|c2=c0|c3=c0|c4=c0|c5=c0[six];"
                "[m]pan=mono|c0=c0[one];[t][2:a]amerge=inputs=2[two]' -map 0:v -map '[six]' -map '[one]' "
                "-map '[two]' -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 256k "
                "-metadata:s:a:0 language=eng -metadata:s:a:1 language=ita -metadata:s:a:2 language=spa " +
                Quoted(movie.string()));
    const fs::path vob = EncodeOneTitle(*Add(movie));
    EXPECT_EQ(
        ShellOutput("ffprobe -v error -select_streams a -show_entries stream=codec_name,channels,bit_rate "
                    "-of csv=p=0 " +
                    Quoted(vob.string()) + " | sort"),
        "ac3,1,128000\nac3,2,192000\nac3,6,448000\n");
}

// A film of three languages on a Super Video CD, which holds two sound tracks, keeps the first two and
// says which one it leaves out; ffprobe counts the disc stream's tracks.
TEST_F(EncoderTest, ASoundTrackTheDiscHasNoRoomForIsNamed)
{
    fPrefs.SetVideoFormat(kVideoFormatSVCD);
    const fs::path movie = fFolder / "Film.mkv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i "
                "sine=frequency=440:sample_rate=48000 -f lavfi -i sine=frequency=550:sample_rate=48000 -f "
                "lavfi -i sine=frequency=660:sample_rate=48000 -vf noise=alls=16:allf=t -map 0:v -map 1:a "
                "-map 2:a -map 3:a -t 2 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac "
                "-metadata:s:a:0 language=eng -metadata:s:a:1 language=fre -metadata:s:a:2 language=spa " +
                Quoted(movie.string()));
    Add(movie);
    Encode();
    const auto named = std::find(fServices.messages.begin(), fServices.messages.end(),
                                 std::pair{kEncoderNoAC3List, kEncoderMessageTracksLeftOut});
    ASSERT_NE(named, fServices.messages.end());
    const EncoderParams& params = fServices.messageParams[size_t(named - fServices.messages.begin())];
    EXPECT_EQ(params[0], TCFString("Film"));
    EXPECT_EQ(params[1], TCFString("2"));
    EXPECT_EQ(params[2], TCFString("track 3 (Spanish)"));
    EXPECT_THAT(TCFString(kEncoderNoAC3List, kEncoderMessageTracksLeftOut).UTF8(),
                HasSubstr("no room for its ^2"));
}

// The settings follow the source and the preferences: a wide PAL recording makes 16:9 PAL video at the
// chosen quality, and an AC-3 choice without an AC-3 encoder falls back to linear PCM for good.
TEST_F(EncoderTest, TheSettingsFollowTheSourceAndThePreferences)
{
    fPrefs.SetTVFormat(kTVStandardPAL);
    fPrefs.SetAudioFormat(2);
    const fs::path clip = fFolder / "Wide.mpg";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -f lavfi -i "
        "sine=frequency=220:sample_rate=48000 -vf noise=alls=14:allf=t -aspect 16:9 -t 1.5 -c:v mpeg2video "
        "-b:v 5M -c:a mp2 -f vob " +
        Quoted(clip.string()));
    VeskoMediaAsset* movie = Add(clip);
    StPrepareMediaAssets prepared(fList, nullptr);
    EXPECT_GT(UVeskoMediaAssetEncoder::PrepareAndGetMaxProgress(fList, false), 0);
    ASSERT_NE(movie->GetMediaConverter(), nullptr);
    const TMediaSettingsSystem& settings = movie->GetMediaConverter()->GetSettings();
    EXPECT_TRUE(settings.mVideo.mAspect16x9);
    EXPECT_EQ(settings.mVideo.mStandard, kMediaSettingsVideoStandardPAL);
    EXPECT_NE(settings.mAudio.mFormat, kMediaSettingsAudioFormatAC3);
    EXPECT_EQ(fServices.messages,
              (std::vector<std::pair<int16_t, int16_t>>{{kEncoderNoAC3List, kEncoderMessageNoAC3}}));
    EXPECT_THAT(TCFString(kEncoderNoAC3List, kEncoderMessageNoAC3).UTF8(), HasSubstr("AC-3"));
    EXPECT_EQ(fPrefs.GetAudioFormat(), 1);
    EXPECT_TRUE(fServices.alerts.empty());
}

// A picture damaged after it was added (cut short, as a copy that stopped leaves it) fails the DVD's
// write with a message that names the item and says what went wrong.
TEST_F(EncoderTest, APictureDamagedAfterItWasAddedFailsTheWriteNamingIt)
{
    const fs::path whole = fFolder / "whole.jpg";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=1023x767,noise=alls=30:allf=t -frames:v 1 " +
                Quoted(whole.string()));
    const fs::path picture = fFolder / "Harbour at Dawn.jpg";
    const fs::path cut = fFolder / "cut.jpg";
    ShellOutput("head -c 3000 " + Quoted(whole.string()) + " > " + Quoted(cut.string()));
    // ffmpeg itself finds no picture in what is left.
    ASSERT_EQ(
        ShellOutput("ffmpeg -v quiet -i " + Quoted(cut.string()) + " -f framecrc - | grep -c '^0,' || true"),
        "0\n");
    fPrefs.SetVideoFormat(kVideoFormatDVD);
    fs::copy_file(whole, picture);
    Add(picture);
    fs::copy_file(cut, picture, fs::copy_options::overwrite_existing);
    const CaughtFailure failure = FailureOf([&] { Encode(); });
    EXPECT_NE(failure.code, kNoErr);
    EXPECT_THAT(failure.message, HasSubstr("“Harbour at Dawn” could not be written: "));
    EXPECT_THAT(failure.message, HasSubstr("no video"));
}
