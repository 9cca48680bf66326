/*
 * Reads program chains from the bytes of an IFO file, edits them and writes them back. On import
 * the sector numbers of each cell are resolved to nodes of a VOBU list, and on build they are
 * taken from those nodes again, so moving a node's sector is enough to move the cell. A table
 * holds language units, a unit holds chains and a chain holds cells; sizes and offsets are added
 * up through the same levels. The editing methods cut, filter or retime the cells and, where a
 * list is passed, drop the nodes that no cell uses any more.
 */
#include "dvdengine/compiler/PGC.h"

#include "core/types/Formatting.h"
#include "dvdengine/vr/IfoReaders.h"

#include <algorithm>
#include <unordered_map>

namespace dvdengine {

namespace {

// The last header field is the two-byte offset at 0xEA, so the variable tables start at 0xEC.
constexpr size_t kPGCHeader = 0xEC;
constexpr size_t kMaxCommands = 128;

[[noreturn]] void PgcError(uint32_t code, uint32_t d0 = 0, uint32_t d1 = 0, uint32_t d2 = 0, uint32_t d3 = 0)
{
    ThrowBuildError(code, L"PgcImport", 6, 2, d0, d1, d2, d3);
}

// Finds nodes of one VOBU list by sector or by last sector, as the first such node at or after a place.
class VOBUIndex {
public:
    explicit VOBUIndex(CVOBUExt* list)
    {
        // Ordinals rise along the list and entries are added in list order, so each sector's
        // vector is already sorted for the binary search in Find.
        size_t ordinal = 0;
        for (CVOBUExt* node = list; node; node = node->Next(), ++ordinal) {
            ImportWork::Spend();
            fOrdinal.emplace(node, ordinal);
            fBySector[node->sector].push_back({ordinal, node});
            // The last sector is start plus offset: a VOBU at 1000 with offset 199 is filed under
            // 1199.
            fByLast[node->sector + static_cast<uint32_t>(node->lastSectorOffset)].push_back({ordinal, node});
        }
    }
    CVOBUExt* BySector(uint32_t sector, const CVOBUExt* from = nullptr) const
    {
        return Find(fBySector, sector, from);
    }
    CVOBUExt* ByLast(uint32_t sector, const CVOBUExt* from) const { return Find(fByLast, sector, from); }

private:
    using Entries = std::vector<std::pair<size_t, CVOBUExt*>>;
    // One sector number may belong to several nodes, and `from` selects the first at or after a
    // known place. It must be a node of the indexed list, since its ordinal is looked up with
    // at(), which throws for a stranger. Null searches from the start.
    CVOBUExt* Find(const std::unordered_map<uint32_t, Entries>& map, uint32_t sector,
                   const CVOBUExt* from) const
    {
        const auto found = map.find(sector);
        if (found == map.end())
            return nullptr;
        const size_t start = from ? fOrdinal.at(from) : 0;
        const auto it = std::lower_bound(found->second.begin(), found->second.end(), start,
                                         [](const auto& entry, size_t value) { return entry.first < value; });
        return it == found->second.end() ? nullptr : it->second;
    }

