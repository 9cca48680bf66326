/*
 * Does the slower work of a bit reader and writer: fields near the end of the buffer, long skips,
 * byte runs that start inside a byte, Exp-Golomb codes, alignment and searches. The position is
 * the pair fByte and fBit, with fBit kept from 0 to 7. Bit fields go through a 64-bit window
 * loaded at fByte, which has room for the 7 bits that may come before a field of up to 32. fLimit
 * bounds the memory that may be touched, while fLength, which may be smaller, is where
 * GetBytesAvailable, GetBitsUE and ScanLong take the data to end.
 */
#include "core/BitIO.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

int SignificantBits(uint64_t value)
{
    // Zero is handled apart because __builtin_clzll is undefined for it. 5, binary 101, gives 3.
    return value ? 64 - __builtin_clzll(value) : 0;
}

}  // namespace

void BitIO::Specify(void* buffer, int64_t length, int64_t capacity)
{
    fRead = fWrite = static_cast<uint8_t*>(buffer);
    // A null buffer gets length and limit 0, so the range checks elsewhere turn down access to it.
    fLength = buffer ? std::max<int64_t>(length, 0) : 0;
    fLimit = buffer ? std::max(fLength, capacity) : 0;
    fByte = 0;
    fBit = 0;
}

void BitIO::Specify(std::span<const uint8_t> bytes)
{
    fRead = bytes.data();
    // The null write pointer is what makes Fits and FitsBytes refuse.
    fWrite = nullptr;
    fLength = fLimit = int64_t(bytes.size());
    fByte = 0;
    fBit = 0;
}

void BitIO::SetBitPosition(int64_t bit)
{
    // Floor division, so that a negative bit moves back into the byte before.
    const int64_t bytes = bit >= 0 ? bit / 8 : -((7 - bit) / 8);
    // Bit 19 moves on 2 bytes and leaves bit 3; bit -1 moves back 1 byte and leaves bit 7.
    fByte += bytes;
    fBit = int32_t(bit - bytes * 8);
}

int64_t BitIO::GetBytesAvailable() const
{
    // With length 10, byte 8 and bit 3, 13 bits remain, which is 1 whole byte.
    return ((fLength - fByte) * 8 - fBit) / 8;
}

uint64_t BitIO::Window(int64_t at) const
{
    uint64_t window = 0;
    // Eight bytes are loaded at once only if all lie inside the limit; otherwise ByteAt supplies
    // zeros for those outside.
    if (at >= 0 && at <= fLimit - 8) {
        std::memcpy(&window, fRead + at, sizeof window);
        return __builtin_bswap64(window);
    }
    for (int i = 0; i < 8; ++i)
        window = (window << 8) | ByteAt(at + i);
    return window;
}

void BitIO::StoreWindowBytes(int64_t at, uint64_t window, int bytes)
{
    // Stores only the leading bytes that the field touches, so a write close to the limit does not
    // spill past it.
    for (int i = 0; i < bytes; ++i)
        fWrite[at + i] = uint8_t(window >> (56 - 8 * i));
}

bool BitIO::Fits(int64_t bits) const
{
    if (!fWrite || fByte < 0 || fByte >= fLimit || bits < 0)
        return false;
    const int64_t room = fLimit - fByte;
    // Large rooms are compared in bytes so that the product cannot overflow.
    return room > bits / 8 + 1 || room * 8 - fBit >= bits;
}

uint32_t BitIO::NextBits(int count) const
{
    if (!ValidFieldWidth(count) || fByte < 0 || fByte >= fLimit)
        return 0;
    // The left shift drops the bits before the position, the right shift those after the field. At
    // bit 3 of 0x1D, 5 bits give binary 11101, or 29.
    return uint32_t((Window(fByte) << fBit) >> (kWindowBits - count));
}

uint32_t BitIO::GetBitsAtEdge(int count)
{
    if (!ValidFieldWidth(count) || fByte < 0 || fByte >= fLimit)
        return 0;
    const uint32_t value = NextBits(count);
    Advance(count);
    return value;
}

void BitIO::SkipBits(int64_t count)
{
    // Where the last field of up to 32 bits starts inside the buffer, so do all before it, and every
    // field moves by its full width.
    if (count <= 0 || fByte < 0 || fByte >= fLimit)
        return;
    // Start of the last field, counted in bits from fByte: for 70 bits from bit 0 the fields start
    // at 0, 32 and 64, so this is 64.
    const int64_t lastField = fBit + (count - 1) / kMaxField * kMaxField;
    if (lastField / 8 < fLimit - fByte) {
        Advance(count);
        return;
    }
    // Stops once a field would start outside. With 4 bytes left, skipping 70 bits moves by 32
    // only, as reads would.
    for (; count > 0 && fByte >= 0 && fByte < fLimit; count -= kMaxField)
        Advance(std::min<int64_t>(count, kMaxField));
}

