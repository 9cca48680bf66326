#pragma once

#include "core/BitIO.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The structures of the DVD-Video information files (VIDEO_TS.IFO, VTS_nn_0.IFO and their backups), one
// class per structure, named as the format names them. A unit knows its exact length, writes itself into
// a buffer through BitIO and reads itself back. Every unit is owned by exactly one parent and deleted by
// it; a root (VMGI, VTSI) made on its own has no parent.
//
// Reading never goes outside the buffer: BitIO yields zeros past its end. Counts that a foreign file
// states are cut to what the fixed storage holds and to what the buffer can still contain, so a damaged
// file reads into a smaller tree instead of a huge one.
namespace DVDUnitNS {

constexpr uint32_t kIfoSectorSize = 2048;

class DVDUnit {
public:
    explicit DVDUnit(DVDUnit* parent) : parent(parent) {}
    virtual ~DVDUnit();
    DVDUnit(const DVDUnit&) = delete;
    DVDUnit& operator=(const DVDUnit&) = delete;

    // Parses the unit at the reader's position. The units whose item count lies elsewhere are read by
    // their owner through ReadItems; calling their Read fails with 'asrt'.
    virtual void Read(BitIO* io);
    // Serialises the unit at the writer's position.
    virtual void Write(BitIO* io) = 0;
    // The length in bytes that Write produces; brings every count, offset, end address and sector pointer
    // that Write emits up to date.
    virtual uint32_t GetLength() = 0;

    // The unit at the top of the parent chain (this unit for a root).
    DVDUnit* GetRoot();
    const DVDUnit* GetRoot() const;

    DVDUnit* parent = nullptr;
    // Where the unit's first byte lay in the buffer when it was last read or written.
    int32_t position = 0;

protected:
    void SetPosition(const BitIO* io) { position = int32_t(io->GetBytePosition()); }
};

// Carries the fields of a record in layout order, either into a writer or out of a reader, so that a
// record states its layout once.
class FieldIO {
public:
    FieldIO(BitIO* io, bool writing) : fIO(io), fWriting(writing) {}

    bool Writing() const { return fWriting; }
    BitIO* IO() const { return fIO; }

    // A field of 1 to 32 bits held in an unsigned member.
    template <class T>
    void Field(T& value, int bits)
    {
        if (fWriting)
            fIO->PutBits(bits, uint32_t(value));
        else
            value = T(fIO->GetBits(bits));
    }
    template <class T, size_t N>
    void Fields(T (&values)[N], int bits)
    {
        for (T& value : values)
            Field(value, bits);
    }
    // Written as zero, skipped on reading.
    void Reserved(int bits);
    void Bytes(uint8_t* data, size_t count);
    void Child(DVDUnit& unit);

private:
    BitIO* fIO = nullptr;
    bool fWriting = false;
};

// A unit of fixed length whose layout is a fixed sequence of fields and child records.
class DVDRecord : public DVDUnit {
public:
    DVDRecord(DVDUnit* parent, uint32_t length) : DVDUnit(parent), fLength(length) {}

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    uint32_t GetLength() override { return fLength; }

protected:
    virtual void Fields(FieldIO& io) = 0;

private:
    uint32_t fLength = 0;
};

// A fixed number of member records created by the constructor, all read and written, used or not.
template <class T, size_t N>
class DVDFixedArray : public DVDRecord {
public:
    static constexpr uint32_t kLength = uint32_t(N) * T::kLength;
    static constexpr size_t kCount = N;

    explicit DVDFixedArray(DVDUnit* parent) : DVDRecord(parent, kLength)
    {
        members.reserve(N);
        for (size_t i = 0; i < N; ++i)
            members.push_back(std::make_unique<T>(this));
    }
    T& operator[](size_t index) { return *members[index]; }
    const T& operator[](size_t index) const { return *members[index]; }

    std::vector<std::unique_ptr<T>> members;

protected:
    void Fields(FieldIO& io) override
    {
        for (auto& member : members)
            io.Child(*member);
    }
};

// A table of a container and the sector pointer that places it.
struct PlacedTable {
    DVDUnit* table = nullptr;
    uint32_t* sector = nullptr;
};

// A root: the sector-0 record, then tables placed on sector boundaries through that record's sector
// pointers. GetLength must have run before Write.
class DVDContainer : public DVDUnit {
public:
    using DVDUnit::DVDUnit;

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // Assigns the table sector pointers; a multiple of 2,048.
    uint32_t GetLength() override;

protected:
    virtual DVDUnit& FirstRecord() = 0;
    // The tables in their fixed order.
    virtual std::vector<PlacedTable> Tables() = 0;
};

// Bounds the bodies (program chains, language units, attribute and time map records) that one root's
// Read creates, whatever the file's pointers claim: pointers of a crafted file may all lead to the same
// bytes, and nested tables would then multiply. Outside a root's Read there is no bound.
class BodyBudget {
public:
    static constexpr uint32_t kBodiesPerFile = 4096;
    BodyBudget();
    ~BodyBudget();
    BodyBudget(const BodyBudget&) = delete;
    BodyBudget& operator=(const BodyBudget&) = delete;

    // Takes one body from the budget of the current read; false when it is spent.
    static bool Take();

private:
    BodyBudget* fOuter = nullptr;
    uint32_t fLeft = kBodiesPerFile;
};

// The number of items of `itemSize` bytes that a reader may create: at most `stated` and `capacity`,
// and no more than the bytes left in the buffer can hold.
uint32_t FittingCount(const BitIO* io, uint64_t stated, uint32_t itemSize, uint32_t capacity = UINT32_MAX);

// Records of one kind back to back, without a header; their count lies with the owner.
template <class Item>
class DVDItemTable : public DVDUnit {
public:
    explicit DVDItemTable(DVDUnit* parent) : DVDUnit(parent) {}

    void Write(BitIO* io) override
    {
        SetPosition(io);
        for (const auto& item : items)
            item->Write(io);
    }
    uint32_t GetLength() override { return uint32_t(items.size()) * Item::kLength; }
    // Reads `count` items, as many as the buffer still holds.
    void ReadItems(BitIO* io, uint32_t count)
    {
        SetPosition(io);
        items.clear();
        for (uint32_t i = 0, fitting = FittingCount(io, count, Item::kLength); i < fitting; ++i) {
            items.push_back(std::make_unique<Item>(this));
            items.back()->Read(io);
        }
    }

    std::vector<std::unique_ptr<Item>> items;
};

// Bytes rounded up to whole IFO sectors.
constexpr uint32_t RoundToSectors(uint32_t length)
{
    return (length + kIfoSectorSize - 1) / kIfoSectorSize * kIfoSectorSize;
}

}  // namespace DVDUnitNS
