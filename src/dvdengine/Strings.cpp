/*
 * Converts between narrow and wide text, formats into fixed buffers, and splits and matches path
 * strings. Conversions go through Widened one way and NarrowFromWide the other. _bstr_t owns
 * malloc memory, and its copying assignments build the new text before freeing the old, so text
 * inside the object itself can be assigned. The path classes split with LastSlash and reach
 * WildcardMatch through IsLike. The wsprintf forms and GetTempFileName take no buffer size, so the
 * caller must supply the full room.
 */
#include "dvdengine/Strings.h"

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <stdexcept>

namespace dvdengine {

namespace {

// Counts the end mark in CString::Format, so 2,046 characters fit there; both wsprintf forms add
// one element and keep 2,047.
constexpr size_t kFormatBuffer = 2047;
constexpr size_t kSlashSearchStart = 100000;

// Has no one-byte form, so the code must be at least 0x80; NarrowFromWide calls it from 0x100 up.
// The lead byte carries the top bits and each later byte six more: 0x20AC gives 0xE2 0x82 0xAC.
void AppendUtf8(std::string& out, uint32_t code)
{
    if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
    } else {
        if (code > 0x10FFFF)
            code = 0xFFFD;
        if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        }
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    }
    out += static_cast<char>(0x80 | (code & 0x3F));
}

// The place of the last "/" at or before the search start, or npos.
size_t LastSlash(const std::string& text)
{
    return text.rfind('/', kSlashSearchStart);
}

// Room for `length` wide characters and the terminating zero, which is written.
wchar_t* MallocWideRoom(size_t length)
{
    auto* room = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
    if (room == nullptr)
        throw std::bad_alloc();
    room[length] = 0;
    return room;
}

wchar_t* MallocWide(const wchar_t* text, size_t length)
{
    wchar_t* copy = MallocWideRoom(length);
    std::wmemcpy(copy, text, length);
    return copy;
}

// The conversion rule from narrow to wide: each byte is the character of its value.
wchar_t Widened(char byte)
{
    return static_cast<wchar_t>(static_cast<unsigned char>(byte));
}

// The narrow text widened by the conversion rule into memory of its own, in one allocation: paths are
// converted on every open.
wchar_t* MallocWidened(const char* text)
{
    // Null gives length 0 and so an empty string, not null; std::transform then never reads the
    // pointer.
    const size_t length = text != nullptr ? ::strnlen(text, kConversionLimit) : 0;
    wchar_t* copy = MallocWideRoom(length);
    std::transform(text, text + length, copy, Widened);
    return copy;
}

}  // namespace

std::string NarrowFromWide(const wchar_t* text)
{
    std::string out;
    if (text == nullptr)
        return out;
    out.reserve(::wcsnlen(text, kConversionLimit));
    for (size_t index = 0; text[index] != 0 && index < kConversionLimit; ++index) {
        // 0xE9 stays the single byte 0xE9, while 0x141 becomes 0xC5 0x81. Widening those two bytes
        // gives two characters, so only values up to 0xFF survive the round trip.
        auto code = static_cast<uint32_t>(text[index]);
        if (code < 0x100)
            out += static_cast<char>(code);
        else
            AppendUtf8(out, code);
    }
    return out;
}

std::wstring WideFromNarrow(const char* text)
{
    std::wstring out(text != nullptr ? ::strnlen(text, kConversionLimit) : 0, L'\0');
    std::transform(text, text + out.size(), out.begin(), Widened);
    return out;
}

// CString

CString::CString(const wchar_t* text) : std::string(NarrowFromWide(text)) {}

CString::CString(const _bstr_t& text) : std::string(NarrowFromWide(text.wide())) {}

CString& CString::MakeUpper()
{
    for (char& byte : *this) {
        if (byte >= 'a' && byte <= 'z')
            byte = static_cast<char>(byte - 'a' + 'A');
    }
    return *this;
}

