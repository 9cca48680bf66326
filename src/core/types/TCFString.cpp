/*
 * Keeps text as a QString of UTF-16 units and converts it at the edges: bytes come in through
 * Decoded and leave through TextEncoding::Encode. Searching, cutting and replacing work on the
 * units in between, so positions and lengths count units, not characters or bytes. Operations that
 * derive a string return a new one and leave the source as it was, and ranges are clipped to the
 * text instead of failing. Names are ordered by splitting them into units and comparing these in
 * passes of falling strength. The state shared between strings is a cache of resource texts behind
 * a mutex.
 */
#include "core/types/TCFString.h"

#include "core/LException.h"
#include "core/types/Formatting.h"
#include "core/types/TextEncoding.h"
#include "core/types/USafeFileName.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <ostream>
#include <vector>

// A Pascal string: the first byte is the length, 16, and the text follows without a terminator.
// The C form below has the same 16 characters and ends in a zero byte, so both arrays take 17
// bytes.
const unsigned char kCannotDisplayString[17] = {16,  '<', 'C', 'A', 'N', 'N', 'O', 'T', ' ',
                                                'D', 'I', 'S', 'P', 'L', 'A', 'Y', '>'};
const char kCannotDisplayCString[17] = "<CANNOT DISPLAY>";
const TCFString kCannotDisplayCFString(kCannotDisplayCString, kCFStringEncodingASCII);

