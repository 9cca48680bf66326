// The movies the editors play for a song and for a music folder, over songs made by ffmpeg.
#include "AssetFixtures.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/media/PlayableMovie.h"
#include "platform/media/SoundSink.h"
#include "support/CoreApplication.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdlib>

using namespace AssetFixtures;

namespace {

constexpr int64_t kSecond = 90000;

class PreviewMoviesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        EnsureCoreApplication();
        std::filesystem::create_directories(fAlbum);
        MakeSong(fAlbum / "a.flac", 60, "First", "", "");
        MakeSong(fAlbum / "b.flac", 90, "Second", "", "");
        fAsset = UVeskoMediaAsset::CreateMediaAsset(*Probe(fAlbum), false);
        fFolder = dynamic_cast<VeskoMediaAssetMusicFolder*>(fAsset.get());
        ASSERT_TRUE(fFolder);
        ASSERT_EQ(fFolder->GetNumberOfItems(), 2);
        fFolder->SetSecondsBetweenSongs(2);
    }

    int64_t SongTicks(int32_t position) const
    {
        return fFolder->GetNthSong(position)->GetTitle() == TCFString("First") ? 60 * kSecond : 90 * kSecond;
    }

    TempFolder fTemp;
    std::filesystem::path fAlbum = fTemp / "Album";
    std::unique_ptr<VeskoMediaAsset> fAsset;
    VeskoMediaAssetMusicFolder* fFolder = nullptr;
};

TEST_F(PreviewMoviesTest, AFoldersSongsFollowEachOtherAfterThePause)
{
    MusicFolderTimeSpec times;
    const std::unique_ptr<platform::media::PlayableMovie> movie = fFolder->BuildPreviewMovie(&times);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(times.count, 2);
    EXPECT_EQ(times.times[0], 0);
    EXPECT_EQ(times.times[1], SongTicks(1) + 2 * kSecond);
    // 60 s and 90 s with a pause after each: 154 s.
    EXPECT_EQ(times.times[2], 154 * kSecond);
    EXPECT_EQ(movie->Duration(), 154 * kSecond);
}

TEST_F(PreviewMoviesTest, ASongThatCannotBePlayedEndsTheFoldersPreview)
{
    const TFSSpec second = fFolder->GetNthSong(2)->GetAudioFileInfo()->GetFSSpec();
    WriteBytes(second.GetPOSIXPath(), RandomBytes(4000));
    MusicFolderTimeSpec times;
    const auto movie = fFolder->BuildPreviewMovie(&times);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(times.count, 1);
    EXPECT_EQ(times.times[1], SongTicks(1) + 2 * kSecond);

    const TFSSpec first = fFolder->GetNthSong(1)->GetAudioFileInfo()->GetFSSpec();
    WriteBytes(first.GetPOSIXPath(), RandomBytes(4000, 2));
    EXPECT_EQ(fFolder->BuildPreviewMovie(&times), nullptr);
    EXPECT_EQ(times.count, 0);
}

// A song whose header claims more than its data holds takes the length its data gives in the folder's
// preview, as in the folder's list and on its disc: the next song starts there, and the whole preview's
// sound lasts what the songs hold and the pauses. A FLAC whose STREAMINFO claims 2^36 - 1 samples and
// one cut to half its bytes kept the preview on the first song long after its sound had ended.
TEST_F(PreviewMoviesTest, ASongEndingEarlyMovesTheNextOneUp)
{
    const std::filesystem::path album = fTemp / "Claims";
    std::filesystem::create_directories(album);
    const std::filesystem::path tone = fTemp / "tone.wav", lying = album / "a.flac", cut = album / "b.flac",
                                last = album / "c.flac";
    ASSERT_EQ(
        std::system(("sox -n -r 44100 -c 2 -b 16 '" + tone.string() + "' synth 2 sine 440 gain -6").c_str()),
        0);
    for (const auto& file : {lying, cut, last})
        ASSERT_EQ(std::system(("flac -s -f -o '" + file.string() + "' '" + tone.string() + "'").c_str()), 0);
    // The total samples are the low 36 bits of STREAMINFO's bytes 13 to 17: all set.
    std::vector<uint8_t> bytes = ReadBytes(lying);
    bytes[8 + 13] |= 0x0F;
    for (size_t i = 1; i < 5; ++i)
        bytes[8 + 13 + i] = 0xFF;
    WriteBytes(lying, bytes);
    std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    // What ffmpeg decodes of each, in seconds.
    const auto decoded = [](const std::filesystem::path& file) {
        return std::stod(ShellOutput("ffmpeg -v quiet -i '" + file.string() + "' -f s16le - | wc -c")) /
               (44100.0 * 4);
    };
    const double first = decoded(lying), second = decoded(cut), third = decoded(last);
    ASSERT_LT(second, 1.5);

    const std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(*Probe(album), false);
    auto* folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(asset.get());
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->GetNumberOfItems(), 3);
    folder->SetSecondsBetweenSongs(1);
    MusicFolderTimeSpec times;
    const std::unique_ptr<platform::media::PlayableMovie> movie = folder->BuildPreviewMovie(&times);
    ASSERT_NE(movie, nullptr);
    ASSERT_EQ(times.count, 3);
    const double tenth = 0.1 * kSecond;
    EXPECT_NEAR(double(times.times[1]), (first + 1) * kSecond, tenth);
    EXPECT_NEAR(double(times.times[2]), (first + second + 2) * kSecond, tenth);
    EXPECT_NEAR(double(movie->Duration()), (first + second + third + 3) * kSecond, tenth);

    const std::filesystem::path heard = fTemp / "heard.wav";
    movie->SetSoundSink(platform::media::MakeWaveFileSoundSink(heard.string()));
    movie->Play();
    // The preview plays as fast as it is heard.
    QElapsedTimer bound;
    bound.start();
    while (!movie->IsDone() && bound.elapsed() < 60'000) {
        QCoreApplication::processEvents();
        QThread::msleep(5);
    }
    ASSERT_TRUE(movie->IsDone());
    EXPECT_NEAR(std::stod(ShellOutput("soxi -D '" + heard.string() + "'")), first + second + third + 3, 0.25);
}

TEST_F(PreviewMoviesTest, ASongsPreviewLastsItsSoundAndTheExtraTime)
{
    VeskoMediaAssetSoundFile* song = fFolder->GetNthSong(1);
    int64_t duration = -1;
    const auto movie = song->BuildPreviewMovie(2 * 600, &duration);
    ASSERT_NE(movie, nullptr);
    EXPECT_EQ(duration, SongTicks(1) + 2 * kSecond);
    EXPECT_EQ(movie->Duration(), duration);
    EXPECT_EQ(movie->FrameDuration(), 3003);

    WriteBytes(song->GetAudioFileInfo()->GetFSSpec().GetPOSIXPath(), RandomBytes(4000));
    EXPECT_EQ(song->BuildPreviewMovie(0, &duration), nullptr);
    EXPECT_EQ(duration, 0);
}

}  // namespace
