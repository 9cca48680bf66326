#pragma once

#include "platform/Errors.h"
#include "platform/Failure.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>
#include <vector>

// The one reader and writer of stored and wire data. Every field is read or written with the byte order of
// the stream, and a read or write past the end fails with kErrEndOfFile instead of touching other memory.
namespace platform {

enum class ByteOrder { kBigEndian, kLittleEndian };

namespace detail {

template <ByteOrder order, class Unsigned>
constexpr Unsigned LoadUnsigned(const uint8_t* bytes)
{
    Unsigned value = 0;
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        const size_t at = order == ByteOrder::kBigEndian ? i : sizeof(Unsigned) - 1 - i;
        value = static_cast<Unsigned>((value << 8) | bytes[at]);
    }
    return value;
}

template <ByteOrder order, class Unsigned>
constexpr void StoreUnsigned(uint8_t* bytes, Unsigned value)
{
    for (size_t i = 0; i < sizeof(Unsigned); ++i) {
        const size_t at = order == ByteOrder::kBigEndian ? sizeof(Unsigned) - 1 - i : i;
        bytes[at] = static_cast<uint8_t>(value & 0xFF);
        value = static_cast<Unsigned>(value >> 8);
    }
}

// True when `count` bytes from `offset` lie within `size`, without overflow.
constexpr bool Fits(size_t size, size_t offset, size_t count)
{
    return offset <= size && count <= size - offset;
}

}  // namespace detail

// Reads fields from bytes that it does not own. The bytes must outlive the reader.
template <ByteOrder order>
class Reader {
public:
    Reader() = default;
    explicit Reader(std::span<const uint8_t> bytes) : fBytes(bytes) {}

    uint8_t U8() { return Take<uint8_t>(); }
    uint16_t U16() { return Take<uint16_t>(); }
    uint32_t U24()
    {
        const uint8_t* at = Advance(3);
        return order == ByteOrder::kBigEndian ? (uint32_t(at[0]) << 16) | (uint32_t(at[1]) << 8) | at[2]
                                              : (uint32_t(at[2]) << 16) | (uint32_t(at[1]) << 8) | at[0];
    }
    uint32_t U32() { return Take<uint32_t>(); }
    uint64_t U64() { return Take<uint64_t>(); }
    int8_t S8() { return static_cast<int8_t>(U8()); }
    int16_t S16() { return static_cast<int16_t>(U16()); }
    int32_t S32() { return static_cast<int32_t>(U32()); }
    int64_t S64() { return static_cast<int64_t>(U64()); }

    // The next `count` bytes, which stay in the reader's memory.
    std::span<const uint8_t> Bytes(size_t count) { return {Advance(count), count}; }
    // A reader of the next `count` bytes alone; this one moves past them.
    Reader Sub(size_t count) { return Reader(Bytes(count)); }
    void Skip(size_t count) { Advance(count); }
    // Moves to an offset from the start; the end itself is a valid place.
    void Seek(size_t position)
    {
        if (position > fBytes.size())
            Fail(kErrEndOfFile);
        fPosition = position;
    }

    size_t Position() const { return fPosition; }
    size_t Remaining() const { return fBytes.size() - fPosition; }
    size_t Size() const { return fBytes.size(); }
    std::span<const uint8_t> Data() const { return fBytes; }

private:
    const uint8_t* Advance(size_t count)
    {
        if (!detail::Fits(fBytes.size(), fPosition, count))
            Fail(kErrEndOfFile);
        const uint8_t* at = fBytes.data() + fPosition;
        fPosition += count;
        return at;
    }

    template <class Unsigned>
    Unsigned Take()
    {
        return detail::LoadUnsigned<order, Unsigned>(Advance(sizeof(Unsigned)));
    }

    std::span<const uint8_t> fBytes;
    size_t fPosition = 0;
};

// Writes fields either at the end of a growing vector or into a fixed span. Positions count from where
// the writer started, so a writer appending to a vector that holds a header sees its own offsets.
template <ByteOrder order>
class Writer {
public:
    explicit Writer(std::vector<uint8_t>& grow) : fGrow(&grow), fStart(grow.size()) {}
    explicit Writer(std::span<uint8_t> fixed) : fFixed(fixed) {}

