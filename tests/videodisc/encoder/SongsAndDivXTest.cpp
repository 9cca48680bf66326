// Songs on a DVD and movies on a DivX disc, judged by the outside tools: lsdvd reads the titles and
// chapters, ffmpeg decodes the songs' VOBs and counts their sound, ffprobe reads the DivX files.

#include "EncoderFixture.h"

#include "../AssetFixtures.h"
#include "core/CProgressIndicator.h"
#include "core/LException.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/probe/CFileInfo.h"
#include "media/convert/settings/TMediaSettingsPrefs.h"
#include "support/Shell.h"
#include "videodisc/VeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"
#include "videodisc/encoder/StPrepareMediaAssets.h"
#include "videodisc/encoder/UVeskoMediaAssetEncoder.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

using namespace encoder_test;
using ::testing::HasSubstr;
namespace fs = std::filesystem;

namespace {

double Seconds(const std::string& text)
{
    return std::strtod(text.c_str(), nullptr);
}

// The sound's length as ffmpeg decodes it, to the sample.
double DecodedAudioSeconds(const fs::path& file)
{
    const std::string bytes = ShellOutput("ffmpeg -v error -i " + Quoted(file.string()) +
                                          " -map 0:a:0 -ac 2 -ar 48000 -f s16le - | wc -c");
    return Seconds(bytes) / (48000.0 * 4);
}

double ProbedSeconds(const fs::path& file)
{
    return Seconds(
        ShellOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 " + Quoted(file.string())));
}

class SongsTest : public EncoderTest {
protected:
    void SetUp() override
    {
        EncoderTest::SetUp();
        const fs::path source = ProgramFolder().parent_path() / fs::path(__FILE__).parent_path();
        SetDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(
            (source / "../../../resources/pictures" / kDefaultAudioImageName).lexically_normal().string()));
    }
    void TearDown() override
    {
        SetDefaultAudioImageSpec(TFSSpec());
        EncoderTest::TearDown();
    }

    // Songs as people have them: MP3 with and without a cover, AAC in .m4a, FLAC; tagged.
    fs::path MakeAlbum(const std::string& name)
    {
        const fs::path folder = fFolder / name;
        fs::create_directories(folder);
        AssetFixtures::MakeSong(folder / "01 Gulls.mp3", 3, "Gulls", "Wren", "Tides");
        const fs::path cover = fFolder / "cover.jpg";
        AssetFixtures::MakePicture(cover, "300x300");
        ShellOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=330:sample_rate=44100 -i " +
                    Quoted(cover.string()) +
                    " -t 2.5 -map 0:a -map 1:v -c:v mjpeg -disposition:v attached_pic -metadata title=Rope"
                    " -metadata artist=Wren -metadata album=Tides " +
                    Quoted((folder / "02 Rope.mp3").string()));
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i anoisesrc=color=brown:amplitude=0.3:sample_rate=48000 -t 2 "
            "-c:a aac -metadata title=Shale -metadata artist=Wren " +
            Quoted((folder / "03 Shale.m4a").string()));
        ShellOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=550:sample_rate=44100 -t 1.5 "
                    "-metadata title=Kelp " +
                    Quoted((folder / "04 Kelp.flac").string()));
        return folder;
    }

    // The title's VOB as the disc writer pulls it, all its virtual files one after another.
    fs::path WriteTitleVOB(VeskoMediaAsset& asset, const fs::path& disc, int title)
    {
        std::vector<uint8_t> all;
        for (int32_t n = 1; n <= asset.GetNumberOfVirtualFiles(); ++n) {
            const std::vector<uint8_t> part = ReadVirtualFile(asset, n);
            all.insert(all.end(), part.begin(), part.end());
        }
        char name[32];
        std::snprintf(name, sizeof name, "VTS_%02d_1.VOB", title);
        WriteBytes(disc / name, all);
        return disc / name;
    }
};

}  // namespace

