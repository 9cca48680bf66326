/*
 * Holds the VOBUs of a VOB set as one linked list and converts between it and the address, cell
 * piece and time map tables. On import CVOBU_ADMAP makes the nodes with nominal times, CC_ADT then
 * gives them their VOB and cell ids and sizes the tail, and CTMAPT corrects start times through
 * the VOBUs that the PGC cells point at. On export the first two tables take their block size from
 * counts that Update leaves behind, while CTMAPT works its size out from the PGCs. A position of 0
 * means that the table is absent, both ways. UpdateVOBUListSML derives the seamless marks from ids
 * and sectors.
 */
#include "dvdengine/compiler/VOBU.h"

#include "dvdengine/compiler/PGC.h"

#include <algorithm>
#include <unordered_map>

namespace dvdengine {

namespace {

constexpr uint32_t kSlot = 36000;  // a VOBU's nominal length until real times are known

// While lastSectorOffset is still -1 this gives the sector before the node's own, so the result is
// a real end only once the size is known.
uint32_t LastSector(const CVOBU& node)
{
    return node.sector + static_cast<uint32_t>(node.lastSectorOffset);
}

// The location tells which table named the sector: 7 for the cell pieces, 8 for the time maps.
[[noreturn]] void NotANode(uint32_t location, uint32_t sector)
{
    ThrowBuildError(8211, L"VOBUImport", location, 2, sector);
}

// The first node of each sector, so that tables naming sectors find their node without a walk.
std::unordered_map<uint32_t, CVOBUExt*> SectorIndex(CVOBUExt* head)
{
    std::unordered_map<uint32_t, CVOBUExt*> index;
    for (CVOBUExt* node = head; node; node = node->Next())
        index.emplace(node->sector, node);
    return index;
}

}  // namespace

void CVOBU::Clone(CVOBU& to) const
{
    to.sector = sector;
    to.startTime = startTime;
    to.endTime = endTime;
    to.lastSectorOffset = lastSectorOffset;
    to.cellId = cellId;
    to.vobId = vobId;
    to.value = value;
    to.next = nullptr;
    to.prev = nullptr;
}

void CVOBUExt::Clone(CVOBUExt& to) const
{
    CVOBU::Clone(to);
    // The mask keeps the five marks of the enum and drops other bits.
    to.flags = flags & 0x1F;
    to.ilvuEndOffset = ilvuEndOffset;
    to.nextIlvuStartOffset = nextIlvuStartOffset;
    to.nextIlvuSize = nextIlvuSize;
    to.listStartTime = listStartTime;
    to.listEndTime = listEndTime;
}

CVOBUExt* BulkAlloc::Take()
{
    if (fFree.empty()) {
        fBlocks.push_back(std::make_unique<std::array<CVOBUExt, kBlockNodes>>());
        // Filled from the last element down, because nodes are taken from the back of fFree and so
        // leave the block in array order.
        for (size_t i = kBlockNodes; i-- > 0;)
            fFree.push_back(&(*fBlocks.back())[i]);
    }
    CVOBUExt* node = fFree.back();
    fFree.pop_back();
    *node = CVOBUExt();
    return node;
}

// Every node handed out so far is destroyed here, so lists and cell pointers that use them must be
// dropped first.
void BulkAlloc::FreeAll()
{
    fFree.clear();
    fBlocks.clear();
}

void AppendVOBU(CVOBUExt*& head, CVOBUExt*& tail, CVOBUExt* node)
{
    // A VOBU reaches up to the next one: a tail at sector 100 followed by a node at 150 gets 49,
    // which means 50 sectors. This must come before linking, which moves the tail. The new node's
    // own size stays as it was.
    if (tail)
        tail->lastSectorOffset = static_cast<int32_t>(node->sector - tail->sector - 1);
    LinkVOBU(head, tail, node);
}

void LinkVOBU(CVOBUExt*& head, CVOBUExt*& tail, CVOBUExt* node)
{
    node->prev = tail;
    node->next = nullptr;
    if (tail)
        tail->next = node;
    else
        head = node;
    tail = node;
}

size_t CountVOBUs(const CVOBU* list)
{
    size_t count = 0;
    for (; list; list = list->next)
        ++count;
    return count;
}

// The nodes get ids of 1 and evenly spaced times as placeholders: node 0 runs from 1000 to 37000,
// node 1 from 37000 to 73000. Each append sizes the node before it, so only the tail keeps -1, and
// CC_ADT::Import fills that in.
void CVOBU_ADMAP::Import(IfoIn bytes, size_t position, CVOBUExt*& head, CVOBUExt*& tail, BulkAlloc* alloc)
{
    head = tail = nullptr;
    count = 0;
    if (position == 0)
        return;
    const uint32_t end = bytes.U32(position);
    // The table starts with the offset of its last byte, 4n + 3, so an end of 11 means two
    // entries. Anything below 3 counts as an empty table instead of wrapping around.
    const uint32_t n = end >= 3 ? (end - 3) / 4 : 0;
    // The whole table must lie in the file before any node is made.
    bytes.Bytes(position, 4 + size_t(n) * 4);
    uint32_t time = 1000;
    for (uint32_t i = 0; i < n; ++i, time += kSlot) {
        CVOBUExt* node = alloc->Take();
        node->sector = bytes.U32(position + 4 + size_t(i) * 4);
        node->lastSectorOffset = -1;
        node->startTime = time;
        node->endTime = time + kSlot;
        node->vobId = 1;
        node->cellId = 1;
        AppendVOBU(head, tail, node);
    }
    count = n;
}

void CVOBU_ADMAP::Update(const CVOBU* list)
{
    count = static_cast<uint32_t>(CountVOBUs(list));
}

// Relies on count, so Import or Update must have run on the current list.
uint32_t CVOBU_ADMAP::GetBlkSize() const
{
    return count ? Sectors(4 * uint64_t(count) + 4) : 0;
}

void CVOBU_ADMAP::Build(IfoOut& bytes, size_t position, const CVOBU* list)
{
    if (position == 0)
        return;
    Update(list);
    // The end is an offset, not a length: three entries take 16 bytes and give 15.
    bytes.U32(position, 4 * count + 3);
    size_t at = position + 4;
    for (const CVOBU* node = list; node; node = node->next, at += 4)
        bytes.U32(at, node->sector);
}

// Expects the list that CVOBU_ADMAP::Import made. Sets vobIds but not pieces, so Update has to run
// before GetBlkSize gives a size.
void CC_ADT::Import(IfoIn bytes, size_t position, CVOBUExt* head, CVOBUExt* tail)
{
    if (position == 0)
        return;
    vobIds = bytes.U16(position);
    const uint32_t end = bytes.U32(position + 4);
    // The header takes 8 bytes and an entry 12, so an end of 31 means (31 - 7) / 12 = 2 pieces.
    const uint32_t n = end >= 7 ? (end - 7) / 12 : 0;
    bytes.Bytes(position, 8 + size_t(n) * 12);
    const auto index = SectorIndex(head);
    CVOBUExt* previousFirst = nullptr;
    CVOBUExt* previousLast = nullptr;
    for (uint32_t i = 0; i < n; ++i) {
        const size_t at = position + 8 + size_t(i) * 12;
        const uint16_t vobId = bytes.U16(at);
        const uint8_t cellId = bytes.U8(at + 2);
        const uint32_t first = bytes.U32(at + 4);
        const uint32_t last = bytes.U32(at + 8);
        const auto found = index.find(first);
        if (found == index.end())
            NotANode(7, first);
        CVOBUExt* node = found->second;
        // The address table can't tell where the last VOBU ends, so the tail takes its end from
        // the pieces. With the tail at sector 1000, a first piece ending at 499 gives -501 for the
        // moment, and a later one ending at 1200 raises it to 200. The tail is not null here,
        // since a sector was found in the list.
        if (tail->lastSectorOffset == -1)
            tail->lastSectorOffset = static_cast<int32_t>(last - tail->sector);
        else if (LastSector(*tail) < last)
            tail->lastSectorOffset = static_cast<int32_t>(last - tail->sector);
        // Two neighbouring entries with the same ids are pieces of one cell that was split up by
        // interleaving.
        const bool sameCell =
            previousFirst && previousFirst->vobId == vobId && previousFirst->cellId == cellId;
        CVOBUExt* pieceLast = node;
        // Gives the piece's ids to its VOBUs, up to the one that ends on the entry's last sector.
        // The second test stops the walk when no VOBU ends exactly there.
        for (CVOBUExt* walk = node; walk; walk = walk->Next()) {
            ImportWork::Spend();
            walk->vobId = vobId;
            walk->cellId = cellId;
            pieceLast = walk;
            if (LastSector(*walk) == last || walk->sector > last)
                break;
        }
        node->flags |= CVOBUExt::kCellPieceStart;
        // A cell is known to be split only when its second piece turns up, so the first piece is
        // marked afterwards through previousFirst and previousLast.
        if (sameCell) {
            previousFirst->flags |= CVOBUExt::kUnitStart;
            node->flags |= CVOBUExt::kUnitStart;
            previousLast->flags |= CVOBUExt::kUnitEnd;
            pieceLast->flags |= CVOBUExt::kUnitEnd;
        }
        previousFirst = node;
        previousLast = pieceLast;
    }
    if (previousFirst && (previousFirst->flags & CVOBUExt::kUnitStart))
        tail->flags |= CVOBUExt::kUnitEnd;
}

// Rewrites the piece start marks that Build relies on, so it must run after a change to ids or
// unit starts and before Build. A unit start opens a new piece even when the ids stay the same.
void CC_ADT::Update(CVOBUExt* list)
{
    pieces = 0;
    vobIds = 0;
    const CVOBUExt* previous = nullptr;
    for (CVOBUExt* node = list; node; previous = node, node = node->Next()) {
        const bool start = !previous || (node->flags & CVOBUExt::kUnitStart) ||
                           node->vobId != previous->vobId || node->cellId != previous->cellId;
        if (start) {
            node->flags |= CVOBUExt::kCellPieceStart;
            ++pieces;
        } else {
            node->flags &= ~uint32_t(CVOBUExt::kCellPieceStart);
        }
        // This is the highest id, not the number of different ids, because Build uses it as the
        // upper bound of its loop.
        vobIds = std::max(vobIds, node->vobId);
    }
}

uint32_t CC_ADT::GetBlkSize() const
{
    return pieces ? Sectors(12 * uint64_t(pieces) + 8) : 0;
}

void CC_ADT::Build(IfoOut& bytes, size_t position, const CVOBUExt* list)
{
    if (position == 0)
        return;
    bytes.U16(position, vobIds);
    uint32_t n = 0;
    // One pass over the list per VOB id sorts the entries by VOB and keeps list order within each.
    // A node with VOB id 0 gets no entry.
    for (uint32_t vob = 1; vob <= vobIds; ++vob) {
        for (const CVOBUExt* node = list; node; node = node->Next()) {
            if (!(node->flags & CVOBUExt::kCellPieceStart) || node->vobId != vob)
                continue;
            const CVOBUExt* last = node;
            // A piece runs to the node before the next piece start, whatever VOB that one belongs
            // to.
            while (last->Next() && !(last->Next()->flags & CVOBUExt::kCellPieceStart))
                last = last->Next();
            const size_t at = position + 8 + size_t(n) * 12;
            bytes.U16(at, node->vobId);
            bytes.U8(at + 2, node->cellId);
            bytes.U32(at + 4, node->sector);
            bytes.U32(at + 8, LastSector(*last));
            ++n;
        }
    }
    bytes.U32(position + 4, 12 * n + 7);
}

namespace {

// Whether PGC k of a title table gets a time map, with its unit and entry count.
struct TimeMap {
    bool present = false;
    uint32_t unit = 0;
    uint32_t entries = 0;
};

TimeMap MapOf(const CPGCI_LU& titles, size_t k)
{
    TimeMap map;
    const CPGCI_SRP& srp = *titles.pgcs[k];
    // An entry PGC followed by another entry, or by nothing, is the only PGC of its title. Titles
    // of several PGCs get no map, nor do PGCs with random playback or a still time.
    const bool nextIsEntry = k + 1 >= titles.pgcs.size() || titles.pgcs[k + 1]->entry;
    if (!srp.entry || !nextIsEntry || srp.pgc.randomPrograms != 0 || srp.pgc.stillTime != 0)
        return map;
    const uint32_t seconds = srp.pgc.time.Ticks() / kTicksPerSecond;
    map.present = true;
    // The smallest whole number of seconds that keeps the map within 2,048 entries: 7,200 seconds
    // give (7200 + 2047) / 2048 = 4, and so 1,800 entries. Below one second the map is present but
    // has no entries.
    map.unit = std::max<uint32_t>(1, (seconds + 2047) / 2048);
    map.entries = seconds / map.unit;
    return map;
}

// The cell of a PGC that holds time t, with the cell's start time; null when none does.
const CC_PBI* CellAt(const CPGCI& pgc, uint64_t t, uint64_t& cellStart, const CC_PBI** previous = nullptr)
{
    uint64_t at = 0;
    const CC_PBI* before = nullptr;
    ImportWork::Spend(1 + pgc.cells.size());
    for (const CC_PBI& cell : pgc.cells) {
        // The later cells of an angle block play instead of the first one, so they add nothing to
        // the running time.
        if (cell.LaterAngleCell())
            continue;
        const uint64_t end = at + cell.time.Ticks();
        // Both ends count, so a time on the border of two cells belongs to the earlier one. With
        // cells of 10 and 5 seconds, second 10 is found in the first.
        if (end >= t && t >= at) {
            cellStart = at;
            if (previous)
                *previous = before;
            return &cell;
        }
        at = end;
        before = &cell;
    }
    return nullptr;
}

}  // namespace

uint32_t CTMAPT::GetBlkSize(const CPGCI_LU& titles)
{
    // The fixed part is 8 bytes, plus a 4-byte offset and a 4-byte map header per PGC, with or
    // without a map.
    uint64_t bytes = 8 + 8 * uint64_t(titles.pgcs.size());
    bool any = false;
    for (size_t k = 0; k < titles.pgcs.size(); ++k) {
        const TimeMap map = MapOf(titles, k);
        if (map.present) {
            any = true;
            bytes += 4 * uint64_t(map.entries);
        }
    }
    return any ? Sectors(bytes) : 0;
}

void CTMAPT::Build(IfoOut& bytes, size_t position, const CPGCI_LU& titles)
{
    if (position == 0)
        return;
    const size_t p = titles.pgcs.size();
    bytes.U16(position, static_cast<uint16_t>(p));
    // The first map follows the offsets: with two PGCs it lies at 4 * 2 + 8 = 16.
    size_t offset = 4 * p + 8;
    for (size_t k = 0; k < p; ++k) {
        bytes.U32(position + 8 + 4 * k, static_cast<uint32_t>(offset));
        const TimeMap map = MapOf(titles, k);
        const size_t at = position + offset;
        bytes.U8(at, static_cast<uint8_t>(map.present ? map.unit : 0));
        bytes.U16(at + 2, static_cast<uint16_t>(map.present ? map.entries : 0));
        // A PGC without a map still takes a 4-byte header with unit 0, which Import skips.
        if (!map.present) {
            offset += 4;
            continue;
        }
        const CPGCI& pgc = titles.pgcs[k]->pgc;
        const uint64_t step = uint64_t(map.unit) * kTicksPerSecond;
        // Entry j stands for the time j * unit, so time 0 is not stored, and counting from 1 also
        // steps over the 4-byte map header.
        for (uint32_t j = 1; j <= map.entries; ++j) {
            const uint64_t t = j * step;
            uint64_t cellStart = 0;
            const CC_PBI* cell = CellAt(pgc, t, cellStart);
            uint32_t sector = 0x7FFFFFFF;
            bool discontinuity = true;
            if (cell && cell->firstVOBU) {
                const uint64_t cellEnd = cellStart + cell->time.Ticks();
                const uint32_t base = cell->firstVOBU->startTime;
                for (const CVOBUExt* node = cell->firstVOBU; node; node = node->Next()) {
                    const uint64_t start = cellStart + (node->startTime - base);
                    const uint64_t end = cellStart + (node->endTime - base);
                    // The last VOBU is taken without a time test, because CellAt also accepts the
                    // cell's exact end, which no VOBU's half-open range contains.
                    if ((start <= t && t < end) || node == cell->lastVOBU) {
                        sector = node->sector;
                        break;
                    }
                }
                // The top bit is set when the next entry no longer falls inside this cell, and on
                // the last entry.
                discontinuity = t + step >= cellEnd || j == map.entries;
            }
            bytes.U32(at + 4 * j, (discontinuity ? 0x80000000u : 0) | (sector & 0x7FFFFFFF));
        }
        offset += 4 + 4 * size_t(map.entries);
    }
    bytes.U32(position + 4, static_cast<uint32_t>(offset - 1));
}

// Needs the cells' firstVOBU and lastVOBU to be set already. Only VOBUs that an entry names get a
// new start; the others keep the times they had.
void CTMAPT::Import(IfoIn bytes, size_t position, CPGCI_LU& titles, CVOBUExt* head)
{
    if (position == 0)
        return;
    const size_t p = std::min<size_t>(bytes.U16(position), titles.pgcs.size());
    const auto index = SectorIndex(head);
    for (size_t k = 0; k < p; ++k) {
        const size_t at = position + bytes.U32(position + 8 + 4 * k);
        const uint32_t unit = bytes.U8(at);
        const uint32_t entries = bytes.U16(at + 2);
        if (unit == 0)
            continue;
        const CPGCI& pgc = titles.pgcs[k]->pgc;
        const uint64_t step = uint64_t(unit) * kTicksPerSecond;
        for (uint32_t j = 1; j <= entries; ++j) {
            const uint64_t t = j * step;
            uint64_t s = 0;
            const CC_PBI* previous = nullptr;
            const CC_PBI* cell = CellAt(pgc, t, s, &previous);
            // Leaves the rest of this map once an entry lies past the last cell. A map with one
            // entry is also ignored when its cell starts within the first second.
            if (!cell || (entries == 1 && s <= kTicksPerSecond))
                break;
            const uint32_t sector = bytes.U32(at + 4 * j) & 0x7FFFFFFF;
            const auto found = index.find(sector);
            if (found == index.end())
                NotANode(8, sector);
            if (!cell->firstVOBU)
                continue;
            CVOBUExt* node = nullptr;
            for (CVOBUExt* walk = cell->firstVOBU; walk; walk = walk->Next()) {
                ImportWork::Spend();
                if (walk->sector == sector) {
                    node = walk;
                    break;
                }
                if (walk == cell->lastVOBU)
                    break;
            }
            if (!node && t == s && previous && previous->lastVOBU && previous->lastVOBU->sector == sector)
                node = cell->firstVOBU;
            // The sector is not in the cell that the time points to, so it is accepted only if it
            // lies within the sector range of some cell of this PGC.
            if (!node) {
                ImportWork::Spend(pgc.cells.size());
                for (const CC_PBI& other : pgc.cells) {
                    if (other.firstVOBU && other.lastVOBU && other.firstVOBU->sector <= sector &&
                        sector <= other.lastVOBU->sector) {
                        node = found->second;
                        break;
                    }
                }
            }
            // The cell's first VOBU keeps the cell's start, so the cell keeps its play time.
            if (!node || node == cell->firstVOBU)
                continue;
            // Map times count from the start of the PGC, node times from the cell's first VOBU. If
            // that one starts at 1000 and the entry lies 4 seconds into the cell, the node starts
            // at 361000.
            node->startTime = static_cast<uint32_t>(cell->firstVOBU->startTime + (t - s));
            // The cell's last VOBU keeps its end, since the cell's end time depends on it.
            if (node != cell->lastVOBU)
                node->endTime = node->startTime + kSlot;
        }
    }
}

}  // namespace dvdengine

