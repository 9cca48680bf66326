/*
 * Builds a tree of labelled values and turns it into text. SetData copies the bytes it is given,
 * so the caller's data may go away afterwards. They are interpreted only when ToString puts the
 * label first and AppendValue formats the bytes by the entry's type, either as the number from
 * Value or byte by byte from fData. Render and Dump both walk the tree with the parent before its
 * children.
 */
#include "media/streams/ts/TSDebugEntry.h"

#include "media/streams/ts/TSNames.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// Output beyond 127 characters is cut, so strings of unknown length have to be appended to the
// line directly.
__attribute__((format(printf, 2, 3))) void AppendFormat(std::string& line, const char* format, ...)
{
    char text[128] = {};
    va_list values;
    va_start(values, format);
    std::vsnprintf(text, sizeof text, format, values);
    va_end(values);
    line += text;
}

bool IsPrintable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

}  // namespace

TSDebugEntry::TSDebugEntry(const char* name, TSDebugEntryDataType type, const void* data, int64_t length)
{
    SetData(name, type, data, length);
}

// Children are kept: only the label, type and value are replaced.
void TSDebugEntry::SetData(const char* name, TSDebugEntryDataType type, const void* data, int64_t length)
{
    fName.reset();
    if (name != nullptr)
        fName = name;
    fType = type;
    fData.clear();
    if (data != nullptr && length > 0) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        fData.assign(bytes, bytes + length);
    }
}

void TSDebugEntry::AddChild(std::unique_ptr<TSDebugEntry> child)
{
    if (child)
        fChildren.push_back(std::move(child));
}

TSDebugEntry& TSDebugEntry::AddChild(const char* name, TSDebugEntryDataType type, const void* data,
                                     int64_t length)
{
    // The children are held by pointer, so the returned reference stays valid when the vector
    // grows.
    fChildren.push_back(std::make_unique<TSDebugEntry>(name, type, data, length));
    return *fChildren.back();
}

const TSDebugEntry* TSDebugEntry::Child(const std::string& name) const
{
    // Looks at direct children only; an entry without a label matches no name, not even an empty
    // one.
    for (const auto& child : fChildren)
        if (child->fName == name)
            return child.get();
    return nullptr;
}

// The bytes are copied into an integer of their own width and widened without sign: a 4-byte -1
// shows as 4294967295 in decimal, an 8-byte one as -1. Other sizes, such as 3 bytes, give 0.
uint64_t TSDebugEntry::Value() const
{
    switch (fData.size()) {
    case 1: return fData[0];
    case 2: {
        uint16_t value = 0;
        std::memcpy(&value, fData.data(), sizeof value);
        return value;
    }
    case 4: {
        uint32_t value = 0;
        std::memcpy(&value, fData.data(), sizeof value);
        return value;
    }
    case 8: {
        uint64_t value = 0;
        std::memcpy(&value, fData.data(), sizeof value);
        return value;
    }
    default: return 0;
    }
}

void TSDebugEntry::AppendValue(std::string& line) const
{
    const uint64_t value = Value();
    char name[kTSNameBufferSize] = {};
    switch (fType) {
    case kTSDebugDecimal: AppendFormat(line, "%lld ", static_cast<long long>(value)); break;
    case kTSDebugHex: AppendFormat(line, "0x%llX ", static_cast<unsigned long long>(value)); break;
    case kTSDebugText: {
        // The text ends at its terminator, or with the data when it has none.
        const auto* bytes = reinterpret_cast<const char*>(fData.data());
        line.append(bytes, strnlen(bytes, fData.size()));
        line += ' ';
        break;
    }
    case kTSDebugChars:
        for (uint8_t byte : fData)
            line += IsPrintable(byte) || byte == 0x7F ? char(byte) : '.';
        line += ' ';
        break;
    case kTSDebugTableName: line += GetTableName(uint8_t(value), name); break;
    case kTSDebugDescriptorName: {
        const char* found = FindDescriptorName(uint8_t(value));
        if (found != nullptr)
            line += found;
        else
            AppendFormat(line, "0x%02X", unsigned(uint8_t(value)));
        break;
    }
    case kTSDebugStreamTypeName: line += GetStreamTypeName(int32_t(value), name); break;
    case kTSDebugGenre: {
        AppendFormat(line, "0x%llX -> ", static_cast<unsigned long long>(value));
        if (const char* genre = GetContentGenreName(uint8_t(value)))
            line += genre;
        break;
    }
    case kTSDebugLanguage:
        // Byte 0 is passed over: 00 65 6E 67 gives "eng".
        for (size_t i = 1; i < 4 && i < fData.size() && IsPrintable(fData[i]); ++i)
            line += char(fData[i]);
        break;
    case kTSDebugTime: line += GetReadableTime(uint32_t(value), true); break;
    case kTSDebugHoursMinutesSeconds:
        // 3725 seconds give 01:02:05 here; the minutes type below does not wrap at 60 and gives
        // 62:05.
        AppendFormat(line, "%02d:%02d:%02d ", int(value / 3600), int(value / 60 % 60), int(value % 60));
        break;
    case kTSDebugMinutesSeconds: AppendFormat(line, "%02d:%02d ", int(value / 60), int(value % 60)); break;
    case kTSDebugParenthesised: AppendFormat(line, "(%lld) ", static_cast<long long>(value)); break;
    case kTSDebugKRTStreamType: line += GetKRTStreamTypeName(uint32_t(value), name); break;
    case kTSDebugHexBytes:
    case kTSDebugBytes:
    default:
        for (uint8_t byte : fData)
            AppendFormat(line, "%02X ", unsigned(byte));
        break;
    }
}

std::string TSDebugEntry::ToString() const
{
    std::string line;
    if (fName) {
        line = *fName;
        line += ' ';
    }
    AppendValue(line);
    // The limit counts a terminator, so a line of 4096 characters or more is cut to 4095.
    if (line.size() >= kTSDebugLineSize)
        line.resize(kTSDebugLineSize - 1);
    return line;
}

void TSDebugEntry::Dump(int32_t level) const
{
    (void)ToString();
    for (const auto& child : fChildren)
        child->Dump(level + 1);
}

void TSDebugEntry::Render(std::vector<std::string>& lines, int32_t level) const
{
    // The level must not be negative, as the cast to size_t would turn it into a huge indent.
    // Level 2 gives 8 spaces.
    lines.push_back(std::string(size_t(level) * 4, ' ') + ToString());
    for (const auto& child : fChildren)
        child->Render(lines, level + 1);
}
