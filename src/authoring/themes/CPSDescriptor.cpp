/*
 * Reads big-endian values out of a borrowed byte range and steps over nested items without
 * building a tree. The value getters move the position past what they read; a failed read sets
 * kInvalidPosition, which later reads pass along, so a caller can make several and test once.
 * GetDictElem looks for a key by handing the values of other keys to SkipItem, which recurses
 * through the dictionary and array skippers. Getters report failure through the position, while
 * SkipItem throws.
 */
#include "authoring/themes/CPSDescriptor.h"

#include "authoring/themes/PSFormat.h"
#include "core/LException.h"

#include <cstring>

using namespace psformat;

namespace {

constexpr int32_t kTextBytes = 256;
// The text loops test this limit before they write up to three bytes. From offset 252 a unit fills
// 252 to 254, and the NUL takes 255, the last byte of a 256-byte buffer.
constexpr int32_t kKeptTextBytes = 253;

[[noreturn]] void Refuse()
{
    LException::Throw(kErrParam);
}

// One UTF-16 code unit as UTF-8; answers its length.
int32_t EncodeUnit(uint32_t c, char* out)
{
    // The code E9 takes the two-byte branch and becomes C3 A9; 20AC takes the last one and becomes
    // E2 82 AC.
    if (c < 0x80) {
        out[0] = char(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = char(0xC0 | (c >> 6));
        out[1] = char(0x80 | (c & 0x3F));
        return 2;
    }
    out[0] = char(0xE0 | (c >> 12));
    out[1] = char(0x80 | ((c >> 6) & 0x3F));
    out[2] = char(0x80 | (c & 0x3F));
    return 3;
}

}  // namespace

bool CPSDescriptor::Has(int32_t pos, int64_t count) const
{
    // The sum is taken in 64 bits, so a stored 32-bit count, even doubled for UTF-16, cannot wrap
    // round and pass the test. A count of 0 exactly at the end of the data is still valid.
    return pos >= 0 && pos != kInvalidPosition && count >= 0 && int64_t(pos) + count <= fLength;
}

void CPSDescriptor::Advance(int32_t& pos, int64_t count) const
{
    pos = Has(pos, count) ? int32_t(pos + count) : kInvalidPosition;
}

uint16_t CPSDescriptor::GetUInt16(int32_t& pos) const
{
    if (!Has(pos, 2)) {
        pos = kInvalidPosition;
        return 0;
    }
    const uint16_t value = uint16_t(fData[pos] << 8 | fData[pos + 1]);
    pos += 2;
    return value;
}

uint32_t CPSDescriptor::GetUInt32(int32_t& pos) const
{
    if (!Has(pos, 4)) {
        pos = kInvalidPosition;
        return 0;
    }
    // The casts come before the shifts because a byte promotes to a signed int, and one of 0x80 or
    // more shifted by 24 would reach the sign bit.
    const uint32_t value = uint32_t(fData[pos]) << 24 | uint32_t(fData[pos + 1]) << 16 |
                           uint32_t(fData[pos + 2]) << 8 | fData[pos + 3];
    pos += 4;
    return value;
}

double CPSDescriptor::GetDouble(int32_t& pos) const
{
    const uint64_t high = GetUInt32(pos);
    const uint64_t low = GetUInt32(pos);
    // One test covers both halves: if the first read fails, the second starts at the invalid
    // position and fails too.
    if (pos == kInvalidPosition)
        return 0;
    const uint64_t bits = high << 32 | low;
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

int32_t CPSDescriptor::UnicodeToUTF8(const uint8_t* units, int32_t count, char* dst, int32_t size)
{
    if (!dst || size <= 0)
        return 0;
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        char bytes[3];
        const int32_t n = EncodeUnit(uint32_t(units[2 * i]) << 8 | units[2 * i + 1], bytes);
        // A character is written whole or not at all. With a size of 4, one of three bytes still
        // fits at offset 0 and the NUL takes index 3.
        if (at + n + 1 > size)
            break;
        std::memcpy(dst + at, bytes, size_t(n));
        at += n;
    }
    dst[at] = 0;
    return at;
}

void CPSDescriptor::GetUnicodeText(int32_t& pos, char* dst) const
{
    dst[0] = 0;
    const uint32_t count = GetUInt32(pos);
    if (!Has(pos, int64_t(count) * 2)) {
        pos = kInvalidPosition;
        return;
    }
    int32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = uint32_t(fData[pos + 2 * i]) << 8 | fData[pos + 2 * i + 1];
        // Text beyond the limit is dropped, but the position still moves by the full count below,
        // so the next read starts at the right place.
        if (at >= kKeptTextBytes)
            continue;
        // A line break is stored as a backslash and a letter, which keeps the text on one line.
        if (c == '\n' || c == '\r') {
            dst[at++] = '\\';
            dst[at++] = c == '\n' ? 'n' : 'r';
        } else {
            at += EncodeUnit(c, dst + at);
        }
    }
    dst[at] = 0;
    pos += int32_t(count * 2);
}