// A music folder becomes one title with a chapter per song, each song a still title page with its own
// sound; a single song becomes a title of its own. The songs' sound survives whole, in the format the
// user chose.
TEST_F(SongsTest, MusicFolderAndSongBecomeTitlesWithTheirSound)
{
    TMediaSettingsPrefs chosen;
    chosen.mFitToDisc = false;
    chosen.SaveToPrefs();
    const fs::path album = MakeAlbum("Tides");
    VeskoMediaAsset* folder = Add(album);
    ASSERT_TRUE(folder->IsMusicFolderAsset());
    ASSERT_EQ(folder->GetNumberOfItems(), 4) << "every song counts, the one with a cover too";
    const fs::path single = fFolder / "Harbour.m4a";
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=220:sample_rate=44100 -t 2.2 -c:a aac "
                "-metadata title=Harbour " +
                Quoted(single.string()));
    VeskoMediaAsset* song = Add(single);
    ASSERT_TRUE(song->IsSoundFileAsset());

    const TFSSpec made = Encode();
    const fs::path disc = made.GetPOSIXPath();
    // The songs are themselves again once the encode is over.
    auto* first = static_cast<VeskoMediaAssetMusicFolder*>(folder)->GetNthSong(1);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(first->IsPrepared());
    EXPECT_TRUE(first->GetFileInfo()->HasAudio());
    EXPECT_EQ(first->GetAssetDescription(1).UTF8(), "Gulls");

    const fs::path folderVOB = WriteTitleVOB(*folder, disc, 1);
    const fs::path songVOB = WriteTitleVOB(*song, disc, 2);
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(disc.string()) + " 2>&1");
    const size_t second = listing.find("Title: 02");
    ASSERT_NE(second, std::string::npos) << listing;
    EXPECT_EQ(CountMatches(listing.substr(0, second), "Chapter: \\d+"), 4) << listing;
    EXPECT_EQ(CountMatches(listing.substr(second), "Chapter: \\d+"), 1) << listing;
    EXPECT_THAT(listing, HasSubstr("Format: lpcm")) << listing;

    for (const fs::path& vob : {folderVOB, songVOB})
        EXPECT_EQ(ShellOutput("ffmpeg -v error -i " + Quoted(vob.string()) + " -f null - 2>&1"), "") << vob;
    double songs = 0;
    for (const char* name : {"01 Gulls.mp3", "02 Rope.mp3", "03 Shale.m4a", "04 Kelp.flac"})
        songs += ProbedSeconds(album / name);
    EXPECT_NEAR(DecodedAudioSeconds(folderVOB), songs, 0.1);
    EXPECT_NEAR(DecodedAudioSeconds(songVOB), ProbedSeconds(single), 0.1);
    const std::string video =
        ShellOutput("ffprobe -v error -select_streams v -show_entries stream=codec_name "
                    "-of csv=p=0 " +
                    Quoted(folderVOB.string()));
    EXPECT_THAT(video, HasSubstr("mpeg2video"));
}

// Left to fit the disc, the songs' sound becomes AC-3, MP3 sources too.
TEST_F(SongsTest, SongsLeftToFitTheDiscGetAC3Sound)
{
    const fs::path album = fFolder / "Quay";
    fs::create_directories(album);
    AssetFixtures::MakeSong(album / "01.mp3", 2, "Ropes", "Wren", "Quay");
    AssetFixtures::MakeSong(album / "02.mp3", 3, "Nets", "Wren", "Quay");
    VeskoMediaAsset* folder = Add(album);
    const fs::path disc = Encode().GetPOSIXPath();
    const fs::path vob = WriteTitleVOB(*folder, disc, 1);
    const std::string listing = ShellOutput("lsdvd -x " + Quoted(disc.string()) + " 2>&1");
    EXPECT_THAT(listing, HasSubstr("Format: ac3")) << listing;
    EXPECT_EQ(CountMatches(listing, "Chapter: \\d+"), 2) << listing;
    EXPECT_NEAR(DecodedAudioSeconds(vob), ProbedSeconds(album / "01.mp3") + ProbedSeconds(album / "02.mp3"),
                0.1);
}

