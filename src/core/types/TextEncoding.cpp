/*
 * Converts between QString text and bytes in Mac Roman, Latin-1, ASCII, UTF-8 and UTF-16. Decode
 * takes one path per encoding and gives nothing when the bytes do not fit it. Encode walks the
 * text, joins surrogate pairs and hands each character to EncodeCharacter, which either appends
 * its bytes or refuses it; UTF-8 text without lone surrogates skips that walk. No state is kept
 * between calls.
 */
#include "core/types/TextEncoding.h"

#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <array>
#include <cstring>

namespace TextEncoding {
namespace {

// The characters of the Mac Roman bytes 0x80 to 0xFF; the bytes below are ASCII.
constexpr std::array<char16_t, 128> kMacRomanHigh = {
    0x00C4, 0x00C5, 0x00C7, 0x00C9, 0x00D1, 0x00D6, 0x00DC, 0x00E1, 0x00E0, 0x00E2, 0x00E4, 0x00E3, 0x00E5,
    0x00E7, 0x00E9, 0x00E8, 0x00EA, 0x00EB, 0x00ED, 0x00EC, 0x00EE, 0x00EF, 0x00F1, 0x00F3, 0x00F2, 0x00F4,
    0x00F6, 0x00F5, 0x00FA, 0x00F9, 0x00FB, 0x00FC, 0x2020, 0x00B0, 0x00A2, 0x00A3, 0x00A7, 0x2022, 0x00B6,
    0x00DF, 0x00AE, 0x00A9, 0x2122, 0x00B4, 0x00A8, 0x2260, 0x00C6, 0x00D8, 0x221E, 0x00B1, 0x2264, 0x2265,
    0x00A5, 0x00B5, 0x2202, 0x2211, 0x220F, 0x03C0, 0x222B, 0x00AA, 0x00BA, 0x03A9, 0x00E6, 0x00F8, 0x00BF,
    0x00A1, 0x00AC, 0x221A, 0x0192, 0x2248, 0x2206, 0x00AB, 0x00BB, 0x2026, 0x00A0, 0x00C0, 0x00C3, 0x00D5,
    0x0152, 0x0153, 0x2013, 0x2014, 0x201C, 0x201D, 0x2018, 0x2019, 0x00F7, 0x25CA, 0x00FF, 0x0178, 0x2044,
    0x20AC, 0x2039, 0x203A, 0xFB01, 0xFB02, 0x2021, 0x00B7, 0x201A, 0x201E, 0x2030, 0x00C2, 0x00CA, 0x00C1,
    0x00CB, 0x00C8, 0x00CD, 0x00CE, 0x00CF, 0x00CC, 0x00D3, 0x00D4, 0xF8FF, 0x00D2, 0x00DA, 0x00DB, 0x00D9,
    0x0131, 0x02C6, 0x02DC, 0x00AF, 0x02D8, 0x02D9, 0x02DA, 0x00B8, 0x02DD, 0x02DB, 0x02C7,
};

// Inverts kMacRomanHigh by a linear search, so the position in the table is the byte minus 0x80: a
// unit found at index 14 gives 0x8E. Decode indexes the same table, so reordering it changes both
// directions.
std::optional<uint8_t> MacRomanByte(char16_t unit)
{
    if (unit < 0x80)
        return static_cast<uint8_t>(unit);
    const auto found = std::find(kMacRomanHigh.begin(), kMacRomanHigh.end(), unit);
    if (found == kMacRomanHigh.end())
        return std::nullopt;
    return static_cast<uint8_t>(0x80 + (found - kMacRomanHigh.begin()));
}

enum class Order { Big, Little };

constexpr Order kHostOrder = QSysInfo::ByteOrder == QSysInfo::BigEndian ? Order::Big : Order::Little;

// Only an odd byte count is refused: lone surrogates are kept as they stand, and empty input gives
// empty text.
std::optional<QString> DecodeUTF16(std::string_view bytes, Order order, bool external)
{
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    const auto unitAt = [&](size_t index, Order in) {
        const auto high = static_cast<uint8_t>(bytes[index]), low = static_cast<uint8_t>(bytes[index + 1]);
        return in == Order::Big ? char16_t(high << 8 | low) : char16_t(low << 8 | high);
    };
    size_t start = 0;
    // The mark overrides the order passed in: FF FE 41 00 selects Little, and reading starts at
    // byte 2 with 0x0041. Without a mark the caller's order stands.
    if (external && bytes.size() >= 2) {
        if (unitAt(0, Order::Big) == 0xFEFF) {
            order = Order::Big;
            start = 2;
        } else if (unitAt(0, Order::Little) == 0xFEFF) {
            order = Order::Little;
            start = 2;
        }
    }
    QString text;
    text.reserve(static_cast<qsizetype>((bytes.size() - start) / 2));
    for (size_t index = start; index < bytes.size(); index += 2)
        text.append(QChar(unitAt(index, order)));
    return text;
}

std::optional<QString> DecodeUTF8(std::string_view bytes, bool external)
{
    if (external && bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    // ConvertInitialBom keeps a leading mark as U+FEFF, so the only mark dropped is the one
    // removed above for external data.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
    // decode() returns a lazy object, and the conversion runs when it is assigned to the QString.
    // With auto here, hasError() would be asked before any byte was converted.
    QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// Appends the bytes of one character (`code`, made of `units`); false when the encoding cannot hold it.
bool HasLoneSurrogate(const QString& text)
{
    for (qsizetype index = 0; index < text.size(); ++index) {
        if (!text[index].isSurrogate())
            continue;
        if (!text[index].isHighSurrogate() || index + 1 >= text.size() || !text[index + 1].isLowSurrogate())
            return true;
        // Steps over the low half of a valid pair, which the next turn would otherwise take for a
        // lone surrogate.
        ++index;
    }
    return false;
}

// Refuses before it writes, so `out` is unchanged on false and Encode can put a loss byte there
// instead. Only UTF-8 needs `lone`: ASCII, Latin-1 and Mac Roman turn surrogates down by value,
// and UTF-16 writes them as they are.
bool EncodeCharacter(char32_t code, QStringView units, CFStringEncoding encoding, bool lone, std::string& out)
{
    switch (encoding) {
    case kCFStringEncodingUTF8: {
        if (lone)
            return false;
        const QByteArray bytes = units.toUtf8();
        out.append(bytes.constData(), static_cast<size_t>(bytes.size()));
        return true;
    }
    case kCFStringEncodingASCII:
        if (code >= 0x80)
            return false;
        out.push_back(static_cast<char>(code));
        return true;
    case kCFStringEncodingISOLatin1:
        if (code >= 0x100)
            return false;
        out.push_back(static_cast<char>(code));
        return true;
    case kCFStringEncodingMacRoman: {
        // Checked before the narrowing cast, which would turn 0x10041 into 0x0041 and write the
        // letter A.
        if (code > 0xFFFF)
            return false;
        const auto byte = MacRomanByte(static_cast<char16_t>(code));
        if (!byte)
            return false;
        out.push_back(static_cast<char>(*byte));
        return true;
    }
    // Takes kCFStringEncodingUnicode in host order besides the two fixed orders. An unknown
    // encoding would land here too, which is why Encode asks IsKnown first.
    default: {
        const Order order = encoding == kCFStringEncodingUTF16BE   ? Order::Big
                            : encoding == kCFStringEncodingUTF16LE ? Order::Little
                                                                   : kHostOrder;
        for (const QChar unit : units) {
            const char16_t value = unit.unicode();
            const char high = static_cast<char>(value >> 8), low = static_cast<char>(value & 0xFF);
            out.push_back(order == Order::Big ? high : low);
            out.push_back(order == Order::Big ? low : high);
        }
        return true;
    }
    }
}

}  // namespace

// An encoding added here also needs a case in EncodeCharacter, or it is written as host-order
// UTF-16, and one in Decode, or it never decodes.
bool IsKnown(CFStringEncoding encoding)
{
    switch (encoding) {
    case kCFStringEncodingMacRoman:
    case kCFStringEncodingUnicode:
    case kCFStringEncodingISOLatin1:
    case kCFStringEncodingASCII:
    case kCFStringEncodingUTF8:
    case kCFStringEncodingUTF16BE:
    case kCFStringEncodingUTF16LE: return true;
    default: return false;
    }
}

std::optional<QString> Decode(std::string_view bytes, CFStringEncoding encoding, bool external)
{
    switch (encoding) {
    case kCFStringEncodingUTF8: return DecodeUTF8(bytes, external);
    case kCFStringEncodingASCII:
        if (std::any_of(bytes.begin(), bytes.end(), [](char byte) { return uint8_t(byte) >= 0x80; }))
            return std::nullopt;
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    case kCFStringEncodingISOLatin1:
        return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
    case kCFStringEncodingMacRoman: {
        QString text;
        text.reserve(static_cast<qsizetype>(bytes.size()));
        for (const char byte : bytes) {
            const auto value = static_cast<uint8_t>(byte);
            text.append(QChar(value < 0x80 ? char16_t(value) : kMacRomanHigh[value - 0x80]));
        }
        return text;
    }
    case kCFStringEncodingUnicode: return DecodeUTF16(bytes, kHostOrder, external);
    // The fixed orders pass false for `external`, so a leading mark in that order stays in the
    // text as U+FEFF.
    case kCFStringEncodingUTF16BE: return DecodeUTF16(bytes, Order::Big, false);
    case kCFStringEncodingUTF16LE: return DecodeUTF16(bytes, Order::Little, false);
    default: return std::nullopt;
    }
}

std::optional<std::string> Encode(const QString& text, CFStringEncoding encoding, char lossByte,
                                  bool external, std::string* converted)
{
    std::string out;
    if (!IsKnown(encoding)) {
        if (converted)
            converted->clear();
        return std::nullopt;
    }
    // Paths and names go through here all the time: text without a lone surrogate converts whole, to
    // the bytes it gives character by character.
    if (encoding == kCFStringEncodingUTF8 && !HasLoneSurrogate(text)) {
        const QByteArray bytes = text.toUtf8();
        out.assign(bytes.constData(), static_cast<size_t>(bytes.size()));
        if (converted)
            *converted = out;
        return out;
    }
    // Written in host order through the UTF-16 branch, so that Decode with `external` recognises
    // the order and drops the mark again.
    if (external && encoding == kCFStringEncodingUnicode)
        EncodeCharacter(0xFEFF, u"\uFEFF", encoding, false, out);
    for (qsizetype index = 0; index < text.size();) {
        const QChar unit = text[index];
        qsizetype count = 1;
        char32_t code = unit.unicode();
        bool lone = unit.isSurrogate();
        if (unit.isHighSurrogate() && index + 1 < text.size() && text[index + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(unit, text[index + 1]);
            count = 2;
            lone = false;
        }
        // A surrogate pair counts as one character and costs one loss byte, not two: with '?' a
        // pair written to ASCII becomes a single '?'.
        if (!EncodeCharacter(code, QStringView(text).mid(index, count), encoding, lone, out)) {
            if (lossByte == 0) {
                if (converted)
                    *converted = std::move(out);
                return std::nullopt;
            }
            out.push_back(lossByte);
        }
        index += count;
    }
    if (converted)
        *converted = out;
    return out;
}

size_t UTF8Cut(std::string_view bytes, size_t limit)
{
    if (bytes.size() <= limit)
        return bytes.size();
    // bytes[cut] is the first byte left out, and it exists because the size exceeds the limit.
    // While it is a continuation byte the cut would split a character, so it moves back: for 61 C3
    // A9 with limit 2, A9 moves it to 1, where C3 ends the loop.
    size_t cut = limit;
    while (cut > 0 && (static_cast<uint8_t>(bytes[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

}  // namespace TextEncoding
