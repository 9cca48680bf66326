#include "core/types/PStrings.h"

#include "core/types/TCFString.h"
#include "core/types/TextEncoding.h"
#include "platform/Resources.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>

namespace {

std::string_view Text(const unsigned char* s)
{
    return {reinterpret_cast<const char*>(s + 1), s[0]};
}

// Puts `text`, cut between characters to what fits after `keep` bytes, behind the first `keep` bytes.
void SetText(unsigned char* dst, size_t keep, std::string_view text, size_t limit = kPStringMax)
{
    keep = std::min<size_t>(keep, limit);
    const size_t count = TextEncoding::UTF8Cut(text, limit - keep);
    std::memmove(dst + 1 + keep, text.data(), count);
    dst[0] = static_cast<unsigned char>(keep + count);
}

void Append(unsigned char* dst, std::string_view text)
{
    SetText(dst, dst[0], text);
}

bool IsContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

void CopyPString(const void* src, void* dst)
{
    const auto* const from = static_cast<const unsigned char*>(src);
    std::memmove(dst, from, size_t(from[0]) + 1);
}

void FWKctopstrcpy(unsigned char* dst, const char* src)
{
    SetText(dst, 0, src);
}

void FWKptocstrcpy(char* dst, const unsigned char* src)
{
    const size_t length = src[0];
    std::memmove(dst, src + 1, length);
    dst[length] = 0;
}

void ConcatPStrings(unsigned char* dst, const unsigned char* src)
{
    Append(dst, Text(src));
}

bool EqualMem(const void* a, const void* b, int64_t length)
{
    return length <= 0 || std::memcmp(a, b, static_cast<size_t>(length)) == 0;
}

bool PStrEqual(const unsigned char* a, const unsigned char* b)
{
    return Text(a) == Text(b);
}

bool PStrNEqual(const unsigned char* a, const unsigned char* b, int n)
{
    if (n < 0 || a[0] < n || b[0] < n)
        return false;
    return Text(a).substr(0, size_t(n)) == Text(b).substr(0, size_t(n));
}

bool PStrContains(const unsigned char* text, const unsigned char* part)
{
    return Text(text).find(Text(part)) != std::string_view::npos;
}

void PStrCopy(const unsigned char* src, unsigned char* dst)
{
    CopyPString(src, dst);
}

void PStrNCopy(const unsigned char* src, unsigned char* dst, int n)
{
    const std::string_view text = Text(src);
    SetText(dst, 0, text, size_t(std::clamp(n, 0, kPStringMax)));
}

void PStrCat(unsigned char* dst, const unsigned char* src)
{
    ConcatPStrings(dst, src);
}

void PAddChar(unsigned char* dst, char c)
{
    if (dst[0] < kPStringMax)
        dst[++dst[0]] = static_cast<unsigned char>(c);
}

void PAddBlank(unsigned char* dst)
{
    PAddChar(dst, ' ');
}

void PAddNum(unsigned char* dst, int32_t n)
{
    Append(dst, std::to_string(n));
}

void PAddIndString(unsigned char* dst, int16_t listID, int16_t index)
{
    if (const auto text = platform::GetIndexedString(listID, index))
        Append(dst, TCFString(*text).Bytes(TCFString::DefaultEncoding()));
}

void PLowerText(char* buffer, int32_t length)
{
    for (int32_t i = 0; i < length; ++i)
        if (buffer[i] >= 'A' && buffer[i] <= 'Z')
            buffer[i] = static_cast<char>(buffer[i] - 'A' + 'a');
}

void PStrStripLeadingBlanks(const unsigned char* src, unsigned char* dst)
{
    const std::string_view text = Text(src);
    size_t blanks = 0;
    while (blanks + 1 < text.size() && text[blanks] == ' ')
        ++blanks;
    SetText(dst, 0, text.substr(blanks));
}

double PStr2Double(const unsigned char* text)
{
    // Read as C reads it, whatever the locale.
    std::string_view number = Text(text);
    while (!number.empty() && std::isspace(static_cast<unsigned char>(number.front())))
        number.remove_prefix(1);
    if (number.size() > 1 && number.front() == '+' && number[1] != '-')
        number.remove_prefix(1);
    double value = 0;
    if (std::from_chars(number.data(), number.data() + number.size(), value).ec != std::errc())
        return 0;
    return value;
}

void PPlugParams(unsigned char* text, const unsigned char* p0, const unsigned char* p1,
                 const unsigned char* p2, const unsigned char* p3)
{
    const unsigned char* const parameters[4] = {p0, p1, p2, p3};
    const std::string_view in = Text(text);
    std::string out;
    for (size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '^' && i + 1 < in.size() && in[i + 1] >= '0' && in[i + 1] <= '3') {
            if (const unsigned char* parameter = parameters[in[i + 1] - '0'])
                out += Text(parameter);
            ++i;
        } else {
            out += in[i];
        }
    }
    SetText(text, 0, out);
}

char* PStrToCStr(unsigned char* s)
{
    if (!s)
        return nullptr;
    const size_t length = s[0];
    std::memmove(s, s + 1, length);
    s[length] = 0;
    return reinterpret_cast<char*>(s);
}

unsigned char* CStrToPStr(char* s)
{
    if (!s)
        return nullptr;
    const size_t length = TextEncoding::UTF8Cut(s, kPStringMax);
    std::memmove(s + 1, s, length);
    auto* const p = reinterpret_cast<unsigned char*>(s);
    p[0] = static_cast<unsigned char>(length);
    return p;
}

int InterruptSafeCharacterByteType(const char* text, int32_t offset, int16_t script)
{
    if (script == kScriptRoman || offset < 0)
        return 0;
    const auto byte = static_cast<unsigned char>(text[offset]);
    if (IsContinuation(byte))
        return 1;
    return byte >= 0xC0 ? -1 : 0;
}
