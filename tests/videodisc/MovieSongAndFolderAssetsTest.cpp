// The items that play as movies: a movie's length, size and chapters, a song's picture, size and sound
// mode, a music folder's songs, texts and its one movie for discs without still cells. Inputs are made
// by ffmpeg and ImageMagick; identify, ffprobe and Python's plistlib judge what comes out.

#include "AssetFixtures.h"
#include "core/prefs/CVeskoPrefs.h"
#include "core/types/AliasRecord.h"
#include "disc/UDisc.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace AssetFixtures;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

constexpr int64_t kSecond = 90000;

// The messages the disc model would show, noted instead.
class MessageLog : public IDiscMessages {
public:
    MessageLog() : fPrevious(UDisc::SetMessages(this)) {}
    ~MessageLog() override { UDisc::SetMessages(fPrevious); }
    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;
    void PostMessage(int16_t list, int16_t index, const std::array<TCFString, 4>&) override
    {
        messages.emplace_back(list, index);
    }
    std::vector<std::pair<int16_t, int16_t>> messages;

private:
    IDiscMessages* fPrevious = nullptr;
};

class PlayingAssetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fSavedPrefs = std::exchange(gPrefs, &fPrefs);
        fPrefs.SetVideoFormat(kVideoFormatDVD);
        UMediaConvertedItems::SetFolder((fFolder / "items").string());
        const fs::path source = ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
        SetDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(
            (source / "../../resources/pictures" / kDefaultAudioImageName).lexically_normal().string()));
    }
    void TearDown() override
    {
        SetDefaultAudioImageSpec(TFSSpec());
        gPrefs = fSavedPrefs;
    }

    std::unique_ptr<VeskoMediaAsset> AssetOf(const fs::path& file)
    {
        std::unique_ptr<CFileInfo> info = Probe(file);
        return UVeskoMediaAsset::CreateMediaAsset(*info, false);
    }
    // A saved asset's property list as Python's plistlib reads it: `expression` over the dictionary d.
    std::string Plist(const VeskoMediaAsset& asset, const std::string& expression)
    {
        CCFDictionary saved;
        asset.Save(saved.GetMutableDictionaryRef(true));
        std::vector<uint8_t> bytes;
        EXPECT_EQ(saved.WriteToData(platform::PlistFormat::kXml, bytes), 0);
        const fs::path file = fFolder / "asset.plist";
        WriteBytes(file, bytes);
        return ShellOutput("python3 -c " +
                           Quoted("import plistlib,sys; d = plistlib.load(open(sys.argv[1], 'rb')); print(" +
                                  expression + ")") +
                           " " + Quoted(file.string()));
    }
    // An MP3 of a short tune with a photograph-like cover of `size` in its tags.
    void MakeCoveredSong(const fs::path& song, const std::string& size, int seed)
    {
        const fs::path cover = fFolder / ("cover" + std::to_string(seed) + ".jpg");
        ShellOutput("convert -size " + size + " -seed " + std::to_string(seed) +
                    " plasma:fractal +noise Gaussian -quality 50 " + Quoted(cover.string()));
        const fs::path tune = fFolder / ("tune" + std::to_string(seed) + ".wav");
        MakeTune(tune, 2);
        ShellOutput("ffmpeg -v error -y -i " + Quoted(tune.string()) + " -i " + Quoted(cover.string()) +
                    " -map 0:a -map 1:v -c:v copy -disposition:v attached_pic -metadata title=" +
                    Quoted(song.stem().string()) + " " + Quoted(song.string()));
    }
    std::vector<fs::path> ConvertedItems(const std::string& extension)
    {
        std::vector<fs::path> found;
        // A file's side file of its type and creator ("._NAME") goes with it and is not an item.
        for (const auto& entry : fs::directory_iterator(UMediaConvertedItems::GetFolder()))
            if (entry.path().extension() == extension && entry.path().filename().string().rfind("._", 0) != 0)
                found.push_back(entry.path());
        return found;
    }

    TempFolder fFolder;
    CVeskoPrefs fPrefs{false};
    CVeskoPrefs* fSavedPrefs = nullptr;
};

TMediaSettingsSystem VideoCDSettings(int32_t muxRate)
{
    TMediaSettingsSystem settings;
    settings.mSystemType = kMediaSettingsSystemVCD;
    settings.mMux.mMuxRate = muxRate;
    return settings;
}