uint64_t BitIO::GetBytewiseAtEdge(int bytes)
{
    if (fByte < 0 || fByte >= fLimit)
        return 0;
    const uint64_t value = (Window(fByte) << fBit) >> (kWindowBits - 8 * bytes);
    fByte += bytes;
    return value;
}

uint64_t BitIO::GetUInt64()
{
    // Read in a statement of its own, since the operands of | have no fixed order of evaluation.
    const uint64_t high = GetUInt32();
    return (high << 32) | GetUInt32();
}

void BitIO::CopyOut(uint8_t* destination, int64_t count) const
{
    if (fBit == 0) {
        std::memcpy(destination, fRead + fByte, size_t(count));
        return;
    }
    // A byte of output is the low bits of one buffer byte and the high bits of the next.
    unsigned shift = unsigned(fBit);
    unsigned carry = fRead[fByte];
    for (int64_t i = 0; i < count; ++i) {
        // ByteAt, because the byte after the run may lie beyond the limit. From bit 4, the bytes
        // AB CD give BC.
        const unsigned next = ByteAt(fByte + i + 1);
        destination[i] = uint8_t((carry << shift) | (next >> (8 - shift)));
        carry = next;
    }
}

int64_t BitIO::GetBytes(void* destination, int64_t count)
{
    if (count <= 0 || fByte < 0 || fByte >= fLimit || count > fLimit - fByte)
        return 0;
    CopyOut(static_cast<uint8_t*>(destination), count);
    fByte += count;
    return count;
}

uint32_t BitIO::GetBitsUE()
{
    if (fByte < 0 || fByte >= fLength)
        return 0;
    const uint32_t ahead = uint32_t((Window(fByte) << fBit) >> 32);
    if (ahead == 0) {
        // 32 or more leading zeros: past what a 32-bit value can hold, so the answer saturates.
        Advance(32);
        // Takes the 1 and the 32 bits after it, so the 65-bit code that PutBitsUE writes for
        // UINT32_MAX is consumed whole.
        if (NextBits(1))
            Advance(1 + 32);
        return UINT32_MAX;
    }
    const int zeros = __builtin_clz(ahead);
    Advance(zeros + 1);
    // Without zeros there is no rest, and a shift by 64 would be undefined. For 00101, zeros is 2
    // and rest is 1, so the value is 4 - 1 + 1 = 4.
    const uint32_t rest = zeros ? uint32_t((Window(fByte) << fBit) >> (kWindowBits - zeros)) : 0;
    Advance(zeros);
    return uint32_t((uint64_t(1) << zeros) - 1 + rest);
}

