/*
 * Builds slideshows, music folders and songs from small media files made on the spot, then checks
 * their counts, text lines, durations and previews. Most tests follow one path: files are written
 * to a temporary folder, the folder or file is probed, the resulting CFileInfo is turned into an
 * asset, and that asset is cast to the type the test expects. Several go on to save the asset and
 * read it back, or duplicate it, and compare the result with the source. Slides, songs, list items
 * and description lines are all counted from 1.
 */
#include "AssetFixtures.h"
#include "media/convert/probe/CFileInfo.h"
#include "support/TestFiles.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace AssetFixtures;

namespace {

class StillAssetsTest : public ::testing::Test {
protected:
    // The CFileInfo is destroyed on return, so callers work with an asset that has outlived the
    // info it was made from.
    std::unique_ptr<VeskoMediaAsset> FromFolder(const std::filesystem::path& folder)
    {
        std::unique_ptr<CFileInfo> info = Probe(folder);
        return UVeskoMediaAsset::CreateMediaAsset(*info, false);
    }
    // Makes one real picture and copies it for the rest, so count = 3 gives 00.jpg, 01.jpg and
    // 02.jpg. At least one picture is made even for a count of 0. The folder must not already hold
    // these names, because copy_file throws when its target exists.
    void MakePictures(const std::filesystem::path& folder, int count)
    {
        std::filesystem::create_directories(folder);
        MakePicture(folder / "00.jpg");
        for (int i = 1; i < count; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "%02d.jpg", i);
            std::filesystem::copy_file(folder / "00.jpg", folder / name);
        }
    }

    // GoogleTest builds a new fixture for each test, so folders of one test never meet those of
    // another. The folder also outlives the assets declared inside a test body.
    TempFolder fFolder;
};

TEST_F(StillAssetsTest, SlideshowFromAFolderCountsItsSlidesAndTime)
{
    MakePictures(fFolder / "Holiday", 12);
    // The text file must not become a slide: the count below stays at 12.
    WriteText(fFolder / "Holiday" / "readme.txt", "not a picture\n");
    std::unique_ptr<VeskoMediaAsset> asset = FromFolder(fFolder / "Holiday");
    auto* show = dynamic_cast<VeskoMediaAssetSlideshow*>(asset.get());
    ASSERT_TRUE(show);
    EXPECT_EQ(show->GetNumberOfItems(), 12);
    EXPECT_EQ(show->GetAssetDescription(1), TCFString("Holiday"));
    EXPECT_EQ(show->GetAssetDescription(2), TCFString("12 slides"));
    // Twelve slides at the default of 5 seconds each make 60 seconds, shown as 01:00.
    EXPECT_EQ(show->GetAssetDescription(3), TCFString("01:00"));
    EXPECT_EQ(show->GetDurationSeconds(), 60);
    EXPECT_FALSE(show->GetPreview().isNull());
    EXPECT_FALSE(show->IsMovieAsset());

    // The editor leaves one slide: a machine-made count follows, a user's text stays.
    while (show->GetNumberOfItems() > 1)
        show->GetSlideList()->DisposeAsset(show->GetNumberOfItems());
    // Neither text fits the single slide left, and 00:40 never fitted the twelve either. Both are
    // replaced all the same, so it is the form of the text that marks it as machine-made, not
    // whether its value was once right.
    show->SetAssetDescription(2, "12 slides");
    show->SetAssetDescription(3, "00:40");
    show->UpdateSlideshowDescriptionsIfApplicable();
    EXPECT_EQ(show->GetAssetDescription(2), TCFString("1 slide"));
    EXPECT_EQ(show->GetAssetDescription(3), TCFString("00:05"));
    show->SetAssetDescription(2, "Our trip");
    // An emptied line counts as the user's choice too and must not be filled in again.
    show->SetAssetDescription(3, "");
    show->UpdateSlideshowDescriptionsIfApplicable();
    EXPECT_EQ(show->GetAssetDescription(2), TCFString("Our trip"));
    EXPECT_TRUE(show->GetAssetDescription(3).IsEmpty());
}

