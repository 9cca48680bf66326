// The movies the editors play for a song and for a music folder, over songs made by ffmpeg.
#include "AssetFixtures.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/media/PlayableMovie.h"
#include "support/CoreApplication.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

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
