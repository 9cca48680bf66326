#pragma once

#include "core/BitIO.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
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
    virtual ~DVDUnit() = default;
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

// The carriers of a record's fields: each takes the fields in layout order, so that a record states its
// layout once, as `template <class IO> void Fields(IO& io)`. FieldIO goes through a BitIO that checks every
// field; FieldReader and FieldWriter work on bytes that all lie inside the buffer, without checks and
// without state outside themselves, so that a record's fields compile to a few shifts each.
class FieldIO {
public:
    FieldIO(BitIO* io, bool writing) : fIO(io), fWriting(writing) {}

    bool Writing() const { return fWriting; }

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
    void Reserved(int bits)
    {
        if (bits > 32)
            ReservedRun(bits);
        else if (fWriting)
            fIO->PutBits(bits, 0);
        else
            fIO->GetBits(bits);
    }
    void Bytes(uint8_t* data, size_t count);
    // A record within the record.
    template <class Record>
    void Child(Record& record)
    {
        record.position = int32_t(fIO->GetBytePosition());
        record.CarryFields(*this);
    }

private:
    void ReservedRun(int bits);

    BitIO* fIO = nullptr;
    bool fWriting = false;
};

// Reads fields from bytes that begin at a byte boundary and that, with 8 bytes to spare, lie inside the
// buffer: each field comes out of the 64 bits from its first byte on.
class FieldReader {
public:
    static constexpr uint32_t kSpare = 8;
    FieldReader(const uint8_t* bytes, int32_t position) : fBytes(bytes), fPosition(position) {}

    static constexpr bool Writing() { return false; }
    uint32_t BitsCarried() const { return fOffset; }

    // A reader of the same bytes from its own first bit, where that lies at a byte boundary, so that the
    // places of a record's fields are known when compiling; Took moves on by what it read.
    bool AtByte() const { return fOffset % 8 == 0; }
    FieldReader FromHere() const
    {
        return FieldReader(fBytes + fOffset / 8, fPosition + int32_t(fOffset / 8));
    }
    void Took(const FieldReader& part) { fOffset += part.fOffset; }

    template <class T>
    void Field(T& value, int bits)
    {
        uint64_t window = 0;
        std::memcpy(&window, fBytes + fOffset / 8, sizeof window);
        value = T((__builtin_bswap64(window) << (fOffset % 8)) >> (64 - bits));
        fOffset += uint32_t(bits);
    }
    template <class T, size_t N>
    void Fields(T (&values)[N], int bits)
    {
        for (T& value : values)
            Field(value, bits);
    }
    void Reserved(int bits) { fOffset += uint32_t(bits); }
    void Bytes(uint8_t* data, size_t count);
    template <class Record>
    void Child(Record& record)
    {
        record.position = fPosition + int32_t(fOffset / 8);
        record.CarryFields(*this);
    }

private:
    const uint8_t* fBytes = nullptr;
    int32_t fPosition = 0;
    uint32_t fOffset = 0;  // in bits
};

// Writes fields into bytes that begin at a byte boundary and lie inside the buffer. The fields gather in
// a 64-bit word that goes out 32 bits at a time; every bit of the record is written, its reserved bits
// as zeros.
class FieldWriter {
public:
    FieldWriter(uint8_t* bytes, int32_t position) : fOut(bytes), fPosition(position) {}

    static constexpr bool Writing() { return true; }
    uint32_t BitsCarried() const { return fOffset; }

    // As FieldReader's: where nothing but whole bytes waits, those go out and a writer starts afresh
    // behind them; Took carries on from where it stopped.
    bool AtByte() const { return fPendingBits % 8 == 0; }
    FieldWriter FromHere()
    {
        Flush();
        return FieldWriter(fOut, fPosition + int32_t(fOffset / 8));
    }
    void Took(const FieldWriter& part)
    {
        fOut = part.fOut;
        fOffset += part.fOffset;
        fPending = part.fPending;
        fPendingBits = part.fPendingBits;
    }