// An end at or before the start plays the whole movie: its length and its Video CD estimate alike.
TEST_F(PlayingAssetsTest, AMovieLastsItsRangeWhenItStartsBeforeItEndsElseItsWholeLength)
{
    MakeMPEG(fFolder / "Pier.mpg", 10);
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(fFolder / "Pier.mpg");
    struct Case {
        int64_t start;
        int64_t end;
        int32_t seconds;
    };
    for (const Case& c : {Case{0, 0, 10}, Case{2, 5, 3}, Case{5, 5, 10}, Case{6, 2, 10}, Case{4, 0, 10}}) {
        asset->SetStartTime90000(c.start * kSecond);
        asset->SetEndTime90000(c.end * kSecond);
        EXPECT_EQ(asset->GetDurationSeconds(), c.seconds) << c.start << "-" << c.end;
        TMediaSettingsSystem vcd = VideoCDSettings(1411200);
        const int64_t estimate = asset->GetEstimatedSize(vcd);
        const int64_t played =
            c.start < c.end ? (c.end - c.start) * kSecond : asset->GetFileInfo()->GetDuration();
        EXPECT_EQ(estimate, played * vcd.mMux.mMuxRate / 8 / kSecond) << c.start << "-" << c.end;
        // Only the length and the mux rate count on a Video CD, not the streams' rates.
        vcd.mVideo.SetAllBitRates(9000000);
        vcd.mAudio.mBitRate = 384000;
        EXPECT_EQ(asset->GetEstimatedSize(vcd), estimate);
    }
}

// A new movie takes the chapter interval of the preferences; a project keeps its own.
TEST_F(PlayingAssetsTest, ChaptersFollowTheIntervalOrTheMoviesOwnChapterTrack)
{
    const fs::path clip = fFolder / "Walk.mpg";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x240:rate=30000/1001 -vf noise=alls=12:allf=t "
        "-t 130 -c:v mpeg2video -b:v 200k -an -f vob " +
        Quoted(clip.string()));
    ASSERT_EQ(fPrefs.GetChapterMarkersInterval(), -1);
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(clip);
    auto& movie = dynamic_cast<VeskoMediaAssetMovie&>(*asset);
    std::vector<ChapterMarkersSample> chapters;
    movie.GetChapterSamples(chapters);
    EXPECT_EQ(movie.GetChapterMinutes(), -1);
    EXPECT_TRUE(chapters.empty());

    struct Case {
        int32_t minutes;
        std::vector<int64_t> starts;
    };
    for (const Case& c :
         {Case{1, {0, 60 * kSecond, 120 * kSecond}}, Case{2, {0, 120 * kSecond}}, Case{61, {}}}) {
        movie.SetChapterMinutes(c.minutes);
        movie.GetChapterSamples(chapters);
        std::vector<int64_t> starts;
        for (const ChapterMarkersSample& chapter : chapters)
            starts.push_back(chapter.time);
        EXPECT_EQ(starts, c.starts) << c.minutes;
    }

    movie.SetChapterMinutes(5);
    movie.AddSceneIndexTime(7 * kSecond);
    EXPECT_EQ(Plist(movie, "d['chapter minutes'], d['scenes']"), "5 [630000]\n");
    fPrefs.SetChapterMarkersInterval(2);
    std::unique_ptr<VeskoMediaAsset> reopened = RoundTrip(movie);
    EXPECT_EQ(dynamic_cast<VeskoMediaAssetMovie&>(*reopened).GetChapterMinutes(), 5);

    // With the interval 0 a movie takes the chapters of its own chapter track.
    fPrefs.SetChapterMarkersInterval(0);
    const fs::path chaptered = fFolder / "Tour.mp4";
    WriteText(fFolder / "chapters.txt",
              ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\ntitle=Gate\n"
              "[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\nEND=4000\ntitle=Tower\n");
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -i " +
                Quoted((fFolder / "chapters.txt").string()) + " -map 0:v -map_chapters 1 -t 4 -c:v mpeg4 " +
                Quoted(chaptered.string()));
    std::unique_ptr<VeskoMediaAsset> tour = AssetOf(chaptered);
    tour->GetChapterSamples(chapters);
    ASSERT_EQ(chapters.size(), 2u);
    EXPECT_EQ(chapters[1].time, 2 * kSecond);
    EXPECT_EQ(chapters[1].name, TCFString("Tower"));
}

