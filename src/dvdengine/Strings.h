#pragma once

// The engine's strings: the wide `_bstr_t`, the narrow `CString` and the path strings.
//
// Wide and narrow text convert byte for byte: each narrow byte becomes the wide character of the same
// value and back, whatever the locale, so UTF-8 paths pass through wide strings unchanged. A wide
// character above 255 (which no path of the engine holds) becomes its UTF-8 bytes. Conversions stop at
// 4,095 characters.

#include "dvdengine/Com.h"

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace dvdengine {

class _bstr_t;

constexpr size_t kConversionLimit = 4095;

// The conversion rule, as whole strings.
std::string NarrowFromWide(const wchar_t* text);
std::wstring WideFromNarrow(const char* text);

class CString : public std::string {
public:
    CString() = default;
    CString(const char* text) : std::string(text != nullptr ? text : "") {}
    CString(const char* text, size_t length) : std::string(text, length) {}
    CString(const std::string& text) : std::string(text) {}
    CString(std::string&& text) : std::string(std::move(text)) {}
    // Converted by the conversion rule; null gives an empty string.
    CString(const wchar_t* text);
    explicit CString(char character) : std::string(1, character) {}
    CString(const _bstr_t& text);

    // Every byte through `toupper` of the C locale: ASCII letters only.
    CString& MakeUpper();
    // Remove trailing or leading bytes of the set; null means blank, tab, line feed and return.
    CString& TrimRight(const char* set = nullptr);
    CString& TrimLeft(const char* set = nullptr);
    // The text becomes the formatted result, at most 2,046 characters. `format` is always a literal.
    __attribute__((format(printf, 2, 3))) void Format(const char* format, ...);
    // The last `count` characters; more than the string holds throws std::out_of_range.
    CString Right(int count) const;
};

CString operator+(const CString& left, const char* right);
CString operator+(const CString& left, const CString& right);

// A wide string with a cached narrow copy.
class _bstr_t {
public:
    _bstr_t() = default;
    _bstr_t(const wchar_t* text);
    _bstr_t(const char* text);
    _bstr_t(const CString& text);
    _bstr_t(const _bstr_t& other);
    _bstr_t(_bstr_t&& other) noexcept;
    ~_bstr_t();

    _bstr_t& operator=(const _bstr_t& other);
    _bstr_t& operator=(_bstr_t&& other) noexcept;
    _bstr_t& operator=(const wchar_t* text);
    _bstr_t& operator=(const char* text);
    _bstr_t& operator+=(const _bstr_t& other);

    // The wide text; null when there is none.
    const wchar_t* wide() const { return fWide; }
    operator const wchar_t*() const { return fWide; }
    // The narrow copy, rebuilt on every call; valid until the next call or the destruction.
    operator char*() const;
    size_t length() const;

private:
    void Take(const wchar_t* text, size_t length);

    wchar_t* fWide = nullptr;
    mutable char* fNarrow = nullptr;
};

_bstr_t operator+(const _bstr_t& left, const char* right);
CString operator+(const _bstr_t& left, const CString& right);

// Whether `name` matches `pattern`, where `anyRun` stands for any run of characters and `anyOne` for
// any one character; with `ignoreCase`, ASCII letters compare without case.
bool WildcardMatch(std::string_view name, std::string_view pattern, char anyRun, char anyOne,
                   bool ignoreCase);

// Whether `name` matches `pattern`, where `anyRun` stands for any run of characters and `anyOne` for
// any one character. Case counts.
bool IsLike(const std::string& name, const std::string& pattern, char anyRun = '*', char anyOne = '?');

// The pattern matching two of the path strings share.
template <class Text>
class TPatternMatch {
public:
    bool isLike(const char* pattern, int length, char anyRun, char anyOne) const
    {
        return IsLike(Self(), std::string(pattern, length > 0 ? static_cast<size_t>(length) : 0), anyRun,
                      anyOne);
    }
    bool isLike(const CString& pattern, char anyRun, char anyOne) const
    {
        return IsLike(Self(), pattern, anyRun, anyOne);
    }

private:
    const std::string& Self() const { return static_cast<const Text&>(*this); }
};

// The path strings of the transcoder front end, the DVD+VR reader and the reader.
class _DVDTranscode_BString : public CString, public TPatternMatch<_DVDTranscode_BString> {
public:
    _DVDTranscode_BString() = default;
    _DVDTranscode_BString(const char* text) : CString(text) {}
    virtual ~_DVDTranscode_BString() = default;

    // The text after the last "/"; empty without one.
    _DVDTranscode_BString nameOnly() const;
};

class _DVDVR_BString : public CString, public TPatternMatch<_DVDVR_BString> {
public:
    _DVDVR_BString() = default;
    _DVDVR_BString(const char* text) : CString(text) {}
    _DVDVR_BString(const CString& text) : CString(text) {}
    // The decimal text.
    explicit _DVDVR_BString(int number);
    virtual ~_DVDVR_BString() = default;

    // The text after the last "/"; the whole text without one.
    _DVDVR_BString nameOnly() const;
    // The text before the last "/"; empty without one.
    _DVDVR_BString path() const;
    // The folder without its trailing "/"s, one "/", the name without its leading "/"s.
    void set(const CString& folder, const CString& name);
    // Every occurrence of `search` replaced; `replacement` must not contain `search`.
    _DVDVR_BString& change(const CString& search, const CString& replacement);
    _DVDVR_BString& upper();
    // The text read as a number, cut toward zero.
    int asInt() const;
};

class BString : public CString {
public:
    BString() = default;
    BString(const char* text) : CString(text) {}
    BString(const CString& text) : CString(text) {}
    virtual ~BString() = default;

    // The text after the last "/"; the whole text without one.
    BString nameOnly() const;
};

// Debug output, silent.
void _DVDVR_DebugMsg(const _DVDVR_BString& text);
void DebugMsg(const BString& text);

// Formats into `out`, at most 2,047 wide characters and the end mark; returns the formatted length.
// With a narrow format the arguments are those of printf. `format` is always a literal.
__attribute__((format(printf, 2, 3))) int wsprintf(wchar_t* out, const char* format, ...);
int wsprintf(wchar_t* out, const wchar_t* format, ...);

// Joins folder, "/", prefix and, when `unique` is not 0, that character, into `out` (which holds 4,096
// wide characters); returns the characters written. The name is not made unique and no file is made,
// so the folder must be private to the caller.
int GetTempFileName(const CString& folder, const CString& prefix, int unique, wchar_t* out);

class CWordArray {
public:
    int GetSize() const { return static_cast<int>(fWords.size()); }
    void Add(uint16_t word) { fWords.push_back(word); }
    uint16_t GetAt(int index) const { return fWords.at(static_cast<size_t>(index)); }
    void RemoveAll() { fWords.clear(); }

private:
    std::vector<uint16_t> fWords;
};

class CMyException : public std::exception {
public:
    CMyException() = default;
    ~CMyException() override = default;
};

}  // namespace dvdengine