namespace dvdengine {

// Needs final ids, sectors and sizes, because all marks and offsets are cleared and worked out
// again from them. The prev links are rebuilt as well, so a list with only its next links intact
// will do.
void CVOBUExt::UpdateVOBUListSML(CVOBUExt* list)
{
    CVOBUExt* previous = nullptr;
    for (CVOBUExt* node = list; node; previous = node, node = node->Next()) {
        node->prev = previous;
        node->flags &= ~uint32_t(0x1F);
        node->ilvuEndOffset = node->nextIlvuStartOffset = node->nextIlvuSize = 0;
    }
    if (!list)
        return;
    const uint32_t listStart = list->startTime;
    const uint32_t listEnd = previous->endTime;

    // The pieces in list order, and for each the next piece of the same cell.
    struct Piece {
        CVOBUExt* first;
        CVOBUExt* last;
        size_t later;
    };
    std::vector<Piece> pieces;
    for (CVOBUExt* node = list; node; node = node->Next()) {
        if (pieces.empty() || node->vobId != pieces.back().last->vobId ||
            node->cellId != pieces.back().last->cellId)
            pieces.push_back({node, node, SIZE_MAX});
        else
            pieces.back().last = node;
    }
    std::unordered_map<uint32_t, size_t> lastOfCell;
    // Going backwards, the map holds the nearest later piece of each cell at the time a piece
    // looks itself up.
    for (size_t i = pieces.size(); i-- > 0;) {
        const uint32_t key = uint32_t(pieces[i].first->vobId) << 8 | pieces[i].first->cellId;
        const auto found = lastOfCell.find(key);
        if (found != lastOfCell.end())
            pieces[i].later = found->second;
        lastOfCell[key] = i;
    }
    // Distance from the unit's first sector to its last: a piece from sector 100 whose last VOBU
    // starts at 180 with offset 19 gives 99.
    auto unitEnd = [](const CVOBUExt* first, const CVOBUExt* last) {
        return static_cast<int32_t>(LastSector(*last) - first->sector);
    };
    for (const Piece& piece : pieces) {
        CVOBUExt* first = piece.first;
        first->flags |= kCellPieceStart;
        if (piece.later != SIZE_MAX) {
            const Piece& later = pieces[piece.later];
            first->flags |= kInterleaved | kUnitStart;
            first->ilvuEndOffset = unitEnd(first, piece.last);
            first->nextIlvuStartOffset = static_cast<int32_t>(later.first->sector - first->sector);
            first->nextIlvuSize = unitEnd(later.first, later.last);
            piece.last->flags |= kUnitEnd;
            // Marks up to three VOBUs before the unit, nearest first: all are pre-unit, and the
            // nearest and the third also end a unit. If the list begins within these three, its
            // head becomes a unit start.
            const uint32_t marks[] = {kPreUnit | kUnitEnd, kPreUnit, kPreUnit | kUnitEnd};
            CVOBUExt* before = first->Prev();
            for (uint32_t mark : marks) {
                if (!before)
                    break;
                before->flags |= mark;
                if (!before->Prev())
                    before->flags |= kUnitStart;
                before = before->Prev();
            }
            // Assumes that the later piece is the cell's last. If yet another follows, the -1
            // values are replaced when the loop reaches that piece, which is always after this
            // one.
            later.first->flags |= kInterleaved;
            later.first->nextIlvuStartOffset = -1;
            later.first->nextIlvuSize = -1;
        } else if (first->flags & kInterleaved) {
            first->ilvuEndOffset = unitEnd(first, piece.last);
        }
        // Offsets count from each VOBU's own sector, so they shrink along the unit: 20 sectors in,
        // an end of 99 becomes 79 and a next start of 200 becomes 180. The -1 for no next unit is
        // passed on unshifted.
        for (CVOBUExt* node = first->Next(); node && node != piece.last->Next(); node = node->Next()) {
            const int32_t shift = static_cast<int32_t>(node->sector - first->sector);
            node->flags |= first->flags & kInterleaved;
            node->ilvuEndOffset = first->ilvuEndOffset - shift;
            node->nextIlvuStartOffset =
                first->nextIlvuStartOffset == -1 ? -1 : first->nextIlvuStartOffset - shift;
            node->nextIlvuSize = first->nextIlvuSize;
        }
    }
    for (CVOBUExt* node = list; node; node = node->Next()) {
        node->listStartTime = listStart;
        node->listEndTime = listEnd;
    }
}

}  // namespace dvdengine