// Holiday.scc beside Holiday.mpg is its caption file; Holiday.mpg.scc is not looked for.
TEST_F(PlayingAssetsTest, TheCaptionFileIsTheMoviesNameWithoutItsExtension)
{
    MakeMPEG(fFolder / "Holiday.mpg", 2);
    const std::string captions = "Scenarist_SCC V1.0\r\n\r\n00:00:00;10\t9420 9420 c845 4c4c 4f80 942f\r\n";
    WriteText(fFolder / "Holiday.mpg.scc", captions);
    std::vector<ClosedCaptionSample> samples;
    AssetOf(fFolder / "Holiday.mpg")->GetClosedCaptionSamples(samples);
    EXPECT_TRUE(samples.empty());
    WriteText(fFolder / "Holiday.scc", captions);
    std::unique_ptr<VeskoMediaAsset> movie = AssetOf(fFolder / "Holiday.mpg");
    movie->GetClosedCaptionSamples(samples);
    ASSERT_EQ(samples.size(), 1u);
    EXPECT_EQ(samples[0].time, 10 * 3003);
    EXPECT_EQ(movie->GetCaptionLabel(), TCFString("closed captions"));
}

// A cover of about 4 KB in an MP3's tags becomes a JPEG in the converted-items folder, the song's
// picture; it is no picture of the user's, so the project keeps only the sound, and reopening it takes
// the same file again.
TEST_F(PlayingAssetsTest, ASongsCoverIsWrittenToTheConvertedItemsAsItsPicture)
{
    const fs::path cover = fFolder / "cover.jpg";
    ShellOutput("convert -size 160x160 -seed 3 plasma:fractal +noise Gaussian -quality 50 " +
                Quoted(cover.string()));
    const auto coverBytes = fs::file_size(cover);
    ASSERT_GT(coverBytes, 2500u);
    ASSERT_LT(coverBytes, 6500u);
    MakeTune(fFolder / "tune.wav", 3);
    const fs::path song = fFolder / "Lighthouse.mp3";
    ShellOutput("ffmpeg -v error -y -i " + Quoted((fFolder / "tune.wav").string()) + " -i " +
                Quoted(cover.string()) +
                " -map 0:a -map 1:v -c:v copy -disposition:v attached_pic -metadata "
                "title=Lighthouse -metadata artist=Wren " +
                Quoted(song.string()));

    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(song);
    ASSERT_TRUE(asset->IsSoundFileAsset());
    const std::vector<fs::path> pictures = ConvertedItems(".jpg");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].filename(), "Lighthouse.jpg");
    EXPECT_EQ(ShellOutput("identify -format '%m %wx%h' " + Quoted(pictures[0].string())), "JPEG 160x160");
    EXPECT_EQ(ReadBytes(pictures[0]), ReadBytes(cover));
    EXPECT_TRUE(asset->HasNonGenericPreview());
    EXPECT_EQ(asset->GetPreview().width(), asset->GetPreview().height())
        << "the square cover, not the default";
    EXPECT_EQ(Plist(*asset, "'audio file' in d, 'file' in d"), "False True\n");

    std::unique_ptr<VeskoMediaAsset> reopened = RoundTrip(*asset);
    EXPECT_TRUE(reopened->HasNonGenericPreview());
    EXPECT_EQ(ConvertedItems(".jpg").size(), 1u) << "the cover taken out before is taken again";
}

// The key song's picture stands for the folder; the project keeps which song it is.
TEST_F(PlayingAssetsTest, TheKeySongIsSavedAsThePreviewTimeAndComesBack)
{
    const fs::path folder = fFolder / "Coast";
    fs::create_directories(folder);
    MakeTune(folder / "1 Fog.mp3", 2);
    MakeCoveredSong(folder / "2 Cliffs.mp3", "120x90", 5);
    MakeCoveredSong(folder / "3 Gulls.mp3", "100x100", 6);
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(folder);
    auto& music = dynamic_cast<VeskoMediaAssetMusicFolder&>(*asset);
    ASSERT_EQ(music.GetNumberOfItems(), 3);
    // Song 1 has no picture of its own: the folder shows the generic one and has no key song.
    EXPECT_EQ(music.GetKeySongIndex(), 0);
    music.SetKeySongIndex(3);
    EXPECT_EQ(music.GetKeySong(), music.GetNthSong(3));
    EXPECT_EQ(music.GetPreview(), music.GetNthSong(3)->GetPreview());
    EXPECT_EQ(Plist(music, "d['preview time']"), "3\n");
    std::unique_ptr<VeskoMediaAsset> reopened = RoundTrip(music);
    auto& back = dynamic_cast<VeskoMediaAssetMusicFolder&>(*reopened);
    EXPECT_EQ(back.GetKeySongIndex(), 3);
    EXPECT_EQ(back.GetPreview().size(), back.GetNthSong(3)->GetPreview().size());
    back.SetKeySong(nullptr);
    EXPECT_EQ(back.GetKeySongIndex(), 0);
}

