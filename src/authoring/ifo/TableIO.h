#pragma once

#include "authoring/ifo/DVDUnit.h"

#include <algorithm>

// What the tables of search pointers and bodies have in common.
namespace DVDUnitNS {

template <class Units>
uint32_t TotalLength(const Units& items)
{
    uint32_t total = 0;
    for (const auto& item : items)
        total += item->GetLength();
    return total;
}

template <class Units>
void WriteEach(const Units& items, BitIO* io)
{
    for (const auto& item : items)
        item->Write(io);
}

// Gives each body's offset, from `first` on, to `store` (with the body's index); answers the offset
// behind the last body, so that each body is measured once.
template <class Units, class Store>
uint32_t AssignOffsets(const Units& bodies, uint32_t first, Store store)
{
    uint32_t running = first;
    for (size_t i = 0; i < bodies.size(); ++i) {
        store(i, running);
        running += bodies[i]->GetLength();
    }
    return running;
}

// Makes `count` items with `parent` and reads them one after the other.
template <class Item, class... Arguments>
void ReadSequence(DVDUnitList<Item>& items, DVDUnit* parent, BitIO* io, uint32_t count,
                  Arguments... arguments)
{
    items.clear();
    items.reserve(count);
    for (uint32_t i = 0; i < count; ++i)
        items.emplace_back(parent, arguments...).Read(io);
}

// Reads one body at `start` + `offset` for each offset, while the read's budget lasts.
template <class Item, class OffsetOf>
void ReadBodies(DVDUnitList<Item>& bodies, DVDUnit* parent, BitIO* io, int64_t start, size_t count,
                OffsetOf offsetOf)
{
    bodies.clear();
    bodies.reserve(std::min<size_t>(count, ReadBudget::ItemsLeft(ReadBudget::kBodyBytes)));
    for (size_t i = 0; i < count && ReadBudget::Take(ReadBudget::kBodyBytes); ++i) {
        io->SetBytePosition(start + offsetOf(i));
        bodies.emplace_back(parent).Read(io);
    }
}

// The tables whose search pointers are bare 32-bit offsets, behind an 8-byte header: writes the
// offsets, then the bodies, then pads to the sector.
template <class Units>
void WriteBareOffsetBodies(const Units& bodies, BitIO* io)
{
    AssignOffsets(bodies, 8 + 4 * uint32_t(bodies.size()),
                  [io](size_t, uint32_t offset) { io->PutUInt32(offset); });
    WriteEach(bodies, io);
    io->AlignToBytes(kIfoSectorSize, true);
}

// Reads `count` bare offsets (cut to the buffer and `capacity`) and a body at `start` + each.
template <class Item>
void ReadBareOffsetBodies(DVDUnitList<Item>& bodies, DVDUnit* parent, BitIO* io, int64_t start,
                          uint32_t count, uint32_t capacity = UINT32_MAX)
{
    std::vector<uint32_t> offsets(FittingCount(io, count, 4, capacity));
    for (uint32_t& offset : offsets)
        offset = io->GetUInt32();
    ReadBodies(bodies, parent, io, start, offsets.size(), [&offsets](size_t i) { return offsets[i]; });
}

// Ends a top-level table at the next sector boundary.
inline void PadToSector(BitIO* io)
{
    io->AlignToBytes(kIfoSectorSize, true);
}

// The header of most tables: a 16-bit count, two reserved bytes and a 32-bit end address.
constexpr uint32_t kTableHeaderLength = 8;
inline void WriteTableHeader(BitIO* io, uint16_t count, uint32_t endAddress)
{
    io->PutUInt16(count);
    io->PutUInt16(0);
    io->PutUInt32(endAddress);
}
inline void ReadTableHeader(BitIO* io, uint16_t& count, uint32_t& endAddress)
{
    count = io->GetUInt16();
    io->SkipBytes(2);
    endAddress = io->GetUInt32();
}

// A table's end address: its length minus 1, 0 for an empty table.
inline uint32_t EndAddress(uint32_t length)
{
    return length ? length - 1 : 0;
}

}  // namespace DVDUnitNS
