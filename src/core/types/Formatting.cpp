/*
 * Turns byte counts, disc addresses and version strings into text or packed numbers, and some of
 * them back. Size texts are a scaled number joined to a unit name from a string list, with the
 * smart forms choosing the unit by magnitude. Disc addresses are shifted by kLeadInOffset on the
 * way to minutes, seconds and frames, and shifted back on return. The functions keep no state
 * between calls.
 */
#include "core/types/Formatting.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Sizes are told in decimal units, as media and drives are sold: a DVD holds 4.7 GB.
constexpr int64_t kKilobyte = 1000;
constexpr int64_t kMegabyte = kKilobyte * 1000;
constexpr int64_t kGigabyte = kMegabyte * 1000;
constexpr int64_t kTerabyte = kGigabyte * 1000;
// The largest size the smart texts give in exact bytes; 10000 is the first told in kilobytes.
constexpr int64_t kExactBytesLimit = 9999;

TCFString UnitName(int16_t unit)
{
    return TCFString::Res(kUnitNamesListID, unit);
}

TCFString Decimals(double value, int16_t precision)
{
    return TCFString::CFPrintf("%.*f", precision, value);
}

// The number of BytesToString, before its unit.
double ScaledBytes(Int64 bytes, int16_t unit)
{
    switch (unit) {
    case kUnitTerabytes: return double(int64_t(bytes)) / double(kTerabyte);
    case kUnitGigabytes: return double(int64_t(bytes)) / double(kGigabyte);
    case kUnitMegabytes: return double(int64_t(bytes)) / double(kMegabyte);
    case kUnitKilobytes: return double(int64_t(bytes)) / double(kKilobyte);
    default: return double(int64_t(bytes));
    }
}

// The number with `decimals` decimals, less a fractional part of zeros.
TCFString Trimmed(double value, int16_t decimals)
{
    // Indexed by the number of decimals, so that must be 0 to 2. With one decimal, 4.0 becomes 4
    // while 4.7 stays.
    static const TCFString kZeroDecimals[] = {"", ".0", ".00"};
    return Decimals(value, decimals).ReplaceSubstring(kZeroDecimals[decimals], TCFString());
}

void ThreeBytes(int32_t frames, unsigned char out[3], bool bcd)
{
    const auto byte = [bcd](int32_t value) {
        const auto plain = static_cast<unsigned char>(value);
        return bcd ? Decimal2BCD(plain) : plain;
    };
    out[0] = byte(frames / kFramesPerMinute);
    out[1] = byte(frames % kFramesPerMinute / kFramesPerSecond);
    out[2] = byte(frames % kFramesPerSecond);
}

int32_t AbsoluteFrames(int32_t lba)
{
    // Addresses before the start of the frame count wrap to its high end: a sum of -1 becomes
    // kLeadInWrap - 1. HMSF2Long undoes this.
    const int32_t frames = lba + kLeadInOffset;
    return frames < 0 ? frames + kLeadInWrap : frames;
}

}  // namespace

// ---- Sizes ---------------------------------------------------------------------------------------

TCFString BytesDoubleToString(double value, int16_t precision, int16_t unit)
{
    return Decimals(value, precision) + UnitName(unit);
}

TCFString BytesToString(Int64 bytes, int16_t precision, int16_t unit)
{
    return BytesDoubleToString(ScaledBytes(bytes, unit), precision, unit);
}

TCFString BytesToMBString(Int64 bytes, int16_t precision)
{
    return BytesToString(bytes, precision, kUnitMegabytes);
}

TCFString BytesToMBString32(uint32_t bytes, int16_t precision)
{
    return BytesDoubleToString(double(bytes) / double(kMegabyte), precision, kUnitMegabytes);
}

TCFString BytesToKBString(int32_t bytes)
{
    // Integer division drops the remainder, so 10999 bytes read as 10, unlike the rounded megabyte
    // texts.
    return TCFString::CFPrintf("%d", int32_t(bytes / kKilobyte)) + UnitName(kUnitKilobytes);
}

TCFString Blocks512ToMBString(uint32_t blocks, int16_t precision)
{
    // The product is taken in floating point; in 32 bits it would wrap from 8388608 blocks on.
    return BytesDoubleToString(double(blocks) * 512.0 / double(kMegabyte), precision, kUnitMegabytes);
}

