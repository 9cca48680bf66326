#include "videodisc/CVCDMediaAssetList.h"
#include "videodisc/VCDPictureAssets.h"

#include "AssetFixtures.h"

#include "authoring/vcd/CVCDListFactory.h"
#include "core/LException.h"
#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMPEG.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMediaAssetVideo.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <filesystem>

namespace {

// A project of a QuickTime movie, a slideshow of three pictures and an MPEG file, as the play lists
// read it: the movie first gets the special play list, the slides their lists, the MPEG file track 3.
TEST(CVCDMediaAssetList, PlayListsReadAVideoDiscsAssets)
{
    VeskoMediaAssetList list;
    list.InsertAsset(new VeskoMediaAssetVideo, 1);
    auto* slideshow = new VeskoMediaAssetSlideshow;
    for (int i = 0; i < 3; ++i)
        slideshow->AddSlide(std::make_unique<VeskoMediaAssetSinglePicture>());
    slideshow->SetSecondsBetweenSlides(7);
    list.InsertAsset(slideshow, 2);
    list.InsertAsset(new VeskoMediaAssetMPEG, 3);

    const CVCDMediaAssetList assets(list);
    EXPECT_EQ(assets.GetNumberOfItems(), 3);
    EXPECT_TRUE(assets.IsMovieAsset(1));
    EXPECT_TRUE(assets.IsVideoAsset(1));
    EXPECT_TRUE(assets.IsSlideshowAsset(2));
    EXPECT_FALSE(assets.IsMovieAsset(2));
    EXPECT_EQ(assets.GetNumberOfSlides(2), 3);
    EXPECT_EQ(assets.GetSecondsPerSlide(2), 7);
    EXPECT_FALSE(assets.IsVideoAsset(3));
    EXPECT_FALSE(assets.IsMovieAsset(4)) << "past the end";

    CVCDListFactory factory(&assets, CVCDListFactory::kNoMenus, false);
    factory.BuildAllLists();
    factory.CalculateAllListOffsets();
    EXPECT_TRUE(factory.HasSpecialPlayList());
    EXPECT_EQ(factory.ListIDForAssetDisplay(2), 2);
    EXPECT_EQ(factory.ListIDForAssetDisplay(3), 6);
    EXPECT_EQ(factory.PlayItemIDForVideo(3), 3);
    EXPECT_EQ(factory.GetNextListID(), 7);
    EXPECT_EQ(factory.SelectionLists().at(0)->WaitTimeSeconds(), 7);
    list.DisposeAllAssets();
}

// The menu pictures and still encoder see the pictures of a project as they are: their files, previews
// and captions; an encoded segment reaches its asset; a menu movie becomes an asset at the end, and a
// file that is no movie is refused.
TEST(VCDPictureAssets, StillsReadAndFillAProjectsAssets)
{
    const TempFolder folder;
    VeskoMediaAssetList list;
    list.SetAssetListName(TCFString("Harbour"));
    for (const char* name : {"dawn.png", "quay.png"}) {
        AssetFixtures::MakePicture(folder.Path() / name);
        auto asset = std::make_unique<VeskoMediaAssetSinglePicture>();
        asset->InitializeWithFileInfo(*AssetFixtures::Probe(folder.Path() / name));
        list.InsertAsset(asset.release(), list.GetNumItems() + 1);
    }
    VCDPictureAssets pictures(list);
    ASSERT_EQ(pictures.GetNumItems(), 2);
    EXPECT_EQ(pictures.GetAssetListName().UTF8(), "Harbour");
    EXPECT_EQ(pictures.GetSourceFile(2).GetName().UTF8(), "quay.png");
    EXPECT_EQ(pictures.GetAssetDescription(1, 1), list.GetNthAsset(1)->GetAssetDescription(1));
    EXPECT_FALSE(pictures.GetPreview(1).isNull());
    EXPECT_EQ(ErrorOf([&] { pictures.GetSourceFile(3); }), kErrNilPointer);

    const TFSSpec segment = AssetFixtures::Spec(folder.Path() / "ITEM0001.DAT");
    pictures.SetEncodedVideoSpec(1, segment);
    EXPECT_EQ(list.GetNthAsset(1)->GetEncodedVideoSpec(), segment);

    const std::filesystem::path movie = folder.Path() / "1000.mov";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i testsrc2=size=352x288:rate=25,noise=alls=12:allf=t -frames:v 1 "
        "-c:v png " +
        Quoted(movie.string()));
    ASSERT_TRUE(pictures.AppendMovieFile(AssetFixtures::Spec(movie)));
    ASSERT_EQ(list.GetNumItems(), 3);
    EXPECT_EQ(pictures.GetSourceFile(3).GetName().UTF8(), "1000.mov");

    const std::filesystem::path text = folder.Path() / "notes.txt";
    WriteText(text, "not a picture");
    EXPECT_NE(ErrorOf([&] {
                  if (!pictures.AppendMovieFile(AssetFixtures::Spec(text)))
                      LException::Throw(kErrParam);
              }),
              0);
    EXPECT_EQ(list.GetNumItems(), 3);
    list.DisposeAllAssets();
}

}  // namespace