    template <class T>
    void Field(const T& value, int bits)
    {
        fPending = (fPending << bits) | (uint64_t(value) & ((uint64_t(1) << bits) - 1));
        fPendingBits += bits;
        fOffset += uint32_t(bits);
        if (fPendingBits >= 32) {
            fPendingBits -= 32;
            const uint32_t word = __builtin_bswap32(uint32_t(fPending >> fPendingBits));
            std::memcpy(fOut, &word, sizeof word);
            fOut += 4;
        }
    }
    template <class T, size_t N>
    void Fields(const T (&values)[N], int bits)
    {
        for (const T& value : values)
            Field(value, bits);
    }
    void Reserved(int bits)
    {
        if (bits > 32)
            ReservedRun(bits);
        else
            Field(uint32_t(0), bits);
    }
    void Bytes(const uint8_t* data, size_t count);
    template <class Record>
    void Child(Record& record)
    {
        record.position = fPosition + int32_t(fOffset / 8);
        record.CarryFields(*this);
    }
    // Writes the whole bytes still gathered, and the bits of a last partial byte over the top of that byte.
    void Flush()
    {
        for (; fPendingBits >= 8; fPendingBits -= 8)
            *fOut++ = uint8_t(fPending >> (fPendingBits - 8));
        if (fPendingBits)
            FlushPartialByte();
    }

private:
    void ReservedRun(int bits);
    void FlushPartialByte();

    uint8_t* fOut = nullptr;
    int32_t fPosition = 0;
    uint32_t fOffset = 0;  // in bits
    uint64_t fPending = 0;
    int fPendingBits = 0;
};

// Carries `length` bytes of fields at the position of `io` through `fields(carrier)`, with FieldReader or
// FieldWriter where they lie inside the buffer and with FieldIO elsewhere, and leaves `io` behind them.
template <class Carry>
void CarryFields(BitIO* io, bool writing, uint32_t length, Carry fields)
{
    const int32_t position = int32_t(io->GetBytePosition());
    if (writing) {
        if (uint8_t* bytes = io->WritableBytes(length)) {
            FieldWriter writer(bytes, position);
            fields(writer);
            writer.Flush();
            io->SetBitPosition(writer.BitsCarried());
            return;
        }
    } else if (const uint8_t* bytes = io->ReadableBytes(int64_t(length) + FieldReader::kSpare)) {
        FieldReader reader(bytes, position);
        fields(reader);
        io->SetBitPosition(reader.BitsCarried());
        return;
    }
    FieldIO checked(io, writing);
    fields(checked);
}

// A unit of fixed length whose layout is a fixed sequence of fields and child records.
class DVDRecord : public DVDUnit {
public:
    DVDRecord(DVDUnit* parent, uint32_t length) : DVDUnit(parent), fLength(length) {}

    uint32_t GetLength() override { return fLength; }

protected:
    uint32_t fLength = 0;
};

// Reads and writes `Record` through its `Fields`. A record's file instantiates this beside its Fields,
// so that the fields are compiled into the reading and writing; its header names that instantiation.
template <class Record>
class DVDRecordOf : public DVDRecord {
public:
    using DVDRecord::DVDRecord;

    void Read(BitIO* io) override;
    void Write(BitIO* io) override;
    // The record's fields through each carrier, for the carrier of a record that holds it.
    void CarryFields(FieldIO& io);
    void CarryFields(FieldReader& io);
    void CarryFields(FieldWriter& io);

private:
    template <class Carrier>
    void CarryLocally(Carrier& io);
};

template <class Record>
void DVDRecordOf<Record>::Read(BitIO* io)
{
    SetPosition(io);
    DVDUnitNS::CarryFields(io, false, fLength, [this](auto& fields) { this->CarryFields(fields); });
}

template <class Record>
void DVDRecordOf<Record>::Write(BitIO* io)
{
    SetPosition(io);
    DVDUnitNS::CarryFields(io, true, fLength, [this](auto& fields) { this->CarryFields(fields); });
}

template <class Record>
void DVDRecordOf<Record>::CarryFields(FieldIO& io)
{
    static_cast<Record*>(this)->Fields(io);
}

// The readers and writers without checks take a record's whole layout, child records included, into one
// function, on a copy of the carrier that nothing else can reach: the record's own fields are bytes, and
// a store to them could otherwise change the carrier as far as the compiler knows.
template <class Record>
[[gnu::flatten]] void DVDRecordOf<Record>::CarryFields(FieldReader& io)
{
    CarryLocally(io);
}

template <class Record>
[[gnu::flatten]] void DVDRecordOf<Record>::CarryFields(FieldWriter& io)
{
    CarryLocally(io);
}

template <class Record>
template <class Carrier>
void DVDRecordOf<Record>::CarryLocally(Carrier& io)
{
    // A record nearly always starts at a byte boundary: then its fields' places are constants.
    if (io.AtByte()) {
        Carrier local = io.FromHere();
        static_cast<Record*>(this)->Fields(local);
        io.Took(local);
        return;
    }
    Carrier local = io;
    static_cast<Record*>(this)->Fields(local);
    io = local;
}