TEST_F(StillAssetsTest, AFolderOfMoreThanNinetyNinePicturesGivesTheFirstNinetyNine)
{
    // CreateMediaAsset returns a single asset, so the 21 pictures past the limit have nowhere to
    // go; LeftOutSlides reports that.
    MakePictures(fFolder / "Many", 120);
    std::unique_ptr<VeskoMediaAsset> asset = FromFolder(fFolder / "Many");
    auto* show = dynamic_cast<VeskoMediaAssetSlideshow*>(asset.get());
    ASSERT_TRUE(show);
    EXPECT_EQ(show->GetNumberOfItems(), kMaxSlides);
    EXPECT_TRUE(show->LeftOutSlides());
    // Names start at 00, so the 99th slide is 98. This also pins numeric order: sorted as plain
    // text, 100.jpg to 119.jpg would come before 98.jpg and push it out of this place.
    EXPECT_EQ(show->GetNthSlide(99)->GetAssetDescription(1), TCFString("98"));
}

// A folder of more pictures or songs than one item holds becomes as many items as it takes, in name
// order: a song or a picture past the 99th was nowhere on the disc.
TEST_F(StillAssetsTest, AFolderOfMoreThanAnItemHoldsBecomesSeveralItemsThatKeepEveryFile)
{
    // One file more than an item holds is the smallest case that needs a second item.
    MakePictures(fFolder / "Walk", 100);
    const std::filesystem::path songs = fFolder / "Songs";
    std::filesystem::create_directories(songs);
    MakeTune(songs / "000.mp3", 1);
    for (int i = 1; i < 100; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "%03d.mp3", i);
        std::filesystem::copy_file(songs / "000.mp3", songs / name);
    }
    struct Case {
        std::filesystem::path folder;
        bool slideshow;
    };
    for (const Case& c : {Case{fFolder / "Walk", true}, Case{songs, false}}) {
        SCOPED_TRACE(c.folder.filename().string());
        std::unique_ptr<CFileInfo> info = Probe(c.folder);
        const std::vector<std::unique_ptr<VeskoMediaAsset>> assets =
            UVeskoMediaAsset::CreateMediaAssets(*info, false);
        // The checks below index both items, so a wrong count has to stop the test here.
        ASSERT_EQ(assets.size(), 2u);
        EXPECT_EQ(assets[0]->GetNumberOfItems(), 99);
        EXPECT_EQ(assets[1]->GetNumberOfItems(), 1);
        // Only the later item gets a number: the first keeps its plain title and the second adds "
        // 2" to it.
        EXPECT_EQ(assets[1]->GetAssetDescription(1), assets[0]->GetAssetDescription(1) + TCFString(" 2"));
        for (const auto& asset : assets)
            EXPECT_EQ(asset->IsSlideShowAsset(), c.slideshow);
        // The last file of the folder is the second item's only one.
        const VeskoMediaAsset* last =
            c.slideshow ? static_cast<const VeskoMediaAsset*>(
                              static_cast<VeskoMediaAssetSlideshow&>(*assets[1]).GetNthSlide(1))
                        : static_cast<VeskoMediaAssetMusicFolder&>(*assets[1]).GetNthSong(1);
        ASSERT_NE(last, nullptr);
        // Numbering from zero makes the 100th file 99.jpg or 099.mp3.
        EXPECT_EQ(last->GetFileInfo()->GetFSSpec().GetName(), TCFString(c.slideshow ? "99.jpg" : "099.mp3"));
    }
}

