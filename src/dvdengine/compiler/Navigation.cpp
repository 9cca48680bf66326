/*
 * Builds the program chains and the eight-byte commands that lead a player from title to title.
 * GPRM2 carries the number of the title to play next: a title's last chain sets it and calls the
 * manager's menus, where the dispatcher chain compares it with each title number in turn and jumps
 * on a match. Commands name chains by their place in the unit, so the order in which chains are
 * appended is part of the logic. DefineDefaultPGCs creates the fixed chains, InsertTitle adds the
 * titles, and AssociatePGC later ties cells to the VOBUs of a finished video file.
 */
#include "dvdengine/compiler/Navigation.h"

namespace dvdengine {

namespace nav_cmd {

namespace {

// A title menu of the video manager, as byte 5 of a jump or call names it.
constexpr int kManagerTitleMenu = 0x42;

Command Bytes(const _NV_CMD& cmd)
{
    return cmd.bytes;
}

}  // namespace

Command SetGPRM(uint8_t reg, uint16_t value)
{
    return Bytes(UDVDCmd::Make(&UDVDCmd::Set, UDVDCmd::kAssignValue, int(reg), int(value)));
}

Command LinkPGCN(uint16_t pgc)
{
    return Bytes(UDVDCmd::Make(&UDVDCmd::Link, UDVDCmd::kLinkPGCN, int(pgc), 0));
}

Command JumpTT(uint8_t title)
{
    return Bytes(UDVDCmd::Make(&UDVDCmd::JumpTT, int(title)));
}

// The comparison is added to a finished jump command. When GPRM1 and GPRM2 differ, the player goes
// on to the next command in the list.
Command JumpTTIfGPRM1IsGPRM2(uint8_t title)
{
    _NV_CMD cmd = UDVDCmd::Make(&UDVDCmd::JumpTT, int(title));
    UDVDCmd::InsertCompare(cmd, UDVDCmd::kEqualRegister, 1, 2);
    return Bytes(cmd);
}

Command JumpSSTitleMenu()
{
    return Bytes(UDVDCmd::Make(&UDVDCmd::JumpSS, kManagerTitleMenu, 0, 0));
}

Command CallSSTitleMenu()
{
    return Bytes(UDVDCmd::Make(&UDVDCmd::CallSS, kManagerTitleMenu, 1, 0));
}

// Enters the manager's menus at chain 2, which DefineDefaultPGCs makes the dispatcher, so the next
// title starts without the menu being shown.
Command CallSSMenuPGC2()
{
    return Bytes(UDVDCmd::Make(&UDVDCmd::CallSS, UDVDCmd::kManagerMenuPGC, 1, 2));
}

}  // namespace nav_cmd

namespace {

// The two ASCII letters "en", 0x65 and 0x6E, as the tables store a language code.
constexpr uint16_t kEnglish = 0x656E;

void Add(CCMDT& table, const nav_cmd::Command& command)
{
    CCMD stored;
    stored.bytes = command;
    table.commands.push_back(stored);
}

// The menu type is what CPGCI_LU::Build later turns into the unit's menu flags: 2 is the title
// menu, 3 the root menu, and a chain that is no entry has 0.
CPGCI_SRP& MenuPGC(CPGCI_LU& unit, bool entry, uint8_t menuType)
{
    CPGCI_SRP* srp = CreatePGC(unit, false, 0, 0, 0);
    srp->entry = entry;
    srp->menuType = menuType;
    return *srp;
}

}  // namespace

// The unit keeps its entries through unique_ptr, so the returned pointer stays valid when more
// chains are appended.
CPGCI_SRP* CreatePGC(CPGCI_LU& unit, bool fps25, uint32_t preCount, uint32_t postCount, uint32_t cellCount)
{
    auto srp = std::make_unique<CPGCI_SRP>();
    srp->pgc.time.fps25 = fps25;
    srp->pgc.pre.commands.resize(preCount);
    srp->pgc.post.commands.resize(postCount);
    srp->pgc.cell.commands.resize(cellCount);
    unit.pgcs.push_back(std::move(srp));
    return unit.pgcs.back().get();
}

void InsertTitle(CDVD& dvd, const CPGCI_LU& pgcs, uint32_t& titleSet, uint32_t& title, uint32_t nextTitle,
                 bool endByPGC2)
{
    if (titleSet == 0)
        titleSet = dvd.titleSetsInUse + 1;
    const uint32_t titles = dvd.GetTitleCount();
    if (title == 0)
        title = titles + 1;
    if (title > titles + 1 || title > CTT_SRPT::kMaxTitles)
        ThrowBuildError(8222, L"Vmgm", 10, 5, title, titles + 1);
    if (titleSet > dvd.titleSetsInUse + 1 || titleSet > 99)
        ThrowBuildError(8223, L"Vmgm", 10, 5, titleSet, dvd.titleSetsInUse + 1);
    // A set number one past those in use creates the set. The check above allows no higher number,
    // so sets are created without gaps.
    if (titleSet == dvd.titleSetsInUse + 1) {
        dvd.CreateVTS();
        dvd.vmgm.titleSets = dvd.titleSetsInUse;
    }
    CVTSI* set = dvd.GetVTSI(titleSet);
    if (!set)
        ThrowBuildError(8223, L"Vmgm", 10, 5, titleSet, dvd.titleSetsInUse + 1);

    // The new title takes the number after the highest one in the set; an empty set gives 1.
    uint8_t inSet = 1;
    for (const auto& srp : set->titles.pgcs)
        inSet = std::max<uint8_t>(inSet, static_cast<uint8_t>(srp->titleNumber + 1));
    const size_t before = set->titles.pgcs.size();
    const size_t count = pgcs.pgcs.size();
    for (size_t i = 0; i < count; ++i) {
        auto copy = pgcs.pgcs[i]->Clone();
        copy->titleNumber = inSet;
        CPGCI& pgc = copy->pgc;
        // Links and commands of the source chain refer to the numbering it came from, so they are
        // dropped and rebuilt. Cell command numbers go too, since the table they point into is now
        // empty.
        pgc.nextPGC = pgc.prevPGC = pgc.goUpPGC = 0;
        pgc.pre.commands.clear();
        pgc.post.commands.clear();
        pgc.cell.commands.clear();
        for (CC_PBI& cell : pgc.cells)
            cell.commandNumber = 0;
        // Chain numbers count from 1 across the whole set. With two chains present and two added,
        // the new ones are 3 and 4: chain 3 links on to 4, and 4 has 3 as its previous chain.
        const uint16_t number = static_cast<uint16_t>(before + i + 1);
        if (i + 1 < count) {
            pgc.nextPGC = static_cast<uint16_t>(number + 1);
            Add(pgc.post, nav_cmd::LinkPGCN(static_cast<uint16_t>(number + 1)));
        }
        if (i > 0)
            pgc.prevPGC = static_cast<uint16_t>(number - 1);
        if (i + 1 == count) {
            Add(pgc.post, nav_cmd::SetGPRM(2, static_cast<uint16_t>(nextTitle)));
            Add(pgc.post, endByPGC2 ? nav_cmd::CallSSMenuPGC2() : nav_cmd::CallSSTitleMenu());
        }
        if (i == 0) {
            // GPRM2 is loaded at the title's start as well as at its end, so a dispatcher reached
            // midway also finds the next title.
            Add(pgc.pre, nav_cmd::SetGPRM(0, 3));
            Add(pgc.pre, nav_cmd::SetGPRM(2, static_cast<uint16_t>(nextTitle)));
        }
        set->titles.pgcs.push_back(std::move(copy));
    }

    CTT_SRP entry;
    entry.jlcCell = entry.jlcPrePost = entry.jlcButton = entry.jlcTitle = true;
    entry.angles = 1;
    entry.chapters = 1;
    entry.titleSet = static_cast<uint8_t>(titleSet);
    entry.titleInSet = inSet;
    entry.Update(set);
    auto& table = dvd.vmgm.titleSearch.titles;
    // Inserting in the middle renumbers what follows: a new title 2 moves the old 2 and 3 to 3 and
    // 4. Jump commands go by these numbers.
    table.insert(table.begin() + static_cast<std::ptrdiff_t>(title - 1), entry);
}

void DefineDefaultPGCs(CDVD& dvd, uint32_t n, uint32_t titles, uint32_t stillTime, bool hasMenu, bool flag2,
                       bool)
{
    if (n > 0) {
        CVTSI* set = dvd.GetVTSI(n);
        if (!set)
            return;
        set->menus.units.clear();
        auto unit = std::make_unique<CPGCI_LU>();
        unit->language = kEnglish;
        unit->rootMenu = 1;
        CPGCI_SRP& root = MenuPGC(*unit, true, 3);
        Add(root.pgc.pre, nav_cmd::SetGPRM(0, 1));
        Add(root.pgc.pre, nav_cmd::JumpSSTitleMenu());
        set->menus.units.push_back(std::move(unit));
        return;
    }

    CVMGI& vmgi = dvd.vmgm.vmgi;
    vmgi.firstPlayStart = 0x400;
    vmgi.firstPlay.pgcs.clear();
    CPGCI_SRP* first = CreatePGC(vmgi.firstPlay, false, 0, 0, 0);
    Add(first->pgc.pre, nav_cmd::SetGPRM(0, 0));
    Add(first->pgc.pre, nav_cmd::SetGPRM(2, 1));
    Add(first->pgc.pre, flag2 ? nav_cmd::JumpTT(1) : nav_cmd::JumpSSTitleMenu());

    dvd.vmgm.menus.units.clear();
    auto unit = std::make_unique<CPGCI_LU>();
    unit->language = kEnglish;
    unit->titleMenu = 1;
    CPGCI_SRP& menu = MenuPGC(*unit, true, 2);
    Add(menu.pgc.pre, nav_cmd::SetGPRM(0, 1));
    // With at most one title there is nothing to choose, so the chain jumps before any menu is
    // shown, even if a menu exists.
    if (titles <= 1) {
        Add(menu.pgc.pre, nav_cmd::JumpTT(1));
    } else if (!hasMenu) {
        Add(menu.pgc.pre, nav_cmd::LinkPGCN(2));
    } else {
        menu.pgc.programs = 1;
        menu.pgc.stillTime = 0;
        CC_PBI cell;
        cell.vobId = 1;
        cell.cellId = 1;
        cell.stcDiscontinuity = true;
        // The field is one byte, so 300 seconds becomes 255, the value that DVD players hold
        // without limit.
        cell.stillTime = static_cast<uint8_t>(std::min<uint32_t>(stillTime, 255));
        cell.program = 1;
        cell.chapter = 1;
        cell.firstVOBU = dvd.vmgm.menuHead;
        cell.lastVOBU = dvd.vmgm.menuTail;
        menu.pgc.cells.push_back(cell);
        Add(menu.pgc.post, nav_cmd::SetGPRM(0, 1));
        Add(menu.pgc.post, nav_cmd::LinkPGCN(2));
    }
    // This has to be the second chain of the unit, because LinkPGCN(2) above and CallSSMenuPGC2
    // reach it by number.
    CPGCI_SRP& dispatcher = MenuPGC(*unit, false, 0);
    Add(dispatcher.pgc.pre, nav_cmd::SetGPRM(0, 1));
    // With GPRM2 at 3, the comparisons for titles 1 and 2 fail and the third jumps. If no title
    // matches, the link after the loop returns to the menu chain.
    for (uint32_t t = 1; t <= titles; ++t) {
        Add(dispatcher.pgc.pre, nav_cmd::SetGPRM(1, static_cast<uint16_t>(t)));
        Add(dispatcher.pgc.pre, nav_cmd::JumpTTIfGPRM1IsGPRM2(static_cast<uint8_t>(t)));
    }
    Add(dispatcher.pgc.pre, nav_cmd::LinkPGCN(1));
    dvd.vmgm.menus.units.push_back(std::move(unit));
}

void AssociatePGC(CDVD& dvd, uint32_t n, bool menu, uint32_t unit, uint32_t pgc, CVOBUExt* list,
                  const uint32_t* palette)
{
    CPGCI_LU* chains = nullptr;
    if (n == 0 || menu) {
        CPGCI_UT* table = nullptr;
        if (n == 0)
            table = &dvd.vmgm.menus;
        else if (CVTSI* set = dvd.GetVTSI(n))
            table = &set->menus;
        if (table && unit < table->units.size())
            chains = table->units[unit].get();
    } else if (CVTSI* set = dvd.GetVTSI(n)) {
        chains = &set->titles;
    }
    if (!chains || pgc >= chains->pgcs.size())
        return;
    CPGCI& target = chains->pgcs[pgc]->pgc;
    CVOBUExt* node = list;
    // Each cell takes the next run of nodes that share VOB and cell id; the cell's own ids are not
    // compared. When the list runs out, the remaining cells keep their bindings. A chain without a
    // cell or a node gets no palette either.
    for (CC_PBI& cell : target.cells) {
        if (!node)
            break;
        if (palette) {
            for (size_t i = 0; i < 16; ++i) {
                target.paletteY[i] = static_cast<uint8_t>(palette[i] >> 16);
                target.paletteCb[i] = static_cast<uint8_t>(palette[i] >> 8);
                target.paletteCr[i] = static_cast<uint8_t>(palette[i]);
            }
            target.subpictureControl[0] = 0x80000000u;
        }
        CVOBUExt* last = node;
        while (last->Next() && last->Next()->vobId == node->vobId && last->Next()->cellId == node->cellId)
            last = last->Next();
        cell.firstVOBU = node;
        cell.lastVOBU = last;
        cell.firstIlvuEndVOBU = nullptr;
        node = last->Next();
    }
}

}  // namespace dvdengine