// On a Video CD a music folder is one track: every song's page over its sound, then the pause; a
// single song is a track of its own. ffprobe measures the tracks as the disc writer pulls them.
TEST_F(SongsTest, SongsOnAVideoCDBecomeOneTrackEach)
{
    fPrefs.SetVideoFormat(kVideoFormatVCD);
    fPrefs.SetSecondsBetweenSongs(2);
    const fs::path album = fFolder / "Quay";
    fs::create_directories(album);
    AssetFixtures::MakeSong(album / "01.mp3", 3, "Ropes", "Wren", "Quay");
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=frequency=392:sample_rate=48000 -f lavfi -i "
                "anoisesrc=color=pink:amplitude=0.05:sample_rate=48000 -filter_complex "
                "amix=inputs=2,tremolo=f=3:d=0.5 -ac 2 -t 4 -metadata title=Nets " +
                Quoted((album / "02.aiff").string()));
    // 32-bit FLAC, which the flac tool makes of a 32-bit WAVE.
    const fs::path deep = fFolder / "deep.wav";
    ShellOutput("sox -n -r 44100 -c 2 -b 32 " + Quoted(deep.string()) +
                " synth 3 pinknoise sine 440 norm -6");
    ShellOutput("flac -s -f -o " + Quoted((album / "03.flac").string()) + " " + Quoted(deep.string()) +
                " 2>/dev/null");
    auto* folder = static_cast<VeskoMediaAssetMusicFolder*>(Add(album));
    ASSERT_TRUE(folder->IsMusicFolderAsset());
    ASSERT_EQ(folder->GetNumberOfItems(), 3);
    AssetFixtures::MakeSong(fFolder / "Harbour.mp3", 2, "Harbour", "Wren", "");
    VeskoMediaAsset* song = Add(fFolder / "Harbour.mp3");

    Encode();
    EXPECT_FALSE(folder->IsPrepared());
    EXPECT_TRUE(folder->GetFileInfo()->GetFSSpec().IsFolder());
    struct Expected {
        VeskoMediaAsset* asset;
        double seconds;
    };
    for (const Expected& e : {Expected{folder, 3 + 2 + 4 + 2 + 3 + 2.0}, Expected{song, 2.0}}) {
        ASSERT_EQ(e.asset->GetNumberOfVirtualFiles(), 1) << e.seconds;
        const fs::path track = fFolder / "track.mpg";
        WriteBytes(track, ReadVirtualFile(*e.asset, 1));
        const std::string streams =
            ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                        Quoted(track.string()));
        EXPECT_THAT(streams, HasSubstr("mpeg1video,352,240")) << e.seconds;
        EXPECT_THAT(streams, HasSubstr("mp2")) << e.seconds;
        EXPECT_NEAR(DecodedAudioSeconds(track), e.seconds, 0.1);
    }
}

// The song's picture: a cover from its tags, else the application's picture; never the sound file
// itself or something made in the converted-items folder.
TEST_F(SongsTest, TitlePagesShowTheCoverOrTheDefaultPicture)
{
    const fs::path album = MakeAlbum("Cover");
    auto* folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(Add(album));
    ASSERT_NE(folder, nullptr);
    VeskoMediaAssetSoundFile* plain = folder->GetNthSong(1);
    VeskoMediaAssetSoundFile* covered = folder->GetNthSong(2);
    ASSERT_NE(covered, nullptr);
    // The same texts and place on the page: only the picture can tell the two pages apart.
    for (int32_t i = 1; i <= 3; ++i)
        plain->SetAssetDescription(i, covered->GetAssetDescription(i));
    const QImage plainPage = plain->BuildTrackGraphics(TCFString("Disc"), QImage(), 1, 4);
    const QImage coveredPage = covered->BuildTrackGraphics(TCFString("Disc"), QImage(), 1, 4);
    ASSERT_FALSE(plainPage.isNull());
    ASSERT_EQ(plainPage.size(), coveredPage.size());
    EXPECT_NE(plainPage, coveredPage);
    EXPECT_EQ(plainPage, plain->BuildTrackGraphics(TCFString("Disc"), QImage(), 1, 4));

    const CFileInfo* standard = GetDefaultAudioImageInfo();
    ASSERT_NE(standard, nullptr);
    EXPECT_TRUE(VeskoMediaAssetSoundFile::IsDefaultAudioImageSpec(standard->GetFSSpec()));
    const fs::path look = fFolder / kDefaultAudioImageName;
    fs::copy_file(standard->GetFSSpec().GetPOSIXPath(), look);
    EXPECT_FALSE(VeskoMediaAssetSoundFile::IsDefaultAudioImageSpec(TFSSpec::FromPOSIXPath(look.string())));

    const CFileInfo sound(TFSSpec::FromPOSIXPath((album / "01 Gulls.mp3").string()));
    const fs::path own = fFolder / "mine.jpg";
    AssetFixtures::MakePicture(own, "400x300");
    const CFileInfo mine(TFSSpec::FromPOSIXPath(own.string()));
    const fs::path madeHere = fs::path(UMediaConvertedItems::GetFolder()) / "art.jpg";
    fs::create_directories(madeHere.parent_path());
    fs::copy_file(own, madeHere);
    const CFileInfo extracted(TFSSpec::FromPOSIXPath(madeHere.string()));
    EXPECT_TRUE(VeskoMediaAssetSoundFile::HasCustomPicture(&mine, &sound));
    EXPECT_FALSE(VeskoMediaAssetSoundFile::HasCustomPicture(&sound, &sound));
    EXPECT_FALSE(VeskoMediaAssetSoundFile::HasCustomPicture(standard, &sound));
    EXPECT_FALSE(VeskoMediaAssetSoundFile::HasCustomPicture(&extracted, &sound));
    EXPECT_FALSE(VeskoMediaAssetSoundFile::HasCustomPicture(nullptr, &sound));
}