CString& CString::TrimRight(const char* set)
{
    const char* trimmed = set != nullptr ? set : " \t\n\r";
    size_t end = find_last_not_of(trimmed);
    // Text that is empty or made wholly of trimmed bytes gives npos and is emptied.
    erase(end == npos ? 0 : end + 1);
    return *this;
}

CString& CString::TrimLeft(const char* set)
{
    const char* trimmed = set != nullptr ? set : " \t\n\r";
    erase(0, std::min(find_first_not_of(trimmed), size()));
    return *this;
}

void CString::Format(const char* format, ...)
{
    char buffer[kFormatBuffer] = {};
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    // The result is complete in the buffer before the string changes, so an argument may point
    // into this string's own text.
    assign(length < 0 ? "" : buffer);
}

CString CString::Right(int count) const
{
    if (count < 0 || static_cast<size_t>(count) > size())
        throw std::out_of_range("basic_string::substr");
    return CString(substr(size() - static_cast<size_t>(count)));
}

CString operator+(const CString& left, const char* right)
{
    CString joined(left);
    joined.append(right != nullptr ? right : "");
    return joined;
}

CString operator+(const CString& left, const CString& right)
{
    CString joined(left);
    joined.append(right);
    return joined;
}

// _bstr_t

_bstr_t::_bstr_t(const wchar_t* text)
{
    // Null leaves fWide null, so wide() can tell a string without text from an empty one; the
    // narrow constructor turns null into an empty string.
    if (text != nullptr)
        Take(text, std::wcslen(text));
}

_bstr_t::_bstr_t(const char* text) : fWide(MallocWidened(text)) {}

_bstr_t::_bstr_t(const CString& text) : _bstr_t(text.c_str()) {}

_bstr_t::_bstr_t(const _bstr_t& other) : _bstr_t(other.fWide) {}

_bstr_t::_bstr_t(_bstr_t&& other) noexcept : fWide(other.fWide), fNarrow(other.fNarrow)
{
    // Both pointers must be cleared, or the two destructors would free the same memory.
    other.fWide = nullptr;
    other.fNarrow = nullptr;
}

_bstr_t::~_bstr_t()
{
    std::free(fWide);
    std::free(fNarrow);
}

// Copies before it frees, so the text may lie inside the present buffer and a failed allocation
// keeps the old text.
void _bstr_t::Take(const wchar_t* text, size_t length)
{
    wchar_t* copy = MallocWide(text, length);
    std::free(fWide);
    fWide = copy;
}

_bstr_t& _bstr_t::operator=(const _bstr_t& other)
{
    if (this != &other)
        *this = other.fWide;
    return *this;
}

_bstr_t& _bstr_t::operator=(_bstr_t&& other) noexcept
{
    // The old buffers pass to the other object, whose destructor frees them.
    std::swap(fWide, other.fWide);
    std::swap(fNarrow, other.fNarrow);
    return *this;
}

_bstr_t& _bstr_t::operator=(const wchar_t* text)
{
    // Also catches null assigned to a string without text, which stays null; null assigned over a
    // text gives an empty string.
    if (text == fWide)
        return *this;
    if (text == nullptr)
        Take(L"", 0);
    else
        Take(text, std::wcslen(text));
    return *this;
}

_bstr_t& _bstr_t::operator=(const char* text)
{
    wchar_t* copy = MallocWidened(text);
    std::free(fWide);
    fWide = copy;
    return *this;
}

_bstr_t& _bstr_t::operator+=(const _bstr_t& other)
{
    // The sum is built apart, so a string can be appended to itself. Two strings without text add
    // up to an empty one, not to null.
    std::wstring joined = fWide != nullptr ? fWide : L"";
    if (other.fWide != nullptr)
        joined += other.fWide;
    Take(joined.c_str(), joined.size());
    return *this;
}

