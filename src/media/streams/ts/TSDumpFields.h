#pragma once

// The field shapes that the section and descriptor dumps share.

#include "media/streams/ts/TSDebugEntry.h"
#include "media/streams/ts/TSSection.h"

#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

// The first field of a record: a bare container (kind 0) becomes the field, anything else gets it as a
// child.
template <typename T>
TSDebugEntry& SetOrAdd(TSDebugEntry* entry, const char* name, TSDebugEntryDataType type, const T& value)
{
    if (entry->Type() == kTSDebugHexBytes) {
        entry->SetData(name, type, &value, int64_t(sizeof value));
        return *entry;
    }
    return entry->AddValue(name, type, value);
}

// One "Descriptor" child per descriptor, each filled by the descriptor's own dump.
inline void AddDescriptors(TSDebugEntry* entry, const TSSectionDescriptorList& descriptors)
{
    for (const TSSectionDescriptor& descriptor : descriptors) {
        auto child = std::make_unique<TSDebugEntry>("Descriptor", kTSDebugHexBytes, nullptr, 0);
        descriptor.DumpToEntry(child.get());
        entry->AddChild(std::move(child));
    }
}

// A text in the default encoding, at most `limit` bytes: a zero-terminated string in a buffer of limit + 1
// bytes, all of which the entry keeps.
inline std::vector<char> TextBuffer(const TCFString& text, int32_t limit)
{
    std::vector<char> buffer(size_t(limit) + 1, 0);
    text.CString(limit, buffer.data());
    return buffer;
}

inline TSDebugEntry& AddText(TSDebugEntry* entry, const char* name, const TCFString& text, int32_t limit)
{
    const std::vector<char> buffer = TextBuffer(text, limit);
    return entry->AddChild(name, kTSDebugText, buffer.data(), int64_t(buffer.size()));
}

inline TSDebugEntry& SetOrAddText(TSDebugEntry* entry, const char* name, const TCFString& text, int32_t limit)
{
    if (entry->Type() != kTSDebugHexBytes)
        return AddText(entry, name, text, limit);
    const std::vector<char> buffer = TextBuffer(text, limit);
    entry->SetData(name, kTSDebugText, buffer.data(), int64_t(buffer.size()));
    return *entry;
}

// A text in the default encoding, at most `limit` bytes, kept at its converted length.
inline TSDebugEntry& AddChars(TSDebugEntry* entry, const char* name, const TCFString& text, int32_t limit)
{
    const std::vector<char> buffer = TextBuffer(text, limit);
    return entry->AddChild(name, kTSDebugChars, buffer.data(),
                           int64_t(std::char_traits<char>::length(buffer.data())));
}

inline TSDebugEntry& AddBytes(TSDebugEntry* entry, const char* name, TSDebugEntryDataType type,
                              std::span<const uint8_t> bytes)
{
    return entry->AddChild(name, type, bytes.data(), int64_t(bytes.size()));
}

// A language code as the language kind shows it: a zero byte, then the three characters in the order they
// are written.
inline TSDebugEntry& AddLanguageBytes(TSDebugEntry* entry, const char* name, std::span<const uint8_t> code)
{
    uint8_t bytes[4] = {};
    for (size_t i = 0; i < 3 && i < code.size(); ++i)
        bytes[i + 1] = code[i];
    return entry->AddChild(name, kTSDebugLanguage, bytes, 4);
}

// The same of a code held in the low 24 bits, first character highest.
inline TSDebugEntry& AddLanguage(TSDebugEntry* entry, const char* name, uint32_t code)
{
    const uint8_t bytes[3] = {uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    return AddLanguageBytes(entry, name, bytes);
}

// Four characters held first character highest, shown in the order they are written.
inline TSDebugEntry& AddFourChars(TSDebugEntry* entry, const char* name, uint32_t code)
{
    const uint8_t bytes[4] = {uint8_t(code >> 24), uint8_t(code >> 16), uint8_t(code >> 8), uint8_t(code)};
    return entry->AddChild(name, kTSDebugChars, bytes, 4);
}

// A descriptor as its bytes: the length, the payload in hexadecimal and as characters.
inline void AddRawView(TSDebugEntry* entry, const TSSectionDescriptor& descriptor)
{
    entry->AddValue("Length", kTSDebugDecimal, descriptor.length);
    AddBytes(entry, "Data", kTSDebugBytes, descriptor.Payload());
    AddBytes(entry, "Data", kTSDebugChars, descriptor.Payload());
}