// A DivX disc's movies become MPEG-4 files with names of their own, as long as the movies.
TEST_F(EncoderTest, DivXDiscsGetOneMPEG4FilePerMovie)
{
    fPrefs.SetVideoFormat(kVideoFormatDivX);
    fs::create_directories(fFolder / "a");
    fs::create_directories(fFolder / "b");
    const fs::path one = MakeClip("a/Porch.mpg", "352x240", "30000/1001", 2);
    const fs::path two = MakeClip("b/Porch.mpg", "720x576", "25", 1.5);
    const fs::path three = MakeClip("Yard.mpg", "352x288", "25", 1);
    std::vector<VeskoMediaAsset*> assets{Add(one), Add(two), Add(three)};

    const TFSSpec made = Encode();
    ASSERT_TRUE(made.IsValid());
    std::set<std::string> names;
    std::set<fs::path> folders;
    const std::vector<fs::path> sources{one, two, three};
    for (size_t k = 0; k < assets.size(); ++k) {
        const fs::path file = assets[k]->GetEncodedVideoSpec().GetPOSIXPath();
        ASSERT_TRUE(fs::exists(file)) << file;
        folders.insert(file.parent_path());
        names.insert(file.filename().string());
        EXPECT_EQ(
            ShellOutput("ffprobe -v error -select_streams v -show_entries stream=codec_name -of csv=p=0 " +
                        Quoted(file.string())),
            "mpeg4\n");
        EXPECT_NEAR(ProbedSeconds(file), ProbedSeconds(sources[k]), 0.1) << file;
    }
    EXPECT_EQ(names.size(), assets.size());
    EXPECT_EQ(folders.size(), 1u);
}

// A cancelled DivX encode leaves no files and no folder behind.
TEST_F(EncoderTest, ACancelledDivXEncodeLeavesNothing)
{
    fPrefs.SetVideoFormat(kVideoFormatDivX);
    Add(MakeClip("Porch.mpg", "352x240", "30000/1001", 2));
    Add(MakeClip("Gate.mpg", "352x240", "30000/1001", 2));
    ScriptedProgress progress;
    int seen = 0;
    progress.onCheck = [&seen](ScriptedProgress&) {
        if (++seen > 3)
            LException::Throw(kErrUserCanceled);
    };
    try {
        Encode(&progress);
        ADD_FAILURE() << "the encode was not cancelled";
    } catch (const LException& failure) {
        EXPECT_EQ(failure.GetErrorCode(), kErrUserCanceled);
    }
    const fs::path items = UMediaConvertedItems::GetFolder();
    if (fs::exists(items))
        for (const auto& entry : fs::recursive_directory_iterator(items))
            ADD_FAILURE() << "left behind: " << entry.path();
}
