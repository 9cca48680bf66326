#include "platform/PlistInput.h"

#include "platform/ByteStream.h"
#include "platform/CivilDays.h"

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// The years every moment of which the library can keep (it keeps 32-bit seconds from 2001).
constexpr int kFirstDateYear = 1934;
constexpr int kLastDateYear = 2068;

// The binary format: "bplist00", the objects, a table of their offsets, and a 32-byte trailer with the
// sizes of offsets and of object references, the number of objects, the top object and the table's place.
class BinaryList {
public:
    explicit BinaryList(std::span<const uint8_t> bytes) : fBytes(bytes) {}

    bool ReadTrailer()
    {
        constexpr size_t kTrailerSize = 32;
        if (fBytes.size() < 8 + kTrailerSize)
            return false;
        fEnd = fBytes.size() - kTrailerSize;
        const auto offsetSize = Number(fEnd + 6, 1), referenceSize = Number(fEnd + 7, 1);
        const auto count = Number(fEnd + 8, 8), top = Number(fEnd + 16, 8), table = Number(fEnd + 24, 8);
        if (!offsetSize || !referenceSize || !count || !top || !table || *offsetSize < 1 || *offsetSize > 8 ||
            *referenceSize < 1 || *referenceSize > 8 || *count > fEnd || *top >= *count ||
            !detail::Fits(fEnd, *table, *count * *offsetSize))
            return false;
        fOffsetSize = size_t(*offsetSize);
        fReferenceSize = size_t(*referenceSize);
        fCount = *count;
        fTop = *top;
        fTable = *table;
        return true;
    }

    // Every object once: no string holds a zero, every date fits.
    bool ObjectsSafe() const
    {
        for (uint64_t object = 0; object < fCount; ++object) {
            const auto start = Start(object);
            const auto marker = start ? Number(*start, 1) : std::nullopt;
            if (!marker)
                return false;
            if (*marker == 0x33) {  // a date: a big-endian double
                const auto bits = Number(*start + 1, 8);
                if (!bits || !PlistInput::DateFits(std::bit_cast<double>(*bits)))
                    return false;
                continue;
            }
            const unsigned kind = unsigned(*marker >> 4);
            if (kind != 0x5 && kind != 0x6)  // ASCII and UTF-16 strings
                continue;
            uint64_t length = 0, at = 0;
            if (!Counted(*start, length, at))
                return false;
            const uint64_t unit = kind == 0x6 ? 2 : 1;
            if (length > fEnd || !detail::Fits(fEnd, at, length * unit))
                return false;
            for (uint64_t k = 0; k < length; ++k) {
                const uint8_t* character = fBytes.data() + at + k * unit;
                if (character[0] == 0 && (unit == 1 || character[1] == 0))
                    return false;
            }
        }
        return true;
    }

    // The nesting below the top object stays within the limit and has no cycle. The walk keeps its own
    // stack, so no input can overflow ours.
    bool NestingBounded() const
    {
        enum : uint8_t { kUnseen, kOpen, kDone };
        std::vector<uint8_t> state(fCount, kUnseen);
        struct Level {
            uint64_t object;
            std::vector<uint64_t> children;
            size_t next = 0;
        };
        std::vector<Level> stack;
        const auto enter = [&](uint64_t object) {
            std::vector<uint64_t> children;
            if (!Children(object, children))
                return false;
            state[object] = kOpen;
            stack.push_back({object, std::move(children)});
            return stack.size() <= size_t(PlistInput::kMaxDepth);
        };
        if (!enter(fTop))
            return false;
        while (!stack.empty()) {
            Level& level = stack.back();
            if (level.next == level.children.size()) {
                state[level.object] = kDone;
                stack.pop_back();
                continue;
            }
            const uint64_t child = level.children[level.next++];
            if (state[child] == kOpen)
                return false;  // a list that contains itself
            if (state[child] == kUnseen && !enter(child))
                return false;
        }
        return true;
    }

private:
    std::optional<uint64_t> Number(uint64_t offset, size_t size) const
    {
        if (size == 0 || size > 8 || !detail::Fits(fBytes.size(), offset, size))
            return std::nullopt;
        uint64_t value = 0;
        for (size_t i = 0; i < size; ++i)
            value = (value << 8) | fBytes[offset + i];
        return value;
    }

    std::optional<uint64_t> Start(uint64_t object) const
    {
        const auto start = Number(fTable + object * fOffsetSize, fOffsetSize);
        return start && *start < fEnd ? start : std::nullopt;
    }

    // The count in the low half of a marker, or in the integer object that follows it, and where the
    // object's contents begin.
    bool Counted(uint64_t start, uint64_t& count, uint64_t& contents) const
    {
        const auto marker = Number(start, 1);
        if (!marker)
            return false;
        count = *marker & 0x0F;
        contents = start + 1;
        if (count != 0x0F)
            return true;
        const auto sizeMarker = Number(contents, 1);
        if (!sizeMarker || (*sizeMarker >> 4) != 0x1 || (*sizeMarker & 0x0F) > 3)
            return false;
        const size_t size = size_t(1) << (*sizeMarker & 0x0F);
        const auto stored = Number(contents + 1, size);
        if (!stored)
            return false;
        count = *stored;
        contents += 1 + size;
        return true;
    }

