#pragma once

#include <cstdint>
#include <cstring>
#include <span>

// Reads and writes bit fields of any width in memory that the caller owns, most significant bit first:
// bit 0 is the top bit of a byte, and a field of n bits is an unsigned big-endian number whose first
// bit is at the current position. Callers make one on the stack over a buffer, use it for one
// structure and drop it.
//
// Nothing here reaches outside the buffer. A read that starts at or past the end yields 0 and does not
// move; a read that runs past the end yields zero bits for what lies beyond and still moves by its
// full width. A write that does not fit writes nothing and does not move (the writes answer false).
// Positions may be set anywhere, also before the start or past the end: reads there yield 0 and
// writes are refused.
//
// Fields of up to 32 bits are read and written inline, without loops: whole bytes at a byte boundary
// directly, any other field through the 64 bits around it while those lie inside the buffer. The ends of
// the buffer and the cases that fail go through the careful paths out of line.
class BitIO {
public:
    BitIO() = default;
    // `capacity` lets writes go past the valid length, up to max(length, capacity) bytes.
    BitIO(void* buffer, int64_t length, int64_t capacity = 0) { Specify(buffer, length, capacity); }
    explicit BitIO(std::span<uint8_t> bytes) { Specify(bytes.data(), int64_t(bytes.size()), 0); }
    // A reader of memory that must not change: every write is refused.
    static BitIO ForReading(std::span<const uint8_t> bytes)
    {
        BitIO reader;
        reader.Specify(bytes);
        return reader;
    }

    void Specify(void* buffer, int64_t length, int64_t capacity = 0);
    void Specify(std::span<const uint8_t> bytes);

    int64_t GetBytePosition() const { return fByte; }
    int32_t GetBitPosition() const { return fBit; }
    // Also clears the bit position.
    void SetBytePosition(int64_t position)
    {
        fByte = position;
        fBit = 0;
    }
    // A bit outside 0 to 7 carries into the byte position.
    void SetBitPosition(int64_t bit);
    void SkipBytes(int64_t count) { fByte += count; }
    // Whole bytes from the current bit to the length; 0 or less at or past the end.
    int64_t GetBytesAvailable() const;
    // The `count` bytes from the position on, for the caller to read or write without checks: only at a
    // byte boundary and where they all lie inside the buffer (and it is writable), else null.
    const uint8_t* ReadableBytes(int64_t count) const
    {
        return fBit == 0 && fByte >= 0 && count >= 0 && count <= fLimit - fByte ? fRead + fByte : nullptr;
    }
    uint8_t* WritableBytes(int64_t count) const
    {
        return fWrite && ReadableBytes(count) ? fWrite + fByte : nullptr;
    }

    // Moves to the start of the next byte unless already there, zeroing the rest of the current byte when
    // `clear` is set. Returns the byte position.
    int64_t Align(bool clear);
    // Aligns, then moves on to the next multiple of `multiple` bytes, zero-filling the gap when `clear` is
    // set. Returns that multiple.
    int64_t AlignToBytes(int64_t multiple, bool clear);

    uint32_t GetBit() { return GetBits(1); }
    // 1 to 32 bits.
    uint32_t GetBits(int count)
    {
        if (fBit == 0 && (count == 8 || count == 16 || count == 32) && fByte >= 0 &&
            fByte <= fLimit - count / 8) {
            const uint32_t value = LoadBytes(fRead + fByte, count / 8);
            fByte += count / 8;
            return value;
        }
        if (ValidFieldWidth(count) && fByte >= 0 && fByte <= fLimit - 8) {
            const uint32_t value = uint32_t((LoadWindow(fRead + fByte) << fBit) >> (kWindowBits - count));
            Advance(count);
            return value;
        }
        return GetBitsAtEdge(count);
    }
    // Moves on as reads of `count` bits in fields of up to 32 would: not at all from a field that starts
    // outside the buffer.
    void SkipBits(int64_t count);
    // What GetBits(count) would give, without moving.
    uint32_t NextBits(int count) const;
    // The byte-sized reads move the byte position and keep the bit position.
    uint8_t GetByte() { return uint8_t(GetBytewise(1)); }
    uint16_t GetUInt16() { return uint16_t(GetBytewise(2)); }
    uint32_t GetUInt32() { return uint32_t(GetBytewise(4)); }
    uint64_t GetUInt64();
    // Copies `count` bytes, each the 8 bits from the current bit on. Answers `count`, or 0 without
    // copying or moving when they do not all lie before the end.
    int64_t GetBytes(void* destination, int64_t count);
    // Exp-Golomb codes (ue(v) and se(v)).
    uint32_t GetBitsUE();
    int32_t GetBitsSE();

