// Title thumbnails of generated DVD-Video folders, judged by their pixels: one per title, from whichever
// VOB file of the set the title lies in, and none where there is no title to show.
#include "dvdcopy/ui/CQuilvarPreview.h"

#include "dvdcopy/ui/CDVDPlayer.h"
#include "dvdcopy/ui/CQ2DVDViewController.h"
#include "dvdengine/reader/DvdCheck.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "support/ui/XDisplay.h"

#include <gmock/gmock.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// Two title sets of two titles: set 1 shows a test pattern, set 2 colour bars.
TestDiscOptions TwoSets()
{
    TestDiscOptions options;
    options.titles = 2;
    options.titleSets = 2;
    options.seconds = 3;
    return options;
}

TFSSpec Spec(const fs::path& folder)
{
    return TFSSpec::FromPOSIXPath(folder.string());
}

// A copy of the disc's VIDEO_TS folder to change.
fs::path CopyOfDisc(const TempFolder& temp, const TestDiscOptions& options)
{
    const fs::path videoTS = temp / "VIDEO_TS";
    fs::copy(TestDisc(options) / "VIDEO_TS", videoTS, fs::copy_options::recursive);
    return videoTS;
}

// The first sector of a title's first cell, as the engine reads the IFOs.
int32_t FirstSectorOf(const fs::path& videoTS, int32_t title)
{
    dvdengine::CDvdCheck checker;
    dvdengine::DvdCheckDisc disc;
    EXPECT_EQ(checker.ReadDvdDisc(&disc, dvdengine::_bstr_t(videoTS.string().c_str())), dvdengine::S_OK);
    const int32_t first = disc.titles.at(size_t(title - 1)).cells.at(0).firstSector;
    checker.RemoveStruct(&disc);
    return first;
}

// Splits VTS_01_1.VOB at the sector into it and VTS_01_2.VOB, as a title set over 1 GB is split.
void SplitFirstVob(const fs::path& videoTS, int32_t sector)
{
    const std::vector<uint8_t> all = ReadBytes(videoTS / "VTS_01_1.VOB");
    const auto at = all.begin() + ptrdiff_t(sector) * 2048;
    ASSERT_LT(at, all.end());
    WriteBytes(videoTS / "VTS_01_1.VOB", std::vector<uint8_t>(all.begin(), at));
    WriteBytes(videoTS / "VTS_01_2.VOB", std::vector<uint8_t>(at, all.end()));
}

bool SamePixels(const TCGImage& one, const TCGImage& other)
{
    return one && other && *one.Get() == *other.Get();
}

// How many distinct colours, roughly: a picture of a pattern has many, a blank one a single one.
size_t Colours(const QImage& picture)
{
    std::set<QRgb> colours;
    for (int y = 0; y < picture.height(); y += 4)
        for (int x = 0; x < picture.width(); x += 4)
            colours.insert(picture.pixel(x, y) & 0xF0F0F0);
    return colours.size();
}

TEST(QuilvarPreview, EveryTitleGetsAPictureOfItsOwnVideo)
{
    const fs::path videoTS = TestDisc(TwoSets()) / "VIDEO_TS";
    std::vector<TCGImage> thumbnails;
    for (int32_t title = 1; title <= 4; ++title) {
        const TCGImage thumbnail = CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), title);
        ASSERT_TRUE(thumbnail) << title;
        EXPECT_EQ(thumbnail.Get()->size(), QSize(320, 240)) << title;
        EXPECT_GT(Colours(*thumbnail.Get()), 8u) << title;
        EXPECT_TRUE(SamePixels(CQuilvarPreview::GetMainThumbnail(Spec(videoTS), title), thumbnail));
        thumbnails.push_back(thumbnail);
    }
    // Colour bars in set 2: the second bar from the left is yellow, the third cyan.
    const QImage& bars = *thumbnails[2].Get();
    const QRgb yellow = bars.pixel(bars.width() * 3 / 14, bars.height() / 3);
    const QRgb cyan = bars.pixel(bars.width() * 5 / 14, bars.height() / 3);
    EXPECT_GT(qRed(yellow), 150);
    EXPECT_GT(qGreen(yellow), 150);
    EXPECT_LT(qBlue(yellow), 60);
    EXPECT_LT(qRed(cyan), 60);
    EXPECT_GT(qBlue(cyan), 150);
    EXPECT_FALSE(SamePixels(thumbnails[0], thumbnails[2]));
}

// A set over 1 GB is split into several VOB files, and a cell may lie in any of them.
TEST(QuilvarPreview, ATitleInALaterVobFileOfTheSetHasItsPicture)
{
    TempFolder temp;
    const fs::path videoTS = CopyOfDisc(temp, TwoSets());
    const TCGImage whole = CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), 2);
    ASSERT_TRUE(whole);
    SplitFirstVob(videoTS, FirstSectorOf(videoTS, 2));
    EXPECT_TRUE(SamePixels(CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), 2), whole));
    EXPECT_TRUE(CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), 1));

    // Without the file it lies in, there is no picture to show.
    fs::remove(videoTS / "VTS_01_2.VOB");
    EXPECT_FALSE(CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), 2));
}

TEST(QuilvarPreview, NoTitleOrNoIFOGivesNoPicture)
{
    TempFolder temp;
    const fs::path videoTS = CopyOfDisc(temp, TwoSets());
    for (int32_t title : {0, -1, 5, 99})
        EXPECT_FALSE(CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), title)) << title;
    fs::remove(videoTS / "VTS_02_1.VOB");
    EXPECT_FALSE(CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), 3));
    fs::remove(videoTS / "VIDEO_TS.IFO");
    EXPECT_FALSE(CQuilvarPreview::GetTitleThumbnail(Spec(videoTS), 1));
    EXPECT_FALSE(CQuilvarPreview::GetTitleThumbnail(Spec(temp / "missing"), 1));
}

TEST(QuilvarPreview, APreviewPlaysInThePlayerUntilItIsStopped)
{
    const fs::path videoTS = TestDisc(TwoSets()) / "VIDEO_TS";
    ASSERT_EQ(CQuilvarPreview::PlayTitlePreview(Spec(videoTS), 3, 0, TCFString("Title 3")), kNoErr);
    CDVDPlayer* player = CDVDPlayer::GetInstance();
    ASSERT_NE(player->Viewer(), nullptr);
    EXPECT_EQ(player->Viewer()->windowTitle(), QStringLiteral("Title 3"));
    for (int wait = 0; wait < 1000 && !player->IsPlaying(); ++wait)
        RunEventsFor(5);
    EXPECT_TRUE(player->IsPlaying());
    EXPECT_EQ(CQuilvarPreview::StopPreview(), kNoErr);
    EXPECT_EQ(player->Viewer(), nullptr);
    EXPECT_FALSE(player->IsPlaying());
    EXPECT_EQ(CQuilvarPreview::StopPreview(), kNoErr);
}

}  // namespace
