/*
 * Finds and reads values in a bracketed text format of dictionaries, arrays, strings, hex strings
 * and bare tokens, without building a tree. A position is a byte offset into fData: the Get...Elem
 * methods return where a value starts, and the token readers then copy it out. To reach an entry,
 * the lookups step over those before it with SkipValue, which recurses through SkipDict and
 * SkipArray. Absent or cut-off data yields kInvalidPosition, which can be handed on to the next
 * lookup, whereas broken structure throws through Refuse.
 */
#include "authoring/themes/CPSTextData.h"

#include "authoring/themes/PSFormat.h"
#include "core/LException.h"

#include <cstdlib>
#include <cstring>
#include <string>

using namespace psformat;

namespace {

// Marked noreturn because SkipValue has a case that ends in this call without returning a value.
[[noreturn]] void Refuse()
{
    LException::Throw(kErrParam);
}

// The border between an array index and a key address in GetNestedElem, so indexes above 4095
// cannot be passed there.
constexpr int32_t kMaxPathIndex = 4095;

// A byte that is no hex digit counts as 0 instead of failing.
int32_t HexDigit(uint8_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;
}

}  // namespace

bool CPSTextData::IsDelimiter(uint8_t byte) const
{
    return byte <= ' ' || std::strchr("<>[](){}/", byte) != nullptr;
}

// Every byte up to the space counts as white, zero bytes included. The result is either invalid or
// inside the data, so callers may read fData at it without another bounds check.
int32_t CPSTextData::SkipWhite(int32_t pos) const
{
    if (pos < 0 || pos == kInvalidPosition)
        return kInvalidPosition;
    while (pos < fLength && fData[pos] <= ' ')
        ++pos;
    return pos < fLength ? pos : kInvalidPosition;
}

int32_t CPSTextData::GetRootDict() const
{
    const int32_t pos = SkipWhite(0);
    return pos != kInvalidPosition && pos + 1 < fLength && fData[pos] == '<' && fData[pos + 1] == '<'
               ? pos
               : kInvalidPosition;
}

// Numbers and other bare tokens have no type of their own and give kInvalidPosition, just as a
// position outside the data does; SkipValue handles them in its default case.
int32_t CPSTextData::GetRefType(int32_t pos) const
{
    if (pos < 0 || pos >= fLength)
        return kInvalidPosition;
    switch (fData[pos]) {
    case '<': return pos + 1 < fLength && fData[pos + 1] == '<' ? kRefDict : kRefHex;
    case '[': return kRefArray;
    case '(': return kRefString;
    case '/': return kRefName;
    default: return kInvalidPosition;
    }
}

int32_t CPSTextData::SkipText(int32_t pos) const
{
    if (pos < 0 || pos >= fLength || fData[pos] != '(')
        return kInvalidPosition;
    for (++pos; pos < fLength; ++pos) {
        // The byte after a backslash is passed over unseen, so an escaped closing parenthesis does
        // not end the string. Opening parentheses are not counted, so they do not nest.
        if (fData[pos] == '\\') {
            ++pos;
            continue;
        }
        if (fData[pos] == ')')
            return pos + 1;
    }
    return kInvalidPosition;
}

// Expects pos to be at the opening bracket and does not check it; SkipValue has done so.
int32_t CPSTextData::SkipHex(int32_t pos) const
{
    for (++pos; pos < fLength; ++pos)
        if (fData[pos] == '>')
            return pos + 1;
    return kInvalidPosition;
}

// Returns pos itself when it already stands on a delimiter, which SkipValue tests for. White bytes
// are ruled out first, so a zero byte never reaches strchr, where it would match the terminator.
int32_t CPSTextData::SkipBare(int32_t pos) const
{
    while (pos < fLength && fData[pos] > ' ' && !std::strchr("<>[]()/", fData[pos]))
        ++pos;
    return pos;
}

// Returns the position just past one whole value, nested content included. A name in the place of
// a value is refused.
int32_t CPSTextData::SkipValue(int32_t pos, int32_t depth) const
{
    pos = SkipWhite(pos);
    if (pos == kInvalidPosition)
        return kInvalidPosition;
    int32_t count = 0;
    switch (GetRefType(pos)) {
    case kRefDict: return SkipDict(pos, count, depth);
    case kRefArray: return SkipArray(pos, count, depth);
    case kRefHex: return SkipHex(pos);
    case kRefString: return SkipText(pos);
    case kRefName: Refuse();
    default: {
        const int32_t end = SkipBare(pos);
        // A stray closing bracket is no value; stepping past it keeps every skip moving forward.
        return end == pos ? pos + 1 : end;
    }
    }
}