// Replaces fNarrow even on a const object, so two threads must not convert the same object at
// once. Without text the result is an empty string.
_bstr_t::operator char*() const
{
    std::string narrow = NarrowFromWide(fWide);
    std::free(fNarrow);
    fNarrow = static_cast<char*>(std::malloc(narrow.size() + 1));
    if (fNarrow == nullptr)
        throw std::bad_alloc();
    std::memcpy(fNarrow, narrow.c_str(), narrow.size() + 1);
    return fNarrow;
}

size_t _bstr_t::length() const
{
    return fWide != nullptr ? std::wcslen(fWide) : 0;
}

_bstr_t operator+(const _bstr_t& left, const char* right)
{
    _bstr_t joined(left.wide() != nullptr ? left.wide() : L"");
    joined += _bstr_t(right);
    return joined;
}

CString operator+(const _bstr_t& left, const CString& right)
{
    return CString(left) + right;
}

// Path strings

bool WildcardMatch(std::string_view name, std::string_view pattern, char anyRun, char anyOne, bool ignoreCase)
{
    auto same = [ignoreCase](char a, char b) {
        if (ignoreCase) {
            if (a >= 'a' && a <= 'z')
                a = static_cast<char>(a - 'a' + 'A');
            if (b >= 'a' && b <= 'z')
                b = static_cast<char>(b - 'a' + 'A');
        }
        return a == b;
    };
    // On a mismatch the walk goes back only to the latest any-run; earlier ones never need another
    // try. For aab against *ab, a fits, b meets the second a, the attempt moves to place 1, and
    // there ab fits to the end. Places are bytes, so anyOne takes one byte of a longer UTF-8
    // character.
    size_t at = 0;                         // in the name
    size_t step = 0;                       // in the pattern
    size_t star = std::string_view::npos;  // the pattern place after the last any-run
    size_t attempt = 0;                    // where the attempt after it began in the name
    for (;;) {
        if (step == pattern.size()) {
            if (at == name.size())
                return true;
            if (star == std::string_view::npos)
                return false;
        } else if (pattern[step] == anyRun) {
            if (step + 1 == pattern.size())
                return true;
            // The any-run first stands for nothing; each retry makes it one byte longer.
            star = step + 1;
            attempt = at;
            ++step;
            continue;
        } else if (at < name.size() && (pattern[step] == anyOne || same(pattern[step], name[at]))) {
            ++step;
            ++at;
            continue;
        } else if (at == name.size() || star == std::string_view::npos) {
            // Once the name is used up, a later attempt would have even fewer bytes for the rest
            // of the pattern, so there is no retry.
            return false;
        }
        // Try again after the any-run, one character further into the name.
        ++attempt;
        if (attempt > name.size())
            return false;
        at = attempt;
        step = star;
    }
}

bool IsLike(const std::string& name, const std::string& pattern, char anyRun, char anyOne)
{
    if (name == pattern)
        return true;
    if (pattern.empty())
        return name.empty();
    return WildcardMatch(name, pattern, anyRun, anyOne, false);
}

_DVDTranscode_BString _DVDTranscode_BString::nameOnly() const
{
    size_t slash = LastSlash(*this);
    return slash == npos ? _DVDTranscode_BString() : _DVDTranscode_BString(substr(slash + 1).c_str());
}

_DVDVR_BString::_DVDVR_BString(int number) : CString(std::to_string(number)) {}

_DVDVR_BString _DVDVR_BString::nameOnly() const
{
    size_t slash = LastSlash(*this);
    return slash == npos ? *this : _DVDVR_BString(CString(substr(slash + 1)));
}

// A slash in first place gives an empty folder, just as no slash does; set then rebuilds /a from
// the empty folder and a.
_DVDVR_BString _DVDVR_BString::path() const
{
    size_t slash = LastSlash(*this);
    return slash == npos ? _DVDVR_BString() : _DVDVR_BString(CString(substr(0, slash)));
}