namespace {

// A failed decoding gives the empty string, so callers cannot tell it from empty input.
TCFString Decoded(std::string_view bytes, CFStringEncoding encoding, bool external = false)
{
    auto text = TextEncoding::Decode(bytes, encoding, external);
    return text ? TCFString(std::move(*text)) : TCFString();
}

// Copies at most `limit` bytes of `bytes` into `buffer` and terminates it, cutting between characters
// of the encoding.
void CopyCut(std::string_view bytes, size_t limit, CFStringEncoding encoding, char* buffer)
{
    // `limit` leaves out the terminator, so the buffer must have room for limit + 1 bytes.
    const size_t length = encoding == kCFStringEncodingUTF8 ? TextEncoding::UTF8Cut(bytes, limit)
                                                            : std::min(bytes.size(), limit);
    std::memmove(buffer, bytes.data(), length);
    buffer[length] = 0;
}

size_t Limit(int32_t length)
{
    // Negative lengths become 0 first; cast directly, -1 would turn into the largest size_t and
    // lift the limit altogether.
    return static_cast<size_t>(std::max<int32_t>(length, 0));
}

// A format for one double: text, one conversion of f, e, g or a with flags, width and precision, and
// "%%". Anything else would read arguments that are not there.
bool IsOneDoubleFormat(const char* format)
{
    int conversions = 0;
    for (const char* at = format; *at; ++at) {
        if (*at != '%')
            continue;
        // Steps onto the character after the "%". If that is a second "%", the loop's own
        // increment then passes it, and the pair does not count as a conversion.
        ++at;
        if (*at == '%')
            continue;
        // The order is that of printf: flags, width, precision, length. A "*" for width or
        // precision is not skipped, so it fails the test below; it would make printf read an int
        // that is not passed.
        at += std::strspn(at, "-+ #0");
        at += std::strspn(at, "0123456789");
        if (*at == '.') {
            ++at;
            at += std::strspn(at, "0123456789");
        }
        if (*at == 'l')
            ++at;
        // The end of the string needs its own test, because strchr also finds the terminating zero
        // and would accept a format that ends in "%".
        if (!*at || !std::strchr("fFeEgGaA", *at))
            return false;
        ++conversions;
    }
    // "%.2f %%" has one conversion and passes; "100%%" has none and "%f %f" has two, so both are
    // refused.
    return conversions == 1;
}

// ---- The order of names -------------------------------------------------------------------------

enum class UnitKind { kPunctuation, kNumber, kLetter };

// One compared unit of a name: a run of digits, or one character with the marks that follow it.
struct NameUnit {
    UnitKind kind = UnitKind::kLetter;
    char32_t folded = 0;    // the character without case
    char32_t original = 0;  // the character as written
    std::string digits;     // a number without its leading zeros
    int leadingZeros = 0;
    std::u32string marks;  // accents and other combining marks
};

UnitKind KindOf(char32_t code)
{
    // Decimal digits do not reach this, since NameUnits gathers them into number units first.
    // Other numeric characters are ordered among the letters.
    return QChar::isLetter(code) || QChar::isNumber(code) ? UnitKind::kLetter : UnitKind::kPunctuation;
}

bool IsMark(char32_t code)
{
    const auto category = QChar::category(code);
    return category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
           category == QChar::Mark_Enclosing;
}

// Splits a name into compared units. "a007é" gives the letter a, a number with digits "7" and 2
// leading zeros, and the letter e with the acute accent in its marks.
std::vector<NameUnit> NameUnits(const TCFString& name)
{
    // Only what fits an HFSUniStr255 is compared, so names that differ only beyond their first 255
    // units count as equal.
    HFSUniStr255 limited;
    name.HFSUniStr(limited);
    // Compatibility decomposition folds widths and composed forms into one spelling.
    const QString text = QString(reinterpret_cast<const QChar*>(limited.unicode), limited.length)
                             .normalized(QString::NormalizationForm_KD);
    // Whole code points, so that a surrogate pair is classified and folded as one character.
    const QList<uint> codes = text.toUcs4();
    std::vector<NameUnit> units;
    for (qsizetype index = 0; index < codes.size();) {
        const char32_t code = codes[index];
        if (QChar::digitValue(code) >= 0) {
            NameUnit number;
            number.kind = UnitKind::kNumber;
            for (; index < codes.size() && QChar::digitValue(codes[index]) >= 0; ++index) {
                // digitValue also knows the digits of other scripts; storing them as '0' to '9'
                // lets the same number match in any of them.
                const int digit = QChar::digitValue(codes[index]);
                // Zeros count as leading until another digit has been seen: "100" keeps all its
                // digits, while "000" has empty digits and 3 leading zeros, which sorts it before
                // the other numbers.
                if (digit == 0 && number.digits.empty())
                    ++number.leadingZeros;
                else
                    number.digits.push_back(static_cast<char>('0' + digit));
            }
            units.push_back(std::move(number));
            continue;
        }
        ++index;
        // A mark at the very start has no unit to join, so it becomes a unit of its own.
        if (IsMark(code) && !units.empty()) {
            units.back().marks.push_back(code);
            continue;
        }
        NameUnit character;
        character.kind = KindOf(code);
        character.original = code;
        character.folded = QChar::toCaseFolded(code);
        units.push_back(std::move(character));
    }
    return units;
}

// Needs nothing but operator<, so it serves the kinds, sizes, characters and strings compared
// below.
template <class T>
int Sign(const T& a, const T& b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int CompareBase(const NameUnit& a, const NameUnit& b)
{
    // Unlike kinds follow the order of the UnitKind enumerators: punctuation, then numbers, then
    // letters. Reordering the enum would reorder names.
    if (a.kind != b.kind)
        return Sign(a.kind, b.kind);
    if (a.kind == UnitKind::kNumber) {
        // Without leading zeros the longer number is the larger, so "9" comes before "10". With
        // equal lengths, comparing the text gives the numeric order, and no run of digits is too
        // long for this.
        if (a.digits.size() != b.digits.size())
            return Sign(a.digits.size(), b.digits.size());
        return Sign(a.digits, b.digits);
    }
    return Sign(a.folded, b.folded);
}

// Meant for units that CompareBase found equal, so both are of the same kind. For numbers, fewer
// leading zeros come first: "1" before "01".
int CompareCase(const NameUnit& a, const NameUnit& b)
{
    if (a.kind == UnitKind::kNumber)
        return Sign(a.leadingZeros, b.leadingZeros);
    // Lower case first.
    return Sign(b.original, a.original);
}

// The order of two names and the strength of their first difference: 3 in the letters or numbers, 2 in
// the accents, 1 in case or leading zeros only.
int CompareNames(const TCFString& left, const TCFString& right)
{
    const std::vector<NameUnit> a = NameUnits(left), b = NameUnits(right);
    const size_t common = std::min(a.size(), b.size());
    // Each strength gets a pass over the whole name, so a different letter at the end outweighs a
    // different accent at the start.
    for (size_t i = 0; i < common; ++i)
        if (const int order = CompareBase(a[i], b[i]))
            return 3 * order;
    // When one name begins with the other, the shorter comes first. From here on both have the
    // same number of units, so `common` covers them entirely.
    if (a.size() != b.size())
        return 3 * Sign(a.size(), b.size());
    // "resume" and "résumé" agree in the first pass; here the empty marks of the second e sort
    // before the acute accent, and the answer is -2.
    for (size_t i = 0; i < common; ++i)
        if (const int order = Sign(a[i].marks, b[i].marks))
            return 2 * order;
    for (size_t i = 0; i < common; ++i)
        if (const int order = CompareCase(a[i], b[i]))
            return order;
    return 0;
}

// ---- Message texts --------------------------------------------------------------------------------

class ResourceStrings {
public:
    // Looks in the cache, loads on a miss and stores the result. It answers a copy, made while the
    // lock is still held, so no caller keeps a reference into the map.
    TCFString Get(int16_t resourceID, int16_t index)
    {
        {
            const std::lock_guard lock(fMutex);
            const TCFString& cached = fTexts[resourceID][index];
            // An empty entry means not loaded yet, since operator[] has just created it if it was
            // missing. A text that is really empty is therefore loaded again on each request.
            if (!cached.IsEmpty())
                return cached;
        }
        // Runs without the lock, so a slow load does not hold up other texts. Two threads may load
        // the same text at once; the later one then overwrites the entry.
        const TCFString loaded = Load(resourceID, index);
        const std::lock_guard lock(fMutex);
        fTexts[resourceID][index] = loaded;
        return loaded;
    }

private:
    static TCFString Load(int16_t resourceID, int16_t index)
    {
        // An index of 0 or less asks for a single string resource, which must exist, or this
        // throws. A missing entry of an indexed list gives an empty string instead.
        if (index <= 0) {
            auto text = platform::GetSingleString(resourceID);
            if (!text)
                LException::Throw(kErrNilPointer);
            return TCFString(std::move(*text));
        }
        auto text = platform::GetIndexedString(resourceID, index);
        return text ? TCFString(std::move(*text)) : TCFString();
    }

    std::mutex fMutex;
    std::map<int16_t, std::map<int16_t, TCFString>> fTexts;
};

ResourceStrings& TheResourceStrings()
{
    // The initialisation of a local static is thread-safe, and since the object is never deleted,
    // destructors of static objects can still ask for texts.
    static ResourceStrings* const strings = new ResourceStrings;  // lives until the program ends
    return *strings;
}

}  // namespace

// ---- Construction ---------------------------------------------------------------------------------

TCFString::TCFString(const QString& text) : fText(text) {}

TCFString::TCFString(QString&& text) noexcept : fText(std::move(text)) {}

TCFString::TCFString(const char* text, CFStringEncoding encoding)
{
    // A null pointer leaves the string empty.
    if (text)
        *this = Decoded(text, encoding);
}

TCFString::TCFString(const std::string& bytes, CFStringEncoding encoding)
    : TCFString(Decoded(bytes, encoding))
{
}

TCFString::TCFString(const unsigned char* pascal, CFStringEncoding encoding)
{
    // The length byte decides how much is read, at most 255 bytes, and no terminator is looked
    // for.
    if (pascal)
        *this = Decoded(std::string_view(reinterpret_cast<const char*>(pascal + 1), pascal[0]), encoding);
}

TCFString::TCFString(const UniChar* units, size_t count)
{
    if (units)
        fText = QString(reinterpret_cast<const QChar*>(units), static_cast<qsizetype>(count));
}

// The length is capped at the 255 units the name can hold, so a larger value cannot lead to
// reading past them.
TCFString::TCFString(const HFSUniStr255& name) : TCFString(name.unicode, std::min<size_t>(name.length, 255))
{
}

TCFString::TCFString(int16_t resourceID, int16_t index) : TCFString(Res(resourceID, index)) {}

TCFString::TCFString(double absoluteTime, CFDateFormatterStyle dateStyle, CFDateFormatterStyle timeStyle)
{
    // `absoluteTime` counts seconds from the start of 2001 in UTC, while Qt counts from 1970. The
    // gap is 11323 days of 86400 seconds; a time of 0 thus shows 1 January 2001, 00:00 UTC, in the
    // system's time zone.
    constexpr int64_t kSecondsFrom1970To2001 = 978307200;
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(
        static_cast<int64_t>((absoluteTime + double(kSecondsFrom1970To2001)) * 1000.0),
        QTimeZone::systemTimeZone());
    const QLocale locale = QLocale::system();
    const auto format = [](CFDateFormatterStyle style) {
        // Every style other than the short one gets Qt's long format; the "no style" case is
        // sorted out below before this is called.
        return style == kCFDateFormatterShortStyle ? QLocale::ShortFormat : QLocale::LongFormat;
    };
    QStringList parts;
    if (dateStyle != kCFDateFormatterNoStyle)
        parts << locale.toString(when.date(), format(dateStyle));
    if (timeStyle != kCFDateFormatterNoStyle)
        parts << locale.toString(when.time(), format(timeStyle));
    // With one part there is no separator, and with both styles off the text is empty.
    fText = parts.join(u' ');
}

TCFString TCFString::WithBytes(const unsigned char* bytes, int64_t count, CFStringEncoding encoding,
                               bool external)
{
    if (!bytes || count < 0)
        return {};
    return Decoded(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(count)),
                   encoding, external);
}