void CPSDescriptor::GetUnicodeID(int32_t& pos, char* dst) const
{
    dst[0] = 0;
    const uint32_t count = GetUInt32(pos);
    // With a count of 0 a four-character code stands where the units would be, and SkipUnicodeName
    // must step over the same four bytes.
    if (count == 0) {
        if (!Has(pos, 4)) {
            pos = kInvalidPosition;
            return;
        }
        std::memcpy(dst, fData + pos, 4);
        dst[4] = 0;
        pos += 4;
        return;
    }
    if (!Has(pos, int64_t(count) * 2)) {
        pos = kInvalidPosition;
        return;
    }
    int32_t at = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t c = uint32_t(fData[pos + 2 * i]) << 8 | fData[pos + 2 * i + 1];
        if (at < kKeptTextBytes)
            at += EncodeUnit(c, dst + at);
    }
    dst[at] = 0;
    // A name often ends in a NUL unit of its own.
    pos += int32_t(count * 2);
}

void CPSDescriptor::GetCharID(int32_t& pos, char* dst) const
{
    dst[0] = 0;
    uint32_t length = GetUInt32(pos);
    // A length of 0 stands for a plain four-character code; SkipID applies the same rule.
    if (length == 0)
        length = 4;
    if (!Has(pos, length)) {
        pos = kInvalidPosition;
        return;
    }
    // At most 255 bytes are kept to leave room for the NUL, while the position passes the full
    // stored length.
    const uint32_t kept = length < kTextBytes ? length : kTextBytes - 1;
    std::memcpy(dst, fData + pos, kept);
    dst[kept] = 0;
    pos += int32_t(length);
}

void CPSDescriptor::GetEnum(int32_t& pos, char* type, char* value) const
{
    GetCharID(pos, type);
    GetCharID(pos, value);
}

void CPSDescriptor::GetUnicodeAndCharID(int32_t& pos, char* dst) const
{
    GetUnicodeID(pos, dst);
    // A name made of a single NUL unit also leaves dst empty, and then the character ID becomes
    // the key. Otherwise the ID is read into a scratch buffer, so that the position ends behind
    // both in either case.
    if (dst[0] == 0) {
        GetCharID(pos, dst);
    } else {
        char skipped[kTextBytes];
        GetCharID(pos, skipped);
    }
}

int32_t CPSDescriptor::GetDictInfo(int32_t pos, char* name, int32_t& count) const
{
    // The position is a copy here, so the caller's own stays at the start of the dictionary and
    // can go on to GetDictElem.
    GetUnicodeAndCharID(pos, name);
    count = int32_t(GetUInt32(pos));
    if (pos == kInvalidPosition)
        count = 0;
    return count;
}

int32_t CPSDescriptor::GetDictElem(int32_t pos, const char* key, uint32_t& type) const
{
    type = uint32_t(kInvalidPosition);
    char name[kTextBytes];
    GetUnicodeAndCharID(pos, name);
    const uint32_t count = GetUInt32(pos);
    for (uint32_t i = 0; i < count && pos != kInvalidPosition; ++i) {
        char itemKey[kTextBytes];
        GetCharID(pos, itemKey);
        const uint32_t itemType = GetUInt32(pos);
        if (pos == kInvalidPosition)
            break;
        if (std::strcmp(itemKey, key) == 0) {
            // The answer is the position of the value itself, just behind its type code. The
            // caller needs the type to choose the getter.
            type = itemType;
            return pos;
        }
        // Values carry no common length field, so the next key can be reached only by decoding
        // this value by its type. An unknown type therefore throws even when the wanted key comes
        // later.
        SkipItem(pos, itemType, 1);
    }
    return kInvalidPosition;
}

void CPSDescriptor::SkipUnicodeName(int32_t& pos) const
{
    const uint32_t count = GetUInt32(pos);
    Advance(pos, count == 0 ? 4 : int64_t(count) * 2);
}

void CPSDescriptor::SkipID(int32_t& pos) const
{
    const uint32_t length = GetUInt32(pos);
    Advance(pos, length == 0 ? 4 : length);
}