int32_t CPSTextData::SkipDict(int32_t pos, int32_t& count, int32_t depth) const
{
    count = 0;
    // Limits the recursion, so deeply nested input ends in an exception rather than an exhausted
    // stack.
    if (depth > kMaxDepth)
        Refuse();
    if (GetRefType(pos) != kRefDict)
        return kInvalidPosition;
    pos += 2;
    for (;;) {
        pos = SkipWhite(pos);
        if (pos == kInvalidPosition)
            return kInvalidPosition;
        if (fData[pos] == '>' && pos + 1 < fLength && fData[pos + 1] == '>')
            return pos + 2;
        if (fData[pos] != '/')
            Refuse();
        // The name is stepped over without being compared; one pair adds one to count.
        pos = SkipBare(pos + 1);
        pos = SkipValue(pos, depth + 1);
        if (pos == kInvalidPosition)
            return kInvalidPosition;
        ++count;
    }
}

int32_t CPSTextData::SkipArray(int32_t pos, int32_t& count, int32_t depth) const
{
    count = 0;
    if (depth > kMaxDepth)
        Refuse();
    if (GetRefType(pos) != kRefArray)
        return kInvalidPosition;
    ++pos;
    for (;;) {
        pos = SkipWhite(pos);
        if (pos == kInvalidPosition)
            return kInvalidPosition;
        if (fData[pos] == ']')
            return pos + 1;
        pos = SkipValue(pos, depth + 1);
        if (pos == kInvalidPosition)
            return kInvalidPosition;
        ++count;
    }
}

// Elements are skipped one by one from the front, so the cost grows with the index. In [10 20 30],
// index 2 skips two values and returns offset 7, where 30 begins. A negative index or one past the
// end is invalid.
int32_t CPSTextData::GetArrayElem(int32_t arrayPos, int32_t index) const
{
    arrayPos = SkipWhite(arrayPos);
    if (arrayPos == kInvalidPosition || GetRefType(arrayPos) != kRefArray || index < 0)
        return kInvalidPosition;
    int32_t pos = arrayPos + 1;
    for (int32_t i = 0;; ++i) {
        pos = SkipWhite(pos);
        if (pos == kInvalidPosition || fData[pos] == ']')
            return kInvalidPosition;
        if (i == index)
            return pos;
        pos = SkipValue(pos, 1);
        if (pos == kInvalidPosition)
            return kInvalidPosition;
    }
}

int32_t CPSTextData::GetDictElem(int32_t dictPos, const char* key) const
{
    dictPos = SkipWhite(dictPos);
    if (dictPos == kInvalidPosition || GetRefType(dictPos) != kRefDict || !key)
        return kInvalidPosition;
    const size_t keyLength = std::strlen(key);
    int32_t pos = dictPos + 2;
    for (;;) {
        pos = SkipWhite(pos);
        if (pos == kInvalidPosition || (fData[pos] == '>' && pos + 1 < fLength && fData[pos + 1] == '>'))
            return kInvalidPosition;
        if (fData[pos] != '/')
            Refuse();
        const int32_t nameStart = pos + 1;
        const int32_t nameEnd = SkipBare(nameStart);
        const int32_t value = SkipWhite(nameEnd);
        // Names are not terminated in the data, so the length is compared as well; otherwise Font
        // would also match FontSize. The first match wins, and keys inside nested dictionaries are
        // not seen because values are skipped whole.
        if (size_t(nameEnd - nameStart) == keyLength && std::memcmp(fData + nameStart, key, keyLength) == 0) {
            // A key directly followed by the closing brackets has no value and counts as absent.
            if (value == kInvalidPosition ||
                (fData[value] == '>' && value + 1 < fLength && fData[value + 1] == '>'))
                return kInvalidPosition;
            return value;
        }
        pos = SkipValue(nameEnd, 1);
        if (pos == kInvalidPosition)
            return kInvalidPosition;
    }
}

// Follows count steps, each a key or an index, and stops at the first that fails. The steps must
// be passed as intptr_t and their number must equal count, since va_arg cannot check either.
int32_t CPSTextData::GetNestedElem(int32_t pos, int32_t count, ...) const
{
    va_list steps;
    va_start(steps, count);
    for (int32_t i = 0; i < count && pos != kInvalidPosition; ++i) {
        const intptr_t step = va_arg(steps, intptr_t);
        if (step > kMaxPathIndex)
            pos = GetDictElem(pos, reinterpret_cast<const char*>(step));
        else
            pos = GetArrayElem(pos, int32_t(step));
    }
    va_end(steps);
    return pos;
}

