/*
 * Builds System Use entries as byte vectors and divides a record's entries between the record and
 * its continuation area. Begin writes the common four-byte header, and each builder appends its
 * payload behind it. SplitEntries takes finished entries in their order and only leaves room for
 * the pointer to the continuation; the caller gets that one from ContinuationArea, once sector,
 * offset and length are known.
 */
#include "builders/RockRidge.h"

#include "platform/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace rockridge {

namespace {

constexpr uint8_t kEntryVersion = 1;
constexpr size_t kEntryHeaderLength = 4;
// The longest entry: its length is one byte.
constexpr size_t kMaxEntryLength = 255;
constexpr uint8_t kNameContinues = 0x01;
constexpr size_t kNameHeaderLength = kEntryHeaderLength + 1;

// Names and texts of the extension as the readers check them.
constexpr char kExtensionIdentifier[] = "RRIP_1991A";
constexpr char kExtensionDescriptor[] =
    "THE ROCK RIDGE INTERCHANGE PROTOCOL PROVIDES SUPPORT FOR POSIX FILE SYSTEM SEMANTICS";
constexpr char kExtensionSource[] = "SEE THE PUBLISHER IDENTIFIER IN THE PRIMARY VOLUME DESCRIPTOR";
constexpr uint8_t kExtensionVersion = 1;

// `length` is that of the whole entry, header included, and has to match what the caller appends
// afterwards, since nothing compares the two. It is stored in one byte, so it must not exceed 255.
Entry Begin(const char signature[2], size_t length)
{
    Entry entry;
    entry.reserve(length);
    entry.push_back(static_cast<uint8_t>(signature[0]));
    entry.push_back(static_cast<uint8_t>(signature[1]));
    entry.push_back(static_cast<uint8_t>(length));
    entry.push_back(kEntryVersion);
    return entry;
}

// A number as ISO 9660 stores most of them: little-endian, then big-endian.
void Both32(Entry& entry, uint32_t value)
{
    // The value 1 becomes 01 00 00 00 00 00 00 01, eight bytes in all; the lengths given to Begin
    // count 8 for each number.
    platform::LittleEndianWriter(entry).U32(value);
    platform::BigEndianWriter(entry).U32(value);
}

void Text(Entry& entry, const char* text)
{
    entry.insert(entry.end(), text, text + std::strlen(text));
}

}  // namespace

Entry SharingProtocolIndicator()
{
    Entry entry = Begin("SP", 7);
    entry.insert(entry.end(), {0xBE, 0xEF, 0});  // the check bytes, and no bytes skipped
    return entry;
}

Entry ExtensionReference()
{
    const size_t id = std::strlen(kExtensionIdentifier);
    const size_t descriptor = std::strlen(kExtensionDescriptor);
    const size_t source = std::strlen(kExtensionSource);
    // The three texts share one entry with its headers: 4 + 4 + 10 + 84 + 61 = 163 bytes. Longer
    // texts must keep the sum within 255.
    Entry entry = Begin("ER", kEntryHeaderLength + 4 + id + descriptor + source);
    entry.insert(entry.end(), {static_cast<uint8_t>(id), static_cast<uint8_t>(descriptor),
                               static_cast<uint8_t>(source), kExtensionVersion});
    Text(entry, kExtensionIdentifier);
    Text(entry, kExtensionDescriptor);
    Text(entry, kExtensionSource);
    return entry;
}

Entry PosixAttributes(const Attributes& attributes)
{
    Entry entry = Begin("PX", kEntryHeaderLength + 4 * 8);
    Both32(entry, attributes.mode);
    Both32(entry, attributes.links);
    Both32(entry, attributes.uid);
    Both32(entry, attributes.gid);
    return entry;
}

std::vector<Entry> AlternateName(std::string_view name)
{
    std::vector<Entry> entries;
    // 250 bytes of name fit an entry. A name of 300 bytes gives one entry of 255 bytes marked as
    // continued and one of 55. The cut counts bytes, so it can fall inside a UTF-8 character. The
    // loop runs once even for an empty name, which gives one entry without text.
    constexpr size_t kPart = kMaxEntryLength - kNameHeaderLength;
    do {
        const std::string_view part = name.substr(0, kPart);
        name.remove_prefix(part.size());
        Entry entry = Begin("NM", kNameHeaderLength + part.size());
        // The part has already been removed from `name`, so an empty rest marks the last entry.
        entry.push_back(name.empty() ? 0 : kNameContinues);
        entry.insert(entry.end(), part.begin(), part.end());
        entries.push_back(std::move(entry));
    } while (!name.empty());
    return entries;
}

Entry ContinuationArea(uint32_t sector, uint32_t offset, uint32_t length)
{
    // Header and three numbers: 4 + 3 * 8 = 28, the length SplitEntries sets aside.
    Entry entry = Begin("CE", kContinuationEntryLength);
    Both32(entry, sector);
    Both32(entry, offset);
    Both32(entry, length);
    return entry;
}

Split SplitEntries(const std::vector<Entry>& entries, size_t room)
{
    Split split;
    size_t total = 0;
    for (const Entry& entry : entries)
        total += entry.size();
    // The pointer's room is given up only when something has to go on. With a room of 100, entries
    // of 36, 30 and 54 bytes (120) leave 72: the first two stay (66) and the third goes on. A room
    // of 28 or less keeps nothing in the record.
    const size_t keep =
        total <= room ? room : (room > kContinuationEntryLength ? room - kContinuationEntryLength : 0);
    // The entries stay in their order: once one goes on, so do all after it.
    bool goingOn = false;
    for (const Entry& entry : entries) {
        goingOn = goingOn || split.inRecord.size() + entry.size() > keep;
        std::vector<uint8_t>& to = goingOn ? split.continued : split.inRecord;
        to.insert(to.end(), entry.begin(), entry.end());
    }
    return split;
}

}  // namespace rockridge
