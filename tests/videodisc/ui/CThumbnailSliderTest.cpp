// The slider under an item's picture: its range and start by kind of item, what moving it picks, where
// it lies, and that one slider at most is shown. Items are made from ffmpeg movies and ImageMagick
// pictures.
#include "videodisc/ui/CThumbnailSlider.h"

#include "EditorFixtures.h"
#include "support/TestFiles.h"
#include "videodisc/VeskoMediaAssetMusicFolder.h"
#include "videodisc/VeskoMediaAssetSlideshow.h"
#include "videodisc/VeskoMediaAssetSoundFile.h"

#include <QSlider>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// The row is set off from the window's corner by (10, 20), so window points and row points differ
// and a mix-up between them shows.
struct SliderHost {
    SliderHost()
    {
        window.resize(400, 300);
        row = new QWidget(&window);
        row->setGeometry(10, 20, 380, 200);
    }
    int Sliders() const { return int(row->findChildren<QSlider*>().size()); }
    // The window is never shown, so isVisible would be false for everything in it. The tests ask
    // isHidden instead, which tells whether the slider itself was hidden.
    QWidget window;
    QWidget* row = nullptr;
    // Left, top, width and height in the row's coordinates, so the picture's bottom edge is at
    // 130.
    const TRect picture{30, 10, 160, 120};
    TempFolder temp;
};

std::unique_ptr<VeskoMediaAssetSlideshow> Slideshow(SliderHost& host, int slides)
{
    auto show = std::make_unique<VeskoMediaAssetSlideshow>();
    for (int slide = 1; slide <= slides; ++slide) {
        const auto file = host.temp / ("slide" + std::to_string(slide) + ".jpg");
        editors::MakePicture(file, slide, "320x240");
        show->AddSlide(editors::AssetOf(file));
    }
    return show;
}

TEST(ThumbnailSlider, ASlideshowPicksItsKeySlideAndHidesTheSliderBelowTwoSlides)
{
    SliderHost host;
    CThumbnailSlider slider;
    // With one slide the slider still exists, with a range of 1 to 1, but it is hidden because
    // there is nothing to choose.
    const std::pair<int, bool> cases[] = {{1, false}, {2, true}, {4, true}};  // slides, slider shown
    for (const auto& [slides, shown] : cases) {
        auto show = Slideshow(host, slides);
        show->SetKeySlide(slides);
        slider.Build(CHIView(host.row), host.picture, show.get());
        ASSERT_TRUE(slider.Exists()) << slides;
        EXPECT_EQ(!slider.GetSlider()->isHidden(), shown) << slides;
        EXPECT_EQ(slider.GetSlider()->minimum(), 1) << slides;
        EXPECT_EQ(slider.GetSlider()->maximum(), slides) << slides;
        EXPECT_EQ(slider.GetSlider()->value(), slides) << slides;
        if (slides >= 2) {
            slider.GetSlider()->setValue(1);
            EXPECT_EQ(show->KeySlide(), 1) << slides;
        }
        // The slider writes to the slideshow it was built for, and that slideshow dies at the end
        // of this turn, so the slider has to go first.
        slider.Destroy();
    }
}

TEST(ThumbnailSlider, AMusicFolderPicksItsKeySong)
{
    SliderHost host;
    VeskoMediaAssetMusicFolder folder;
    for (int song = 1; song <= 3; ++song) {
        const auto file = host.temp / ("Song " + std::to_string(song) + ".mp3");
        editors::MakeSong(file, 2, "Song " + std::to_string(song), song);
        auto asset = editors::AssetOf(file);
        // The kind is checked before the cast because static_cast would not notice a wrong one.
        // Ownership then passes from one unique_ptr to the other.
        ASSERT_TRUE(asset && asset->IsSoundFileAsset());
        folder.AddSong(std::unique_ptr<VeskoMediaAssetSoundFile>(
            static_cast<VeskoMediaAssetSoundFile*>(asset.release())));
    }
    folder.SetKeySongIndex(2);
    CThumbnailSlider slider;
    slider.Build(CHIView(host.row), host.picture, &folder);
    ASSERT_TRUE(slider.Exists());
    EXPECT_FALSE(slider.GetSlider()->isHidden());
    EXPECT_EQ(slider.GetSlider()->minimum(), 1);
    EXPECT_EQ(slider.GetSlider()->maximum(), 3);
    EXPECT_EQ(slider.GetSlider()->value(), 2);
    slider.GetSlider()->setValue(3);
    EXPECT_EQ(folder.GetKeySongIndex(), 3);
}