TCFString BytesToSmartMBString(Int64 bytes, bool exactBelow10K)
{
    if (bytes >= kTerabyte)
        return Trimmed(ScaledBytes(bytes, kUnitTerabytes), 1) + UnitName(kUnitTerabytes);
    if (bytes >= kGigabyte) {
        const double gigabytes = ScaledBytes(bytes, kUnitGigabytes);
        // Two decimals are kept only when the second says something: 4.75 stays, 4.70 becomes 4.7
        // and 4.00 becomes 4.
        const TCFString two = Decimals(gigabytes, 2);
        const TCFString number = two.HasSuffix("0") ? Trimmed(gigabytes, 1) : two;
        return number + UnitName(kUnitGigabytes);
    }
    if (bytes >= kMegabyte)
        return Trimmed(ScaledBytes(bytes, kUnitMegabytes), 1) + UnitName(kUnitMegabytes);
    if (exactBelow10K && bytes <= kExactBytesLimit)
        return TCFString::Int(bytes) + UnitName(kUnitBytes);
    return BytesToKBString(static_cast<int32_t>(static_cast<uint32_t>(uint64_t(int64_t(bytes)))));
}

TCFString BytesToSmartMBString32(uint32_t bytes)
{
    // Megabytes are the largest unit here, so the highest 32-bit size, 4294967295, reads as 4295
    // of them.
    if (bytes >= kMegabyte)
        return Trimmed(double(bytes) / double(kMegabyte), 1) + UnitName(kUnitMegabytes);
    if (bytes > kExactBytesLimit)
        return BytesToKBString(static_cast<int32_t>(bytes));
    return TCFString::CFPrintf("%u", bytes) + UnitName(kUnitBytes);
}

// One step is one unit of the smart text's last decimal: 0.1 TB, 0.01 GB, 0.1 MB, 1 KB, 1 byte. A size
// whose text was rounded up may need a second step before its text changes.
Int64 IncreaseBytesIfStringsAreEqual(Int64 bytes)
{
    const int64_t step = bytes >= kTerabyte         ? kTerabyte / 10
                         : bytes >= kGigabyte       ? kGigabyte / 100
                         : bytes >= kMegabyte       ? kMegabyte / 10
                         : bytes > kExactBytesLimit ? kKilobyte
                                                    : 1;
    // 1050000 and 1150000 both print as 1.1 MB, because the nearest doubles lie just above 1.05
    // and just below 1.15. The second step then reaches 1250000, which prints as 1.2. The
    // comparison uses the form with exact small sizes, so below 10000 a single byte changes the
    // text.
    const TCFString text = BytesToSmartMBString(bytes, true);
    Int64 next = bytes + step;
    if (BytesToSmartMBString(next, true) == text)
        next = next + step;
    return next;
}

// ---- Disc addresses --------------------------------------------------------------------------------

void AddTwoDigits(int16_t n, Str255 text)
{
    // Two digits are a minimum, not a limit: 100 minutes print in full, and even the longest
    // 16-bit number fits in eight bytes with its sign and terminator.
    char digits[8];
    std::snprintf(digits, sizeof digits, "%02d", n);
    unsigned char pascal[8];
    FWKctopstrcpy(pascal, digits);
    ConcatPStrings(text, pascal);
}

void SectorsToTime(int32_t sectors, Str255 out, bool withFrames)
{
    // A Pascal string keeps its length in the first byte; zero empties it, which the appending
    // calls below rely on. At 75 frames a second, 4667 sectors come out as 01:02:17.
    out[0] = 0;
    AddTwoDigits(static_cast<int16_t>(sectors / kFramesPerMinute), out);
    PAddChar(out, ':');
    AddTwoDigits(static_cast<int16_t>(sectors % kFramesPerMinute / kFramesPerSecond), out);
    if (withFrames) {
        PAddChar(out, ':');
        AddTwoDigits(static_cast<int16_t>(sectors % kFramesPerSecond), out);
    }
}

TCFString SectorsToTime(int32_t sectors, bool withFrames)
{
    Str255 text;
    SectorsToTime(sectors, text, withFrames);
    return TCFString(text, kCFStringEncodingASCII);
}

void SectorsToDiscLocation(int32_t lba, Str255 out, bool withFrames)
{
    // Address 0 therefore shows as the lead-in offset, not as zero time.
    SectorsToTime(lba + kLeadInOffset, out, withFrames);
}

TCFString SectorsToDiscLocation(int32_t lba, bool withFrames)
{
    return SectorsToTime(lba + kLeadInOffset, withFrames);
}

int32_t MSF2Long(const unsigned char msf[3])
{
    return HMSF2Long(msf, 0);
}

int32_t HMSF2Long(const unsigned char msf[3], unsigned char hours)
{
    // The marker for no address gives 0, which a caller cannot tell from the real address 0.
    if (msf[0] == kNoAddressMinute)
        return 0;
    const int32_t frames =
        ((int32_t(hours) * 60 + msf[0]) * 60 + msf[1]) * kFramesPerSecond + msf[2] - kLeadInOffset;
    // Minutes from 90 up, with no hours, are taken as wrapped addresses from before the start, so
    // they come back as negative numbers. With hours given, they count as plain time.
    return hours == 0 && msf[0] >= 90 ? frames - kLeadInWrap : frames;
}

