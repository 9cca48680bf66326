/*
 * Feeds hand-made title descriptions to the builders of program chains and information files, so
 * no video is needed, and compares the result field by field. The chain tests call CXPGCI directly
 * on an empty PGCI and hold its commands against ones encoded by UDVDCmd::Make. The last two tests
 * go a level up: CXVMGI fills the manager's information first, and CXVTSI then takes that same
 * object to build a title set. Limits are tested from both sides where a table can fill up, and
 * refusals are recognised by their error codes.
 */
#include "authoring/nav/CXPGCI.h"
#include "authoring/nav/CXVMGI.h"

#include "support/ErrorOf.h"

#include <gmock/gmock.h>

using namespace DVDUnitNS;

namespace {

// Chapters lie back to back, one cell and one VOBU apiece, so lastVOBUSector equals firstSector.
// Title(3) gives sectors 0-99, 100-199 and 200-299, cells 0x10001 to 0x10003 and one minute per
// chapter in 90 kHz ticks.
CDVDTitleInfo Title(int chapters, uint32_t sectorsEach = 100, uint32_t ticksEach = 90000 * 60)
{
    CDVDTitleInfo title;
    title.frameRate = 25.0;
    title.vobIdCount = 1;
    for (int c = 0; c < chapters; ++c) {
        CDVDChapterInfo chapter;
        chapter.firstSector = uint32_t(c) * sectorsEach;
        chapter.lastSector = chapter.firstSector + sectorsEach - 1;
        chapter.lastVOBUSector = chapter.firstSector;
        chapter.duration = ticksEach;
        chapter.vobCellId = 1u << 16 | uint32_t(c + 1);
        title.chapters.push_back(chapter);
        title.vobuSectors.push_back(chapter.firstSector);
        title.vobuTimes.push_back(uint32_t(c) * ticksEach);
    }
    // vobuTimes holds one entry more than vobuSectors: the end of the last VOBU. For Title(3) that
    // is 16,200,000.
    title.vobuTimes.push_back(uint32_t(chapters) * ticksEach);
    title.sectorCount = uint32_t(chapters) * sectorsEach;
    return title;
}

_NV_CMD CommandOf(PGCI& pgci, uint32_t index)
{
    _NV_CMD cmd;
    std::copy(std::begin(pgci.commands.Command(index).CMD_BYTES),
              std::end(pgci.commands.Command(index).CMD_BYTES), cmd.bytes.begin());
    return cmd;
}

TEST(CXPGCI, OneMenuPageAndItsRepeat)
{
    const CDVDTitleInfo menu = Title(1);
    PGCI pgci(nullptr);
    // The last argument carries two values: its high half, 2, ends up in register 6 and its low
    // half, 3, in register 7.
    CXPGCI(pgci, menu, CXPGCI::kManagerMenu, 1, false).CreatePGCIForMenuPage(1, 0, 0x00020003);
    ASSERT_EQ(pgci.commands.PRE_CMD_COUNT, 6);
    ASSERT_EQ(pgci.commands.POST_CMD_COUNT, 1);
    EXPECT_EQ(CommandOf(pgci, 2), UDVDCmd::Make(&UDVDCmd::SetSystem, 0x1600, 1, 0, 0));
    EXPECT_EQ(CommandOf(pgci, 4), UDVDCmd::Make(&UDVDCmd::Set, 0x1100, 6, 2));
    EXPECT_EQ(CommandOf(pgci, 5), UDVDCmd::Make(&UDVDCmd::Set, 0x1100, 7, 3));
    // The only post command links to chain 1, the page's own number, which makes the page repeat.
    EXPECT_EQ(CommandOf(pgci, 6), UDVDCmd::Make(&UDVDCmd::Link, 4, 1, 0));
    ASSERT_EQ(pgci.cellPlayback.items.size(), 1u);
    // A still time of 255 holds the picture without end.
    EXPECT_EQ(pgci.cellPlayback.items[0]->category.C_STILL_TIME, 255);
    EXPECT_EQ(pgci.cellPositions.items[0]->C_VOB_ID, 1);
}

TEST(CXPGCI, FirstPlayStartsAtTheMenuOrAtTitleOne)
{
    const CDVDTitleInfo menu = Title(3);
    // First-play value 100 means the menu, chain 1. Value 1 means title 1, whose dispatch chain
    // follows the three menu pages and so is number 4.
    for (const auto& [firstPlay, chain] : {std::pair{100, 1}, std::pair{1, 4}}) {
        PGCI pgci(nullptr);
        CXPGCI(pgci, menu, CXPGCI::kFirstPlay, 0, true).CreatePGCIForFP(firstPlay);
        ASSERT_EQ(pgci.commands.PRE_CMD_COUNT, 9);
        EXPECT_EQ(CommandOf(pgci, 8), UDVDCmd::Make(&UDVDCmd::JumpSS, 0xC0, 0, chain)) << firstPlay;
        // Bits 0 to 24 are set except bit 4, so going up is the one operation left to the user.
        EXPECT_EQ(pgci.gi.PGC_UOP_CTL, 0x01FFFFEFu);
    }
}

// The song menu sets the starting chapter: a music title's dispatch leaves GPRM1 alone and its jumps
// land one line earlier.
TEST(CXPGCI, DispatchOfAMusicTitleKeepsTheChapter)
{
    const CDVDTitleInfo menu = Title(1);
    PGCI plain(nullptr), music(nullptr);
    // The two calls differ only in the second argument, where -1 marks the music title.
    CXPGCI(plain, menu, CXPGCI::kManagerMenu, 2, true).CreatePGCIForDispatch(1, 1, 5, 1);
    CXPGCI(music, menu, CXPGCI::kManagerMenu, 2, true).CreatePGCIForDispatch(1, -1, 5, 1);
    EXPECT_EQ(plain.commands.PRE_CMD_COUNT, 14);
    EXPECT_EQ(music.commands.PRE_CMD_COUNT, 13);
    EXPECT_EQ(CommandOf(plain, 1), UDVDCmd::Make(&UDVDCmd::CompareGoTo, 0xA0, 3, 1, 6));
    EXPECT_EQ(CommandOf(music, 1), UDVDCmd::Make(&UDVDCmd::CompareGoTo, 0xA0, 3, 1, 5));
    EXPECT_EQ(CommandOf(plain, 8), UDVDCmd::Make(&UDVDCmd::CompareGoTo, 0xE0, 1, 5, 14));
    EXPECT_EQ(CommandOf(music, 7), UDVDCmd::Make(&UDVDCmd::CompareGoTo, 0xE0, 1, 5, 13));
    EXPECT_EQ(CommandOf(music, 12), UDVDCmd::Make(&UDVDCmd::JumpTT, 1));
}

TEST(CXPGCI, ASongListOf37IsCutIntoTwoChains)
{
    std::vector<uint32_t> songs;
    for (uint32_t i = 1; i <= 37; ++i)
        songs.push_back(1u << 16 | i);
    const CDVDTitleInfo menu = Title(1);
    PGCI first(nullptr), second(nullptr);
    CXPGCI(first, menu, CXPGCI::kManagerMenu, 3, true).CreatePGCIForSmartDispatch(songs, 0, 36, 100);
    CXPGCI(second, menu, CXPGCI::kManagerMenu, 4, true).CreatePGCIForSmartDispatch(songs, 36, 1, 100);
    // Three commands per song make 108 of the 121, which stays within the 128 a chain can hold.
    EXPECT_EQ(first.commands.PRE_CMD_COUNT, 10 + 1 + 3 * 36 + 2);
    // A song number above 36 is handed on to chain 4, the number the second chain is built with.
    EXPECT_EQ(CommandOf(first, 10), UDVDCmd::Make(&UDVDCmd::CompareLink, 0xD0, 4, 36, 4, 4, 0));
    // Song 1 skips to song 2's first command, line 15.
    EXPECT_EQ(CommandOf(first, 11), UDVDCmd::Make(&UDVDCmd::CompareGoTo, 0xD0, 4, 1, 15));
    // The second chain starts at offset 36 and holds song 37 alone: three commands for it and two
    // at the end, without the opening lines of the first chain.
    EXPECT_EQ(second.commands.PRE_CMD_COUNT, 3 + 2);
    EXPECT_EQ(CommandOf(second, 2), UDVDCmd::Make(&UDVDCmd::JumpTT, 1));
}

TEST(CXPGCI, TitleChainClampsStillTimesAndCallsTheNextTitle)
{
    CDVDTitleInfo title = Title(3);
    // 300 does not fit the one-byte still time; cut to its low byte it would become 44, a much
    // shorter stop, so 255 is expected.
    title.chapters[1].stillTime = 300;
    title.nextTitle = 100;
    PGCI pgci(nullptr);
    CXPGCI(pgci, title, CXPGCI::kTitle, 1, false).CreatePGCIForTitle(2, 1, 4, 0);
    EXPECT_EQ(pgci.commands.PRE_CMD_COUNT, 4);
    EXPECT_EQ(pgci.commands.POST_CMD_COUNT, 3);
    // Index 6 is the last of 4 pre and 3 post commands. Next title 100 leads to menu chain 1.
    EXPECT_EQ(CommandOf(pgci, 6), UDVDCmd::Make(&UDVDCmd::CallSS, 0xC0, 1, 1));
    EXPECT_EQ(pgci.cellPlayback.items[1]->category.C_STILL_TIME, 255);
    EXPECT_EQ(pgci.cellPlayback.items[0]->category.C_SEAMLESS_PLAY, 0);
    EXPECT_EQ(pgci.cellPlayback.items[1]->category.C_SEAMLESS_PLAY, 0);  // it stops
    EXPECT_EQ(pgci.cellPlayback.items[2]->category.C_SEAMLESS_PLAY, 1);
    EXPECT_EQ(pgci.programMap.entries.size(), 3u);
}

// A chain has room for 99 cells and 128 commands; more are refused rather than cut or overrun.
TEST(CXPGCI, ChainsBeyondTheirTablesAreRefused)
{
    const CDVDTitleInfo full = Title(99);
    const CDVDTitleInfo tooMany = Title(100);
    PGCI a(nullptr), b(nullptr);
    EXPECT_EQ(ErrorOf([&] { CXPGCI(a, full, CXPGCI::kTitle, 1, false).CreatePGCIForTitle(1, 1, 1, 0); }), 0);
    EXPECT_EQ(a.cellPlayback.items.size(), 99u);
    EXPECT_EQ(ErrorOf([&] { CXPGCI(b, tooMany, CXPGCI::kTitle, 1, false).CreatePGCIForTitle(1, 1, 1, 0); }),
              kErrFormatLimit);
    // The user hears which title and what to do, as a movie of a marker a minute meets it.
    CDVDTitleInfo named = Title(120);
    named.name = TCFString("Summer");
    PGCI c(nullptr);
    const CaughtFailure told =
        FailureOf([&] { CXPGCI(c, named, CXPGCI::kTitle, 1, false).CreatePGCIForTitle(1, 1, 1, 0); });
    EXPECT_EQ(told.code, kErrFormatLimit);
    EXPECT_THAT(told.message, testing::HasSubstr("\u201CSummer\u201D would have 120 chapters"));
    EXPECT_THAT(told.message, testing::HasSubstr("at most 99"));

    // A blank menu of T titles and one cell needs T + 7 commands on page 1.
    const CDVDTitleInfo menu = Title(1);
    PGCI fits(nullptr), over(nullptr);
    EXPECT_EQ(
        ErrorOf([&] { CXPGCI(fits, menu, CXPGCI::kManagerMenu, 1, false).CreatePGCIForBlankMenu(121, 0); }),
        0);
    // 121 titles plus 7 fill the chain exactly; 122 would need 129 commands.
    EXPECT_EQ(fits.commands.GetCommandCount(), 128u);
    EXPECT_EQ(
        ErrorOf([&] { CXPGCI(over, menu, CXPGCI::kManagerMenu, 1, false).CreatePGCIForBlankMenu(122, 0); }),
        kErrFormatLimit);
}

TEST(CXVMGI, ManagerChainsAndTimeMapOfATenMinutePALTitle)
{
    CDVDTitleInfo menu = Title(3, 10, 36036);
    menu.titleNumber = CDVDTitleInfo::kMenuTitleNumber;
    std::vector<CDVDTitleInfo> titles;
    // Ten minutes in VOBUs of half a second.
    CDVDTitleInfo movie = Title(1, 1200, 90000 * 600);
    // Title() made a single VOBU of 1200 sectors; it is replaced by 1200 VOBUs of one sector, so
    // VOBU number and sector are the same.
    movie.vobuSectors.clear();
    movie.vobuTimes.clear();
    for (uint32_t v = 0; v < 1200; ++v) {
        movie.vobuSectors.push_back(v);
        movie.vobuTimes.push_back(v * 45000);
    }
    movie.vobuTimes.push_back(1200 * 45000);
    // Has to follow the new VOBU list, since Title() left it at sector 0.
    movie.chapters[0].lastVOBUSector = 1199;
    movie.chapters[0].lastSector = 1199;
    titles.push_back(movie);
    titles.push_back(Title(12));
    const std::vector<uint32_t> none;
    VMGI vmgi(nullptr);
    CXVMGI(vmgi, menu, 2, titles, 1, 1, false, false, none, none, none, none);
    ASSERT_EQ(vmgi.menus.units.size(), 1u);
    // Three menu pages, a dispatch chain for each of the two titles, and one chain more.
    EXPECT_EQ(vmgi.menus.units[0]->GetCount(), 3u + 2 + 1);
    EXPECT_EQ(vmgi.titles.items[1]->TT_PTT_COUNT, 12);

    VTSI vtsi(nullptr, 1);
    CXVTSI(vtsi, vmgi, menu, 2, titles, 1, 1, false, false);
    ASSERT_EQ(vtsi.timeMaps.items.size(), 1u);
    const VTS_TMAP& map = *vtsi.timeMaps.items[0];
    EXPECT_EQ(map.TMAP_TIME_UNIT, 1);
    ASSERT_EQ(map.items.size(), 599u);  // seconds 1 to 599 lie inside the title
    // The first entry stands for second 1, or 90,000 ticks, where VOBU 2 starts at 45,000 ticks
    // apiece. Second 600 is the title's end and gets no entry, hence 599.
    EXPECT_EQ(map.items[0]->TMAP_SECTOR, 2u);
    EXPECT_EQ(map.items.back()->TMAP_DISCONTINUITY, 1);
    EXPECT_EQ(map.items[10]->TMAP_DISCONTINUITY, 0);

    VTSI second(nullptr, 2);
    CXVTSI(second, vmgi, menu, 2, titles, 2, 1, false, false);
    EXPECT_EQ(second.partsOfTitle.titles[0]->entries.size(), 12u);
}

TEST(CXVMGI, RefusesWhatTheStructuresCannotHold)
{
    const CDVDTitleInfo menu = Title(1);
    const std::vector<uint32_t> none;
    const std::vector<CDVDTitleInfo> hundred(100, Title(1));
    VMGI a(nullptr), b(nullptr), c(nullptr);
    // One title more than the 99 a disc can hold.
    EXPECT_EQ(ErrorOf([&] { CXVMGI(a, menu, 100, hundred, 100, 1, false, false, none, none, none, none); }),
              -50);
    const std::vector<CDVDTitleInfo> one(1, Title(1));
    // Menu kind 3 is refused, whereas kind 1 is accepted in the test above.
    EXPECT_EQ(ErrorOf([&] { CXVMGI(b, menu, 1, one, 100, 3, false, false, none, none, none, none); }), -50);
    const std::vector<uint32_t> two{0x10001, 0x10002}, three{0x10001, 0x10002, 0x10003};
    // The song lists disagree in length: 2, 3 and 2 entries.
    EXPECT_EQ(ErrorOf([&] { CXVMGI(c, menu, 1, one, 100, 1, true, false, two, three, two, none); }), -50);
}

}  // namespace