void CPSDescriptor::SkipDictBody(int32_t& pos, int32_t depth) const
{
    if (depth > kMaxDepth)
        Refuse();
    SkipUnicodeName(pos);
    SkipID(pos);
    const uint32_t count = GetUInt32(pos);
    // A huge stored count cannot keep this loop busy: each pass consumes data, and the first read
    // past the end refuses.
    for (uint32_t i = 0; i < count; ++i) {
        SkipID(pos);
        const uint32_t type = GetUInt32(pos);
        if (pos == kInvalidPosition)
            Refuse();
        SkipItem(pos, type, depth + 1);
    }
    if (pos == kInvalidPosition)
        Refuse();
}

void CPSDescriptor::SkipDict(int32_t& pos, int32_t depth) const
{
    SkipDictBody(pos, depth);
}

void CPSDescriptor::SkipArray(int32_t& pos, int32_t depth) const
{
    if (depth > kMaxDepth)
        Refuse();
    const uint32_t count = GetUInt32(pos);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t type = GetUInt32(pos);
        if (pos == kInvalidPosition)
            Refuse();
        SkipItem(pos, type, depth + 1);
    }
}

void CPSDescriptor::SkipObjectArray(int32_t& pos, int32_t depth) const
{
    // Four bytes stand before a body laid out like that of a dictionary.
    Advance(pos, 4);
    SkipDictBody(pos, depth);
}

void CPSDescriptor::SkipItem(int32_t& pos, uint32_t type, int32_t depth) const
{
    // The depth grows by one for each item inside a dictionary or list, which bounds the recursion
    // and so the stack: 32 is accepted, 33 refused.
    if (depth > kMaxDepth)
        Refuse();
    switch (int32_t(type)) {
    case FourCharCode("Objc"):
    case FourCharCode("GlbO"): SkipDict(pos, depth); break;
    case FourCharCode("obj "):
    case FourCharCode("VlLs"): SkipArray(pos, depth); break;
    case FourCharCode("ObAr"): SkipObjectArray(pos, depth); break;
    case FourCharCode("doub"): Advance(pos, 8); break;
    // Four bytes of unit and an eight-byte double. The list form below stores the unit once, then
    // a count, then the doubles.
    case FourCharCode("UntF"): Advance(pos, 12); break;
    case FourCharCode("UnFl"): {
        Advance(pos, 4);
        const uint32_t count = GetUInt32(pos);
        Advance(pos, int64_t(count) * 8);
        break;
    }
    case FourCharCode("TEXT"): {
        const uint32_t count = GetUInt32(pos);
        Advance(pos, int64_t(count) * 2);
        break;
    }
    case FourCharCode("enum"):
        SkipID(pos);
        SkipID(pos);
        break;
    case FourCharCode("long"): Advance(pos, 4); break;
    case FourCharCode("bool"): Advance(pos, 1); break;
    case FourCharCode("type"):
    case FourCharCode("Clss"):
    case FourCharCode("GlbC"):
        SkipUnicodeName(pos);
        SkipID(pos);
        break;
    case FourCharCode("alis"): {
        const uint32_t length = GetUInt32(pos);
        Advance(pos, length == 0 ? 4 : length);
        break;
    }
    case FourCharCode("tdta"): {
        const uint32_t length = GetUInt32(pos);
        Advance(pos, length);
        break;
    }
    case FourCharCode("prop"):
        SkipUnicodeName(pos);
        SkipID(pos);
        SkipID(pos);
        break;
    case FourCharCode("Enmr"):
        SkipUnicodeName(pos);
        SkipID(pos);
        SkipID(pos);
        SkipID(pos);
        break;
    case FourCharCode("rele"):
    case FourCharCode("indx"):
        SkipUnicodeName(pos);
        SkipID(pos);
        Advance(pos, 4);
        break;
    case FourCharCode("name"): {
        SkipUnicodeName(pos);
        SkipID(pos);
        const uint32_t count = GetUInt32(pos);
        Advance(pos, int64_t(count) * 2);
        break;
    }
    case FourCharCode("Idnt"): {
        const uint32_t inner = GetUInt32(pos);
        if (inner == uint32_t(FourCharCode("TEXT"))) {
            const uint32_t count = GetUInt32(pos);
            Advance(pos, int64_t(count) * 2);
        } else if (inner == uint32_t(FourCharCode("long"))) {
            Advance(pos, 4);
        } else {
            Refuse();
        }
        break;
    }
    default: Refuse();
    }
    // The Advance calls above only mark an overrun in the position; this test turns it into the
    // refusal.
    if (pos == kInvalidPosition)
        Refuse();
}
