/*
 * Turns the raw bytes of a DVB text into a string by way of iconv. DecodeDVBText asks SelectTable
 * for the encoding, the form and the start of the text, strips the control codes in the way that
 * suits the form, and lets Convert produce UTF-8. Text in the HZ table first goes through
 * HZToEUCCN, since it is converted as GB2312. A failed conversion gives kCannotDecodeText, while a
 * text with nothing left in it gives an empty string. ReadDVBText fetches the bytes from a BitIO
 * and then takes the same path.
 */
#include "media/streams/ts/DVBText.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// How a table's bytes go to text.
enum class Form { SingleByte, TwoByte, UTF8 };

// The defaults are themselves a choice: SelectTable returns them unchanged for text without a
// selector.
struct CharacterTable {
    const char* encoding = "ISO_6937";  // an iconv name; null for HZ
    Form form = Form::SingleByte;
    size_t textStart = 0;
};

constexpr uint8_t kFirstTextByte = 0x20;
constexpr uint8_t kLineBreakCode = 0x8A;
constexpr uint16_t kLineBreakUnit = 0xE08A;
constexpr uint8_t kFirstControlCode = 0x80;
constexpr uint8_t kLastControlCode = 0x9F;
constexpr uint16_t kFirstControlUnit = 0xE080;
constexpr uint16_t kLastControlUnit = 0xE09F;

constexpr const char* kISO8859[] = {nullptr,      "ISO-8859-1",  "ISO-8859-2",  "ISO-8859-3",
                                    "ISO-8859-4", "ISO-8859-5",  "ISO-8859-6",  "ISO-8859-7",
                                    "ISO-8859-8", "ISO-8859-9",  "ISO-8859-10", "ISO-8859-11",
                                    nullptr,      "ISO-8859-13", "ISO-8859-14", "ISO-8859-15"};

// The table that the first byte selects. Without a selector the text is in the default table of
// EN 300 468, which is ISO/IEC 6937 with its non-spacing accents.
CharacterTable SelectTable(std::span<const uint8_t> text)
{
    if (text.empty() || text[0] >= kFirstTextByte)
        return {};
    const uint8_t selector = text[0];
    // The numbering is shifted by 4: 0x01 picks ISO-8859-5 and 0x07 picks ISO-8859-11. Below, 0x09
    // to 0x0B pick parts 13 to 15, which steps over the empty part 12.
    if (selector >= 0x01 && selector <= 0x07)
        return {kISO8859[selector + 4], Form::SingleByte, 1};
    if (selector >= 0x09 && selector <= 0x0B)
        return {kISO8859[selector + 4], Form::SingleByte, 1};
    switch (selector) {
    case 0x10: {
        // A text too short for its table number has no text.
        if (text.size() < 3)
            return {"ISO-8859-1", Form::SingleByte, text.size()};
        // The part number is big-endian: the bytes 10 00 02 pick ISO-8859-2, and the text begins
        // at the fourth byte. Parts 0 and 12 and numbers from 16 up have no name in the list and
        // fall back to ISO-8859-1.
        const unsigned part = unsigned(text[1]) << 8 | text[2];
        const char* name = part < std::size(kISO8859) ? kISO8859[part] : nullptr;
        return {name ? name : "ISO-8859-1", Form::SingleByte, 3};
    }
    case 0x11: return {"UTF-16BE", Form::TwoByte, 1};
    case 0x12: return {"EUC-KR", Form::TwoByte, 1};
    case 0x13: return {nullptr, Form::TwoByte, 1};
    case 0x14: return {"BIG5", Form::TwoByte, 1};
    case 0x15: return {"UTF-8", Form::UTF8, 1};
    default: return {"ISO-8859-1", Form::SingleByte, 1};
    }
}

// Single-byte tables: 0x8A is a line break, the other codes from 0x80 to 0x9F mark emphasis.
std::string WithoutByteControls(std::span<const uint8_t> text)
{
    std::string kept;
    kept.reserve(text.size());
    for (const uint8_t byte : text) {
        if (byte == kLineBreakCode)
            kept += '\n';
        else if (byte < kFirstControlCode || byte > kLastControlCode)
            kept += char(byte);
    }
    return kept;
}

// Two-byte tables: the same codes from 0xE080 to 0xE09F; a trailing odd byte is no character. A line
// break is one unit in UTF-16 and one byte in the multi-byte encodings.
std::string WithoutUnitControls(std::span<const uint8_t> text, bool utf16)
{
    std::string kept;
    kept.reserve(text.size());
    for (size_t i = 0; i + 1 < text.size(); i += 2) {
        const uint16_t unit = uint16_t(text[i] << 8 | text[i + 1]);
        if (unit == kLineBreakUnit) {
            // UTF-16BE needs the pair 00 0A; without the zero byte, each later character would be
            // read one byte out of step.
            if (utf16)
                kept += '\0';
            kept += '\n';
        } else if (unit < kFirstControlUnit || unit > kLastControlUnit) {
            kept += char(text[i]);
            kept += char(text[i + 1]);
        }
    }
    return kept;
}

