/*
 * Checks how InsertTitle, DefineDefaultPGCs and AssociatePGC fill a CDVD, and which navigation
 * commands end up tying titles and menus together. Chains builds the program chains that
 * InsertTitle numbers and links; Commands then reduces a command table to plain bytes for
 * comparison. Registers carry state between chains: the first-play chain sets register 2, and the
 * menu chain compares it with title numbers to pick a jump. Default chains have to be defined
 * before AssociatePGC can bind VOBUs to them.
 */
#include "dvdengine/compiler/Navigation.h"

#include <gmock/gmock.h>

#include <functional>

using namespace dvdengine;
using namespace dvdengine::nav_cmd;
using ::testing::ElementsAre;

namespace {

// The first chain alone is an entry. Each chain starts with a link to chain 9, and a title of
// three has to come back with links 2, 3 and 0, which shows that InsertTitle overwrites what it is
// given.
CPGCI_LU Chains(size_t count)
{
    CPGCI_LU chains;
    for (size_t i = 0; i < count; ++i) {
        CPGCI_SRP* srp = CreatePGC(chains, true, 1, 1, 1);
        srp->entry = i == 0;
        srp->pgc.nextPGC = 9;
    }
    return chains;
}

std::vector<Command> Commands(const CCMDT& table)
{
    std::vector<Command> commands;
    for (const CCMD& command : table.commands)
        commands.push_back(command.bytes);
    return commands;
}

// Gives 0 when the action throws nothing, so a test expecting a code also fails on a missing
// error. Exceptions of other types pass through.
uint32_t BuildErrorOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const CDVDBuildError& error) {
        return error.code;
    }
    return 0;
}

}  // namespace