// A song whose file goes away while its project is open is saved with the reference it was taken with:
// its id, size and date as stat tells them, so that the reopened project can find the moved file by its
// id and know it for the same file; a song given a picture of the user's own keeps its sound's the same way.
TEST_F(PlayingAssetsTest, ASongThatWentAwayIsSavedWithItsIdSizeAndDate)
{
    for (const bool ownPicture : {false, true}) {
        SCOPED_TRACE(ownPicture ? "with a picture of its own" : "alone");
        const fs::path song = fFolder / (ownPicture ? "Cliffs.mp3" : "Fog.mp3");
        MakeTune(song, 2);
        const std::string statted = ShellOutput("stat -c '%i %s %Y' " + Quoted(song.string()));
        std::unique_ptr<VeskoMediaAsset> asset = AssetOf(song);
        ASSERT_TRUE(asset && asset->IsSoundFileAsset());
        if (ownPicture) {
            MakePicture(fFolder / "Cliffs.jpg", "640x480");
            dynamic_cast<VeskoMediaAssetSoundFile&>(*asset).SetPictureFileInfo(
                Probe(fFolder / "Cliffs.jpg").get());
        }
        fs::create_directories(fFolder / "Kept");
        fs::rename(song, fFolder / "Kept" / song.filename());

        CCFDictionary saved;
        asset->Save(saved.GetMutableDictionaryRef(true));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(
            saved.GetDataHandle(ownPicture ? MediaAssetKeys::kAudioFile : MediaAssetKeys::kFile, bytes));
        AliasRecord record;
        ASSERT_EQ(AliasRecord::Parse(bytes, record), 0);
        EXPECT_EQ(record.absolutePath, song.string());
        ASSERT_TRUE(record.stamp.has_value());
        EXPECT_EQ(std::to_string(record.inode) + " " + std::to_string(record.stamp->size) + " " +
                      std::to_string(record.stamp->modifiedNanoseconds / 1000000000) + "\n",
                  statted);
    }
}

// Ten minutes of 48 kHz 16-bit stereo PCM on a DVD: the sound, 4 % for its packs, and each second its
// page's video and a navigation pack.
TEST_F(PlayingAssetsTest, TenMinutesOfLinearPCMOnADVDAreEstimatedAt162585600Bytes)
{
    MakeTune(fFolder / "Evening.wav", 600, "-ar 22050 -ac 1");
    std::unique_ptr<VeskoMediaAsset> song = AssetOf(fFolder / "Evening.wav");
    ASSERT_EQ(song->GetDurationSeconds(), 600);
    TMediaSettingsSystemDVD dvd(kMediaSettingsVideoStandardNTSC, kMediaSettingsAudioFormatLPCM, 48000, 2, 16);
    ASSERT_EQ(dvd.mAudio.mBitRate, 1536000);
    EXPECT_EQ(song->GetEstimatedSize(dvd), 162585600);
    // The file has no tags: the title is its name and the third line its time.
    EXPECT_EQ(song->GetAssetDescription(1), TCFString("Evening"));
    EXPECT_EQ(song->GetAssetDescription(3), TCFString("10:00"));
}