void _DVDVR_BString::set(const CString& folder, const CString& name)
{
    // Slashes at the joint collapse to one: /x// and //a give /x/a. A folder of slashes alone
    // counts as empty, so / and a give /a.
    size_t folderEnd = folder.find_last_not_of('/');
    size_t nameStart = name.find_first_not_of('/');
    assign(folderEnd == npos ? "" : folder.substr(0, folderEnd + 1));
    append("/");
    append(nameStart == npos ? "" : name.substr(nameStart));
}

_DVDVR_BString& _DVDVR_BString::change(const CString& search, const CString& replacement)
{
    if (search == replacement || search.empty())
        return *this;
    // A replacement that holds the search text would never end; it is replaced once per place then.
    bool once = replacement.find(search) != npos;
    size_t from = 0;
    // Starting again from 0 also catches matches a replacement has just formed: with // to /,
    // a///b becomes a//b and then a/b. In the once case the search goes on behind the new text:
    // with / to //, a/b becomes a//b and stops.
    for (size_t at = find(search, from); at != npos; at = find(search, from)) {
        replace(at, search.size(), replacement);
        from = once ? at + replacement.size() : 0;
    }
    return *this;
}

_DVDVR_BString& _DVDVR_BString::upper()
{
    MakeUpper();
    return *this;
}

int _DVDVR_BString::asInt() const
{
    // Read as a floating-point number, so 1e3 gives 1000 and -2.9 gives -2; text without a number
    // gives 0.
    double value = std::strtod(c_str(), nullptr);
    // The negated test also sends NaN to 0, since it fails both comparisons. Casting NaN or a
    // value out of range to int would be undefined.
    if (!(value > -2147483648.0 && value < 2147483648.0))
        return 0;
    return static_cast<int>(value);
}

BString BString::nameOnly() const
{
    size_t slash = LastSlash(*this);
    return slash == npos ? *this : BString(CString(substr(slash + 1)));
}

void _DVDVR_DebugMsg(const _DVDVR_BString& text)
{
    OutputDebugString(text.c_str());
}

void DebugMsg(const BString& text)
{
    OutputDebugString(text.c_str());
}

// Formatting

int wsprintf(wchar_t* out, const char* format, ...)
{
    char buffer[kFormatBuffer + 1] = {};
    va_list arguments;
    va_start(arguments, format);
    int length = std::vsnprintf(buffer, sizeof buffer, format, arguments);
    va_end(arguments);
    if (length < 0) {
        out[0] = 0;
        return length;
    }
    // Widens byte for byte, so UTF-8 in the arguments passes through. The count returned is of the
    // characters kept, not of the full result when it was cut.
    size_t written = 0;
    for (; buffer[written] != 0; ++written)
        out[written] = static_cast<wchar_t>(static_cast<unsigned char>(buffer[written]));
    out[written] = 0;
    return static_cast<int>(written);
}

int wsprintf(wchar_t* out, const wchar_t* format, ...)
{
    wchar_t buffer[kFormatBuffer + 1] = {};
    va_list arguments;
    va_start(arguments, format);
    int length = std::vswprintf(buffer, kFormatBuffer + 1, format, arguments);
    va_end(arguments);
    // vswprintf refuses a result that does not fit; what fitted is kept.
    buffer[kFormatBuffer] = 0;
    size_t written = std::wcslen(buffer);
    std::wmemcpy(out, buffer, written + 1);
    // After a refusal the caller gets the length of the kept text instead of the negative result.
    return length < 0 ? static_cast<int>(written) : length;
}

int GetTempFileName(const CString& folder, const CString& prefix, int unique, wchar_t* out)
{
    CString joined = folder + "/" + prefix;
    if (unique != 0)
        joined += static_cast<char>(unique);
    // The conversion stops at 4,095 characters, so with the end mark the copy fits the room
    // required of the caller. Folder /tmp/x, prefix DMA and unique 0 give /tmp/x/DMA and return
    // 10.
    std::wstring wide = WideFromNarrow(joined.c_str());
    std::wmemcpy(out, wide.c_str(), wide.size() + 1);
    return static_cast<int>(wide.size());
}

}  // namespace dvdengine