TEST(Navigation, CommandBytes)
{
    // The register is in byte 3 and the value follows high byte first, so 0x0102 becomes 1, 2.
    EXPECT_EQ(SetGPRM(2, 0x0102), (Command{0x71, 0, 0, 2, 1, 2, 0, 0}));
    EXPECT_EQ(LinkPGCN(3), (Command{0x20, 4, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(JumpTT(7), (Command{0x30, 2, 0, 0, 0, 7, 0, 0}));
    EXPECT_EQ(JumpTTIfGPRM1IsGPRM2(2), (Command{0x30, 0x22, 0, 0, 0, 2, 1, 2}));
    EXPECT_EQ(CallSSMenuPGC2(), (Command{0x30, 8, 0, 2, 1, 0xC0, 0, 0}));
}

TEST(Navigation, ATitleOfThreeChainsIsLinkedInOrder)
{
    CDVD dvd;
    uint32_t set = 0, title = 0;
    // Zeros for set and title take the next free numbers, which come back through the same
    // variables.
    InsertTitle(dvd, Chains(3), set, title, 2, true);
    EXPECT_EQ(set, 1u);
    EXPECT_EQ(title, 1u);
    const auto& pgcs = dvd.GetVTSI(1)->titles.pgcs;
    ASSERT_EQ(pgcs.size(), 3u);
    // Chain numbers count from 1 and 0 means no link, so index 0 points to chain 2.
    EXPECT_EQ(pgcs[0]->pgc.nextPGC, 2);
    EXPECT_EQ(pgcs[1]->pgc.nextPGC, 3);
    EXPECT_EQ(pgcs[2]->pgc.nextPGC, 0);
    EXPECT_EQ(pgcs[1]->pgc.prevPGC, 1);
    EXPECT_EQ(pgcs[2]->pgc.prevPGC, 2);
    EXPECT_THAT(Commands(pgcs[0]->pgc.pre), ElementsAre(SetGPRM(0, 3), SetGPRM(2, 2)));
    EXPECT_THAT(Commands(pgcs[0]->pgc.post), ElementsAre(LinkPGCN(2)));
    EXPECT_THAT(Commands(pgcs[1]->pgc.post), ElementsAre(LinkPGCN(3)));
    EXPECT_THAT(Commands(pgcs[2]->pgc.post), ElementsAre(SetGPRM(2, 2), CallSSMenuPGC2()));
    EXPECT_TRUE(Commands(pgcs[1]->pgc.pre).empty());
    EXPECT_TRUE(pgcs[0]->pgc.cell.commands.empty());
    EXPECT_EQ(pgcs[2]->titleNumber, 1);
    EXPECT_TRUE(pgcs[0]->entry);
    ASSERT_EQ(dvd.GetTitleCount(), 1u);
    EXPECT_EQ(dvd.vmgm.titleSearch.titles[0].titleSet, 1);
    EXPECT_EQ(dvd.vmgm.titleSets, 1u);
}

TEST(Navigation, ASingleChainTitleEndsAtTheTitleMenu)
{
    CDVD dvd;
    uint32_t set = 0, title = 0;
    InsertTitle(dvd, Chains(1), set, title, 1, false);
    const CPGCI& pgc = dvd.GetVTSI(1)->titles.pgcs[0]->pgc;
    EXPECT_THAT(Commands(pgc.pre), ElementsAre(SetGPRM(0, 3), SetGPRM(2, 1)));
    EXPECT_THAT(Commands(pgc.post), ElementsAre(SetGPRM(2, 1), CallSSTitleMenu()));
}

TEST(Navigation, NumbersBeyondTheNextFreeOnesAreRefused)
{
    CDVD dvd;
    for (uint32_t i = 0; i < 3; ++i) {
        uint32_t set = 0, title = 0;
        InsertTitle(dvd, Chains(1), set, title, 1, true);
    }
    uint32_t set = 0, title = 5;
    // Three titles exist, so 4 is the next free number and 5 would leave a gap.
    EXPECT_EQ(BuildErrorOf([&] { InsertTitle(dvd, Chains(1), set, title, 1, true); }), 8222u);
    set = 7;
    title = 0;
    EXPECT_EQ(BuildErrorOf([&] { InsertTitle(dvd, Chains(1), set, title, 1, true); }), 8223u);
    EXPECT_EQ(dvd.GetTitleCount(), 3u);
}

TEST(Navigation, VideoManagerDispatchesToEveryTitle)
{
    CDVD dvd;
    DefineDefaultPGCs(dvd, 0, 3, 255, false, false, true);
    EXPECT_EQ(dvd.vmgm.vmgi.firstPlayStart, 0x400u);
    ASSERT_EQ(dvd.vmgm.vmgi.firstPlay.pgcs.size(), 1u);
    EXPECT_THAT(Commands(dvd.vmgm.vmgi.firstPlay.pgcs[0]->pgc.pre),
                ElementsAre(SetGPRM(0, 0), SetGPRM(2, 1), JumpSSTitleMenu()));
    ASSERT_EQ(dvd.vmgm.menus.units.size(), 1u);
    const CPGCI_LU& unit = *dvd.vmgm.menus.units[0];
    EXPECT_EQ(unit.titleMenu, 1);
    ASSERT_EQ(unit.pgcs.size(), 2u);
    EXPECT_EQ(unit.pgcs[0]->menuType, 2);
    EXPECT_THAT(Commands(unit.pgcs[0]->pgc.pre), ElementsAre(SetGPRM(0, 1), LinkPGCN(2)));
    // Register 1 is loaded with each title number in turn and compared with register 2. With 2 in
    // register 2, the first jump is passed over and the second goes to title 2; when nothing
    // matches, the last command links back to chain 1.
    EXPECT_THAT(Commands(unit.pgcs[1]->pgc.pre),
                ElementsAre(SetGPRM(0, 1), SetGPRM(1, 1), JumpTTIfGPRM1IsGPRM2(1), SetGPRM(1, 2),
                            JumpTTIfGPRM1IsGPRM2(2), SetGPRM(1, 3), JumpTTIfGPRM1IsGPRM2(3), LinkPGCN(1)));
    EXPECT_FALSE(unit.pgcs[1]->entry);

    // With a single title and the sixth argument true there is nothing to dispatch: first play and
    // menu both jump straight to title 1.
    CDVD single;
    DefineDefaultPGCs(single, 0, 1, 255, false, true, true);
    EXPECT_THAT(Commands(single.vmgm.vmgi.firstPlay.pgcs[0]->pgc.pre),
                ElementsAre(SetGPRM(0, 0), SetGPRM(2, 1), JumpTT(1)));
    EXPECT_THAT(Commands(single.vmgm.menus.units[0]->pgcs[0]->pgc.pre),
                ElementsAre(SetGPRM(0, 1), JumpTT(1)));
}

TEST(Navigation, TitleSetRootMenuReturnsToTheVideoManager)
{
    CDVD dvd;
    uint32_t set = 0, title = 0;
    InsertTitle(dvd, Chains(1), set, title, 1, true);
    DefineDefaultPGCs(dvd, 1, 1, 255, false, true, true);
    const auto& units = dvd.GetVTSI(1)->menus.units;
    ASSERT_EQ(units.size(), 1u);
    EXPECT_EQ(units[0]->rootMenu, 1);
    EXPECT_EQ(units[0]->pgcs[0]->menuType, 3);
    EXPECT_THAT(Commands(units[0]->pgcs[0]->pgc.pre), ElementsAre(SetGPRM(0, 1), JumpSSTitleMenu()));
}

TEST(Navigation, MenuCellsBindToRunsOfVobus)
{
    CDVD dvd;
    DefineDefaultPGCs(dvd, 0, 2, 10, true, false, false);
    BulkAlloc nodes;
    CVOBUExt* head = nullptr;
    CVOBUExt* tail = nullptr;
    // Three VOBUs with the same VOB and cell ids form one run, hence one cell from head to tail.
    for (uint8_t cell : {1, 1, 1}) {
        CVOBUExt* node = nodes.Take();
        node->vobId = 1;
        node->cellId = cell;
        AppendVOBU(head, tail, node);
    }
    const uint32_t palette[16] = {0x00102030};
    AssociatePGC(dvd, 0, true, 0, 0, head, palette);
    const CPGCI& menu = dvd.vmgm.menus.units[0]->pgcs[0]->pgc;
    ASSERT_EQ(menu.cells.size(), 1u);
    EXPECT_EQ(menu.cells[0].firstVOBU, head);
    EXPECT_EQ(menu.cells[0].lastVOBU, tail);
    EXPECT_EQ(menu.cells[0].stillTime, 10);
    // The palette word splits into bytes from the top down: 0x00, then Y 0x10, Cb 0x20 and Cr
    // 0x30.
    EXPECT_EQ(menu.paletteY[0], 0x10);
    EXPECT_EQ(menu.paletteCb[0], 0x20);
    EXPECT_EQ(menu.paletteCr[0], 0x30);
    EXPECT_EQ(menu.subpictureControl[0], 0x80000000u);
}
