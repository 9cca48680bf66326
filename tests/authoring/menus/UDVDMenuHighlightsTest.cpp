/*
 * Checks the highlight records that UDVDMenu builds for menu pages: button areas, arrow links,
 * commands and limits. The helpers make a measured layout, a Create call turns it with an item
 * count and button flags into an HLInfo, and the link helpers then read the arrows back. Buttons
 * are numbered from 1 in the arrows but stored from index 0. On item pages the items come first,
 * then the smart or shuffle buttons, then backward, upward and forward, and absent buttons leave
 * no gap in the numbers. That numbering differs from the order on screen, which the left and right
 * arrows of the fixed buttons follow.
 */
#include "authoring/menus/UDVDMenuHighlights.h"

#include "authoring/menus/CSubpicture.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "support/ErrorOf.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <vector>

namespace {

// Takes its arguments in the order top, left, bottom, right and narrows them to the 16-bit fields
// of Rect.
Rect R(int top, int left, int bottom, int right)
{
    return Rect{int16_t(top), int16_t(left), int16_t(bottom), int16_t(right)};
}

tMenuButtonMeasurements Button(Rect selected)
{
    tMenuButtonMeasurements button;
    button.buttonLayer = 1;
    button.selectedFrameLayer = 2;
    button.selectedFrameRect = selected;
    return button;
}

// A 720 x 480 layout: items in a column on the left, the fixed buttons in a row at the foot.
template <class Layout>
Layout ColumnLayout(int buttons)
{
    Layout layout;
    layout.imageRect = R(0, 0, 480, 720);
    layout.buttonCount = buttons;
    for (int i = 0; i < buttons; ++i)
        layout.buttons[size_t(i)] = Button(R(20 + 12 * i, 40, 30 + 12 * i, 300));
    layout.navigation.backwardSelected.rect = R(430, 40, 460, 110);
    layout.navigation.upwardSelected.rect = R(430, 140, 460, 210);
    layout.navigation.forwardSelected.rect = R(430, 600, 460, 690);
    return layout;
}

tVideoMenuMeasurements MainLayout(int buttons)
{
    tVideoMenuMeasurements layout = ColumnLayout<tVideoMenuMeasurements>(buttons);
    // The three buttons span columns 260 to 540, which puts them between upward (ending at 210)
    // and forward (starting at 600).
    for (int k = 0; k < 3; ++k)
        layout.smartButtons[size_t(k)] = Button(R(430, 260 + 100 * k, 460, 340 + 100 * k));
    return layout;
}

tAudioMenuMeasurements PlaylistLayout(int buttons)
{
    tAudioMenuMeasurements layout = ColumnLayout<tAudioMenuMeasurements>(buttons);
    // Shuffle also sits between upward and forward, so the foot row reads backward, upward,
    // shuffle, forward from left to right.
    layout.shuffleButton = Button(R(430, 300, 460, 420));
    return layout;
}

// Targets are button numbers counted from 1, not array indexes.
struct Links {
    int up, down, left, right;
};

Links LinksOf(const HLInfo& info, int number)
{
    const HLButton& b = info.buttons[size_t(number - 1)];
    return {b.up, b.down, b.toLeft, b.toRight};
}

void ExpectLinks(const HLInfo& info, int number, Links expected)
{
    const Links got = LinksOf(info, number);
    EXPECT_EQ(expected.up, got.up) << "up of button " << number;
    EXPECT_EQ(expected.down, got.down) << "down of button " << number;
    EXPECT_EQ(expected.left, got.left) << "left of button " << number;
    EXPECT_EQ(expected.right, got.right) << "right of button " << number;
}

// Every arrow leads to a button of the page, and every button can be reached from the first.
void ExpectWellLinked(const HLInfo& info)
{
    // These are ASSERTs because the search below indexes the button array; a failure leaves this
    // helper, though not the test that called it.
    ASSERT_GE(info.buttonCount, 1);
    ASSERT_LE(info.buttonCount, HLInfo::kMaxButtons);
    // Walks the links as a graph from button 1. A button is queued only when it is first inserted
    // into reached, so cycles and arrows that lead back to their own button cannot keep the loop
    // running.
    std::set<int> reached{1};
    std::vector<int> todo{1};
    while (!todo.empty()) {
        const int at = todo.back();
        todo.pop_back();
        const Links links = LinksOf(info, at);
        for (int next : {links.up, links.down, links.left, links.right}) {
            // The target is checked before it is queued, so LinksOf never gets a number outside
            // the page.
            ASSERT_GE(next, 1) << "from button " << at;
            ASSERT_LE(next, info.buttonCount) << "from button " << at;
            if (reached.insert(next).second)
                todo.push_back(next);
        }
    }
    // Each reached number lies in 1 to buttonCount, so equal counts mean that no button was left
    // out.
    EXPECT_EQ(size_t(info.buttonCount), reached.size());
}

TEST(UDVDMenuHighlights, MainPageWithSmartButtonsAndPageTurns)
{
    HLInfo info;
    // After the item count come the flags for smart buttons, backward, upward and forward, then
    // PAL. Here 4 items + 3 smart buttons + backward + forward make 9 buttons.
    UDVDMenu::CreateHLInfo(info, 4, 1, 1, 0, 1, 0, MainLayout(4));
    EXPECT_EQ(9, info.buttonCount);
    EXPECT_EQ(4, info.itemButtonCount);
    EXPECT_EQ(1, info.categoryFlag);
    EXPECT_EQ(0, info.shuffleFlag);
    EXPECT_EQ(0, info.forcedSelect);
    EXPECT_EQ(0, info.forcedAction);
    // In the item column, left and right do the same as up and down. The first item has nothing
    // above it and points to itself.
    ExpectLinks(info, 1, {1, 2, 1, 2});
    // The last item leads down to the first fixed button, number 5. Each fixed button leads up to
    // item 4 and has itself as its down target.
    ExpectLinks(info, 4, {3, 5, 3, 5});
    ExpectLinks(info, 5, {4, 5, 8, 6});  // artists: left to backward, no upward
    ExpectLinks(info, 6, {4, 6, 5, 7});
    ExpectLinks(info, 7, {4, 7, 6, 9});  // songs goes right to forward
    ExpectLinks(info, 8, {4, 8, 4, 5});  // backward goes right to artists
    ExpectLinks(info, 9, {4, 9, 7, 9});  // forward goes left to songs
    for (int b = 1; b <= 9; ++b) {
        EXPECT_EQ(1, info.buttons[size_t(b - 1)].colourGroup);
        EXPECT_EQ(0, info.buttons[size_t(b - 1)].autoAction);
        EXPECT_EQ(_NV_CMD(), info.buttons[size_t(b - 1)].command);
    }
    ExpectWellLinked(info);
}

TEST(UDVDMenuHighlights, ButtonAreasInFrameCoordinates)
{
    tVideoMenuMeasurements layout = MainLayout(2);
    // A button without a selected frame is highlighted at its caption.
    layout.buttons[1].selectedFrameRect = Rect();
    PSTextInfo& caption = layout.buttons[1].texts[0];
    caption.top = 100, caption.left = 50, caption.bottom = 120, caption.right = 250;
    // As the theme measures it: the selected page-turn layer (400, 600, 440, 680) reaches 10 pixels
    // further right on a 720-pixel page.
    layout.navigation.forwardSelected.rect = R(400, 600, 440, 690);

    HLInfo info;
    UDVDMenu::CreateHLInfo(info, 2, 0, 0, 0, 1, 0, layout);
    const HLButton& first = info.buttons[0];
    EXPECT_EQ((std::array<int, 4>{39, 300, 19, 30}),
              (std::array<int, 4>{first.left, first.right, first.top, first.bottom}));
    const HLButton& second = info.buttons[1];
    EXPECT_EQ((std::array<int, 4>{49, 250, 99, 120}),
              (std::array<int, 4>{second.left, second.right, second.top, second.bottom}));
    // With two items and no other fixed button, forward is number 3 and sits at index 2.
    const HLButton& forward = info.buttons[2];
    EXPECT_EQ((std::array<int, 4>{599, 690, 399, 440}),
              (std::array<int, 4>{forward.left, forward.right, forward.top, forward.bottom}));

    // A PAL page of a theme drawn at twice the frame's size lands at the same frame positions.
    tVideoMenuMeasurements big = MainLayout(1);
    // 1440 x 1152 is twice the 720 x 576 frame, so the coordinates are halved before left and top
    // move by one: 200 / 2 - 1 = 99, 600 / 2 = 300 and 400 / 2 = 200.
    big.imageRect = R(0, 0, 1152, 1440);
    big.buttons[0].selectedFrameRect = R(200, 200, 400, 600);
    UDVDMenu::CreateHLInfo(info, 1, 0, 0, 0, 0, 1, big);
    EXPECT_EQ((std::array<int, 4>{99, 300, 99, 200}),
              (std::array<int, 4>{info.buttons[0].left, info.buttons[0].right, info.buttons[0].top,
                                  info.buttons[0].bottom}));
}

TEST(UDVDMenuHighlights, PlaylistAndSlideshowPages)
{
    HLInfo info;
    // A lone button has nowhere else to go, so all four arrows lead back to it.
    UDVDMenu::CreateAudioHLInfo(info, 1, 0, 0, 0, 0, 0, PlaylistLayout(1));
    EXPECT_EQ(1, info.buttonCount);
    ExpectLinks(info, 1, {1, 1, 1, 1});

    // Three items, then shuffle as 4, backward 5, upward 6 and forward 7. On screen the foot row
    // therefore reads 5, 6, 4, 7, which explains the left and right links below.
    UDVDMenu::CreateAudioHLInfo(info, 3, 1, 1, 1, 1, 0, PlaylistLayout(3));
    EXPECT_EQ(7, info.buttonCount);
    EXPECT_EQ(1, info.shuffleFlag);
    EXPECT_EQ(0, info.categoryFlag);
    ExpectLinks(info, 3, {2, 4, 2, 4});  // the last item goes to shuffle
    ExpectLinks(info, 4, {3, 4, 6, 7});  // shuffle: upward on its left, forward on its right
    ExpectLinks(info, 5, {3, 5, 3, 6});  // backward
    ExpectLinks(info, 6, {3, 6, 5, 4});  // upward
    ExpectLinks(info, 7, {3, 7, 4, 7});  // forward
    ExpectWellLinked(info);

    tSlideshowMenuMeasurements slides = ColumnLayout<tSlideshowMenuMeasurements>(3);
    // ColumnLayout does not place the shuffle button, so its position is borrowed from the
    // playlist page to make the two layouts match.
    slides.shuffleButton = PlaylistLayout(3).shuffleButton;
    HLInfo same;
    UDVDMenu::CreateSlideshowHLInfo(same, 3, 1, 1, 1, 1, 0, slides);
    // Playlist and slideshow pages must agree in their links and left edges for the same counts
    // and flags.
    for (int b = 1; b <= 7; ++b) {
        const Links x = LinksOf(info, b), y = LinksOf(same, b);
        EXPECT_EQ((std::array<int, 4>{x.up, x.down, x.left, x.right}),
                  (std::array<int, 4>{y.up, y.down, y.left, y.right}));
        EXPECT_EQ(info.buttons[size_t(b - 1)].left, same.buttons[size_t(b - 1)].left);
    }
}

// Every combination of fixed buttons at the most items that fit: the record never passes its 36
// buttons and every arrow stays on the page.
TEST(UDVDMenuHighlights, EveryButtonCombinationFitsAndStaysLinked)
{
    // The four bits cover all 16 combinations. The extra bit stands for three smart buttons on a
    // main page but for one shuffle button on a playlist page.
    for (int flags = 0; flags < 16; ++flags) {
        const bool extra = flags & 1, backward = flags & 2, upward = flags & 4, forward = flags & 8;
        const int mainFit = UDVDMenu::ItemButtonsThatFit(extra, false, backward, upward, forward);
        const int shuffleFit = UDVDMenu::ItemButtonsThatFit(false, extra, backward, upward, forward);
        // Items are capped at 33 even when more records are free. With all fixed buttons, a main
        // page keeps 36 - 3 - 3 = 30 items and a playlist 36 - 1 - 3 = 32.
        EXPECT_EQ(std::min(33, 36 - 3 * extra - backward - upward - forward), mainFit);
        EXPECT_EQ(std::min(33, 36 - extra - backward - upward - forward), shuffleFit);
        for (int n : {1, 2, mainFit}) {
            SCOPED_TRACE(testing::Message() << "flags " << flags << ", " << n << " items");
            HLInfo info;
            // The layout has 33 item places, so the record's 36 buttons and not the layout set the
            // limit here.
            UDVDMenu::CreateHLInfo(info, n, extra, backward, upward, forward, 0, MainLayout(33));
            EXPECT_EQ(n + 3 * extra + backward + upward + forward, info.buttonCount);
            ExpectWellLinked(info);
        }
        for (int n : {1, shuffleFit}) {
            HLInfo info;
            UDVDMenu::CreateAudioHLInfo(info, n, extra, backward, upward, forward, 0, PlaylistLayout(33));
            EXPECT_EQ(n + extra + backward + upward + forward, info.buttonCount);
            ExpectWellLinked(info);
        }
    }
}

// A full layout of 33 items with smart, backward and forward buttons would need 38 highlight records.
TEST(UDVDMenuHighlights, RefusesMoreItemsThanTheRecordHolds)
{
    EXPECT_EQ(31, UDVDMenu::ItemButtonsThatFit(true, false, true, false, true));
    EXPECT_EQ(30, UDVDMenu::ItemButtonsThatFit(true, false, true, true, true));
    EXPECT_EQ(33, UDVDMenu::ItemButtonsThatFit(false, true, true, false, true));
    HLInfo info;
    // 33 + 3 + 2 = 38 buttons exceed the 36 records; the playlist call below fails as well, with
    // 34 + 3 = 37.
    EXPECT_EQ(kErrParam, ErrorOf([&] { UDVDMenu::CreateHLInfo(info, 33, 1, 1, 0, 1, 0, MainLayout(33)); }));
    EXPECT_EQ(kErrParam,
              ErrorOf([&] { UDVDMenu::CreateAudioHLInfo(info, 34, 0, 1, 1, 1, 0, PlaylistLayout(33)); }));
    // Nor more items than the layout has places for, nor a negative count.
    EXPECT_EQ(kErrParam, ErrorOf([&] { UDVDMenu::CreateHLInfo(info, 5, 0, 0, 0, 0, 0, MainLayout(4)); }));
    EXPECT_EQ(kErrParam, ErrorOf([&] { UDVDMenu::CreateHLInfo(info, -1, 0, 0, 0, 0, 0, MainLayout(4)); }));
    // The largest count that ItemButtonsThatFit allows for these flags fills the record exactly:
    // 31 + 3 + 2 = 36.
    UDVDMenu::CreateHLInfo(info, 31, 1, 1, 0, 1, 0, MainLayout(33));
    EXPECT_EQ(36, info.buttonCount);
    // A page of fixed buttons only: their arrows lead among themselves, never to a button 0.
    UDVDMenu::CreateHLInfo(info, 0, 1, 1, 1, 1, 0, MainLayout(4));
    EXPECT_EQ(6, info.buttonCount);
    ExpectWellLinked(info);
    UDVDMenu::CreateAudioHLInfo(info, 0, 1, 0, 0, 1, 0, PlaylistLayout(4));
    EXPECT_EQ(2, info.buttonCount);
    ExpectWellLinked(info);
    std::array<uint8_t, UNavPack::kHLISize> hli{};
    // Nothing is compared afterwards; the test asks only that a page without items can be written
    // without an error being thrown.
    UNavPack::WriteHLI(hli, info, 1, 0, 90000);
}

TEST(UDVDMenuHighlights, ChapterSelectAndPagesWithoutMenu)
{
    HLInfo info;
    UDVDMenu::CreateChapterSelectHLInfo(info, 0x1234);
    EXPECT_EQ(1, info.buttonCount);
    EXPECT_EQ(0, info.itemButtonCount);
    EXPECT_EQ(1, info.forcedSelect);
    EXPECT_EQ(1, info.forcedAction);
    const HLButton& chapter = info.buttons[0];
    // The argument 0x1234 appears high byte first in bytes 4 and 5 of the command.
    EXPECT_EQ((std::array<uint8_t, 8>{0x71, 0x00, 0x00, 0x01, 0x12, 0x34, 0x00, 0x00}),
              chapter.command.bytes);
    EXPECT_EQ((std::array<int, 6>{2, 3, 6, 7, 1, 1}),
              (std::array<int, 6>{chapter.left, chapter.right, chapter.top, chapter.bottom,
                                  chapter.colourGroup, chapter.autoAction}));
    ExpectLinks(info, 1, {1, 1, 1, 1});

    // With all three flags off, one button remains. It is selected by force, but unlike the
    // chapter button its action is not forced.
    UDVDMenu::CreateDummyHLInfo(info, 0, 0, 0);
    EXPECT_EQ(1, info.buttonCount);
    EXPECT_EQ(1, info.forcedSelect);
    EXPECT_EQ(0, info.forcedAction);
    ExpectLinks(info, 1, {1, 1, 1, 1});

    // Each flag adds a button behind button 1, and that button's left, up and right arrows lead to
    // 2, 3 and 4. No button is added for down, so each one's down arrow stays where it is.
    UDVDMenu::CreateDummyHLInfo(info, 1, 1, 1);
    EXPECT_EQ(4, info.buttonCount);
    EXPECT_EQ((std::array<uint8_t, 8>{0x20, 0x01, 0, 0, 0, 0, 0x04, 0x07}), info.buttons[1].command.bytes);
    EXPECT_EQ(_NV_CMD(), info.buttons[2].command);
    EXPECT_EQ((std::array<uint8_t, 8>{0x20, 0x01, 0, 0, 0, 0, 0x04, 0x06}), info.buttons[3].command.bytes);
    ExpectLinks(info, 1, {3, 1, 2, 4});
    ExpectLinks(info, 2, {3, 2, 2, 4});
    ExpectLinks(info, 3, {3, 3, 2, 4});
    ExpectLinks(info, 4, {3, 4, 2, 4});
    EXPECT_EQ((std::array<int, 4>{4, 5, 2, 3}),
              (std::array<int, 4>{info.buttons[2].left, info.buttons[2].right, info.buttons[2].top,
                                  info.buttons[2].bottom}));
    // Auto-action buttons run their command as soon as an arrow reaches them, without a press of
    // the enter key.
    for (int b = 2; b <= 4; ++b)
        EXPECT_EQ(1, info.buttons[size_t(b - 1)].autoAction);
    ExpectWellLinked(info);

    // The numbers close up when flags are off: the right-hand target, number 4 above, is now 2,
    // and the arrows without a target lead back to their own button.
    UDVDMenu::CreateDummyHLInfo(info, 0, 0, 1);
    EXPECT_EQ(2, info.buttonCount);
    ExpectLinks(info, 1, {1, 1, 1, 2});
    ExpectLinks(info, 2, {2, 2, 2, 2});
}

TEST(UDVDMenuHighlights, ChapterSelectSubpictureFile)
{
    const TempFolder folder;
    const std::string path = (folder.Path() / "chapter.spu").string();
    // The existing file is longer than either unit, so a writer that overwrote only its start
    // would leave 5000 bytes and fail the size check.
    ASSERT_EQ(0, platform::WriteFileAtomically(path, std::vector<uint8_t>(5000, 0xAA)));
    for (const bool pal : {false, true}) {
        UDVDMenu::CreateChapterSelectSPU(TFSSpec(path.c_str()), pal);
        std::vector<uint8_t> written;
        ASSERT_EQ(0, platform::ReadFile(path, written));
        std::vector<uint8_t> unit(2048);
        const uint32_t size = CSubpicture::CreateBlankSubpicture(unit, pal);
        unit.resize(size);
        // The file holds the bare unit, so the 12-byte container header is cut from the expected
        // bytes before the comparison.
        unit.erase(unit.begin(), unit.begin() + CSubpicture::kHeaderSize);
        EXPECT_EQ(pal ? 1176u : 984u, written.size());
        EXPECT_EQ(unit, written);
    }
}

}  // namespace
