#pragma once

#include "core/types/Int64.h"

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>

// Text encodings by the numbers that stored data and settings use.
using CFStringEncoding = uint32_t;
constexpr CFStringEncoding kCFStringEncodingMacRoman = 0;
constexpr CFStringEncoding kCFStringEncodingUnicode = 0x0100;  // UTF-16 in the host's order
constexpr CFStringEncoding kCFStringEncodingUTF16 = kCFStringEncodingUnicode;
constexpr CFStringEncoding kCFStringEncodingISOLatin1 = 0x0201;
constexpr CFStringEncoding kCFStringEncodingASCII = 0x0600;
constexpr CFStringEncoding kCFStringEncodingUTF8 = 0x08000100;
constexpr CFStringEncoding kCFStringEncodingUTF16BE = 0x10000100;
constexpr CFStringEncoding kCFStringEncodingUTF16LE = 0x14000100;
constexpr CFStringEncoding kCFStringEncodingInvalidId = 0xFFFFFFFF;

// Flags of the searches and comparisons.
using CFStringCompareFlags = uint32_t;
constexpr CFStringCompareFlags kCFCompareCaseInsensitive = 1;
constexpr CFStringCompareFlags kCFCompareBackwards = 4;
constexpr CFStringCompareFlags kCFCompareAnchored = 8;

enum CFStringNormalizationForm : int32_t {
    kCFStringNormalizationFormD = 0,
    kCFStringNormalizationFormKD = 1,
    kCFStringNormalizationFormC = 2,
    kCFStringNormalizationFormKC = 3,
};

enum CFDateFormatterStyle : int32_t {
    kCFDateFormatterNoStyle = 0,
    kCFDateFormatterShortStyle = 1,
    kCFDateFormatterMediumStyle = 2,
    kCFDateFormatterLongStyle = 3,
    kCFDateFormatterFullStyle = 4,
};

// A stretch of UTF-16 units; a location of -1 means "not found".
struct CFRange {
    int32_t location = 0;
    int32_t length = 0;
    friend bool operator==(const CFRange&, const CFRange&) = default;
};

using UniChar = char16_t;

// A name of at most 255 UTF-16 units, as catalog records and disc directories store it.
struct HFSUniStr255 {
    uint16_t length = 0;
    UniChar unicode[255] = {};
};

// The text value of the whole program: names, messages, paths, keys and labels. A value never changes
// once made; copies share their characters, so values travel freely between threads. Whatever cannot
// be made into text becomes the empty string.
class TCFString {
public:
    static const TCFString Empty;

    constexpr TCFString() noexcept = default;
    TCFString(const QString& text);
    TCFString(QString&& text) noexcept;
    // A null pointer or bytes that are not valid in the encoding give the empty string.
    TCFString(const char* text, CFStringEncoding encoding = DefaultEncoding());
    TCFString(const std::string& bytes, CFStringEncoding encoding = DefaultEncoding());
    // From a length-prefixed string.
    TCFString(const unsigned char* pascal, CFStringEncoding encoding = DefaultEncoding());
    TCFString(const UniChar* units, size_t count);
    explicit TCFString(const HFSUniStr255& name);
    // The message text `Res(resourceID, index)`.
    TCFString(int16_t resourceID, int16_t index);
    // An absolute time (seconds since 1 January 2001, UTC) in the user's locale and time zone.
    TCFString(double absoluteTime, CFDateFormatterStyle dateStyle, CFDateFormatterStyle timeStyle);

    // `external`: the bytes may start with a byte-order mark, which picks the UTF-16 order and is dropped.
    static TCFString WithBytes(const unsigned char* bytes, int64_t count, CFStringEncoding encoding,
                               bool external);
    // printf-style formatting; the format and any %s arguments are UTF-8.
    static TCFString CFPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
    static TCFString Int(const Int64& value);
    // `format` (a printf format for one double, "%f" when null) applied to the value.
    static TCFString Double(const double& value, const char* format = nullptr);
    // Entry `index` of string list `resourceID`, or for an index of 0 or less the single string
    // `resourceID`, which must exist ('nilP' otherwise). Texts are loaded once and then shared.
    static TCFString Res(int16_t resourceID, int16_t index);

    // UTF-8 on this system; the encoding of every conversion from and to C and length-prefixed strings
    // that names no other.
    static CFStringEncoding DefaultEncoding();

    void Adopt(QString text) noexcept;

    const QString& Ref() const noexcept { return fText; }
    int32_t Length() const noexcept { return static_cast<int32_t>(fText.size()); }
    bool IsEmpty() const noexcept { return fText.isEmpty(); }
    UniChar CharacterAt(int32_t index) const;