TEST_F(StillAssetsTest, KeySlideStaysAmongTheSlides)
{
    MakePictures(fFolder / "Five", 5);
    std::unique_ptr<VeskoMediaAsset> asset = FromFolder(fFolder / "Five");
    auto* show = dynamic_cast<VeskoMediaAssetSlideshow*>(asset.get());
    ASSERT_TRUE(show);
    // A key slide out of range is clamped to the nearest end, not refused: with five slides, 0
    // becomes 1 and 7 becomes 5.
    show->SetKeySlide(0);
    EXPECT_EQ(show->KeySlide(), 1);
    show->SetKeySlide(7);
    EXPECT_EQ(show->KeySlide(), 5);
    // The higher position goes first, since removing slide 4 would move slide 5 down into its
    // place. The key slide, 5, is now past the end and must come back as 3, the last one left.
    show->GetSlideList()->DisposeAsset(5);
    show->GetSlideList()->DisposeAsset(4);
    show->UpdatePreview();
    EXPECT_EQ(show->KeySlide(), 3);

    std::unique_ptr<VeskoMediaAsset> read = RoundTrip(*show);
    auto* readShow = dynamic_cast<VeskoMediaAssetSlideshow*>(read.get());
    ASSERT_TRUE(readShow);
    EXPECT_EQ(readShow->KeySlide(), 3);
    // The saved list of three slides decides, not the five pictures the folder was filled with.
    EXPECT_EQ(readShow->GetNumberOfItems(), 3);
    EXPECT_EQ(readShow->GetFileInfo()->GetFSSpec(), Spec(fFolder / "Five"));
}

TEST_F(StillAssetsTest, EditsOfAFolderMadeOrCopiedSlideshowMarkTheProjectChanged)
{
    MakePictures(fFolder / "Trip", 3);
    std::unique_ptr<VeskoMediaAsset> asset = FromFolder(fFolder / "Trip");
    // Copied before any edit, so the loop starts both slideshows from the same three slides.
    std::unique_ptr<VeskoMediaAsset> copy = asset->Duplicate();
    for (VeskoMediaAsset* show : {asset.get(), copy.get()}) {
        auto* slides = dynamic_cast<VeskoMediaAssetSlideshow*>(show)->GetSlideList();
        ChangeCounter project;
        // The counter has to be attached before the edits, or their changes would go unseen.
        project.DependUpon(show);
        slides->MoveItemToIndex(1, 3);
        EXPECT_GE(project.changes, 1);
        // One move may report more than one change, so the next check compares with the count
        // reached here instead of a fixed number. The edit that follows is made on a slide, and
        // must still reach whoever depends on the slideshow.
        const int before = project.changes;
        slides->GetNthAsset(1)->SetAssetDescription(1, "Harbour");
        EXPECT_GT(project.changes, before);
    }
    // The copy's slides are its own.
    EXPECT_NE(dynamic_cast<VeskoMediaAssetSlideshow*>(copy.get())->GetNthSlide(1),
              dynamic_cast<VeskoMediaAssetSlideshow*>(asset.get())->GetNthSlide(1));
}

TEST_F(StillAssetsTest, SlideshowWithoutAFolderRoundTripsItsSlidesAndDuration)
{
    MakePicture(fFolder / "one.png");
    MakePicture(fFolder / "two.png");
    VeskoMediaAssetSlideshow show;
    for (const char* name : {"one.png", "two.png"}) {
        std::unique_ptr<CFileInfo> info = Probe(fFolder / name);
        // The slideshow takes over each slide; the probed info is gone after each pass of the
        // loop.
        show.AddSlide(UVeskoMediaAsset::CreateMediaAsset(*info, false));
    }
    show.SetSecondsBetweenSlides(8);
    show.SetAssetDescription(1, "Garden");
    std::unique_ptr<VeskoMediaAsset> read = RoundTrip(show);
    auto* readShow = dynamic_cast<VeskoMediaAssetSlideshow*>(read.get());
    ASSERT_TRUE(readShow);
    EXPECT_EQ(readShow->GetSecondsBetweenSlides(), 8);
    EXPECT_EQ(readShow->GetAssetDescription(1), TCFString("Garden"));
    EXPECT_EQ(readShow->GetAssetDescription(2), TCFString("2 slides"));
    EXPECT_EQ(readShow->GetAssetDescription(3), TCFString("00:16"));
    EXPECT_EQ(readShow->GetNthSlide(2)->GetAssetDescription(1), TCFString("two"));
}