TEST(ThumbnailSlider, AMoviePicksItsFrameInThousandthsOfItsLength)
{
    SliderHost host;
    const auto file = host.temp / "Walk on the Beach.mov";
    editors::MakeMovie(file, 4, 1);
    auto movie = editors::AssetOf(file);
    ASSERT_TRUE(movie);
    const int64_t duration = movie->GetFileInfo()->GetDuration();
    // Times count 90000 to the second, so this asks for more than three seconds of film.
    ASSERT_GT(duration, 3 * 90000);
    // A quarter of the length should put the slider at 250 of its 1000 steps.
    movie->SetPreviewTime(duration / 4);
    CThumbnailSlider slider;
    slider.Build(CHIView(host.row), host.picture, movie.get());
    ASSERT_TRUE(slider.Exists());
    EXPECT_FALSE(slider.GetSlider()->isHidden());
    EXPECT_EQ(slider.GetSlider()->maximum(), CThumbnailSlider::kSteps);
    EXPECT_EQ(slider.GetSlider()->value(), 250);
    // Building picks nothing; moving does, live.
    EXPECT_EQ(movie->GetPreviewTime(), duration / 4);
    slider.GetSlider()->setValue(1000);
    EXPECT_EQ(movie->GetPreviewTime(), duration);
    slider.GetSlider()->setValue(100);
    EXPECT_EQ(movie->GetPreviewTime(), duration / 10);

    // A time past the end stays at 1000, and a length of 0 gives 0 instead of a division by zero.
    const std::tuple<int64_t, int64_t, int32_t> values[] = {
        {0, 900000, 0}, {450000, 900000, 500}, {900000, 900000, 1000}, {2000000, 900000, 1000}, {5, 0, 0}};
    for (const auto& [time, length, value] : values)
        EXPECT_EQ(CThumbnailSlider::ValueForTime(time, length), value) << time << " of " << length;
    // The product is formed in 64 bits: a three-hour file does not overflow.
    const int64_t threeHours = int64_t(3) * 3600 * 90000;
    // Three hours are 972,000,000 ticks. Times 999 that is about 971 billion, far beyond 32 bits,
    // before the division brings it back to 971,028,000.
    EXPECT_EQ(CThumbnailSlider::TimeForValue(999, threeHours), threeHours * 999 / 1000);
}

TEST(ThumbnailSlider, LiesUnderThePictureAndOnlyOneIsShown)
{
    SliderHost host;
    auto show = Slideshow(host, 2);
    CThumbnailSlider slider;
    // Before Build there is no slider, so no point may count as a hit.
    EXPECT_FALSE(slider.GetPartHit(CGPoint{50, 50}));
    slider.Build(CHIView(host.row), host.picture, show.get());
    // The second Build must replace the first slider, not put another beside it.
    slider.Build(CHIView(host.row), host.picture, show.get());
    QCoreApplication::processEvents();
    EXPECT_EQ(host.Sliders(), 1);
    // A strip 20 pixels high over the picture's lower 4, 7 wider on each side.
    EXPECT_EQ(slider.GetSlider()->geometry(), QRect(30 - 7, 130 - 4, 160 + 14, 20));
    // The window's points: the row lies at (10, 20).
    EXPECT_TRUE(slider.GetPartHit(CGPoint{10 + 100, 20 + 135}));
    // This point lies on the picture but above the strip, which starts at 126 in the row, so the
    // click belongs to the picture.
    EXPECT_FALSE(slider.GetPartHit(CGPoint{10 + 100, 20 + 60}));
    slider.Destroy();
    EXPECT_FALSE(slider.Exists());
    // The same point was a hit while the slider existed.
    EXPECT_FALSE(slider.GetPartHit(CGPoint{10 + 100, 20 + 135}));
    EXPECT_EQ(host.Sliders(), 0);
}

}  // namespace