TCFString TCFString::CFPrintf(const char* format, ...)
{
    if (!format)
        return {};
    va_list arguments;
    va_start(arguments, format);
    std::string text;
    vsprintf(text, format, arguments);
    va_end(arguments);
    // The formatted bytes are read as UTF-8, so text arguments should be passed in that encoding.
    return Decoded(text, kCFStringEncodingUTF8);
}

TCFString TCFString::Int(const Int64& value)
{
    return QString::number(value.Value());
}

TCFString TCFString::Double(const double& value, const char* format)
{
    if (!format)
        format = "%f";
    // `format` goes to snprintf with exactly one double, so a format that asks for anything else
    // gives an empty string instead.
    if (!IsOneDoubleFormat(format))
        return {};
    // Enough for the largest double in "%f": a sign, 309 digits, the point and 6 decimals make 317
    // characters. A greater width or precision is cut at 511 by snprintf.
    char text[512];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(text, sizeof text, format, value);
#pragma GCC diagnostic pop
    return Decoded(text, kCFStringEncodingUTF8);
}

TCFString TCFString::Res(int16_t resourceID, int16_t index)
{
    return TheResourceStrings().Get(resourceID, index);
}

CFStringEncoding TCFString::DefaultEncoding()
{
    static const CFStringEncoding sDefaultEncoding = kCFStringEncodingUTF8;
    return sDefaultEncoding;
}