int32_t CPSTextData::GetTextToken(int32_t pos, char* buf, int32_t size) const
{
    buf[0] = 0;
    if (pos < 0 || pos >= fLength || fData[pos] != '(' || size < 1)
        return kInvalidPosition;
    // The string's bytes with the escapes undone.
    std::string bytes;
    // Escapes are undone before decoding, because either half of a 16-bit unit can be a byte that
    // had to be escaped.
    int32_t at = pos + 1;
    for (; at < fLength && fData[at] != ')'; ++at) {
        if (fData[at] == '\\' && at + 1 < fLength)
            ++at;
        bytes.push_back(char(fData[at]));
    }
    if (at >= fLength)
        return kInvalidPosition;
    int32_t out = 0;
    auto put = [&](const char* text, int32_t n) {
        // Refuses a character that does not fit whole with its terminator. The text is then cut
        // short, but the position past the string is still returned.
        if (out + n > size - 1)
            return false;
        std::memcpy(buf + out, text, size_t(n));
        out += n;
        return true;
    };
    // The bytes FE FF at the front mark big-endian 16-bit text; without them the bytes are copied
    // as they are.
    const bool unicode = bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFE && uint8_t(bytes[1]) == 0xFF;
    for (size_t i = unicode ? 2 : 0; i < bytes.size();) {
        uint32_t c = 0;
        if (unicode) {
            if (i + 1 >= bytes.size())
                break;
            c = uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]);
            i += 2;
        } else {
            c = uint8_t(bytes[i++]);
        }
        char encoded[3];
        int32_t n = 0;
        if (c == '\n' || c == '\r') {
            encoded[0] = '\\';
            encoded[1] = c == '\n' ? 'n' : 'r';
            n = 2;
        } else if (!unicode || c < 0x80) {
            encoded[0] = char(c);
            n = 1;
        } else if (c < 0x800) {
            // For example E9 gives C3 A9.
            encoded[0] = char(0xC0 | (c >> 6));
            encoded[1] = char(0x80 | (c & 0x3F));
            n = 2;
        } else {
            encoded[0] = char(0xE0 | (c >> 12));
            encoded[1] = char(0x80 | ((c >> 6) & 0x3F));
            encoded[2] = char(0x80 | (c & 0x3F));
            n = 3;
        }
        if (!put(encoded, n))
            break;
    }
    buf[out] = 0;
    return at + 1;
}

// size leaves out the terminator, so buf needs size + 1 bytes. Digits beyond that are still read
// to find the closing bracket.
int32_t CPSTextData::GetHexToken(int32_t pos, char* buf, int32_t size) const
{
    buf[0] = 0;
    if (pos < 0 || pos >= fLength || fData[pos] != '<')
        return kInvalidPosition;
    int32_t out = 0, at = pos + 1;
    while (at < fLength && fData[at] != '>') {
        const int32_t high = HexDigit(fData[at]);
        // A last digit without a partner is taken as the high half: <414> gives the bytes 41 and
        // 40.
        const int32_t low = at + 1 < fLength && fData[at + 1] != '>' ? HexDigit(fData[at + 1]) : 0;
        at += at + 1 < fLength && fData[at + 1] != '>' ? 2 : 1;
        if (out < size)
            buf[out++] = char(high << 4 | low);
    }
    buf[out] = 0;
    return at < fLength ? at + 1 : kInvalidPosition;
}

// Like GetHexToken, needs size + 1 bytes in buf, hence the 63 passed for 64-byte buffers;
// GetTextToken counts the terminator in its size, so it gets one more. Brackets and dictionaries
// leave buf empty and return their own position, so callers must test the text too.
int32_t CPSTextData::GetToken(int32_t pos, char* buf, int32_t size) const
{
    buf[0] = 0;
    pos = SkipWhite(pos);
    if (pos == kInvalidPosition || size < 0)
        return kInvalidPosition;
    const uint8_t c = fData[pos];
    if (c == '(')
        return GetTextToken(pos, buf, size + 1);
    if (c == '<')
        return pos + 1 < fLength && fData[pos + 1] == '<' ? pos : GetHexToken(pos, buf, size);
    if (std::strchr(">)[]{}", c))
        return pos;
    // The slash of a name is dropped, so /Bold is read as Bold.
    const int32_t start = c == '/' ? pos + 1 : pos;
    const int32_t end = SkipBare(start);
    const int32_t n = std::min(end - start, size);
    std::memcpy(buf, fData + start, size_t(n));
    buf[n] = 0;
    return end;
}

// Reads the leading digits only, so 12.5 gives 12. On failure value is left as it was.
bool CPSTextData::GetInteger(int32_t pos, int32_t& value) const
{
    char token[64];
    if (GetToken(pos, token, 63) == kInvalidPosition || !token[0])
        return false;
    char* end = nullptr;
    const long number = std::strtol(token, &end, 10);
    if (end == token)
        return false;
    value = int32_t(number);
    return true;
}

// Also leaves value alone on failure, which GetColorFromDict relies on for its default of 0.
// strtod accepts nan as well, so a caller must be ready for it.
bool CPSTextData::GetDouble(int32_t pos, double& value) const
{
    char token[64];
    if (GetToken(pos, token, 63) == kInvalidPosition || !token[0])
        return false;
    char* end = nullptr;
    const double number = std::strtod(token, &end);
    if (end == token)
        return false;
    value = number;
    return true;
}