    // Each write replaces the bits of its field and keeps every other bit of the buffer.
    bool PutBit(uint32_t bit) { return PutBits(1, bit); }
    // The low `count` bits of `value`, 1 to 32 bits.
    bool PutBits(int count, uint32_t value)
    {
        if (!fWrite || fByte < 0)
            return PutBitsAtEdge(count, value);
        if (fBit == 0 && (count == 8 || count == 16 || count == 32) && fByte <= fLimit - count / 8) {
            StoreBytes(fWrite + fByte, value, count / 8);
            fByte += count / 8;
            return true;
        }
        if (ValidFieldWidth(count) && fByte <= fLimit - 8) {
            // The 64 bits around the field go back with only the field's bits changed.
            const int shift = kWindowBits - fBit - count;
            const uint64_t mask = ((uint64_t(1) << count) - 1) << shift;
            const uint64_t window = LoadWindow(fWrite + fByte);
            StoreWindow(fWrite + fByte, (window & ~mask) | ((uint64_t(value) << shift) & mask));
            Advance(count);
            return true;
        }
        return PutBitsAtEdge(count, value);
    }
    bool PutByte(uint8_t value) { return PutBytewise(1, value); }
    bool PutUInt16(uint16_t value) { return PutBytewise(2, value); }
    bool PutUInt32(uint32_t value) { return PutBytewise(4, value); }
    // `count` bytes from the current bit on; moves the byte position and keeps the bit position.
    bool PutBytes(const void* source, int64_t count);
    bool ClearBytes(int64_t count);
    // A code is written whole or not at all. INT32_MIN has no code of 32 bits and is refused.
    bool PutBitsUE(uint32_t value);
    bool PutBitsSE(int32_t value);

    // Puts the byte position at the first 00 of the next 00 00 01 that lies wholly before `end`, and
    // clears the bit position. Without one the position is left near `end` and the answer is false.
    bool ScanStartCode(int64_t end);
    // Puts the byte position at the next four bytes, starting before `end`, that read as `pattern` or, when
    // it is not 0, as `alternative`. Without one the position is left at the search's end.
    bool ScanLong(uint32_t pattern, int64_t end, uint32_t alternative = 0);

private:
    static constexpr int kWindowBits = 64;
    static constexpr int kMaxField = 32;

    static bool ValidFieldWidth(int count) { return unsigned(count - 1) < unsigned(kMaxField); }
    static uint64_t LoadWindow(const uint8_t* at)
    {
        uint64_t window = 0;
        std::memcpy(&window, at, sizeof window);
        return __builtin_bswap64(window);
    }
    static void StoreWindow(uint8_t* at, uint64_t window)
    {
        window = __builtin_bswap64(window);
        std::memcpy(at, &window, sizeof window);
    }
    // 1, 2 or 4 big-endian bytes.
    static uint32_t LoadBytes(const uint8_t* at, int bytes)
    {
        if (bytes == 1)
            return at[0];
        if (bytes == 2)
            return uint32_t(at[0]) << 8 | at[1];
        uint32_t value = 0;
        std::memcpy(&value, at, sizeof value);
        return __builtin_bswap32(value);
    }
    static void StoreBytes(uint8_t* at, uint32_t value, int bytes)
    {
        if (bytes == 1) {
            at[0] = uint8_t(value);
        } else if (bytes == 2) {
            at[0] = uint8_t(value >> 8);
            at[1] = uint8_t(value);
        } else {
            value = __builtin_bswap32(value);
            std::memcpy(at, &value, sizeof value);
        }
    }
    uint32_t GetBitsAtEdge(int count);
    bool PutBitsAtEdge(int count, uint32_t value);

    // The 64 bits from the start of byte `at`; bytes outside the buffer read as 0.
    uint64_t Window(int64_t at) const;
    void StoreWindowBytes(int64_t at, uint64_t window, int bytes);
    uint8_t ByteAt(int64_t at) const { return at >= 0 && at < fLimit ? fRead[at] : uint8_t(0); }
    // Whether `bits` more bits fit between the position and the limit of a writable buffer.
    bool Fits(int64_t bits) const;
    // 1, 2 or 4 bytes from the current bit on.
    uint64_t GetBytewise(int bytes)
    {
        if (fBit == 0 && fByte >= 0 && fByte <= fLimit - bytes) {
            const uint32_t value = LoadBytes(fRead + fByte, bytes);
            fByte += bytes;
            return value;
        }
        return GetBytewiseAtEdge(bytes);
    }
    uint64_t GetBytewiseAtEdge(int bytes);
    bool PutBytewise(int bytes, uint32_t value)
    {
        // PutBits moves by exactly `bytes` bytes plus the bit position, which these writes keep.
        const int32_t bit = fBit;
        if (!PutBits(8 * bytes, value))
            return false;
        fBit = bit;
        return true;
    }
    bool FitsBytes(int64_t count) const;
    template <class Source>
    void SpreadBytes(int64_t count, Source sourceByte);
    void CopyOut(uint8_t* destination, int64_t count) const;
    void Advance(int64_t bits)
    {
        const int64_t total = fBit + bits;
        fByte += total >> 3;
        fBit = int32_t(total & 7);
    }

    const uint8_t* fRead = nullptr;
    uint8_t* fWrite = nullptr;  // null for a reader of constant memory
    int64_t fLength = 0;
    int64_t fLimit = 0;
    int64_t fByte = 0;
    int32_t fBit = 0;
};