void TCFString::Adopt(QString text) noexcept
{
    fText = std::move(text);
}

UniChar TCFString::CharacterAt(int32_t index) const
{
    // Answers 0 outside the text, the same as for a zero unit within it.
    return index >= 0 && index < Length() ? fText[index].unicode() : UniChar(0);
}

// ---- Conversions out -------------------------------------------------------------------------------

char* TCFString::UTF8(int32_t length, char* buffer) const
{
    if (!buffer)
        return buffer;
    const std::string bytes = TextEncoding::Encode(fText, kCFStringEncodingUTF8, '?').value_or(std::string());
    // `length` does not count the terminator, so the buffer needs length + 1 bytes. A negative
    // length still writes the terminator.
    CopyCut(bytes, Limit(length), kCFStringEncodingUTF8, buffer);
    return buffer;
}

std::string TCFString::UTF8() const
{
    return TextEncoding::Encode(fText, kCFStringEncodingUTF8, '?').value_or(std::string());
}

char* TCFString::CString(int32_t length, char* buffer) const
{
    if (!buffer)
        return buffer;
    // Terminated first, so that an empty text or a length of 0 or less still leaves a valid C
    // string.
    buffer[0] = 0;
    if (IsEmpty() || length <= 0)
        return buffer;
    // No substitute character is given, so text that does not fit the encoding fails as a whole
    // and the placeholder is written instead, cut to the same limit: a length of 7 gives
    // "<CANNOT".
    const auto bytes = TextEncoding::Encode(fText, DefaultEncoding());
    if (bytes)
        CopyCut(*bytes, Limit(length), DefaultEncoding(), buffer);
    else
        CopyCut(kCannotDisplayCString, Limit(length), kCFStringEncodingASCII, buffer);
    return buffer;
}