    // The objects an array, set or dictionary refers to; none for other objects.
    bool Children(uint64_t object, std::vector<uint64_t>& children) const
    {
        const auto start = Start(object);
        const auto marker = start ? Number(*start, 1) : std::nullopt;
        if (!marker)
            return false;
        const unsigned kind = unsigned(*marker >> 4);
        if (kind != 0xA && kind != 0xC && kind != 0xD)
            return true;
        uint64_t count = 0, at = 0;
        if (!Counted(*start, count, at))
            return false;
        const uint64_t references = kind == 0xD ? 2 * count : count;
        if (count > fEnd || !detail::Fits(fEnd, at, references * fReferenceSize))
            return false;
        children.reserve(size_t(references));
        for (uint64_t i = 0; i < references; ++i) {
            const auto child = Number(at + i * fReferenceSize, fReferenceSize);
            if (!child || *child >= fCount)
                return false;
            children.push_back(*child);
        }
        return true;
    }

    std::span<const uint8_t> fBytes;
    uint64_t fEnd = 0;
    size_t fOffsetSize = 0;
    size_t fReferenceSize = 0;
    uint64_t fCount = 0;
    uint64_t fTop = 0;
    uint64_t fTable = 0;
};

bool StartsWith(std::string_view text, size_t at, std::string_view word)
{
    return text.compare(at, word.size(), word) == 0;
}

// Whether the text of an XML date, from its first digit on, is one the library can keep. A date as the
// library itself writes it, YYYY-MM-DDTHH:MM:SSZ, is held to the binary format's range exactly, so that
// every date read from either format reads back from the other; any other form to the years that fit whole.
bool XmlDateFits(std::string_view text)
{
    const auto number = [&](size_t at, size_t digits) -> std::optional<int> {
        int value = 0;
        for (size_t i = at; i < at + digits; ++i) {
            if (i >= text.size() || !std::isdigit(uint8_t(text[i])))
                return std::nullopt;
            value = value * 10 + (text[i] - '0');
        }
        return value;
    };
    const auto year = number(0, 4);
    if (!year || (text.size() > 4 && std::isdigit(uint8_t(text[4]))))
        return false;
    if (text.size() >= 20 && text[4] == '-' && text[7] == '-' && text[10] == 'T' && text[13] == ':' &&
        text[16] == ':' && text[19] == 'Z') {
        const auto month = number(5, 2), day = number(8, 2);
        const auto hour = number(11, 2), minute = number(14, 2), second = number(17, 2);
        if (month && day && hour && minute && second && *month >= 1 && *month <= 12 && *day >= 1 &&
            *day <= 31 && *hour < 24 && *minute < 60 && *second < 60) {
            const int64_t days = DaysFromCivil(*year, *month, *day) - DaysFromCivil(2001, 1, 1);
            return PlistInput::DateFits(double(days * 86400 + *hour * 3600 + *minute * 60 + *second));
        }
    }
    return *year >= kFirstDateYear && *year <= kLastDateYear;
}

}  // namespace

bool PlistInput::DateFits(double seconds)
{
    return std::isfinite(seconds) && seconds >= std::numeric_limits<int32_t>::min() &&
           seconds < double(std::numeric_limits<int32_t>::max());
}

bool PlistInput::SafeForLibrary(std::span<const uint8_t> bytes, bool binary)
{
    return binary ? SafeBinary(bytes) : SafeXml(bytes);
}

bool PlistInput::SafeBinary(std::span<const uint8_t> bytes)
{
    BinaryList list(bytes);
    return list.ReadTrailer() && list.ObjectsSafe() && list.NestingBounded();
}

bool PlistInput::SafeXml(std::span<const uint8_t> bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // XML holds no zero character, neither as a byte nor as a reference such as "&#0;" or "&#x00;".
    if (text.find('\0') != std::string_view::npos)
        return false;
    int depth = 0;
    for (size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (StartsWith(text, at, "<array>") || StartsWith(text, at, "<dict>")) {
            if (++depth > kMaxDepth)
                return false;
        } else if (StartsWith(text, at, "</array>") || StartsWith(text, at, "</dict>")) {
            --depth;
        } else if (StartsWith(text, at, "<date>")) {
            size_t i = at + 6;
            while (i < text.size() && std::isspace(uint8_t(text[i])))
                ++i;
            if (!XmlDateFits(text.substr(i)))
                return false;
        }
    }
    for (size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        size_t i = at + 2;
        i += i < text.size() && (text[i] == 'x' || text[i] == 'X');
        const size_t digits = i;
        while (i < text.size() && text[i] == '0')
            ++i;
        if (i > digits && i < text.size() && text[i] == ';')
            return false;
    }
    return true;
}

}  // namespace platform