    void U8(uint8_t value) { Put(value); }
    void U16(uint16_t value) { Put(value); }
    void U24(uint32_t value)
    {
        if (value > 0xFFFFFF)
            Fail(kErrParam);
        uint8_t* at = Advance(3);
        const uint8_t high = uint8_t(value >> 16), middle = uint8_t(value >> 8), low = uint8_t(value);
        at[0] = order == ByteOrder::kBigEndian ? high : low;
        at[1] = middle;
        at[2] = order == ByteOrder::kBigEndian ? low : high;
    }
    void U32(uint32_t value) { Put(value); }
    void U64(uint64_t value) { Put(value); }
    void S8(int8_t value) { Put(static_cast<uint8_t>(value)); }
    void S16(int16_t value) { Put(static_cast<uint16_t>(value)); }
    void S32(int32_t value) { Put(static_cast<uint32_t>(value)); }
    void S64(int64_t value) { Put(static_cast<uint64_t>(value)); }

    void Bytes(std::span<const uint8_t> bytes)
    {
        if (!bytes.empty()) {
            uint8_t* at = Advance(bytes.size());
            std::copy(bytes.begin(), bytes.end(), at);
        }
    }
    void Zeros(size_t count)
    {
        if (count) {
            uint8_t* at = Advance(count);
            std::fill(at, at + count, uint8_t(0));
        }
    }

    // Overwrites a field already written, such as a length known only at the end.
    void PatchU8(size_t offset, uint8_t value) { Patch(offset, value); }
    void PatchU16(size_t offset, uint16_t value) { Patch(offset, value); }
    void PatchU32(size_t offset, uint32_t value) { Patch(offset, value); }
    void PatchU64(size_t offset, uint64_t value) { Patch(offset, value); }

    // Bytes written so far, which is where the next field goes.
    size_t Position() const { return fGrow ? fGrow->size() - fStart : fPosition; }
    // Room left in a fixed span; a growing writer has no limit.
    size_t Remaining() const { return fGrow ? SIZE_MAX : fFixed.size() - fPosition; }

private:
    uint8_t* Advance(size_t count)
    {
        if (fGrow) {
            const size_t at = fGrow->size();
            if (count > fGrow->max_size() - at)
                Fail(kErrNotEnoughMemory);
            fGrow->resize(at + count);
            return fGrow->data() + at;
        }
        if (!detail::Fits(fFixed.size(), fPosition, count))
            Fail(kErrEndOfFile);
        uint8_t* at = fFixed.data() + fPosition;
        fPosition += count;
        return at;
    }

    template <class Unsigned>
    void Put(Unsigned value)
    {
        detail::StoreUnsigned<order>(Advance(sizeof(Unsigned)), value);
    }

    template <class Unsigned>
    void Patch(size_t offset, Unsigned value)
    {
        if (!detail::Fits(Position(), offset, sizeof(Unsigned)))
            Fail(kErrEndOfFile);
        uint8_t* base = fGrow ? fGrow->data() + fStart : fFixed.data();
        detail::StoreUnsigned<order>(base + offset, value);
    }

    std::vector<uint8_t>* fGrow = nullptr;
    size_t fStart = 0;
    std::span<uint8_t> fFixed;
    size_t fPosition = 0;
};

using BigEndianReader = Reader<ByteOrder::kBigEndian>;
using LittleEndianReader = Reader<ByteOrder::kLittleEndian>;
using BigEndianWriter = Writer<ByteOrder::kBigEndian>;
using LittleEndianWriter = Writer<ByteOrder::kLittleEndian>;

// Reverses the bytes of a 16-, 32- or 64-bit field in place: the work of a byte-order converter, which
// turns a resource between file order and host order. Fails with kErrEndOfFile outside the bytes.
template <class Unsigned>
void SwapField(std::span<uint8_t> bytes, size_t offset)
{
    static_assert(std::is_unsigned_v<Unsigned>);
    if (!detail::Fits(bytes.size(), offset, sizeof(Unsigned)))
        Fail(kErrEndOfFile);
    std::reverse(bytes.begin() + offset, bytes.begin() + offset + sizeof(Unsigned));
}

}  // namespace platform