TEST_F(PlayingAssetsTest, TheSoundModeFollowsTheDiscAndTheSoundPreferences)
{
    struct Case {
        int32_t videoFormat;
        bool fitToDisc;
        int32_t audioFormat;
        int32_t pcmMode;
        double rate;
        uint32_t bits;
    };
    const Case cases[] = {
        {kVideoFormatVCD, false, 1, kDVDPCMMode96_24, 44100, 16},
        {kVideoFormatDVD, true, 1, kDVDPCMMode96_24, 48000, 16},
        {kVideoFormatDVD, false, 2, kDVDPCMMode96_24, 48000, 16},
        {kVideoFormatDVD, false, 1, 0, 48000, 16},
        {kVideoFormatDVD, false, 1, kDVDPCMMode48_24, 48000, 24},
        {kVideoFormatDVD, false, 1, kDVDPCMMode96_24, 96000, 24},
        {kVideoFormatDVD, false, 4, 0, 96000, 24},
        {kVideoFormatDVD, false, 4, kDVDPCMMode48_16, 48000, 16},
    };
    for (const Case& c : cases) {
        fPrefs.SetVideoFormat(c.videoFormat);
        TMediaSettingsPrefs prefs;
        prefs.mFitToDisc = c.fitToDisc;
        prefs.SaveToPrefs();
        fPrefs.SetAudioFormat(c.audioFormat);
        fPrefs.SetDVDPCMMode(c.pcmMode);
        const AudioStreamBasicDescription mode = VeskoMediaAssetSoundFile::GetCurrentSoundMode();
        EXPECT_EQ(mode.mSampleRate, c.rate)
            << c.videoFormat << c.fitToDisc << c.audioFormat << " " << c.pcmMode;
        EXPECT_EQ(mode.mBitsPerChannel, c.bits)
            << c.videoFormat << c.fitToDisc << c.audioFormat << " " << c.pcmMode;
        EXPECT_EQ(mode.mChannelsPerFrame, 2u);
    }
}

// Dropped on the folder, 120 songs give the first 99 and one message that says why.
TEST_F(PlayingAssetsTest, AFolderOf120SongsKeeps99AndSaysSoOnce)
{
    const fs::path folder = fFolder / "Box Set";
    fs::create_directories(folder);
    MakeTune(folder / "000.mp3", 1);
    for (int i = 1; i < 120; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.mp3", i);
        fs::copy_file(folder / "000.mp3", folder / name);
    }
    fs::create_directories(folder / "Extras");
    MakeTune(folder / "Extras" / "bonus.mp3", 1);
    MessageLog log;
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(folder);
    ASSERT_TRUE(asset->IsMusicFolderAsset());
    EXPECT_EQ(asset->GetNumberOfItems(), kMaxSongs);
    EXPECT_EQ(asset->GetNthSubAsset(99)->GetAssetDescription(1), TCFString("098"));
    EXPECT_EQ(log.messages, (std::vector<std::pair<int16_t, int16_t>>{{8117, 49}}));
}

// Songs of 60 and 90 seconds with a pause of 2 play 154 seconds; off DVD-Video they become one movie of
// that length, each page over its sound and the pause, as ffprobe measures it.
TEST_F(PlayingAssetsTest, SongsOf60And90SecondsWithAPauseOf2BecomeOneMovieOf154SecondsOffDVD)
{
    const fs::path folder = fFolder / "Tides";
    fs::create_directories(folder);
    MakeTune(folder / "01 Ebb.mp3", 60, "-metadata title=Ebb -metadata artist=Wren -metadata album=Tides");
    MakeTune(folder / "02 Flow.aiff", 90, "-ar 48000 -metadata title=Flow");
    std::unique_ptr<VeskoMediaAsset> asset = AssetOf(folder);
    auto& music = dynamic_cast<VeskoMediaAssetMusicFolder&>(*asset);
    music.SetSecondsBetweenSongs(2);
    ASSERT_EQ(music.GetNumberOfItems(), 2);
    EXPECT_EQ(music.GetDurationSeconds(), 154);

    fPrefs.SetVideoFormat(kVideoFormatVCD);
    music.PrepareEncoding(nullptr, 0, TCFString(), nullptr);
    ASSERT_TRUE(music.IsPrepared());
    const fs::path movie = music.GetFileInfo()->GetFSSpec().GetPOSIXPath();
    const double seconds = std::strtod(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(movie.string()))
            .c_str(),
        nullptr);
    EXPECT_NEAR(seconds, 154.0, 1.0 / 29.97);
    const std::string streams = ShellOutput(
        "ffprobe -v error -show_entries stream=codec_type,duration -of csv=p=0 " + Quoted(movie.string()));
    EXPECT_THAT(streams, HasSubstr("video")) << streams;
    EXPECT_THAT(streams, HasSubstr("audio")) << streams;
    // Each song's page is shown from its start: the second page at 62 seconds.
    const std::string pictures =
        ShellOutput("ffprobe -v error -select_streams v -show_entries packet=pts_time -of "
                    "csv=p=0 " +
                    Quoted(movie.string()));
    EXPECT_NEAR(std::strtod(pictures.substr(pictures.find('\n') + 1).c_str(), nullptr), 62.0, 0.05)
        << pictures;
    music.DoneEncoding();
    EXPECT_FALSE(music.IsPrepared());
    EXPECT_TRUE(music.GetFileInfo()->GetFSSpec().IsFolder());
}

