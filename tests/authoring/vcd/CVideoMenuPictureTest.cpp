// Video CD menu pictures: which page holds an item and how long a written picture lasts.
#include "authoring/vcd/CVideoMenuPicture.h"
#include "authoring/vcd/CVideoMenuGenerator.h"

#include "platform/Errors.h"
#include "support/ErrorOf.h"

#include <gmock/gmock.h>

using S = UVideoStills;

TEST(CVideoMenuGenerator, PageOfAnItem)
{
    struct Case {
        int32_t item, perPage, total;
        VideoMenuPage page;
    };
    // Pages start at items 1, 7, 13 and so on when six fit: item 9 of 14 is on the page 7 to 12,
    // and the last page stops at 14 instead of 18. Six items on a page of six leave no page to go
    // forward to.
    const Case cases[] = {
        {9, 6, 14, {7, 12, true, true}}, {13, 6, 14, {13, 14, true, false}}, {4, 6, 14, {1, 6, false, true}},
        {6, 6, 6, {1, 6, false, false}}, {7, 6, 7, {7, 7, true, false}},     {1, 33, 1, {1, 1, false, false}},
    };
    for (const Case& c : cases) {
        const VideoMenuPage page = VideoMenuPageOfItem(c.item, c.perPage, c.total);
        EXPECT_EQ(page.first, c.page.first) << c.item;
        EXPECT_EQ(page.last, c.page.last) << c.item;
        EXPECT_EQ(page.backward, c.page.backward) << c.item;
        EXPECT_EQ(page.forward, c.page.forward) << c.item;
    }
    // A layout without buttons has no pages.
    EXPECT_EQ(ErrorOf([] { VideoMenuPageOfItem(1, 0, 3); }), kErrParam);
}

TEST(CVideoMenuPicture, NamesAndSampleDurations)
{
    // Each item has two consecutive numbers, the flag choosing the second: item 3 gives 1000 + 2 *
    // 2 = 1004, or 1005.
    EXPECT_EQ(CVideoMenuPicture::PictureNumber(1, false), 1000);
    EXPECT_EQ(CVideoMenuPicture::PictureNumber(1, true), 1001);
    EXPECT_EQ(CVideoMenuPicture::PictureNumber(3, false), 1004);
    EXPECT_EQ(CVideoMenuPicture::PictureNumber(3, true), 1005);
    struct Case {
        S::EStillSettings setting;
        float seconds;
        int32_t duration;  // 1/600 s
    };
    // Only whole seconds count, so 2.5 gives 2 * 600 = 1200. With no whole second left the result
    // is one frame, 600 / 30 = 20 for NTSC or 600 / 25 = 24 for PAL.
    const Case cases[] = {
        {S::kVCDMixedResNTSC, 0, 20},
        {S::kVCDMixedResNTSC, 5, 3000},
        {S::kVCDMixedResNTSC, 2.5f, 1200},
        {S::kVCDMixedResPAL, 0, 24},
        {S::kSVCDHighResPAL, 3, 1800},
        // Less than a second still shows one frame, not nothing.
        {S::kVCDNormalResNTSC, 0.4f, 20},
        {S::kVCDNormalResPAL, -1, 24},
    };
    for (const Case& c : cases) {
        const CVideoMenuPicture picture(c.setting, nullptr, nullptr);
        EXPECT_EQ(picture.AddVideoSamplesToMedia(c.seconds), c.duration) << c.seconds;
    }
    CVideoMenuPicture picture(S::kVCDMixedResNTSC, nullptr, nullptr);
    // The constructor takes null pointers, which the durations above do not need; starting a
    // picture does, and after the failure there is still no world.
    EXPECT_EQ(ErrorOf([&] { picture.StartPicture(); }), kErrNilPointer);
    EXPECT_TRUE(picture.GetWorld().isNull());
}