bool TCFString::CStringWithEncoding(int32_t length, char* buffer, CFStringEncoding encoding) const
{
    if (!buffer)
        return false;
    // All or nothing, where CString cuts: on false the buffer holds an empty string, never part of
    // the text.
    buffer[0] = 0;
    if (IsEmpty())
        return true;
    const auto bytes = TextEncoding::Encode(fText, encoding);
    // A zero byte inside the text is refused because a C string would seem to end there. The limit
    // excludes the terminator, so the buffer needs length + 1 bytes.
    if (!bytes || bytes->size() > Limit(length) || bytes->find('\0') != std::string::npos)
        return false;
    std::memcpy(buffer, bytes->data(), bytes->size());
    buffer[bytes->size()] = 0;
    return true;
}

unsigned char* TCFString::PString(unsigned char* buffer, int32_t length) const
{
    if (!buffer)
        return buffer;
    buffer[0] = 0;
    if (IsEmpty())
        return buffer;
    // The length must fit the one byte at the front, hence 255 at most. The buffer needs one byte
    // more than the limit, for that length byte.
    const size_t limit = Limit(std::min<int32_t>(length, 255));
    char text[256];
    CString(static_cast<int32_t>(limit), text);
    // The text went through CString, so it has the default encoding, may be the placeholder, and
    // ends at its first zero byte.
    buffer[0] = static_cast<unsigned char>(std::strlen(text));
    std::memcpy(buffer + 1, text, buffer[0]);
    return buffer;
}

UniChar* TCFString::Unicode(int32_t count, UniChar* buffer) const
{
    if (!buffer)
        return buffer;
    // No terminator is written and the number of units copied is not reported, so a caller that
    // may ask for more than Length() has to work out the count itself.
    const auto copied = static_cast<size_t>(std::clamp<int32_t>(count, 0, Length()));
    std::memcpy(buffer, fText.utf16(), copied * sizeof(UniChar));
    return buffer;
}

void TCFString::HFSUniStr(HFSUniStr255& name) const
{
    int32_t length = std::min<int32_t>(Length(), 255);
    // A pair of surrogates stays whole.
    if (length == 255 && Length() > 255 && fText[254].isHighSurrogate())
        length = 254;
    // The units after `length` in the name keep what they held before; readers must go by the
    // length.
    name.length = static_cast<uint16_t>(length);
    Unicode(length, name.unicode);
}

int32_t TCFString::UTF8Length() const
{
    return static_cast<int32_t>(UTF8().size());
}

int32_t TCFString::BytesNeededForEncoding(CFStringEncoding encoding, bool lossy, bool external) const
{
    std::string converted;
    // The size is taken from `converted` and not from Encode's result, so after a failed
    // conversion it counts the bytes that had been put there.
    TextEncoding::Encode(fText, encoding, lossy ? '?' : 0, external, &converted);
    return static_cast<int32_t>(converted.size());
}

std::string TCFString::Bytes(CFStringEncoding encoding) const
{
    return TextEncoding::Encode(fText, encoding, '?').value_or(std::string());
}

