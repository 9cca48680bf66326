#pragma once

// One node of the field-by-field dump of a section or descriptor: a label, a copy of the value as it lay in
// memory (host byte order) and how to show it, and the child entries. A tree is rendered depth first, one
// line per entry; the program has no debug output, so Dump renders and drops the lines, and Render hands
// them to whoever wants to look.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// How an entry shows its value. The value is the data read as an unsigned integer when it is 1, 2, 4 or 8
// bytes long, else 0.
enum TSDebugEntryDataType : int32_t {
    kTSDebugHexBytes = 0,   // every byte as "%02X "
    kTSDebugDecimal = 1,    // "%lld "
    kTSDebugHex = 2,        // "0x%llX "
    kTSDebugText = 3,       // the data as a zero-terminated string, then a space
    kTSDebugChars = 4,      // every byte as a character, controls and bytes above 0x7F as '.', then a space
    kTSDebugBytes = 5,      // as kTSDebugHexBytes
    kTSDebugTableName = 6,  // the table name of the low byte
    kTSDebugDescriptorName = 7,  // the descriptor name of the low byte
    kTSDebugStreamTypeName = 8,  // the ISO/IEC 13818-1 stream type name
    kTSDebugGenre = 9,           // "0x%llX -> " and the content genre of the low byte
    kTSDebugLanguage = 10,       // bytes 1 to 3 as characters, up to the first one that is not printable
    kTSDebugTime = 11,           // seconds from 1904 as a local date and time
    kTSDebugHoursMinutesSeconds = 12,  // seconds as "%02d:%02d:%02d "
    kTSDebugMinutesSeconds = 13,       // "%02d:%02d " of the value split by 60
    kTSDebugParenthesised = 14,        // "(%lld) "
    kTSDebugKRTStreamType = 15,        // the recorder's stream type name
};

// The longest line an entry renders, terminator included.
constexpr size_t kTSDebugLineSize = 4096;

class TSDebugEntry {
public:
    // An entry without label, value or children.
    TSDebugEntry() = default;
    // `name` is copied when given; `length` bytes of `data` are copied.
    TSDebugEntry(const char* name, TSDebugEntryDataType type, const void* data, int64_t length);
    TSDebugEntry(const TSDebugEntry&) = delete;
    TSDebugEntry& operator=(const TSDebugEntry&) = delete;
    virtual ~TSDebugEntry() = default;

    // Replaces the label, the kind and the value; with length 0 the entry holds no value.
    virtual void SetData(const char* name, TSDebugEntryDataType type, const void* data, int64_t length);
    // Appends a child; the entry owns it from then on.
    virtual void AddChild(std::unique_ptr<TSDebugEntry> child);
    // "label " (when there is a label) and the value as its kind shows it, at most kTSDebugLineSize - 1
    // characters.
    virtual std::string ToString() const;
    // Renders this entry and its children, and drops the lines.
    virtual void Dump(int32_t level) const;

    // This entry's line and its children's, depth first, each indented by four spaces per level.
    void Render(std::vector<std::string>& lines, int32_t level = 0) const;

    // The new child, to be filled by the caller.
    TSDebugEntry& AddChild(const char* name, TSDebugEntryDataType type, const void* data, int64_t length);
    template <typename T>
    TSDebugEntry& AddValue(const char* name, TSDebugEntryDataType type, const T& value)
    {
        return AddChild(name, type, &value, int64_t(sizeof value));
    }

    const std::optional<std::string>& Name() const { return fName; }
    TSDebugEntryDataType Type() const { return fType; }
    const std::vector<uint8_t>& Data() const { return fData; }
    const std::vector<std::unique_ptr<TSDebugEntry>>& Children() const { return fChildren; }
    // The first child labelled `name`, or null.
    const TSDebugEntry* Child(const std::string& name) const;

private:
    uint64_t Value() const;
    void AppendValue(std::string& line) const;

    std::optional<std::string> fName;
    TSDebugEntryDataType fType = kTSDebugHexBytes;
    std::vector<uint8_t> fData;
    std::vector<std::unique_ptr<TSDebugEntry>> fChildren;
};