// Code points U+0080 to U+009F in UTF-8 are the control codes of the single-byte tables.
QString WithoutCharacterControls(const QString& text)
{
    QString kept;
    kept.reserve(text.size());
    for (const QChar c : text) {
        if (c.unicode() == kLineBreakCode)
            kept += QChar('\n');
        else if (c.unicode() < kFirstControlCode || c.unicode() > kLastControlCode)
            kept += c;
    }
    return kept;
}

std::optional<QString> Convert(const std::string& bytes, const char* encoding)
{
    const iconv_t converter = iconv_open("UTF-8", encoding);
    if (converter == iconv_t(-1))
        return std::nullopt;
    // Every character of these encodings takes at most 4 bytes of UTF-8 and at least 1 byte of input.
    std::vector<char> out(bytes.size() * 4 + 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* outAt = out.data();
    size_t outLeft = out.size();
    // A result of -1 covers an invalid or incomplete sequence. After a full pass, the call with
    // null input makes iconv write out anything it still holds back, so the text does not lose its
    // end. The converter is closed before the outcome is looked at, on success and failure alike.
    const size_t result = iconv(converter, &in, &inLeft, &outAt, &outLeft);
    const bool flushed =
        result != size_t(-1) && iconv(converter, nullptr, nullptr, &outAt, &outLeft) != size_t(-1);
    iconv_close(converter);
    if (!flushed || inLeft != 0)
        return std::nullopt;
    return QString::fromUtf8(out.data(), qsizetype(outAt - out.data()));
}

bool IsHZByte(uint8_t byte)
{
    return byte >= 0x21 && byte <= 0x7E;
}

}  // namespace

// Walks the bytes with one piece of state, whether a GB section is open. "~{VP~}" opens the
// section, turns 56 50 into D6 D0 by setting the top bit of both bytes, and closes it again.
std::optional<std::string> HZToEUCCN(std::span<const uint8_t> bytes)
{
    std::string out;
    bool inGB = false;
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t byte = bytes[i];
        // The escape test comes before the pair test because '~' is 0x7E, which IsHZByte accepts
        // as well; otherwise the closing "~}" would be taken for a character.
        if (byte == '~' && i + 1 < bytes.size()) {
            const uint8_t next = bytes[i + 1];
            if (next == '~' && !inGB)
                out += '~';
            else if (next == '{')
                inGB = true;
            else if (next == '}')
                inGB = false;
            else if (next != '\n')
                return std::nullopt;
            i += 2;
        } else if (byte >= 0x80) {
            if (i + 1 >= bytes.size() || bytes[i + 1] < 0x80)
                return std::nullopt;
            out += char(byte);
            out += char(bytes[i + 1]);
            i += 2;
        } else if (inGB && IsHZByte(byte)) {
            if (i + 1 >= bytes.size() || !IsHZByte(bytes[i + 1]))
                return std::nullopt;
            out += char(byte | 0x80);
            out += char(bytes[i + 1] | 0x80);
            i += 2;
        } else if (byte == '~') {
            // Only a '~' that is the last byte, outside a GB section, gets here; its second half
            // is missing.
            return std::nullopt;
        } else {
            out += char(byte);
            ++i;
        }
    }
    return out;
}

TCFString DecodeDVBText(std::span<const uint8_t> text)
{
    const CharacterTable table = SelectTable(text);
    const std::span<const uint8_t> body = text.subspan(std::min(table.textStart, text.size()));
    std::optional<QString> decoded;
    switch (table.form) {
    case Form::SingleByte: decoded = Convert(WithoutByteControls(body), table.encoding); break;
    case Form::UTF8:
        // UTF-8 is converted before the controls go, since bytes 0x80 to 0x9F also occur inside
        // its characters: U+00C0 is C3 80, and dropping the 80 would break it.
        if ((decoded = Convert(std::string(body.begin(), body.end()), table.encoding)))
            decoded = WithoutCharacterControls(*decoded);
        break;
    case Form::TwoByte: {
        const bool utf16 = table.encoding && std::string_view(table.encoding) == "UTF-16BE";
        const std::string kept = WithoutUnitControls(body, utf16);
        if (table.encoding) {
            decoded = Convert(kept, table.encoding);
        } else if (const std::optional<std::string> gb =
                       HZToEUCCN({reinterpret_cast<const uint8_t*>(kept.data()), kept.size()})) {
            decoded = Convert(*gb, "GB2312");
        }
        break;
    }
    }
    if (!decoded)
        return TCFString(QString::fromLatin1(kCannotDecodeText));
    return decoded->isEmpty() ? TCFString() : TCFString(std::move(*decoded));
}

TCFString ReadDVBText(BitIO& reader)
{
    const uint32_t length = reader.GetBits(8);
    uint8_t bytes[256] = {};
    // The length is at most 255, so the buffer holds any text. With a length of 40 and 25 bytes
    // left, 25 are decoded and the other 15 are still skipped.
    const int64_t held = std::clamp<int64_t>(reader.GetBytesAvailable(), 0, length);
    reader.GetBytes(bytes, held);
    reader.SkipBytes(int64_t(length) - held);
    return DecodeDVBText({bytes, size_t(held)});
}
