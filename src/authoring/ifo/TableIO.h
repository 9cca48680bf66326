#pragma once

#include "authoring/ifo/DVDUnit.h"

// What the tables of search pointers and bodies have in common.
namespace DVDUnitNS {

template <class Item>
uint32_t TotalLength(const std::vector<std::unique_ptr<Item>>& items)
{
    uint32_t total = 0;
    for (const auto& item : items)
        total += item->GetLength();
    return total;
}

template <class Item>
void WriteEach(const std::vector<std::unique_ptr<Item>>& items, BitIO* io)
{
    for (const auto& item : items)
        item->Write(io);
}

// Gives each body's offset, from `first` on, to `store` (with the body's index).
template <class Item, class Store>
void AssignOffsets(const std::vector<std::unique_ptr<Item>>& bodies, uint32_t first, Store store)
{
    uint32_t running = first;
    for (size_t i = 0; i < bodies.size(); ++i) {
        store(i, running);
        running += bodies[i]->GetLength();
    }
}

// Makes `count` items with `parent` and reads them one after the other.
template <class Item, class... Arguments>
void ReadSequence(std::vector<std::unique_ptr<Item>>& items, DVDUnit* parent, BitIO* io, uint32_t count,
                  Arguments... arguments)
{
    items.clear();
    for (uint32_t i = 0; i < count; ++i) {
        items.push_back(std::make_unique<Item>(parent, arguments...));
        items.back()->Read(io);
    }
}

// Reads one body at `start` + `offset` for each offset, while the read's budget lasts.
template <class Item, class OffsetOf>
void ReadBodies(std::vector<std::unique_ptr<Item>>& bodies, DVDUnit* parent, BitIO* io, int64_t start,
                size_t count, OffsetOf offsetOf)
{
    bodies.clear();
    for (size_t i = 0; i < count && BodyBudget::Take(); ++i) {
        io->SetBytePosition(start + offsetOf(i));
        bodies.push_back(std::make_unique<Item>(parent));
        bodies.back()->Read(io);
    }
}

// The tables whose search pointers are bare 32-bit offsets, behind an 8-byte header: writes the
// offsets, then the bodies, then pads to the sector.
template <class Item>
void WriteBareOffsetBodies(const std::vector<std::unique_ptr<Item>>& bodies, BitIO* io)
{
    AssignOffsets(bodies, 8 + 4 * uint32_t(bodies.size()),
                  [io](size_t, uint32_t offset) { io->PutUInt32(offset); });
    WriteEach(bodies, io);
    io->AlignToBytes(kIfoSectorSize, true);
}

// Reads `count` bare offsets (cut to the buffer and `capacity`) and a body at `start` + each.
template <class Item>
void ReadBareOffsetBodies(std::vector<std::unique_ptr<Item>>& bodies, DVDUnit* parent, BitIO* io,
                          int64_t start, uint32_t count, uint32_t capacity = UINT32_MAX)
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