    // Conversions out. `length` counts bytes or units without the terminator; the buffer holds
    // `length` + 1.
    // Always terminated: text that does not fit is cut before the first character that does not.
    char* UTF8(int32_t length, char* buffer) const;
    std::string UTF8() const;
    // In the default encoding, then Mac Roman; "<CANNOT DISPLAY>" (cut) when neither can hold it.
    char* CString(int32_t length, char* buffer) const;
    // True when the whole text fitted in the encoding; the buffer is "" otherwise.
    bool CStringWithEncoding(int32_t length, char* buffer, CFStringEncoding encoding) const;
    // A length-prefixed string of at most `length` (at most 255) bytes.
    unsigned char* PString(unsigned char* buffer, int32_t length = 255) const;
    UniChar* Unicode(int32_t count, UniChar* buffer) const;
    void HFSUniStr(HFSUniStr255& name) const;
    int32_t UTF8Length() const;
    // The bytes that the text needs in the encoding. Without `lossy` the count stops at the first
    // character that the encoding cannot hold; with it such characters count as "?". `external` adds a
    // byte-order mark for the UTF-16 forms.
    int32_t BytesNeededForEncoding(CFStringEncoding encoding, bool lossy, bool external) const;
    // The bytes in the encoding; characters it cannot hold become "?".
    std::string Bytes(CFStringEncoding encoding) const;
    // The text read as a number in `base`; `complete` tells whether the whole text was a number.
    int32_t ToLong(int32_t base = 10, bool* complete = nullptr) const;
    int64_t ToLongLong(int32_t base = 10, bool* complete = nullptr) const;

    // Search and comparison. Positions count UTF-16 units.
    CFRange Find(const TCFString& part, CFStringCompareFlags flags = 0) const;
    CFRange FindInRange(CFRange range, const TCFString& part, CFStringCompareFlags flags = 0) const;
    bool HasPrefix(const TCFString& prefix, bool caseInsensitive = false) const;
    // Case-blind.
    bool HasSuffix(const TCFString& suffix) const;
    // Whether it ends in one of them, case-blind.
    bool HasAnySuffix(std::initializer_list<const char*> suffixes) const;
    // -1, 0 or 1 in the order of names in a file list: numbers by value, case and width ignored. Without
    // `strict`, names that differ only in case or leading zeros compare 0.
    int FinderCompareTo(const TCFString& other, bool strict = false) const;
    CFRange CheckRange(const CFRange& range) const;

    friend bool operator==(const TCFString& a, const TCFString& b) noexcept { return a.fText == b.fText; }
    friend bool operator<(const TCFString& a, const TCFString& b) noexcept { return a.fText < b.fText; }

    // Derived strings.
    TCFString Substring(int32_t start, int32_t length) const;
    TCFString Substring(const CFRange& range) const;
    TCFString Replace(const CFRange& range, const TCFString& replacement) const;
    TCFString ReplaceSubstring(const TCFString& part, const TCFString& replacement,
                               CFStringCompareFlags flags = 0) const;
    // Puts each non-empty parameter in place of the first "^0", "^1", "^2", "^3" in that order.
    TCFString PlugParams(const TCFString& p0, const TCFString& p1 = Empty, const TCFString& p2 = Empty,
                         const TCFString& p3 = Empty) const;
    // The file extension with its "." (at most 13 characters after it), and the name without it.
    TCFString Suffix() const;
    TCFString RemoveSuffix() const;
    // A name that every file system here accepts: decomposed, at most `maxLength` UTF-16 units with the
    // extension kept, ":" and "/" made "_", never "." or "..", at most 255 bytes of UTF-8, cut between
    // characters.
    TCFString HFSName(int32_t maxLength = 255) const;
    TCFString Normalize(CFStringNormalizationForm form) const;
    TCFString Lowercase() const;
    TCFString Uppercase() const;
    // Percent-escapes the characters that a URL may not hold, except those of `leaveUnescaped`, and
    // those of `alsoEscape` as well; the bytes escaped are those of the encoding.
    TCFString GetStringByAddingPercentEscapes(const TCFString& leaveUnescaped, const TCFString& alsoEscape,
                                              CFStringEncoding encoding = kCFStringEncodingUTF8) const;

    TCFString& operator+=(const TCFString& other);
    friend TCFString operator+(const TCFString& a, const TCFString& b);

private:
    QString fText;
};

inline const TCFString TCFString::Empty{};

// The text conversions use when nothing else can be shown.
extern const unsigned char kCannotDisplayString[17];
extern const char kCannotDisplayCString[17];
extern const TCFString kCannotDisplayCFString;

// The text in quotes, for logs and test reports.
std::ostream& operator<<(std::ostream& out, const TCFString& text);

// For calls that take an optional text: null for the empty string.
const QString* StringRefOrNull(const TCFString& text);