int32_t BitIO::GetBitsSE()
{
    const int64_t code = GetBitsUE();
    // Codes 1, 2, 3, 4 stand for 1, -1, 2, -2. Code UINT32_MAX gives 2^31, which the clamp brings
    // down to INT32_MAX.
    const int64_t value = code & 1 ? (code + 1) / 2 : -(code / 2);
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

bool BitIO::PutBitsAtEdge(int count, uint32_t value)
{
    if (!ValidFieldWidth(count) || !Fits(count))
        return false;
    // At bit 3 a field of 5 bits has shift 56 and ends with the first byte, so one byte is stored
    // back.
    const int shift = kWindowBits - fBit - count;
    const uint64_t mask = ((uint64_t(1) << count) - 1) << shift;
    const uint64_t window = (Window(fByte) & ~mask) | ((uint64_t(value) << shift) & mask);
    StoreWindowBytes(fByte, window, (fBit + count + 7) / 8);
    Advance(count);
    return true;
}

bool BitIO::FitsBytes(int64_t count) const
{
    // Off a byte boundary the run also touches one more byte: with 4 bytes left at bit 3, at most
    // 3 fit.
    return count >= 0 && fWrite && fByte >= 0 && fByte <= fLimit && count <= fLimit - fByte - (fBit ? 1 : 0);
}

template <class Source>
void BitIO::SpreadBytes(int64_t count, Source sourceByte)
{
    // Each source byte straddles two buffer bytes; the bits before and after the run stay.
    const unsigned shift = unsigned(fBit);
    // Mask of the bits before the position: at bit 3 it is 0xE0. Callers come here only with fBit
    // not 0 and after FitsBytes has set aside the extra byte.
    const unsigned keepHigh = (0xFFu << (8 - shift)) & 0xFFu;
    unsigned carry = fWrite[fByte] & keepHigh;
    for (int64_t i = 0; i < count; ++i) {
        const unsigned in = sourceByte(i);
        fWrite[fByte + i] = uint8_t(carry | (in >> shift));
        carry = (in << (8 - shift)) & 0xFFu;
    }
    // The last byte takes the tail of the run in its high bits and keeps its own low bits.
    uint8_t& last = fWrite[fByte + count];
    last = uint8_t(carry | (last & ~keepHigh & 0xFFu));
}

bool BitIO::PutBytes(const void* source, int64_t count)
{
    if (!FitsBytes(count))
        return false;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    if (count <= 0)
        return true;  // an empty source may be no pointer at all
    if (fBit == 0)
        std::memmove(fWrite + fByte, bytes, size_t(count));
    else
        SpreadBytes(count, [bytes](int64_t i) { return bytes[i]; });
    fByte += count;
    return true;
}

bool BitIO::ClearBytes(int64_t count)
{
    if (!FitsBytes(count))
        return false;
    if (fBit == 0)
        std::memset(fWrite + fByte, 0, size_t(count));
    else if (count > 0)
        SpreadBytes(count, [](int64_t) { return 0u; });
    fByte += count;
    return true;
}

bool BitIO::PutBitsUE(uint32_t value)
{
    if (value == UINT32_MAX) {
        // 2^32 - 1 + 0: a code one bit wider than the rest.
        if (!Fits(65))
            return false;
        PutBits(32, 0);
        PutBit(1);
        return PutBits(32, 0);
    }
    // The code is value + 1 with one zero fewer in front than it has bits: 4 becomes 101 and is
    // written as 00101.
    const uint32_t code = value + 1;
    const int bits = SignificantBits(code);
    if (!Fits(2 * bits - 1))
        return false;
    // Up to 16 bits the zeros and the code make at most 31 bits and go out as one field; 17 would
    // need 33.
    if (bits > 16) {
        PutBits(bits - 1, 0);
        return PutBits(bits, code);
    }
    return PutBits(2 * bits - 1, code);
}

bool BitIO::PutBitsSE(int32_t value)
{
    if (value == INT32_MIN)
        return false;
    const int64_t wide = value;
    // The inverse of GetBitsSE: 2 becomes 3 and -2 becomes 4. The 64-bit copy keeps the doubling
    // from overflowing.
    return PutBitsUE(uint32_t(wide > 0 ? 2 * wide - 1 : -2 * wide));
}

int64_t BitIO::Align(bool clear)
{
    if (fBit != 0) {
        // At bit 3 the mask's low byte is 0xE0, which keeps the three bits already passed.
        if (clear && fWrite && fByte >= 0 && fByte < fLimit)
            fWrite[fByte] &= uint8_t(0xFF00u >> fBit);
        ++fByte;
        fBit = 0;
    }
    return fByte;
}

int64_t BitIO::AlignToBytes(int64_t multiple, bool clear)
{
    Align(clear);
    multiple = std::max<int64_t>(multiple, 1);
    // The second remainder makes this 0 or more for negative positions too: with multiple 4, byte
    // 5 gives 1 and target 8, byte -3 gives 1 and target 0.
    const int64_t over = ((fByte % multiple) + multiple) % multiple;
    const int64_t target = over ? fByte + (multiple - over) : fByte;
    if (target != fByte) {
        if (clear)
            ClearBytes(target - fByte);
        else
            SetBytePosition(target);
    }
    return target;
}

bool BitIO::ScanStartCode(int64_t end)
{
    fBit = 0;
    end = std::min(end, fLimit);
    int64_t at = std::max<int64_t>(fByte, 0);
    bool found = false;
    while (at < end - 2) {
        // The third byte decides the step. If it is 0, a start code may begin one byte on; if it
        // is anything else and there is no match, none can begin at these three bytes.
        const uint8_t third = fRead[at + 2];
        if (third == 0) {
            at += 1;
        } else if (third == 1 && fRead[at] == 0 && fRead[at + 1] == 0) {
            found = true;
            break;
        } else {
            at += 3;
        }
    }
    // Without a match, a 00 00 that ends the range still lies ahead of the position, so a later
    // search with a larger `end` can complete it.
    fByte = at;
    return found;
}

bool BitIO::ScanLong(uint32_t pattern, int64_t end, uint32_t alternative)
{
    if (fByte > fLength - 4)
        return false;
    fBit = 0;
    // A match needs four bytes, so the last possible start is fLength - 4.
    const int64_t bound = std::min(fLength - 3, end);
    int64_t at = std::max<int64_t>(fByte, 0);
    if (at < bound) {
        uint32_t value = uint32_t(Window(at) >> 32);
        for (;;) {
            if (value == pattern || (alternative != 0 && value == alternative)) {
                fByte = at;
                return true;
            }
            if (++at >= bound)
                break;
            // Rolls the value on by one byte: the oldest drops out at the top and the fourth byte
            // of the new position comes in.
            value = (value << 8) | fRead[at + 3];
        }
    }
    // The larger of the two, so an `end` behind the position does not move it back.
    fByte = std::max(fByte, bound);
    return false;
}
