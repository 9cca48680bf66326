// Any bytes dumped field by field as the section the factory makes of them, and as one descriptor of
// every typed tag: the tree stays within what the bytes can describe, every line within its buffer, and
// rendering it reads only what the entries hold.
#include "media/streams/ts/TSDebugEntry.h"
#include "media/streams/ts/TSSection.h"

#include "support/FuzzRequire.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kTypedTags[] = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                  0x0F, 0x10, 0x11, 0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x20, 0x23, 0x40, 0x41,
                                  0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4A, 0x4D, 0x4E, 0x52, 0x53,
                                  0x54, 0x56, 0x58, 0x5A, 0x5F, 0x66, 0x6A, 0x7B, 0x83, 0xA0, 0xA3, 0xFE};
// The table ids whose dumps differ from the common header's.
constexpr uint8_t kTableIDs[] = {0x00, 0x01, 0x02, 0x03, 0x13, 0x40, 0x42, 0x4A, 0x4E,
                                 0x70, 0x73, 0x7E, 0x7F, 0xC0, 0xC1, 0xC7, 0xC8, 0xFE};

// Every entry stands for some bytes of the input, or for a fixed field of a record that starts in them.
constexpr size_t kLinesPerByte = 12;
constexpr size_t kFixedLines = 64;

size_t CheckTree(const TSDebugEntry& root)
{
    std::vector<std::string> lines;
    root.Render(lines);
    for (const std::string& line : lines) {
        const size_t indent = std::min(line.find_first_not_of(' '), line.size());
        FuzzRequire(line.size() - indent < kTSDebugLineSize);
    }
    return lines.size();
}

void CheckSection(const std::vector<uint8_t>& bytes)
{
    const std::unique_ptr<TSSection> section = TSSection::CreateSection(bytes);
    TSDebugEntry root("TSSection", kTSDebugHexBytes, nullptr, 0);
    section->DumpToEntry(&root);
    FuzzRequire(CheckTree(root) <= kFixedLines + kLinesPerByte * bytes.size());
    char line[1024] = {};
    section->DumpCompact(line);
}

}  // namespace

// How many typed descriptors each input is dumped as; the last byte picks which, so mutations reach them all.
constexpr size_t kTagsPerInput = 4;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t pick = data[size - 1];
    std::vector<uint8_t> bytes(data, data + size);
    CheckSection(bytes);
    bytes[0] = kTableIDs[pick % std::size(kTableIDs)];
    CheckSection(bytes);

    // The input as one descriptor's payload, as far as a descriptor holds.
    const uint8_t length = uint8_t(std::min<size_t>(size, TSSectionDescriptor::kMaxPayload));
    for (size_t i = 0; i < kTagsPerInput; ++i) {
        const uint8_t tag =
            kTypedTags[(pick + i * std::size(kTypedTags) / kTagsPerInput) % std::size(kTypedTags)];
        const TSSectionDescriptor descriptor(tag, length, data);
        TSDebugEntry root;
        descriptor.DumpToEntry(&root);
        FuzzRequire(CheckTree(root) <= kFixedLines + kLinesPerByte * length);
    }
    return 0;
}