void Long2MSF(int32_t lba, unsigned char out[3])
{
    ThreeBytes(AbsoluteFrames(lba), out, false);
}

unsigned char BCD2Decimal(unsigned char bcd)
{
    // Each half byte is one decimal digit: 0x45 gives 4 * 10 + 5 = 45.
    return static_cast<unsigned char>((bcd >> 4) * 10 + (bcd & 0x0F));
}

unsigned char Decimal2BCD(unsigned char value)
{
    // Only the last two digits fit, so 45 gives 0x45 but 123 gives 0x23.
    return static_cast<unsigned char>((value / 10 % 10) << 4 | value % 10);
}

int32_t BCD2Long(const unsigned char bcd[3])
{
    if (bcd[0] == kNoAddressMinute)
        return 0;
    return (BCD2Decimal(bcd[0]) * 60 + BCD2Decimal(bcd[1])) * kFramesPerSecond + BCD2Decimal(bcd[2]) -
           kLeadInOffset;
}

void Long2BCD(int32_t lba, unsigned char out[3])
{
    ThreeBytes(AbsoluteFrames(lba), out, true);
}

void Long2BCDOffset(int32_t offset, unsigned char out[3])
{
    // A distance, not an address: the sign is dropped and no lead-in is added. The absolute value
    // is taken in 64 bits because that of INT32_MIN does not fit in 32; the remainder turns that
    // one case into 0 and leaves the others as they are.
    ThreeBytes(static_cast<int32_t>(std::abs(int64_t(offset)) % (int64_t(INT32_MAX) + 1)), out, true);
}

// ---- Versions ------------------------------------------------------------------------------------

uint32_t VersionStrToNum(const char* text)
{
    constexpr uint32_t kRelease = 0x80;
    // Null, empty and digitless text all give 0x8000: version zero at release stage.
    if (!text || !*text)
        return kRelease << 8;
    const auto isDigit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
    const auto skipDot = [&text] {
        if (*text == '.')
            ++text;
    };
    // Leading text such as a "v" is passed over. For example, "10.5.2b3" gives 0x0A526003: major
    // 10 in binary, 5 and 2 as half bytes, 0x60 for b, then revision 3.
    while (*text && !isDigit(*text))
        ++text;
    uint32_t major = 0;
    for (; isDigit(*text); ++text)
        major = (major * 10 + uint32_t(*text - '0')) & 0xFF;
    uint32_t minor = 0, fix = 0;
    skipDot();
    if (isDigit(*text)) {
        // Minor and fix take one digit each and the dot between them is optional, so "1.52" reads
        // the same as "1.5.2".
        minor = uint32_t(*text++ - '0');
        skipDot();
        if (isDigit(*text)) {
            fix = uint32_t(*text++ - '0');
            skipDot();
        }
    }
    uint32_t stage = kRelease;
    // The test for the end of the text is needed because strchr also finds the terminating null,
    // which would move `text` past the end.
    if (const char* found = *text ? std::strchr("dabr", *text) : nullptr) {
        stage = uint32_t(found - "dabr" + 1) * 0x20;
        ++text;
    }
    skipDot();
    uint32_t revision = 0;
    // Decimal digits are packed as half bytes, so revision 12 is stored as 0x12; only the last two
    // survive.
    for (; isDigit(*text); ++text)
        revision = (revision * 16 + uint32_t(*text - '0')) & 0xFF;
    return major << 24 | (minor * 16 + fix) << 16 | stage << 8 | revision;
}

// ---- Formatting into a standard string --------------------------------------------------------------

int sprintf(std::string& out, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const int written = vsprintf(out, format, arguments);
    va_end(arguments);
    return written;
}

int vsprintf(std::string& out, const char* format, va_list arguments)
{
    // Cleared before the arguments are read, so none of them may point into `out`. A null format
    // or failed measurement leaves it empty and answers -1.
    out.clear();
    if (!format)
        return -1;
    va_list again;
    // The text is formatted twice, first to measure it and then to write it; a va_list can be
    // walked only once, so measuring uses a copy.
    va_copy(again, arguments);
    const int size = std::vsnprintf(nullptr, 0, format, again);
    va_end(again);
    if (size < 0)
        return -1;
    // The extra byte is room for the terminator that vsnprintf writes; the last resize takes it
    // off again.
    out.resize(static_cast<size_t>(size) + 1);
    std::vsnprintf(out.data(), out.size(), format, arguments);
    out.resize(static_cast<size_t>(size));
    return size;
}