TEST_F(StillAssetsTest, ASlideWhoseFileIsAwayComesBackWithIt)
{
    MakePictures(fFolder / "Party", 3);
    std::unique_ptr<VeskoMediaAsset> show = FromFolder(fFolder / "Party");
    VeskoMediaAssetList project;
    // release() hands the raw pointer to the list, and from here the asset is disposed of through
    // the list. Only the saved dictionary carries the project on to the next one.
    project.InsertAsset(show.release(), 1);
    CCFDictionary saved;
    project.Save(saved.GetMutableDictionaryRef(true));
    project.DisposeAllAssets();

    std::filesystem::rename(fFolder / "Party" / "01.jpg", fFolder / "01.jpg");
    VeskoMediaAssetList opened;
    opened.InitializeWithDictionary(saved.GetDictionaryRef());
    ASSERT_EQ(opened.GetNumItems(), 1);
    // The slideshow opens with the two slides it can find, and the list names the absent file.
    EXPECT_EQ(opened.GetNthAsset(1)->GetNumberOfItems(), 2);
    EXPECT_EQ(opened.GetMissingAssetNames(), std::vector<TCFString>{"01.jpg"});
    CCFDictionary resaved;
    // Saving while the file is away must still write the absent slide. If it were dropped here,
    // the reopened project would have two slides, even with the file back in place.
    opened.Save(resaved.GetMutableDictionaryRef(true));
    opened.DisposeAllAssets();

    std::filesystem::rename(fFolder / "01.jpg", fFolder / "Party" / "01.jpg");
    VeskoMediaAssetList reopened;
    reopened.InitializeWithDictionary(resaved.GetDictionaryRef());
    auto* back = dynamic_cast<VeskoMediaAssetSlideshow*>(reopened.GetNthAsset(1));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetNumberOfItems(), 3);
    // The slide returns to its old position between 00 and 02, not to the end.
    EXPECT_EQ(back->GetNthSlide(2)->GetAssetDescription(1), TCFString("01"));
    reopened.DisposeAllAssets();
}

TEST_F(StillAssetsTest, MusicFolderListsItsSongsWithTheirTags)
{
    const auto album = fFolder / "Road Trip";
    std::filesystem::create_directories(album);
    MakeSong(album / "01 Opening.mp3", 2, "Opening", "The Harbour Lights", "Road Trip");
    MakeSong(album / "02 Untitled.flac", 3, "", "", "");
    MakeSong(album / "03 Closing.flac", 2, "Closing Time", "Ana Sol", "Evenings");

    std::unique_ptr<VeskoMediaAsset> asset = FromFolder(album);
    auto* folder = dynamic_cast<VeskoMediaAssetMusicFolder*>(asset.get());
    ASSERT_TRUE(folder);
    ASSERT_EQ(folder->GetNumberOfItems(), 3);
    struct Expected {
        const char* title;
        const char* artist;
        const char* album;
        const char* shown;
    };
    const Expected expected[] = {
        {"Opening", "The Harbour Lights", "Road Trip", "Opening"},
        {"", "", "", "02 Untitled"},
        {"Closing Time", "Ana Sol", "Evenings", "Closing Time"},
    };
    for (int32_t i = 1; i <= 3; ++i) {
        VeskoMediaAssetSoundFile* song = folder->GetNthSong(i);
        ASSERT_TRUE(song) << i;
        EXPECT_EQ(song->GetTitle(), TCFString(expected[i - 1].title)) << i;
        EXPECT_EQ(song->GetArtist(), TCFString(expected[i - 1].artist)) << i;
        EXPECT_EQ(song->GetAlbum(), TCFString(expected[i - 1].album)) << i;
        EXPECT_EQ(song->GetAssetDescription(1), TCFString(expected[i - 1].shown)) << i;
    }
    // A position past the end gives null; it is not clamped as a key slide is.
    EXPECT_EQ(folder->GetNthSong(4), nullptr);
    // The songs share neither album nor artist: the folder has the generic title.
    EXPECT_EQ(folder->GetAssetDescription(1), TCFString("Music"));
    EXPECT_EQ(folder->GetAssetDescription(2), TCFString("3 songs"));

    folder->SetSecondsBetweenSongs(4);
    std::unique_ptr<VeskoMediaAsset> read = RoundTrip(*folder);
    auto* readFolder = dynamic_cast<VeskoMediaAssetMusicFolder*>(read.get());
    ASSERT_TRUE(readFolder);
    EXPECT_EQ(readFolder->GetSecondsBetweenSongs(), 4);
    ASSERT_EQ(readFolder->GetNumberOfItems(), 3);
    EXPECT_EQ(readFolder->GetNthSong(3)->GetArtist(), TCFString("Ana Sol"));
    EXPECT_EQ(readFolder->GetDurationSeconds(), folder->GetDurationSeconds());
    // The songs last 2 + 3 + 2 = 7 seconds and the two pauses between them 8, so about 15. The
    // bound is 14 to leave room for lengths that come out slightly short.
    EXPECT_GE(readFolder->GetDurationSeconds(), 2 + 3 + 2 + 2 * 4 - 1);
}