    std::unordered_map<const CVOBUExt*, size_t> fOrdinal;
    std::unordered_map<uint32_t, Entries> fBySector;
    std::unordered_map<uint32_t, Entries> fByLast;
};

// Resolves the cell's sectors in order: first VOBU, end of the first interleaved unit, last VOBU.
// Each search begins at the node found before, so the three cannot run backwards in the list. A
// sector without a node throws 8211, with 1, 2 or 3 telling which one failed.
void ImportCell(CC_PBI& cell, IfoIn bytes, size_t position, const VOBUIndex& index)
{
    const uint8_t b0 = bytes.U8(position);
    cell.blockMode = b0 >> 6;
    cell.blockType = (b0 >> 4) & 3;
    cell.seamless = b0 & 0x08;
    cell.interleaved = b0 & 0x04;
    cell.stcDiscontinuity = b0 & 0x02;
    cell.seamlessAngle = b0 & 0x01;
    const uint8_t b1 = bytes.U8(position + 1);
    cell.vobuStill = b1 & 0x40;
    cell.restricted = b1 & 0x20;
    cell.cellType = b1 & 0x1F;
    cell.stillTime = bytes.U8(position + 2);
    cell.commandNumber = bytes.U8(position + 3);
    cell.time.Import(bytes, position + 4);
    const uint32_t first = bytes.U32(position + 8);
    const uint32_t ilvuEnd = bytes.U32(position + 12);
    const uint32_t last = bytes.U32(position + 16);
    cell.firstVOBU = index.BySector(first);
    if (!cell.firstVOBU)
        PgcError(8211, first, 1);
    cell.firstIlvuEndVOBU = nullptr;
    const CVOBUExt* from = cell.firstVOBU;
    // 0 means the cell has no interleaved unit, so the search for the last VOBU starts at the
    // first.
    if (ilvuEnd != 0) {
        cell.firstIlvuEndVOBU = index.ByLast(ilvuEnd, cell.firstVOBU);
        if (!cell.firstIlvuEndVOBU)
            PgcError(8211, ilvuEnd, 2);
        from = cell.firstIlvuEndVOBU;
    }
    cell.lastVOBU = index.BySector(last, from);
    if (!cell.lastVOBU)
        PgcError(8211, last, 3);
}

uint32_t CommandCount(const CPGCI& pgc)
{
    return static_cast<uint32_t>(pgc.pre.commands.size() + pgc.post.commands.size() +
                                 pgc.cell.commands.size());
}

// Rounds up to the next even number: 5 becomes 6, and 6 stays.
uint32_t Even(uint32_t value)
{
    return (value + 1) & ~1u;
}

}  // namespace

// Counts in a 90 kHz clock, where a frame is 3600 ticks at 25 a second and 3000 at 30. One second
// and 10 frames at 25 is 90000 + 36000 = 126000. The 32-bit result covers a little over 13 hours.
uint32_t CPB_TM::Ticks() const
{
    return ((uint32_t(hours) * 60 + minutes) * 60 + seconds) * kTicksPerSecond +
           frames * (fps25 ? 3600u : 3000u);
}

// fps25 must be set beforehand, as it decides the frame length. A part of a frame is dropped:
// 5000000 ticks at 30 frames become 55 seconds and 16 frames, which Ticks turns back into 4998000.
void CPB_TM::SetTicks(uint32_t t)
{
    const uint32_t frame = fps25 ? 3600 : 3000;
    hours = static_cast<uint8_t>(std::min<uint32_t>(t / 324000000, 99));
    minutes = static_cast<uint8_t>(t / 5400000 % 60);
    seconds = static_cast<uint8_t>(t / kTicksPerSecond % 60);
    frames = static_cast<uint8_t>(t % kTicksPerSecond / frame);
}

void CPB_TM::Import(IfoIn bytes, size_t position)
{
    const uint8_t h = bytes.U8(position), m = bytes.U8(position + 1), s = bytes.U8(position + 2);
    const uint8_t f = bytes.U8(position + 3);
    // The top two bits of the frame byte are the rate and the rest is the frame number in BCD:
    // 0xE9 is rate 3 with frame 29.
    const uint8_t rate = f >> 6;
    hours = BCD2Decimal(h);
    minutes = BCD2Decimal(m);
    seconds = BCD2Decimal(s);
    frames = BCD2Decimal(f & 0x3F);
    if (rate == 1) {
        fps25 = true;
        if (frames > 24)
            PgcError(8202, frames, rate);
    } else if (rate == 3) {
        fps25 = false;
        if (frames >= 30)
            PgcError(8202, frames, rate);
    } else {
        // A time without a known rate is accepted only if its hours, minutes and seconds are zero;
        // it is then treated as 30 frames a second.
        if (h || m || s)
            PgcError(8201, rate);
        fps25 = false;
    }
}

void CPB_TM::Build(IfoOut& bytes, size_t position) const
{
    bytes.U8(position, Decimal2BCD(hours));
    bytes.U8(position + 1, Decimal2BCD(minutes));
    bytes.U8(position + 2, Decimal2BCD(seconds));
    bytes.U8(position + 3, static_cast<uint8_t>((fps25 ? 0x40 : 0xC0) | (Decimal2BCD(frames) & 0x3F)));
}

void CCMDT::Import(IfoIn bytes, size_t position, uint32_t count)
{
    // The limit applies to each of the three command lists on its own.
    if (count > kMaxCommands)
        PgcError(8203, count);
    commands.assign(count, CCMD());
    for (uint32_t i = 0; i < count; ++i) {
        const auto raw = bytes.Bytes(position + 8 * size_t(i), 8);
        std::copy(raw.begin(), raw.end(), commands[i].bytes.begin());
    }
}

// Indexes the whole list for a single cell. CPGCI::Import shares one index among its cells
// instead, which keeps a chain with many cells from walking the list again for each.
void CC_PBI::Import_PBI(IfoIn bytes, size_t position, CVOBUExt* list)
{
    ImportCell(*this, bytes, position, VOBUIndex(list));
}

void CC_PBI::Build_PBI(IfoOut& bytes, size_t position) const
{
    // For example, block mode 1, block type 1 and the interleaved flag give 0x40 + 0x10 + 0x04 =
    // 0x54.
    bytes.U8(position, static_cast<uint8_t>(blockMode << 6 | blockType << 4 | seamless << 3 |
                                            interleaved << 2 | stcDiscontinuity << 1 | int(seamlessAngle)));
    bytes.Bits(position + 1, 0x7F,
               static_cast<uint8_t>(vobuStill << 6 | restricted << 5 | (cellType & 0x1F)));
    bytes.U8(position + 2, stillTime);
    bytes.U8(position + 3, commandNumber);
    time.Build(bytes, position + 4);
    // Sector fields come from the nodes' present sectors, so these must be final before the build.
    // A null node leaves its field unwritten.
    if (firstVOBU)
        bytes.U32(position + 8, firstVOBU->sector);
    if (firstIlvuEndVOBU)
        bytes.U32(position + 12,
                  firstIlvuEndVOBU->sector + static_cast<uint32_t>(firstIlvuEndVOBU->lastSectorOffset));
    if (lastVOBU) {
        bytes.U32(position + 16, lastVOBU->sector);
        bytes.U32(position + 20, lastVOBU->sector + static_cast<uint32_t>(lastVOBU->lastSectorOffset));
    }
}

uint32_t CC_PBI::UpdatePlayTime()
{
    if (!firstVOBU || !lastVOBU)
        ThrowBuildError(8211, L"PGCUtils", 6, 3, firstVOBU ? 1 : 0, lastVOBU ? 1 : 0);
    // The length runs from the start of the first VOBU to the end of the last. What is returned is
    // the stored time, already cut to whole frames, so that sums agree with what the disc shows.
    time.SetTicks(lastVOBU->endTime - firstVOBU->startTime);
    return time.Ticks();
}

void CPGCI::Import(IfoIn bytes, size_t position, CVOBUExt* list)
{
    programs = bytes.U8(position + 2) & 0x7F;
    const uint8_t cellCount = bytes.U8(position + 3);
    time.Import(bytes, position + 4);
    prohibitedOps = bytes.U32(position + 8);
    for (size_t i = 0; i < audioControl.size(); ++i)
        audioControl[i] = bytes.U16(position + 0x0C + 2 * i);
    for (size_t i = 0; i < subpictureControl.size(); ++i)
        subpictureControl[i] = bytes.U32(position + 0x1C + 4 * i);
    nextPGC = bytes.U16(position + 0x9C) & 0x7FFF;
    prevPGC = bytes.U16(position + 0x9E) & 0x7FFF;
    goUpPGC = bytes.U16(position + 0xA0) & 0x7FFF;
    const uint8_t mode = bytes.U8(position + 0xA2);
    randomPlay = mode & 0x80;
    randomPrograms = mode & 0x7F;
    stillTime = bytes.U8(position + 0xA3);
    for (size_t i = 0; i < 16; ++i) {
        // The file stores a palette entry as an unused byte, then Y, Cr and Cb; AssociatePGC takes
        // its colours with Cb before Cr.
        paletteY[i] = bytes.U8(position + 0xA4 + 4 * i + 1);
        paletteCr[i] = bytes.U8(position + 0xA4 + 4 * i + 2);
        paletteCb[i] = bytes.U8(position + 0xA4 + 4 * i + 3);
    }
    cells.assign(cellCount, CC_PBI());
    for (CC_PBI& c : cells)
        c.stcDiscontinuity = true;

    const uint16_t commandTable = bytes.U16(position + 0xE4);
    pre.commands.clear();
    post.commands.clear();
    cell.commands.clear();
    if (commandTable != 0) {
        const size_t at = position + commandTable;
        const uint32_t nPre = bytes.U16(at), nPost = bytes.U16(at + 2), nCell = bytes.U16(at + 4);
        const uint32_t end = bytes.U16(at + 6);
        // The stored end is the index of the table's last byte. Two pre commands and one post
        // command take 8 + 24 = 32 bytes, so it must be 31; another value throws 8204.
        if (8 * (nPre + nPost + nCell) + 8 != end + 1)
            PgcError(8204, nPre, nPost, nCell, end);
        pre.Import(bytes, at + 8, nPre);
        post.Import(bytes, at + 8 + 8 * size_t(nPre), nPost);
        cell.Import(bytes, at + 8 + 8 * size_t(nPre + nPost), nCell);
    }

    if (programs > 0) {
        const uint16_t map = bytes.U16(position + 0xE6);
        if (map == 0)
            PgcError(8206);
        // The map gives each program's first cell, counted from 1. Entries 1 and 4 with six cells
        // put cells 1 to 3 in program 1 and 4 to 6 in program 2; the last program runs to the end
        // of the chain.
        std::vector<size_t> entries(programs);
        for (size_t k = 0; k < programs; ++k)
            entries[k] = bytes.U8(position + map + k);
        if (entries[0] != 1)
            PgcError(8205, static_cast<uint32_t>(entries[0]));
        for (size_t k = 0; k < programs; ++k) {
            const size_t from = entries[k] - 1;
            const size_t to = k + 1 < programs ? entries[k + 1] - 1 : cells.size();
            for (size_t c = from; c < to && c < cells.size(); ++c)
                cells[c].program = static_cast<uint8_t>(k + 1);
        }
    }

    // A chain with cells needs both tables: 24 bytes a cell for playback and 4 for its VOB and
    // cell id. A chain without cells may leave both offsets at 0.
    if (!cells.empty()) {
        const uint16_t playback = bytes.U16(position + 0xE8);
        if (playback == 0)
            PgcError(8207);
        const uint16_t place = bytes.U16(position + 0xEA);
        if (place == 0)
            PgcError(8208);
        const VOBUIndex index(list);
        for (size_t c = 0; c < cells.size(); ++c)
            ImportCell(cells[c], bytes, position + playback + 24 * c, index);
        for (size_t c = 0; c < cells.size(); ++c) {
            cells[c].vobId = bytes.U16(position + place + 4 * c);
            cells[c].cellId = bytes.U8(position + place + 4 * c + 3);
        }
    }
}

// Must agree with the layout in Build, since callers place the next item by it. Three commands,
// five programs and six cells take 236 + 32 + 6 + 168 = 442 bytes, where 28 a cell is 24 for
// playback and 4 for position.
uint32_t CPGCI::GetSize() const
{
    const uint32_t commands = CommandCount(*this);
    return static_cast<uint32_t>(kPGCHeader + (commands ? 8 + 8 * commands : 0) + Even(programs) +
                                 28 * cells.size());
}

uint32_t CPGCI::Build(IfoOut& bytes, size_t position) const
{
    bytes.U8(position + 2, programs);
    bytes.U8(position + 3, static_cast<uint8_t>(cells.size()));
    time.Build(bytes, position + 4);
    bytes.U32(position + 8, prohibitedOps);
    for (size_t i = 0; i < audioControl.size(); ++i)
        bytes.U16(position + 0x0C + 2 * i, audioControl[i]);
    for (size_t i = 0; i < subpictureControl.size(); ++i)
        bytes.U32(position + 0x1C + 4 * i, subpictureControl[i]);
    bytes.U16(position + 0x9C, nextPGC);
    bytes.U16(position + 0x9E, prevPGC);
    bytes.U16(position + 0xA0, goUpPGC);
    bytes.U8(position + 0xA2, static_cast<uint8_t>(randomPlay << 7 | (randomPrograms & 0x7F)));
    bytes.U8(position + 0xA3, stillTime);
    for (size_t i = 0; i < 16; ++i) {
        bytes.U8(position + 0xA4 + 4 * i + 1, paletteY[i]);
        bytes.U8(position + 0xA4 + 4 * i + 2, paletteCr[i]);
        bytes.U8(position + 0xA4 + 4 * i + 3, paletteCb[i]);
    }
    const uint32_t commands = CommandCount(*this);
    // The tables follow the header in a fixed order: commands, program map, playback, position. An
    // absent table gets offset 0, which Import reads as missing, and the map is padded so that the
    // cell tables start on an even offset.
    uint32_t offset = kPGCHeader;
    const uint32_t commandTable = commands ? offset : 0;
    if (commands)
        offset += 8 + 8 * commands;
    const uint32_t programMap = programs ? offset : 0;
    offset = Even(offset + programs);
    const uint32_t playback = cells.empty() ? 0 : offset;
    const uint32_t place = cells.empty() ? 0 : offset + 24 * static_cast<uint32_t>(cells.size());
    bytes.U16(position + 0xE4, static_cast<uint16_t>(commandTable));
    bytes.U16(position + 0xE6, static_cast<uint16_t>(programMap));
    bytes.U16(position + 0xE8, static_cast<uint16_t>(playback));
    bytes.U16(position + 0xEA, static_cast<uint16_t>(place));
    if (commands) {
        size_t at = position + commandTable;
        bytes.U16(at, static_cast<uint16_t>(pre.commands.size()));
        bytes.U16(at + 2, static_cast<uint16_t>(post.commands.size()));
        bytes.U16(at + 4, static_cast<uint16_t>(cell.commands.size()));
        bytes.U16(at + 6, static_cast<uint16_t>(8 * commands + 7));
        at += 8;
        for (const CCMDT* list : {&pre, &post, &cell})
            for (const CCMD& command : list->commands) {
                bytes.Bytes(at, command.bytes);
                at += 8;
            }
    }
    if (programs) {
        size_t at = position + programMap;
        const size_t end = at + programs;
        // The map is derived anew from the cells: an entry is written where the program number
        // changes, up to `programs` entries. After editing cells, their program numbers and
        // `programs` have to be kept in step.
        for (size_t c = 0; c < cells.size() && at < end; ++c)
            if (c == 0 || cells[c].program != cells[c - 1].program)
                bytes.U8(at++, static_cast<uint8_t>(c + 1));
    }
    for (size_t c = 0; c < cells.size(); ++c) {
        cells[c].Build_PBI(bytes, position + playback + 24 * c);
        const CVOBUExt* first = cells[c].firstVOBU;
        // The ids of the first VOBU take precedence over those kept in the cell, so renumbered
        // nodes carry through to the disc.
        bytes.U16(position + place + 4 * c, first ? first->vobId : cells[c].vobId);
        bytes.U8(position + place + 4 * c + 3, first ? first->cellId : cells[c].cellId);
    }
    return GetSize();
}

void CPGCI_SRP::Import(IfoIn bytes, size_t unitStart, size_t pointerPosition, int kind, CVOBUExt* list)
{
    const uint8_t b0 = bytes.U8(pointerPosition);
    entry = b0 & 0x80;
    // The same bits hold the title number in a title set and the menu type in the menu tables.
    if (kind == kVTS)
        titleNumber = b0 & 0x7F;
    else
        menuType = b0 & 0x0F;
    const uint8_t b1 = bytes.U8(pointerPosition + 1);
    blockMode = b1 >> 6;
    blockType = (b1 >> 4) & 3;
    parentalMask = bytes.U16(pointerPosition + 2);
    // The stored offset counts from the start of the unit, not from this pointer.
    pgc.Import(bytes, unitStart + bytes.U32(pointerPosition + 4), list);
}

void CPGCI_SRP::Build(IfoOut& bytes, size_t position, int kind, uint32_t pgcOffset) const
{
    const uint8_t number = kind == kVTS ? (titleNumber & 0x7F) : (menuType & 0x0F);
    bytes.U8(position, static_cast<uint8_t>((entry ? 0x80 : 0) | number));
    bytes.Bits(position + 1, 0xF0, static_cast<uint8_t>(blockMode << 6 | (blockType & 3) << 4));
    bytes.U16(position + 2, parentalMask);
    bytes.U32(position + 4, pgcOffset);
}

void CPGCI_LU::Clone(CPGCI_LU& to) const
{
    to.language = language;
    to.firstPlay = firstPlay;
    to.titleMenu = titleMenu;
    to.rootMenu = rootMenu;
    to.subpictureMenu = subpictureMenu;
    to.audioMenu = audioMenu;
    to.angleMenu = angleMenu;
    to.chapterMenu = chapterMenu;
    to.pgcs.clear();
    for (const auto& srp : pgcs)
        to.pgcs.push_back(srp->Clone());
}

void CPGCI_LU::Import(IfoIn bytes, size_t unitTablePosition, size_t pointerPosition, int kind, CVOBUExt* list)
{
    size_t unitStart = unitTablePosition;
    // The chains of a title set have no language table around them, so there the given position is
    // the unit itself. For menus the pointer holds the language, the menu flags and the unit's
    // offset from the table.
    if (kind != kVTS) {
        language = bytes.U16(pointerPosition);
        const uint8_t exists = bytes.U8(pointerPosition + 3);
        if (kind == kVMGM) {
            titleMenu = exists >> 7;
        } else {
            rootMenu = exists >> 7;
            subpictureMenu = (exists >> 6) & 1;
            audioMenu = (exists >> 5) & 1;
            angleMenu = (exists >> 4) & 1;
            chapterMenu = (exists >> 3) & 1;
        }
        unitStart = unitTablePosition + bytes.U32(pointerPosition + 4);
    }
    const uint16_t count = bytes.U16(unitStart);
    bytes.Bytes(unitStart, 8 + 8 * size_t(count));
    pgcs.clear();
    for (uint16_t j = 0; j < count; ++j) {
        auto srp = std::make_unique<CPGCI_SRP>();
        srp->Import(bytes, unitStart, unitStart + 8 + 8 * size_t(j), kind, list);
        pgcs.push_back(std::move(srp));
    }
}

// The first play chain stands alone, without a unit header or pointers. The flag set here makes
// GetSize count just the chain.
void CPGCI_LU::ImportFP(IfoIn bytes, size_t position, CVOBUExt* list)
{
    firstPlay = 1;
    pgcs.clear();
    auto srp = std::make_unique<CPGCI_SRP>();
    srp->entry = true;
    srp->pgc.Import(bytes, position, list);
    pgcs.push_back(std::move(srp));
}

uint32_t CPGCI_LU::GetSize() const
{
    if (firstPlay)
        return pgcs.empty() ? 0 : pgcs.front()->pgc.GetSize();
    uint32_t size = 8;
    for (const auto& srp : pgcs)
        size += 8 + srp->pgc.GetSize();
    return size;
}

// Returns the bytes used, or 0 for position 0 or a unit without chains. Apart from writing, it
// recomputes the unit's menu flags from its entry chains, which CPGCI_UT::Build relies on.
uint32_t CPGCI_LU::Build(IfoOut& bytes, size_t position, int kind)
{
    if (position == 0 || pgcs.empty())
        return 0;
    if (kind == kFirstPlay)
        return pgcs.front()->pgc.Build(bytes, position);
    bytes.U16(position, static_cast<uint16_t>(pgcs.size()));
    if (kind == kVMGM)
        titleMenu = 0;
    if (kind == kVTSM)
        rootMenu = subpictureMenu = audioMenu = angleMenu = chapterMenu = 0;
    uint32_t offset = static_cast<uint32_t>(8 * pgcs.size() + 8);
    for (size_t j = 0; j < pgcs.size(); ++j) {
        CPGCI_SRP& srp = *pgcs[j];
        if (kind == kVMGM || kind == kVTSM) {
            if (!srp.entry)
                srp.menuType = 0;
            else if (kind == kVMGM && srp.menuType == 2)
                titleMenu = 1;
            else if (kind == kVTSM) {
                uint8_t* flags[] = {&rootMenu, &subpictureMenu, &audioMenu, &angleMenu, &chapterMenu};
                // Types 3 to 7 index the flags in order, so 5 sets index 2, the audio menu. Other
                // types set none.
                if (srp.menuType >= 3 && srp.menuType <= 7)
                    *flags[srp.menuType - 3] = 1;
            }
        }
        // The pointer needs the chain's own offset, so it is written before the chain's size is
        // added.
        srp.Build(bytes, position + 8 + 8 * j, kind, offset);
        offset += srp.pgc.Build(bytes, position + offset);
    }
    // The header stores the index of the last byte, one less than the size.
    bytes.U32(position + 4, offset - 1);
    return offset;
}

// Gives the VOBUs a new continuous timeline, built from the cell times in the chains. Cells are
// laid end to end from the start time of the first VOBU found, and cells without a first VOBU are
// skipped.
void CPGCI_LU::VOBUListSync()
{
    uint32_t a = 0;
    for (auto& srp : pgcs) {
        for (CC_PBI& cell : srp->pgc.cells) {
            if (!cell.firstVOBU)
                continue;
            if (a == 0)
                a = cell.firstVOBU->startTime;
            uint32_t slot = a;
            // Nodes of other cells may lie between those of this one, so ids are compared. Each
            // match gets a provisional 36000 ticks, 0.4 seconds; the cell's true length is then
            // put on its last VOBU. A one-second cell with three VOBUs from 90000 gets starts of
            // 90000, 126000 and 162000, and ends at 180000.
            for (CVOBUExt* node = cell.firstVOBU; node; node = node->Next()) {
                ImportWork::Spend();
                if (node->vobId == cell.vobId && node->cellId == cell.cellId) {
                    node->startTime = slot;
                    node->endTime = slot + 36000;
                    slot += 36000;
                }
            }
            cell.firstVOBU->startTime = a;
            const uint32_t end = a + cell.time.Ticks();
            if (cell.lastVOBU)
                cell.lastVOBU->endTime = end;
            // Cells before the end of an angle block run side by side with the next one.
            if (!(cell.blockType == 1 && (cell.blockMode == 1 || cell.blockMode == 2)))
                a = end;
        }
    }
}

// Handles cells whose first and last VOBU carry different ids, which means the cell spans more
// than one recorded cell. Its nodes take the cell id of the first one, so that later code can find
// them by a single pair of ids.
void CPGCI_LU::VOBUListFinishImport(CVOBUExt*)
{
    for (auto& srp : pgcs) {
        for (CC_PBI& cell : srp->pgc.cells) {
            CVOBUExt* first = cell.firstVOBU;
            CVOBUExt* last = cell.lastVOBU;
            if (!first || !last || (first->vobId == last->vobId && first->cellId == last->cellId))
                continue;
            // The node after the cell may be the rest of a recorded cell that was split here, so
            // it is marked as the start of a piece.
            if (last->Next())
                last->Next()->flags |= CVOBUExt::kCellPieceStart;
            // The walk goes backwards from the last node and stops at a different VOB, because a
            // cell id has a meaning only within its VOB.
            for (CVOBUExt* node = last; node && node != first && node->vobId == first->vobId;
                 node = node->Prev()) {
                ImportWork::Spend();
                node->cellId = first->cellId;
            }
        }
    }
}

uint32_t CPGCI_LU::UpdatePlayTime()
{
    uint32_t audio = 0, subpicture = 0;
    return UpdatePlayTime(audio, subpicture);
}

// Sets the time of each chain and returns the sum in ticks. The masks are added to and not
// cleared, so the caller has to start them at 0; a bit stands for a control's index, not for the
// stream number stored in it.
uint32_t CPGCI_LU::UpdatePlayTime(uint32_t& audioMask, uint32_t& subpictureMask)
{
    uint32_t total = 0;
    for (auto& srp : pgcs) {
        CPGCI& pgc = srp->pgc;
        uint32_t sum = 0;
        for (CC_PBI& cell : pgc.cells)
            if (!cell.LaterAngleCell())
                sum += cell.UpdatePlayTime();
        pgc.time.SetTicks(sum);
        total += pgc.time.Ticks();
        for (size_t j = 0; j < pgc.audioControl.size(); ++j)
            if (pgc.audioControl[j] & 0x8000)
                audioMask |= 1u << j;
        for (size_t j = 0; j < pgc.subpictureControl.size(); ++j)
            if (pgc.subpictureControl[j] & 0x80000000u)
                subpictureMask |= 1u << j;
    }
    return total;
}

namespace {

// Accepts a chain outside a block or the first chain of one. The others in a block are
// alternatives to the first and would count the same title twice.
bool Counted(const CPGCI_SRP& srp)
{
    return srp.blockMode == 0 || srp.blockMode == 1;
}

}  // namespace

// 8 bytes of header, 4 for each title's offset and 4 for each chapter: one title with three
// chapters takes 24. A chapter is counted where the number changes, and the count carries on
// across the chains of a title. Without a counted chain the size is 0.
uint32_t CPGCI_LU::PTTBytes() const
{
    uint32_t titles = 0, chapters = 0;
    uint8_t title = 0;
    uint16_t chapter = 0;
    for (const auto& srp : pgcs) {
        if (!Counted(*srp))
            continue;
        if (srp->titleNumber != title) {
            ++titles;
            title = srp->titleNumber;
            chapter = 0;
        }
        for (const CC_PBI& cell : srp->pgc.cells)
            if (cell.chapter != chapter) {
                ++chapters;
                chapter = cell.chapter;
            }
    }
    return titles ? 8 + 4 * titles + 4 * chapters : 0;
}

uint32_t CPGCI_LU::GetPTTBlkSize() const
{
    return Sectors(PTTBytes());
}

void CPGCI_LU::BuildPTT(IfoOut& bytes, size_t position) const
{
    uint32_t titles = 0;
    uint8_t title = 0;
    for (const auto& srp : pgcs)
        if (Counted(*srp) && srp->titleNumber != title) {
            ++titles;
            title = srp->titleNumber;
        }
    if (position == 0 || titles == 0)
        return;
    bytes.U16(position, static_cast<uint16_t>(titles));
    uint32_t offset = 8 + 4 * titles;
    // Titles are looked up by the numbers 1 to `titles`, so title numbers in the set must run
    // without gaps.
    for (uint32_t k = 1; k <= titles; ++k) {
        bytes.U32(position + 8 + 4 * (k - 1), offset);
        uint16_t expected = 1;
        for (size_t p = 0; p < pgcs.size(); ++p) {
            const CPGCI_SRP& srp = *pgcs[p];
            if (!Counted(srp) || srp.titleNumber != k)
                continue;
            for (const CC_PBI& cell : srp.pgc.cells)
                if (cell.chapter == expected) {
                    bytes.U16(position + offset, static_cast<uint16_t>(p + 1));
                    bytes.U8(position + offset + 3, cell.program);
                    offset += 4;
                    ++expected;
                }
        }
    }
    bytes.U32(position + 4, offset - 1);
}

// The first chain with an available audio control decides for the whole unit; chains without one
// are passed over. If there is none, each number is -1.
std::array<int32_t, 8> CPGCI_LU::AudioStreamNumbers() const
{
    std::array<int32_t, 8> numbers{};
    numbers.fill(-1);
    for (const auto& srp : pgcs) {
        const std::array<uint16_t, 8>& controls = srp->pgc.audioControl;
        if (std::none_of(controls.begin(), controls.end(), [](uint16_t c) { return (c & 0x8000) != 0; }))
            continue;
        // The one numbering rule of the disc check, over the chain's controls as they are stored.
        std::array<uint8_t, 16> stored{};
        for (size_t i = 0; i < controls.size(); ++i) {
            stored[2 * i] = static_cast<uint8_t>(controls[i] >> 8);
            stored[2 * i + 1] = static_cast<uint8_t>(controls[i]);
        }
        // The namespace is spelled out because the method's own name would otherwise hide the free
        // function.
        return dvdengine::AudioStreamNumbers(_DVDVR_CVirtFile(stored.data(), stored.size()), 0);
    }
    return numbers;
}

// `mask` has a bit for each stream number, and `numbers` says which stream a control stands for.
// With numbers 0, 1, 2 and mask 5, control 1 loses its available bit. Controls numbered -1 are
// left alone.
void CPGCI_LU::SetAudio(uint32_t mask, const std::array<int32_t, 8>& numbers)
{
    for (auto& srp : pgcs)
        for (size_t i = 0; i < numbers.size(); ++i)
            if (numbers[i] >= 0 && !((mask >> numbers[i]) & 1))
                srp->pgc.audioControl[i] &= 0x7FFF;
}

void CPGCI_LU::SetAudio(uint32_t mask, CVOBU**)
{
    SetAudio(mask, AudioStreamNumbers());
}

namespace {

// A control holds a stream number for each of four display modes, five bits apiece. The first
// non-zero one counts, from the top: 0x80010203 gives 1, because the top byte holds just the
// available bit. If the four are 0, it is stream 0.
uint32_t SubpictureStream(uint32_t control)
{
    for (int shift : {24, 16, 8, 0})
        if (const uint32_t number = (control >> shift) & 0x1F)
            return number;
    return 0;
}

}  // namespace

void CPGCI_LU::SetSubtitle(uint32_t mask, CVOBU**)
{
    for (uint32_t stream = 0; stream < 32; ++stream) {
        if (mask & (1u << stream))
            continue;
        for (auto& srp : pgcs)
            for (uint32_t& control : srp->pgc.subpictureControl)
                if ((control & 0x80000000u) && SubpictureStream(control) == stream)
                    control &= 0x7FFFFFFFu;
    }
}

// The masks name control slots here, not stream numbers as in SetAudio. Kept controls move to the
// front and the rest become 0: audio mask 6 moves controls 1 and 2 to slots 0 and 1.
void CPGCI_LU::SetStreamVectors(uint32_t audioMask, uint32_t subpictureMask)
{
    for (auto& srp : pgcs) {
        CPGCI& pgc = srp->pgc;
        std::array<uint16_t, 8> audio{};
        std::array<uint32_t, 32> subpicture{};
        size_t a = 0, s = 0;
        for (size_t i = 0; i < audio.size(); ++i)
            if (audioMask & (1u << i))
                audio[a++] = pgc.audioControl[i];
        for (size_t i = 0; i < subpicture.size(); ++i)
            if (subpictureMask & (1u << i))
                subpicture[s++] = pgc.subpictureControl[i];
        pgc.audioControl = audio;
        pgc.subpictureControl = subpicture;
    }
}

void CPGCI_UT::Import(IfoIn bytes, size_t position, int kind, CVOBUExt* list)
{
    units.clear();
    // Position 0 means that the disc has no such table, so the unit list stays empty.
    if (position == 0)
        return;
    const uint16_t count = bytes.U16(position);
    bytes.Bytes(position, 8 + 8 * size_t(count));
    for (uint16_t i = 0; i < count; ++i) {
        auto unit = std::make_unique<CPGCI_LU>();
        unit->Import(bytes, position, position + 8 + 8 * size_t(i), kind, list);
        units.push_back(std::move(unit));
    }
}

uint32_t CPGCI_UT::GetSize() const
{
    uint32_t size = 8;
    for (const auto& unit : units)
        size += 8 + unit->GetSize();
    return size;
}

uint32_t CPGCI_UT::GetBlkSize() const
{
    return units.empty() ? 0 : Sectors(GetSize());
}

uint32_t CPGCI_UT::Build(IfoOut& bytes, size_t position, int kind)
{
    if (position == 0)
        return 0;
    bytes.U16(position, static_cast<uint16_t>(units.size()));
    uint32_t offset = static_cast<uint32_t>(8 * units.size() + 8);
    for (size_t i = 0; i < units.size(); ++i) {
        CPGCI_LU& unit = *units[i];
        // The unit is built before its pointer is written, because building it sets the menu flags
        // that the exists byte is made from.
        const uint32_t size = unit.Build(bytes, position + offset, kind);
        const size_t at = position + 8 + 8 * i;
        bytes.U16(at, unit.language);
        const uint8_t exists = kind == kVMGM
                                   ? uint8_t(unit.titleMenu ? 0x80 : 0)
                                   : uint8_t((unit.rootMenu ? 0x80 : 0) | (unit.subpictureMenu ? 0x40 : 0) |
                                             (unit.audioMenu ? 0x20 : 0) | (unit.angleMenu ? 0x10 : 0) |
                                             (unit.chapterMenu ? 0x08 : 0));
        bytes.U8(at + 3, exists);
        bytes.U32(at + 4, offset);
        offset += size;
    }
    bytes.U32(position + 4, offset - 1);
    return offset;
}

}  // namespace dvdengine