// A unit held in place by the table that owns it, reached as through the owning pointer it replaces.
template <class T>
class DVDUnitRef {
public:
    DVDUnitRef() = default;
    explicit DVDUnitRef(T* unit) : fUnit(unit) {}

    T* operator->() const { return fUnit; }
    T& operator*() const { return *fUnit; }
    T* get() const { return fUnit; }
    explicit operator bool() const { return fUnit != nullptr; }

private:
    T* fUnit = nullptr;
};

// Walks units that lie one after the other, giving a DVDUnitRef to each.
template <class T>
class DVDUnitIterator {
public:
    using value_type = DVDUnitRef<T>;
    using difference_type = std::ptrdiff_t;

    DVDUnitIterator() = default;
    explicit DVDUnitIterator(T* unit) : fUnit(unit) {}

    DVDUnitRef<T> operator*() const { return DVDUnitRef<T>(fUnit); }
    DVDUnitIterator& operator++()
    {
        ++fUnit;
        return *this;
    }
    bool operator==(const DVDUnitIterator&) const = default;

private:
    T* fUnit = nullptr;
};

// N units made in place with one parent by the constructor; they never move, so that their own children
// may point at them.
template <class T, size_t N>
class DVDUnitArray {
public:
    explicit DVDUnitArray(DVDUnit* parent) : fUnits(Make(parent, std::make_index_sequence<N>())) {}

    DVDUnitRef<T> operator[](size_t index) { return DVDUnitRef<T>(&fUnits[index]); }
    DVDUnitRef<const T> operator[](size_t index) const { return DVDUnitRef<const T>(&fUnits[index]); }
    static constexpr size_t size() { return N; }
    DVDUnitIterator<T> begin() { return DVDUnitIterator<T>(fUnits.data()); }
    DVDUnitIterator<T> end() { return DVDUnitIterator<T>(fUnits.data() + N); }
    DVDUnitIterator<const T> begin() const { return DVDUnitIterator<const T>(fUnits.data()); }
    DVDUnitIterator<const T> end() const { return DVDUnitIterator<const T>(fUnits.data() + N); }

private:
    template <size_t... I>
    static std::array<T, N> Make(DVDUnit* parent, std::index_sequence<I...>)
    {
        return {{T((static_cast<void>(I), parent))...}};
    }

    std::array<T, N> fUnits;
};

// The units of a table, in file order. A reader makes them in place, in blocks that the list owns and
// that never move; a unit made on its own can be handed over too. Either way the list deletes it.
template <class T>
class DVDUnitList {
public:
    DVDUnitList() = default;
    ~DVDUnitList() { clear(); }
    DVDUnitList(const DVDUnitList&) = delete;
    DVDUnitList& operator=(const DVDUnitList&) = delete;

    size_t size() const { return fUnits.size(); }
    bool empty() const { return fUnits.empty(); }
    const DVDUnitRef<T>& operator[](size_t index) const { return fUnits[index]; }
    const DVDUnitRef<T>& back() const { return fUnits.back(); }
    auto begin() const { return fUnits.begin(); }
    auto end() const { return fUnits.end(); }

    // Room for `count` more units made in place, in as few blocks as the block size allows.
    void reserve(size_t count)
    {
        if (!count)
            return;
        fUnits.reserve(fUnits.size() + count);
        if (Room() < count)
            AddBlock(std::min(count, kBlockUnits));
    }
    template <class... Arguments>
    T& emplace_back(Arguments&&... arguments)
    {
        if (!Room())
            AddBlock(std::clamp<size_t>(2 * fBlock.capacity, 8, kBlockUnits));
        T* unit = new (fBlock.At(fBlock.used)) T(std::forward<Arguments>(arguments)...);
        ++fBlock.used;
        fUnits.emplace_back(unit);
        return *unit;
    }
    void push_back(std::unique_ptr<T> unit)
    {
        fUnits.emplace_back(unit.get());
        fAdopted.push_back(std::move(unit));
    }

    // Keeps the first `count` units; a list never grows this way.
    void resize(size_t count)
    {
        while (fUnits.size() > count)
            RemoveLast();
    }
    // Keeps the newest block for the units to come.
    void clear()
    {
        resize(0);
        fFull.clear();
        fBlock.used = 0;
    }

private:
    // Blocks stay below the size that the allocator maps from the system afresh each time, so that a
    // large table read again and again reuses the same memory.
    static constexpr size_t kBlockUnits = std::max<size_t>(1, 64 * 1024 / sizeof(T));