int32_t TCFString::ToLong(int32_t base, bool* complete) const
{
    bool whole = false;
    const int64_t value = ToLongLong(base, &whole);
    // "3000000000" in base 10 gives 2147483647, and `complete` becomes false because the clamped
    // value differs from the one read.
    const int64_t clamped = std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
    if (complete)
        *complete = whole && clamped == value;
    return static_cast<int32_t>(clamped);
}

int64_t TCFString::ToLongLong(int32_t base, bool* complete) const
{
    char text[256];
    CString(255, text);
    char* end = text;
    // strtoll sets errno on overflow but does not clear it on success, so an older error would
    // otherwise make a good number look incomplete.
    errno = 0;
    const long long value = std::strtoll(text, &end, base);
    // "12 items" gives 12 with `complete` false, as `end` stops at the space. Text that CString
    // cannot encode arrives as the placeholder, which gives 0 and false.
    if (complete)
        *complete = *end == 0 && errno == 0;
    return value;
}

// ---- Search and comparison -------------------------------------------------------------------------

CFRange TCFString::Find(const TCFString& part, CFStringCompareFlags flags) const
{
    const CFRange found = FindInRange({0, Length()}, part, flags);
    // FindInRange reports a miss as {-1, -1}; here its length becomes 0, so callers can add it up
    // without a negative count.
    return found.location < 0 ? CFRange{-1, 0} : found;
}