namespace dvdengine {

namespace {

// Unlinks every node of a list that `keep` refuses; returns the new head.
template <class Keep>
CVOBUExt* Prune(CVOBUExt* head, Keep keep)
{
    CVOBUExt* newHead = nullptr;
    CVOBUExt* tail = nullptr;
    for (CVOBUExt* node = head; node;) {
        // The next node is fetched first, since linking the node into the new list may change its
        // links.
        CVOBUExt* next = node->Next();
        if (keep(node))
            LinkVOBU(newHead, tail, node);
        node = next;
    }
    return newHead;
}

uint32_t Key(uint16_t vobId, uint8_t cellId)
{
    // VOB 3, cell 2 gives 0x302. The cell id fills the low eight bits, so two different pairs
    // cannot share a key.
    return uint32_t(vobId) << 8 | cellId;
}

}  // namespace

// Keeps the angles whose bit is set, bit 0 being angle 1. A mask with nine bits set asks for no
// change, and so returns at once. The chains must belong to one title, otherwise 8216 is thrown.
void CPGCI_LU::SetAngles(uint32_t mask, CVOBUExt** list)
{
    mask &= 0x1FF;
    if (mask == 0x1FF || pgcs.empty())
        return;
    // The ids are refreshed from the nodes first, because the pruning at the end compares cells
    // and nodes by id.
    if (list)
        for (auto& srp : pgcs)
            for (CC_PBI& cell : srp->pgc.cells)
                if (cell.firstVOBU) {
                    cell.vobId = cell.firstVOBU->vobId;
                    cell.cellId = cell.firstVOBU->cellId;
                }
    uint32_t angles = 0;
    for (auto& srp : pgcs) {
        if (srp->titleNumber != pgcs.front()->titleNumber)
            ThrowBuildError(8216, L"PGCUtils", 6, 5, pgcs.front()->titleNumber, srp->titleNumber);
        for (const CC_PBI& cell : srp->pgc.cells) {
            if (cell.blockMode == 1)
                angles = 1;
            else if (angles && (cell.blockMode == 2 || cell.blockMode == 3))
                ++angles;
            if (angles && cell.blockMode == 3)
                break;
        }
        if (angles)
            break;
    }
    angles = std::max<uint32_t>(angles, 1);
    // Three angles give 7. The count comes from the first angle block found, or is 1 without a
    // block, and a mask that shares no bit with it would leave nothing to play, so it throws 8217.
    const uint32_t existing = (1u << std::min<uint32_t>(angles, 9)) - 1;
    if ((mask & existing) == 0)
        ThrowBuildError(8217, L"PGCUtils", 6, 5, existing, mask);

    for (auto& srp : pgcs) {
        std::vector<CC_PBI> kept;
        const std::vector<CC_PBI>& cells = srp->pgc.cells;
        for (size_t c = 0; c < cells.size();) {
            if (cells[c].blockMode == 0) {
                kept.push_back(cells[c++]);
                continue;
            }
            // One block: its cells are angles 1, 2, ... in order.
            std::vector<CC_PBI> block;
            for (uint32_t angle = 0; c < cells.size(); ++angle) {
                const bool last = cells[c].blockMode == 3;
                if (angle < 9 && (mask & (1u << angle)))
                    block.push_back(cells[c]);
                ++c;
                // A block ends with mode 3, or earlier if the next cell is neither a middle nor a
                // last one.
                if (last || (c < cells.size() && cells[c].blockMode != 2 && cells[c].blockMode != 3))
                    break;
            }
            for (size_t k = 0; k < block.size(); ++k) {
                CC_PBI& cell = block[k];
                // A single remaining angle becomes an ordinary cell without interleaving.
                // Otherwise the modes are assigned anew: of three angles with mask 5, the first
                // and third stay and become modes 1 and 3.
                if (block.size() == 1) {
                    cell.blockMode = cell.blockType = 0;
                    cell.interleaved = false;
                    cell.firstIlvuEndVOBU = nullptr;
                } else {
                    cell.blockMode = k == 0 ? 1 : k + 1 == block.size() ? 3 : 2;
                }
                kept.push_back(cell);
            }
        }
        srp->pgc.cells = std::move(kept);
    }
    if (list) {
        std::unordered_map<uint32_t, bool> used;
        for (auto& srp : pgcs)
            for (const CC_PBI& cell : srp->pgc.cells)
                used[Key(cell.vobId, cell.cellId)] = true;
        *list = Prune(*list,
                      [&used](const CVOBUExt* node) { return used.count(Key(node->vobId, node->cellId)); });
        CVOBUExt::UpdateVOBUListSML(*list);
    }
}

// Lists each pair of ids once, in order of first use. The nodes live in `storage`, so the result
// is valid only until that vector changes.
CVOBU* CPGCI_LU::GetIdList(std::vector<CVOBU>& storage) const
{
    std::vector<uint32_t> seen;
    storage.clear();
    for (const auto& srp : pgcs)
        for (const CC_PBI& cell : srp->pgc.cells)
            if (std::find(seen.begin(), seen.end(), Key(cell.vobId, cell.cellId)) == seen.end()) {
                seen.push_back(Key(cell.vobId, cell.cellId));
                CVOBU ids;
                ids.vobId = cell.vobId;
                ids.cellId = cell.cellId;
                storage.push_back(ids);
            }
    // Links are set after the last push_back, since growing the vector would move the elements and
    // leave earlier pointers dangling.
    for (size_t i = 0; i < storage.size(); ++i) {
        storage[i].prev = i ? &storage[i - 1] : nullptr;
        storage[i].next = i + 1 < storage.size() ? &storage[i + 1] : nullptr;
    }
    return storage.empty() ? nullptr : &storage.front();
}

// Cuts the title to a range given in ticks from its beginning, at VOBU boundaries. A start of 0
// keeps the beginning, and an end of 0 or 0x7FFFFFFF keeps the end. Counted chains and first
// angles make up the timeline.
void CPGCI_LU::CutTitle(CVOBUExt** list, uint32_t start, uint32_t end)
{
    const bool toEnd = end == 0 || end == 0x7FFFFFFF;
    // Places of the counted cells with the time before each.
    struct Place {
        size_t pgc, cell;
        uint64_t before, after;
    };
    std::vector<Place> places;
    uint64_t length = 0;
    for (size_t p = 0; p < pgcs.size(); ++p) {
        if (!Counted(*pgcs[p]))
            continue;
        const auto& cells = pgcs[p]->pgc.cells;
        for (size_t c = 0; c < cells.size(); ++c)
            if (!cells[c].LaterAngleCell()) {
                places.push_back({p, c, length, length + cells[c].time.Ticks()});
                length = places.back().after;
            }
    }
    const Place* first = nullptr;
    if (start > 0) {
        for (const Place& place : places)
            if (place.after > start) {
                first = &place;
                break;
            }
        if (!first)
            ThrowBuildError(8219, L"Title", 2, 5, start, static_cast<uint32_t>(length), 0);
    }
    const Place* last = nullptr;
    if (!toEnd) {
        if (end < start)
            ThrowBuildError(8220, L"Title", 2, 5, end, start, 1);
        for (const Place& place : places)
            if (place.after >= end) {
                last = &place;
                break;
            }
        if (!last)
            ThrowBuildError(8220, L"Title", 2, 5, end, static_cast<uint32_t>(length), 0);
    }
    const Place firstPlace = first ? *first : Place{};
    const Place lastPlace = last ? *last : Place{};
    // The tail is cut first, while the indices of both places are still valid.
    if (last) {
        pgcs.resize(lastPlace.pgc + 1);
        auto& cells = pgcs.back()->pgc.cells;
        size_t keep = lastPlace.cell + 1;
        while (keep < cells.size() && cells[keep].LaterAngleCell())
            ++keep;  // the other angles of the end cell stay with it
        cells.resize(keep);
    }
    size_t endPGC = lastPlace.pgc, endCell = lastPlace.cell;
    if (first) {
        pgcs.erase(pgcs.begin(), pgcs.begin() + long(firstPlace.pgc));
        auto& cells = pgcs.front()->pgc.cells;
        cells.erase(cells.begin(), cells.begin() + long(firstPlace.cell));
        // Erasing the front moves the end place: with the start at chain 1, cell 2 and the end at
        // chain 1, cell 5, the end becomes chain 0, cell 3. The cell index shifts only if both
        // were in the same chain.
        endPGC -= firstPlace.pgc;
        if (endPGC == 0)
            endCell -= firstPlace.cell;
        CC_PBI& cell = cells.front();
        // Nothing plays before this cell any more, so it cannot join on seamlessly and its clock
        // starts afresh.
        cell.seamless = false;
        cell.stcDiscontinuity = true;
        uint64_t at = firstPlace.before;
        // Moves the first VOBU past those that end at or before the start, so the cut falls on the
        // VOBU that contains it. Nodes of other cells in between are skipped, and the loop stops
        // at the last VOBU, so the cell keeps at least one.
        for (CVOBUExt* node = cell.firstVOBU; node && node != cell.lastVOBU; node = node->Next()) {
            if (node->vobId != cell.vobId || node->cellId != cell.cellId)
                continue;
            const uint64_t length = node->endTime - node->startTime;
            if (at + length > start)
                break;
            at += length;
            CVOBUExt* next = node->Next();
            while (next && next != cell.lastVOBU &&
                   (next->vobId != cell.vobId || next->cellId != cell.cellId))
                next = next->Next();
            if (!next)
                break;
            cell.firstVOBU = next;
        }
    }
    if (last) {
        CC_PBI& cell = pgcs[endPGC]->pgc.cells[endCell];
        uint64_t at = lastPlace.before;
        for (CVOBUExt* node = cell.firstVOBU; node; node = node->Next()) {
            if (node->vobId != cell.vobId || node->cellId != cell.cellId)
                continue;
            at += node->endTime - node->startTime;
            // Stopping at the old last VOBU as well means that a cell is never lengthened.
            if (at > end || node == cell.lastVOBU) {
                cell.lastVOBU = node;
                break;
            }
        }
    }
    if (!pgcs.empty() && !pgcs.front()->pgc.cells.empty()) {
        // Chapters run through the whole title and share one shift: a first chapter of 4 turns 4
        // and 5 into 1 and 2. Programs start anew in each chain, so their shift is worked out per
        // chain.
        const uint16_t chapterShift = static_cast<uint16_t>(pgcs.front()->pgc.cells.front().chapter - 1);
        for (auto& srp : pgcs) {
            auto& cells = srp->pgc.cells;
            if (cells.empty())
                continue;
            const uint8_t programShift = static_cast<uint8_t>(cells.front().program - 1);
            uint8_t largest = 0;
            for (CC_PBI& cell : cells) {
                cell.chapter = static_cast<uint16_t>(cell.chapter - chapterShift);
                cell.program = static_cast<uint8_t>(cell.program - programShift);
                largest = std::max(largest, cell.program);
            }
            srp->pgc.programs = largest;
        }
    }
    if (list) {
        // Nodes are kept by address and not by id as in SetAngles, because a trimmed cell still
        // has the ids of the VOBUs it lost.
        std::unordered_map<const CVOBUExt*, bool> keep;
        for (const auto& srp : pgcs)
            for (const CC_PBI& cell : srp->pgc.cells)
                for (const CVOBUExt* node = cell.firstVOBU; node; node = node->Next()) {
                    if (node->vobId == cell.vobId && node->cellId == cell.cellId)
                        keep[node] = true;
                    if (node == cell.lastVOBU)
                        break;
                }
        *list = Prune(*list, [&keep](const CVOBUExt* node) { return keep.count(node) != 0; });
        CVOBUExt::UpdateVOBUListSML(*list);
    }
    // Times are taken from the trimmed VOBUs. This throws 8211 if a counted cell has no first or
    // last VOBU.
    UpdatePlayTime();
}

}  // namespace dvdengine