TEST_F(StillAssetsTest, ASongShowsTheCoverItIsGivenAndACopyKeepsIt)
{
    MakeSong(fFolder / "song.flac", 1, "Night", "Ana Sol", "Evenings");
    MakePicture(fFolder / "cover.jpg", "200x200");
    MakeMPEG(fFolder / "clip.mpg", 1);
    std::unique_ptr<CFileInfo> songInfo = Probe(fFolder / "song.flac");
    std::unique_ptr<VeskoMediaAsset> asset = UVeskoMediaAsset::CreateMediaAsset(*songInfo, false);
    auto* song = dynamic_cast<VeskoMediaAssetSoundFile*>(asset.get());
    ASSERT_TRUE(song);
    EXPECT_FALSE(song->HasNonGenericPreview());

    std::unique_ptr<CFileInfo> cover = Probe(fFolder / "cover.jpg");
    // The info is passed as a raw pointer and stays owned by the test, which keeps it alive to the
    // end.
    song->SetPictureFileInfo(cover.get());
    EXPECT_TRUE(song->HasNonGenericPreview());
    EXPECT_FALSE(song->GetPreview().isNull());
    EXPECT_EQ(song->GetPreview().width(), song->GetPreview().height());  // the square cover
    std::unique_ptr<VeskoMediaAsset> copy = song->Duplicate();
    EXPECT_TRUE(copy->HasNonGenericPreview());
    EXPECT_EQ(copy->GetArtist(), TCFString("Ana Sol"));

    std::unique_ptr<CFileInfo> movie = Probe(fFolder / "clip.mpg");  // not a picture: the default again
    song->SetPictureFileInfo(movie.get());
    EXPECT_FALSE(song->HasNonGenericPreview());
}

TEST_F(StillAssetsTest, AFolderWhoseFirstVisibleItemIsASongIsAMusicFolder)
{
    const auto folder = fFolder / "Mixed";
    std::filesystem::create_directories(folder);
    MakeSong(folder / "a.mp3", 1, "A", "B", "C");
    // In name order this file comes before a.mp3, so counting it would turn the folder into a
    // slideshow.
    MakePicture(folder / ".cover.jpg");  // invisible: decides nothing
    MakePicture(folder / "b.jpg");
    EXPECT_EQ(FromFolder(folder)->GetAssetType(), kMediaAssetMusicFolder);
    std::filesystem::create_directories(fFolder / "Empty");
    // With no item to decide by, an empty folder falls back to a slideshow.
    EXPECT_EQ(FromFolder(fFolder / "Empty")->GetAssetType(), kMediaAssetSlideshow);
}

}  // namespace