CFRange TCFString::FindInRange(CFRange range, const TCFString& part, CFStringCompareFlags flags) const
{
    range = CheckRange(range);
    const QStringView within = QStringView(fText).mid(range.location, range.length);
    const QStringView wanted(part.fText);
    const auto sensitivity = (flags & kCFCompareCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    qsizetype at = -1;
    // An empty part is never found, not even in an empty text.
    if (!wanted.isEmpty() && wanted.size() <= within.size()) {
        const bool backwards = flags & kCFCompareBackwards;
        if (flags & kCFCompareAnchored) {
            if (backwards ? within.endsWith(wanted, sensitivity) : within.startsWith(wanted, sensitivity))
                at = backwards ? within.size() - wanted.size() : 0;
        } else {
            at = backwards ? within.lastIndexOf(wanted, -1, sensitivity)
                           : within.indexOf(wanted, 0, sensitivity);
        }
    }
    if (at < 0)
        return {-1, -1};
    // `at` counts from the start of the range, so the range's location is added: "b" in "abcabc"
    // within {2, 4} is found at 2 of "cabc", which is 4 in the whole text.
    return {range.location + static_cast<int32_t>(at), part.Length()};
}

bool TCFString::HasPrefix(const TCFString& prefix, bool caseInsensitive) const
{
    // An empty prefix matches every text, whereas HasSuffix answers false for an empty suffix
    // because Find does not find one.
    if (Length() < prefix.Length())
        return false;
    return QStringView(fText)
               .left(prefix.Length())
               .compare(prefix.fText, caseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
}

bool TCFString::HasSuffix(const TCFString& suffix) const
{
    // Anchored and backwards together tie the match to the end of the text; case is always ignored
    // here.
    return Find(suffix, kCFCompareCaseInsensitive | kCFCompareBackwards | kCFCompareAnchored).location >= 0;
}

bool TCFString::HasAnySuffix(std::initializer_list<const char*> suffixes) const
{
    return std::any_of(suffixes.begin(), suffixes.end(),
                       [this](const char* suffix) { return HasSuffix(TCFString(suffix)); });
}

int TCFString::FinderCompareTo(const TCFString& other, bool strict) const
{
    // Without `strict`, a difference in case or leading zeros alone counts as equal: "File1" and
    // "file01" give 0. Accents still count, at strength 2.
    const int order = CompareNames(*this, other);
    if (!strict && (order == 1 || order == -1))
        return 0;
    return std::clamp(order, -1, 1);
}

CFRange TCFString::CheckRange(const CFRange& range) const
{
    const int64_t length = Length();
    // Computed in 64 bits, so that adding a negative location to the length cannot overflow.
    int64_t location = range.location, count = range.length;
    if (location < 0) {
        // The part before the text is taken off the length: {-2, 5} in 10 units becomes {0, 3}.
        count += location;
        location = 0;
    } else if (location >= length) {
        // A range that starts at or past the end becomes empty on the last unit: {12, 3} in 10
        // units gives {9, 0}.
        location = std::max<int64_t>(length - 1, 0);
        count = 0;
    }
    count = std::clamp<int64_t>(count, 0, length - location);
    return {static_cast<int32_t>(location), static_cast<int32_t>(count)};
}

// ---- Derived strings --------------------------------------------------------------------------------

TCFString TCFString::Substring(int32_t start, int32_t length) const
{
    return Substring(CFRange{start, length});
}

TCFString TCFString::Substring(const CFRange& range) const
{
    const CFRange within = CheckRange(range);
    return fText.mid(within.location, within.length);
}

TCFString TCFString::Replace(const CFRange& range, const TCFString& replacement) const
{
    // CheckRange is not used here, because it moves a location at the end back onto the last unit,
    // and text could then not be appended.
    if (range.location < 0 || range.length < 0)
        return *this;
    // A range at the end inserts there.
    const int32_t location = std::min(range.location, Length());
    // Comparing with what is left after `location` avoids the sum of location and length, which
    // could overflow for a very large length.
    const int32_t count = std::min(range.length, Length() - location);
    QString text = fText;
    text.replace(location, count, replacement.fText);
    return text;
}

TCFString TCFString::ReplaceSubstring(const TCFString& part, const TCFString& replacement,
                                      CFStringCompareFlags flags) const
{
    // Replaces one occurrence: the first, or the last with kCFCompareBackwards.
    const CFRange found = Find(part, flags);
    return found.location < 0 ? *this : Replace(found, replacement);
}

TCFString TCFString::PlugParams(const TCFString& p0, const TCFString& p1, const TCFString& p2,
                                const TCFString& p3) const
{
    static const TCFString kMarkers[4] = {"^0", "^1", "^2", "^3"};
    const TCFString* const parameters[4] = {&p0, &p1, &p2, &p3};
    TCFString text = *this;
    // In turn from "^0" to "^3", each marker is replaced at its first occurrence. An empty
    // parameter leaves its marker standing.
    for (int i = 0; i < 4; ++i)
        if (!parameters[i]->IsEmpty())
            text = text.ReplaceSubstring(kMarkers[i], *parameters[i]);
    return text;
}

namespace {

constexpr int32_t kMaxExtensionLength = 13;

// Where the extension's "." stands, or -1.
int32_t ExtensionDot(const TCFString& name)
{
    // The last dot counts: in "archive.tar.gz" it is at 11, so the extension is ".gz". With more
    // than 13 units after it, the dot is taken as part of the name.
    const int32_t dot = name.Find(".", kCFCompareBackwards).location;
    if (dot < 0 || name.Length() - dot - 1 > kMaxExtensionLength)
        return -1;
    return dot;
}

// The first `count` units of `text`, not splitting a pair of surrogates.
QString LeftUnits(const QString& text, qsizetype count)
{
    // The result can be one unit shorter than asked, since half a pair would not be a valid
    // character.
    if (count > 0 && count < text.size() && text[count - 1].isHighSurrogate())
        --count;
    return text.left(std::max<qsizetype>(count, 0));
}

}  // namespace

TCFString TCFString::Suffix() const
{
    const int32_t dot = ExtensionDot(*this);
    // The dot belongs to the suffix, so RemoveSuffix and Suffix together give back the name
    // whenever RemoveSuffix cuts.
    return dot < 0 ? TCFString() : Substring(dot, Length() - dot);
}

TCFString TCFString::RemoveSuffix() const
{
    const int32_t dot = ExtensionDot(*this);
    // A space after the dot speaks against an extension: "Vol. 2" has its dot at 3 and its space
    // at 4, and stays whole.
    if (dot < 0 || Find(" ", kCFCompareBackwards).location > dot)
        return *this;
    return Substring(0, dot);
}

TCFString TCFString::HFSName(int32_t maxLength) const
{
    // Decomposed before it is measured, because an accented letter may take more units afterwards
    // and the limit applies to that form.
    const TCFString decomposed = Normalize(kCFStringNormalizationFormD);
    QString name = decomposed.fText;
    // Shortens the front and keeps the extension: "longfilename.txt" with a limit of 10 becomes
    // "longfi.txt". An extension that would fill the limit alone is cut like the rest, and a limit
    // of 0 or less means none.
    if (maxLength > 0 && maxLength < decomposed.Length()) {
        const TCFString extension = decomposed.Suffix();
        if (extension.Length() > 0 && extension.Length() < maxLength)
            name = LeftUnits(name, maxLength - extension.Length()) + extension.fText;
        else
            name = LeftUnits(name, maxLength);
    }
    name.replace(u':', u'_');
    if (name.isEmpty())
        return name;
    return USafeFileName::Make(name);
}

TCFString TCFString::Normalize(CFStringNormalizationForm form) const
{
    // Indexed by `form`, so the entries must stay in the order of the constants D, KD, C, KC; a
    // value outside them returns the text unchanged.
    static constexpr QString::NormalizationForm kForms[] = {
        QString::NormalizationForm_D, QString::NormalizationForm_KD, QString::NormalizationForm_C,
        QString::NormalizationForm_KC};
    if (form < kCFStringNormalizationFormD || form > kCFStringNormalizationFormKC)
        return *this;
    return fText.normalized(kForms[form]);
}

TCFString TCFString::Lowercase() const
{
    return fText.toLower();
}

TCFString TCFString::Uppercase() const
{
    return fText.toUpper();
}

TCFString TCFString::GetStringByAddingPercentEscapes(const TCFString& leaveUnescaped,
                                                     const TCFString& alsoEscape,
                                                     CFStringEncoding encoding) const
{
    // "%" is among the legal characters, so escapes already in the text are kept as they are
    // unless `alsoEscape` names it.
    static const QString kLegal = QStringLiteral("-_.!~*'();/?:@&=+$,%#");
    QString escaped;
    for (qsizetype index = 0; index < fText.size();) {
        // Both halves of a surrogate pair go to the encoder together; one half alone is no
        // character.
        const qsizetype count = fText[index].isHighSurrogate() && index + 1 < fText.size() ? 2 : 1;
        const QString character = fText.mid(index, count);
        index += count;
        const QChar first = character[0];
        // The limit to ASCII is needed because isLetterOrNumber also accepts letters such as "é",
        // which must be escaped.
        const bool legal =
            count == 1 && first.unicode() < 0x80 && (first.isLetterOrNumber() || kLegal.contains(first));
        // `leaveUnescaped` wins over `alsoEscape` for a character that is in both.
        if (leaveUnescaped.fText.contains(character) || (legal && !alsoEscape.fText.contains(character))) {
            escaped += character;
            continue;
        }
        const auto bytes = TextEncoding::Encode(character, encoding);
        // One character that the encoding lacks empties the whole result.
        if (!bytes)
            return {};
        // One escape for each byte: in UTF-8 a space gives "%20" and "é" gives "%C3%A9". The cast
        // to uint8_t keeps bytes from 0x80 up from turning negative where char is signed.
        for (const char byte : *bytes)
            escaped += u'%' + QStringLiteral("%1").arg(uint8_t(byte), 2, 16, QChar(u'0')).toUpper();
    }
    return escaped;
}

TCFString& TCFString::operator+=(const TCFString& other)
{
    fText += other.fText;
    return *this;
}

TCFString operator+(const TCFString& a, const TCFString& b)
{
    return a.fText + b.fText;
}

std::ostream& operator<<(std::ostream& out, const TCFString& text)
{
    return out << '"' << text.UTF8() << '"';
}

const QString* StringRefOrNull(const TCFString& text)
{
    // The pointer should not outlive `text`, so do not keep one taken from a temporary.
    return text.IsEmpty() ? nullptr : &text.Ref();
}
