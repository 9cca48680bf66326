#pragma once

// The POSIX side of an ISO 9660 volume, as Linux readers expect it: System Use Sharing Protocol entries
// in the tail of each directory record of the primary tree (the modes, link counts and owners of its
// items and their full names), and, where a record has no more room, in a continuation area that the
// record points at.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace rockridge {

// What a record's item is to a POSIX reader.
struct Attributes {
    uint32_t mode = 0;  // with its file type bits
    uint32_t links = 1;
    uint32_t uid = 0;
    uint32_t gid = 0;
};

// One entry, whole: its signature, length and version come first.
using Entry = std::vector<uint8_t>;

// The entries of the root's own record that mark the volume as Rock Ridge: the protocol's indicator,
// which must be first, and the reference to the extension, which readers look for before they trust the
// rest.
Entry SharingProtocolIndicator();
Entry ExtensionReference();
Entry PosixAttributes(const Attributes& attributes);
// A name in as many entries as its length needs, each but the last marked as continued.
std::vector<Entry> AlternateName(std::string_view name);
// Where the entries of a record go on: a sector, a byte offset in it and a length.
Entry ContinuationArea(uint32_t sector, uint32_t offset, uint32_t length);
constexpr size_t kContinuationEntryLength = 28;

// A record's entries split between its own room and a continuation area: as many as fit stay in the
// record, with room left for the entry that points on, and the rest go on.
struct Split {
    std::vector<uint8_t> inRecord;
    std::vector<uint8_t> continued;  // empty when everything fits the record
};
Split SplitEntries(const std::vector<Entry>& entries, size_t room);

}  // namespace rockridge
