#include "authoring/vcd/CVCDMediaAssetList.h"
#include "authoring/vcd/CVCDListFactory.h"

#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/VeskoMediaAssetMovie.h"
#include "videodisc/VeskoMediaAssetSinglePicture.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"

#include <gmock/gmock.h>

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

}  // namespace