    // Raw storage for `capacity` units, of which the first `used` were made.
    struct Block {
        struct Free {
            void operator()(std::byte* bytes) const
            {
                ::operator delete[](bytes, std::align_val_t(alignof(T)));
            }
        };
        Block() = default;
        explicit Block(size_t capacity)
            : storage(new (std::align_val_t(alignof(T))) std::byte[capacity * sizeof(T)]), capacity(capacity)
        {
        }
        void* At(size_t index) const { return storage.get() + index * sizeof(T); }

        std::unique_ptr<std::byte[], Free> storage;
        size_t capacity = 0;
        size_t used = 0;
    };

    size_t Room() const { return fBlock.capacity - fBlock.used; }
    void AddBlock(size_t capacity)
    {
        if (fBlock.used)
            fFull.push_back(std::move(fBlock));
        fBlock = Block(capacity);
    }
    void RemoveLast()
    {
        T* unit = fUnits.back().get();
        fUnits.pop_back();
        // Units handed over lie in the list in the order they came, so the last of them is the first to go.
        if (!fAdopted.empty() && fAdopted.back().get() == unit) {
            fAdopted.pop_back();
            return;
        }
        unit->~T();
        // The last unit of the newest block leaves its room free again.
        if (fBlock.used && unit == fBlock.At(fBlock.used - 1))
            --fBlock.used;
    }

    std::vector<DVDUnitRef<T>> fUnits;
    std::vector<std::unique_ptr<T>> fAdopted;
    Block fBlock;              // where the next units go
    std::vector<Block> fFull;  // earlier blocks
};

// A fixed number of member records created by the constructor, all read and written, used or not.
template <class T, size_t N>
class DVDFixedArray : public DVDRecordOf<DVDFixedArray<T, N>> {
public:
    static constexpr uint32_t kLength = uint32_t(N) * T::kLength;
    static constexpr size_t kCount = N;

    explicit DVDFixedArray(DVDUnit* parent) : DVDRecordOf<DVDFixedArray<T, N>>(parent, kLength), members(this)
    {
    }
    T& operator[](size_t index) { return *members[index]; }
    const T& operator[](size_t index) const { return *members[index]; }

    template <class IO>
    void Fields(IO& io)
    {
        for (const DVDUnitRef<T> member : members)
            io.Child(*member);
    }

    DVDUnitArray<T, N> members;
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

// Bounds the bytes of records that one root's Read creates, whatever the file's pointers claim:
// pointers of a crafted file may all lead to the same bytes, and nested tables would then multiply.
// A sound file carries each of its bytes about once; discs whose language units share one menu carry
// them a few times over, which the factor leaves room for. Outside a root's Read there is no bound.
class ReadBudget {
public:
    static constexpr uint64_t kTimesTheFile = 8;
    static constexpr uint64_t kSlack = 4 * 1024;
    // What a body (a program chain, a language unit, an attribute or time map record) takes from the
    // budget for its fixed part; its tables take their own. A chain's 236 bytes become some sixty
    // records in memory, so a body counts as more than its bytes.
    static constexpr uint32_t kBodyBytes = 512;

    explicit ReadBudget(uint64_t fileBytes);
    ~ReadBudget();
    ReadBudget(const ReadBudget&) = delete;
    ReadBudget& operator=(const ReadBudget&) = delete;

    // Takes `bytes` from the budget of the current read; false, taking nothing, when they do not fit.
    static bool Take(uint64_t bytes);
    // How many items of `itemSize` bytes the budget of the current read still holds; UINT32_MAX outside
    // a read.
    static uint32_t ItemsLeft(uint32_t itemSize);

private:
    ReadBudget* fOuter = nullptr;
    uint64_t fLeft = 0;
};

// The number of items of `itemSize` bytes that a reader may create: at most `stated` and `capacity`,
// no more than the bytes left in the buffer can hold, and no more than the read's budget; the count is
// taken from the budget.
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
        const uint32_t fitting = FittingCount(io, count, Item::kLength);
        items.reserve(fitting);
        for (uint32_t i = 0; i < fitting; ++i)
            items.emplace_back(this).Read(io);
    }

    DVDUnitList<Item> items;
};

// Bytes rounded up to whole IFO sectors.
constexpr uint32_t RoundToSectors(uint32_t length)
{
    return (length + kIfoSectorSize - 1) / kIfoSectorSize * kIfoSectorSize;
}

}  // namespace DVDUnitNS