// The folder's title is the album the songs share, else the artist they share, else a generic title;
// an untouched count follows the songs added, a count the user rewrote stays.
TEST_F(PlayingAssetsTest, AFoldersTextsFollowItsSongsUntilTheUserRewritesThem)
{
    struct Tags {
        const char* artist;
        const char* album;
    };
    struct Case {
        std::vector<Tags> songs;
        const char* title;
    };
    const Case cases[] = {
        {{{"Wren", "Tides"}, {"Ana Sol", "Tides"}, {"Wren", "Tides"}}, "Tides"},
        {{{"Wren", "Tides"}, {"Wren", "Quay"}, {"Wren", "Tides"}}, "Wren"},
        {{{"Wren", "Tides"}, {"Ana Sol", "Quay"}, {"Wren", "Tides"}}, "Music"},
    };
    int made = 0;
    for (const Case& c : cases) {
        VeskoMediaAssetMusicFolder folder;
        for (const Tags& tags : c.songs) {
            const fs::path file = fFolder / ("song" + std::to_string(made++) + ".mp3");
            MakeTune(file, 1,
                     "-metadata artist=" + Quoted(tags.artist) + " -metadata album=" + Quoted(tags.album));
            std::unique_ptr<CFileInfo> info = Probe(file);
            auto song = std::make_unique<VeskoMediaAssetSoundFile>();
            song->InitializeWithFileInfo(*info);
            folder.AddSong(std::move(song));
        }
        EXPECT_EQ(folder.GetAssetDescription(1), TCFString(c.title)) << c.title;
        EXPECT_EQ(folder.GetAssetDescription(2), TCFString("3 songs")) << c.title;
    }

    VeskoMediaAssetMusicFolder folder;
    folder.SetSecondsBetweenSongs(2);
    for (int i = 0; i < 2; ++i) {
        std::unique_ptr<CFileInfo> info = Probe(fFolder / ("song" + std::to_string(i) + ".mp3"));
        auto song = std::make_unique<VeskoMediaAssetSoundFile>();
        song->InitializeWithFileInfo(*info);
        folder.AddSong(std::move(song));
    }
    EXPECT_EQ(folder.GetAssetDescription(2), TCFString("2 songs"));
    folder.SetAssetDescription(1, TCFString("Our Summer"));
    std::unique_ptr<CFileInfo> third = Probe(fFolder / "song2.mp3");
    auto song = std::make_unique<VeskoMediaAssetSoundFile>();
    song->InitializeWithFileInfo(*third);
    folder.AddSong(std::move(song));
    EXPECT_EQ(folder.GetAssetDescription(1), TCFString("Our Summer"));
    EXPECT_EQ(folder.GetAssetDescription(2), TCFString("3 songs"));

    // Saved under its own keys, read by plistlib; a negative pause in a project reads as none.
    EXPECT_EQ(Plist(folder, "d['track pause'], len(d['asset list']['assets']), 'songs' in d"), "2 3 False\n");
    CCFDictionary saved = SaveThroughBytes(folder);
    saved.SetSInt32(MediaAssetKeys::kTrackPause, -5);
    std::unique_ptr<VeskoMediaAsset> read = VeskoMediaAsset::CreateFromDictionary(saved.GetDictionaryRef());
    auto& readFolder = dynamic_cast<VeskoMediaAssetMusicFolder&>(*read);
    EXPECT_EQ(readFolder.GetSecondsBetweenSongs(), 0);
    EXPECT_EQ(readFolder.GetNumberOfItems(), 3);
    EXPECT_EQ(readFolder.GetAssetDescription(1), TCFString("Our Summer"));
}

}  // namespace
