/*
 * Reads and builds a resource fork kept as one block of big-endian bytes. A query starts with
 * CheckedMap, which turns the header into absolute offsets; FindReference then walks the type list
 * to a 12-byte reference, and ResourceAt follows that to the data. AddResource reads the present
 * resources back through the same queries, has Layout write a complete new fork and swaps it in as
 * its last step. Nothing is cached between calls, so the fork bytes are the one source of truth.
 * Reads past the end throw DamagedFork, which the methods catch and return as an error code.
 */
#include "images/compressed/CMemResource.h"

#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Plist.h"

#include <cstdio>

namespace {

constexpr size_t kMapHeaderSize = 28;
constexpr size_t kTypeEntrySize = 8;
constexpr size_t kReferenceSize = 12;
constexpr uint16_t kNoName = 0xFFFF;
// A reference holds its data offset in 24 bits, so 16,777,215 is the largest it can express.
constexpr size_t kLargestDataOffset = 0xFFFFFF;

// A damaged fork: any offset from it that leaves the fork.
struct DamagedFork {};

uint32_t Load(std::span<const uint8_t> fork, size_t offset, size_t width)
{
    // The offset is tested first so that the subtraction cannot wrap; comparing the width with
    // what is left also avoids an overflowing sum. The bytes then combine big-endian: 01 02 with
    // width 2 gives 258.
    if (offset > fork.size() || width > fork.size() - offset)
        throw DamagedFork();
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | fork[offset + i];
    return value;
}

// One resource as the builder keeps it.
struct Item {
    uint32_t type = 0;
    int16_t id = 0;
    std::string name;
    uint8_t attributes = 0;
    std::vector<uint8_t> data;
};

// Text of a Mac Roman name or type; the printable ASCII part is what these forks hold.
std::string FromMacRoman(std::span<const uint8_t> bytes)
{
    std::string text;
    for (uint8_t byte : bytes) {
        if (byte < 0x80) {
            text.push_back(char(byte));
        } else {
            text.push_back(char(0xC0 | (byte >> 6)));
            text.push_back(char(0x80 | (byte & 0x3F)));
        }
    }
    return text;
}

std::string TypeText(uint32_t type)
{
    // The most significant byte comes first, so 0x626C6B78 reads "blkx".
    const uint8_t bytes[] = {uint8_t(type >> 24), uint8_t(type >> 16), uint8_t(type >> 8), uint8_t(type)};
    return FromMacRoman(bytes);
}

// The fork laid out with resources in the order given, types in the order of their first resource.
std::vector<uint8_t> Layout(const std::vector<Item>& items)
{
    // The type entries and the reference lists below are both written in this order. They have to
    // agree, or a type's offset would lead to another type's references.
    std::vector<uint32_t> types;
    for (const Item& item : items)
        if (std::find(types.begin(), types.end(), item.type) == types.end())
            types.push_back(item.type);

    std::vector<uint8_t> data;
    platform::BigEndianWriter dataOut(data);
    std::vector<uint8_t> names;
    std::vector<uint32_t> dataOffsets;
    std::vector<uint16_t> nameOffsets;
    for (const Item& item : items) {
        // Taken before the length word is written, so the offset points at that word, where
        // ResourceAt expects it.
        dataOffsets.push_back(uint32_t(data.size()));
        dataOut.U32(uint32_t(item.data.size()));
        dataOut.Bytes(item.data);
        if (item.name.empty()) {
            // A resource without a name takes no room in the name list. A stored name of length
            // zero also comes back empty from GetIndResInfo, so a rebuild turns it into this
            // marker.
            nameOffsets.push_back(kNoName);
        } else {
            nameOffsets.push_back(uint16_t(names.size()));
            // One length byte precedes the name, which is why AddResource refuses names over 255
            // bytes.
            names.push_back(uint8_t(item.name.size()));
            names.insert(names.end(), item.name.begin(), item.name.end());
        }
    }
    const size_t typeList = kMapHeaderSize;
    // Offsets here count from the start of the map. With two types and three resources the
    // references begin at 28 + 2 + 16 = 46 and the names at 46 + 36 = 82.
    const size_t references = typeList + 2 + kTypeEntrySize * types.size();
    const size_t nameList = references + kReferenceSize * items.size();
    const size_t mapLength = nameList + names.size();
    const size_t mapOffset = CMemResource::kHeaderSize + data.size();

    std::vector<uint8_t> fork;
    platform::BigEndianWriter out(fork);
    // The same 16 bytes open the fork and are repeated at the start of the map, so both copies
    // come from one place.
    const auto header = [&] {
        out.U32(uint32_t(CMemResource::kHeaderSize));
        out.U32(uint32_t(mapOffset));
        out.U32(uint32_t(data.size()));
        out.U32(uint32_t(mapLength));
    };
    header();
    out.Zeros(CMemResource::kHeaderSize - 16);
    out.Bytes(data);
    header();
    out.U32(0);
    out.U16(0);
    out.U16(0);
    out.U16(uint16_t(typeList));
    out.U16(uint16_t(nameList));
    // Counts are stored less one. With no types this wraps to 0xFFFF, which CheckedMap turns back
    // into 0.
    out.U16(uint16_t(types.size() - 1));
    // Counted from the type list, whose first two bytes are the type count. With two types the
    // first list is at 18; if it holds two references, the second is at 18 + 24 = 42.
    size_t referenceOffset = 2 + kTypeEntrySize * types.size();
    for (uint32_t type : types) {
        const auto count =
            std::count_if(items.begin(), items.end(), [&](const Item& i) { return i.type == type; });
        out.U32(type);
        out.U16(uint16_t(count - 1));
        out.U16(uint16_t(referenceOffset));
        referenceOffset += kReferenceSize * size_t(count);
    }
    for (uint32_t type : types) {
        // References are grouped by type while the data stays in item order, so the item's index
        // is what ties a reference to its data and name offsets.
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i].type != type)
                continue;
            out.S16(items[i].id);
            out.U16(nameOffsets[i]);
            out.U8(items[i].attributes);
            out.U24(dataOffsets[i]);
            out.U32(0);
        }
    }
    out.Bytes(names);
    return fork;
}

}  // namespace

// Offsets are absolute and typeCount is the real number, not the stored one less. CheckedMap does
// not bound dataOffset or nameList; the methods that follow them must check their reads.
struct CMemResource::Map {
    size_t dataOffset = 0;
    size_t dataLength = 0;
    size_t mapOffset = 0;
    size_t mapLength = 0;
    size_t typeList = 0;  // from the fork's start
    size_t nameList = 0;
    size_t typeCount = 0;
};

// Only the length is checked here; a damaged map shows up in the queries. Capacity is the fork's
// own length, so AddResource succeeds only if the rebuilt fork needs no more bytes than this one.
CMemResource::CMemResource(std::span<const uint8_t> fork)
    : fFork(fork.begin(), fork.end()), fCapacity(fork.size())
{
    if (fork.size() < kEmptyForkSize)
        LException::Throw(kErrParam);
}

// Layout with no items gives 256 bytes of header, 28 of map header and 2 of type count: the 286 of
// kEmptyForkSize.
CMemResource::CMemResource(size_t capacity) : fFork(Layout({})), fCapacity(capacity)
{
    if (capacity < kEmptyForkSize)
        LException::Throw(kErrParam);
}

bool CMemResource::ListFits(size_t offset, size_t entrySize, size_t count) const
{
    // Dividing the room avoids a product that could overflow; entrySize must not be zero. With 30
    // bytes left, two 12-byte entries fit and three do not.
    return offset <= fFork.size() && count <= (fFork.size() - offset) / entrySize;
}

int32_t CMemResource::CheckedMap(Map& map) const
{
    try {
        const std::span<const uint8_t> fork(fFork);
        if (fork.size() < kHeaderSize)
            return kErrParam;
        map.dataOffset = Load(fork, 0, 4);
        map.mapOffset = Load(fork, 4, 4);
        map.dataLength = Load(fork, 8, 4);
        map.mapLength = Load(fork, 12, 4);
        if (map.mapOffset >= fork.size() || map.mapLength > fork.size() - map.mapOffset)
            return kErrParam;
        const size_t typeList = Load(fork, map.mapOffset + 24, 2);
        if (typeList >= map.mapLength)
            return kErrParam;
        map.typeList = map.mapOffset + typeList;
        map.nameList = map.mapOffset + Load(fork, map.mapOffset + 26, 2);
        // The stored count is one less than the real one, and the mask makes 0xFFFF mean no types
        // instead of 65,536.
        map.typeCount = (Load(fork, map.typeList, 2) + 1) & 0xFFFF;
        // A type list that runs off the fork is damaged, not a reason to try every entry it claims.
        if (!ListFits(map.typeList + 2, kTypeEntrySize, map.typeCount))
            return kErrParam;
        return kNoErr;
    } catch (const DamagedFork&) {
        return kErrParam;
    }
}

int32_t CMemResource::CountTypes(int16_t& count) const
{
    Map map;
    if (const int32_t result = CheckedMap(map))
        return result;
    count = int16_t(map.typeCount);
    return kNoErr;
}

int32_t CMemResource::GetIndType(uint32_t& type, int16_t index) const
{
    Map map;
    if (const int32_t result = CheckedMap(map))
        return result;
    if (index <= 0)
        return kErrParam;
    if (size_t(index) > map.typeCount)
        return kErrResourceNotFound;
    try {
        type = Load(fFork, map.typeList + 2 + kTypeEntrySize * size_t(index - 1), 4);
        return kNoErr;
    } catch (const DamagedFork&) {
        return kErrParam;
    }
}

// The fork offset of a reference: resource number `index` (from 1) of the type, or with index 0 the one
// with that id.
int32_t CMemResource::FindReference(const Map& map, uint32_t type, int16_t index, int16_t id,
                                    size_t& reference) const
{
    try {
        for (size_t t = 0; t < map.typeCount; ++t) {
            const size_t entry = map.typeList + 2 + kTypeEntrySize * t;
            if (Load(fFork, entry, 4) != type)
                continue;
            const size_t count = Load(fFork, entry + 4, 2) + 1;
            const size_t list = map.typeList + Load(fFork, entry + 6, 2);
            if (index > 0) {
                if (size_t(index) > count)
                    return kErrResourceNotFound;
                reference = list + kReferenceSize * size_t(index - 1);
                // The value is dropped; the read is there to throw when the last bytes of the
                // entry lie outside the fork.
                Load(fFork, reference + kReferenceSize - 4, 4);
                return kNoErr;
            }
            for (size_t r = 0; r < count; ++r) {
                reference = list + kReferenceSize * r;
                if (int16_t(Load(fFork, reference, 2)) == id)
                    return kNoErr;
            }
            // The first entry of the type settles the search; a later entry with the same type is
            // not looked at.
            return kErrResourceNotFound;
        }
        return kErrResourceNotFound;
    } catch (const DamagedFork&) {
        return kErrParam;
    }
}

int32_t CMemResource::ResourceAt(const Map& map, size_t reference, std::span<const uint8_t>& data) const
{
    try {
        const size_t at = map.dataOffset + Load(fFork, reference + 5, 3);
        const size_t length = Load(fFork, at, 4);
        // The length word was read just before, so at + 4 lies within the fork and the subtraction
        // cannot wrap.
        if (length > fFork.size() - at - 4)
            return kErrParam;
        data = std::span<const uint8_t>(fFork).subspan(at + 4, length);
        return kNoErr;
    } catch (const DamagedFork&) {
        return kErrParam;
    }
}

int32_t CMemResource::CountResources(uint32_t type, int16_t& count) const
{
    Map map;
    if (const int32_t result = CheckedMap(map))
        return result;
    try {
        for (size_t t = 0; t < map.typeCount; ++t) {
            const size_t entry = map.typeList + 2 + kTypeEntrySize * t;
            if (Load(fFork, entry, 4) == type) {
                const size_t references = Load(fFork, entry + 4, 2) + 1;
                // Callers loop up to this count, so the whole list must fit first. A stored 0xFFFF
                // claims 65,536 references, or 786,432 bytes.
                if (!ListFits(map.typeList + Load(fFork, entry + 6, 2), kReferenceSize, references))
                    return kErrParam;
                count = int16_t(references);
                return kNoErr;
            }
        }
    } catch (const DamagedFork&) {
        return kErrParam;
    }
    return kErrResourceNotFound;
}

int32_t CMemResource::GetResource(uint32_t type, int16_t id, std::span<const uint8_t>& data) const
{
    Map map;
    size_t reference = 0;
    if (const int32_t result = CheckedMap(map))
        return result;
    if (const int32_t result = FindReference(map, type, 0, id, reference))
        return result;
    return ResourceAt(map, reference, data);
}

int32_t CMemResource::LocateIndexed(uint32_t type, int16_t index, Map& map, size_t& reference) const
{
    if (const int32_t result = CheckedMap(map))
        return result;
    // FindReference takes index 0 as a search by id, so without this test index 0 would return the
    // resource whose id is 0.
    if (index <= 0)
        return kErrParam;
    return FindReference(map, type, index, 0, reference);
}

int32_t CMemResource::GetIndResource(uint32_t type, int16_t index, std::span<const uint8_t>& data) const
{
    Map map;
    size_t reference = 0;
    if (const int32_t result = LocateIndexed(type, index, map, reference))
        return result;
    return ResourceAt(map, reference, data);
}

int32_t CMemResource::GetIndResInfo(uint32_t type, int16_t index, int16_t& id, std::string& name,
                                    uint8_t& attributes) const
{
    Map map;
    size_t reference = 0;
    if (const int32_t result = LocateIndexed(type, index, map, reference))
        return result;
    try {
        // Id and attributes are set before the name is checked, so after kErrParam they may
        // already have changed.
        id = int16_t(Load(fFork, reference, 2));
        attributes = uint8_t(Load(fFork, reference + 4, 1));
        name.clear();
        const uint32_t nameOffset = Load(fFork, reference + 2, 2);
        if (nameOffset != kNoName) {
            const size_t at = map.nameList + nameOffset;
            const size_t length = Load(fFork, at, 1);
            Load(fFork, at + 1, 0);
            if (length > fFork.size() - at - 1)
                return kErrParam;
            name.assign(fFork.begin() + ptrdiff_t(at + 1), fFork.begin() + ptrdiff_t(at + 1 + length));
        }
        return kNoErr;
    } catch (const DamagedFork&) {
        return kErrParam;
    }
}

int32_t CMemResource::AddResource(std::span<const uint8_t> bytes, uint32_t type, int16_t id,
                                  const std::string& name, int16_t attributes)
{
    Map map;
    if (const int32_t result = CheckedMap(map))
        return result;
    if (bytes.empty() || name.size() > 255)
        return kErrParam;
    // The 4 is the length word stored ahead of the new bytes.
    if (map.dataLength + bytes.size() + 4 > kLargestDataOffset)
        return kErrResourceAddFailed;
    // Rebuilt from what the fork holds, in data order (the order of addition), plus the new one.
    std::vector<Item> items;
    std::vector<std::pair<size_t, Item>> ordered;
    for (int16_t t = 1; t <= int16_t(map.typeCount); ++t) {
        uint32_t existing = 0;
        int16_t count = 0;
        if (GetIndType(existing, t) || CountResources(existing, count))
            return kErrParam;
        for (int16_t r = 1; r <= count; ++r) {
            Item item;
            item.type = existing;
            std::span<const uint8_t> data;
            if (GetIndResInfo(existing, r, item.id, item.name, item.attributes) ||
                GetIndResource(existing, r, data))
                return kErrParam;
            item.data.assign(data.begin(), data.end());
            // The position of the data in the fork is the sort key, because the walk goes type by
            // type and loses the order of addition. References that share one data block each get
            // their own copy in the new fork.
            ordered.emplace_back(size_t(data.data() - fFork.data()), std::move(item));
        }
    }
    std::sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& entry : ordered)
        items.push_back(std::move(entry.second));
    Item added;
    added.type = type;
    added.id = id;
    added.name = name;
    added.attributes = uint8_t(attributes);
    added.data.assign(bytes.begin(), bytes.end());
    items.push_back(std::move(added));
    std::vector<uint8_t> fork = Layout(items);
    // The new fork is complete before it is measured, so a refusal leaves the old one untouched.
    // Ten unnamed bytes added to an empty fork need 286 + 8 + 12 + 4 + 10 = 320.
    if (fork.size() > fCapacity)
        return kErrResourceAddFailed;
    // This frees the old bytes, so spans handed out by earlier queries end here.
    fFork = std::move(fork);
    return kNoErr;
}

int32_t CMemResource::GetForkAsXML(std::vector<uint8_t>& xml) const
{
    // Cleared first, so a failure while reading the fork leaves no earlier text behind. A fork
    // without types still gives a "resource-fork" dictionary, an empty one.
    xml.clear();
    int16_t types = 0;
    if (const int32_t result = CountTypes(types))
        return result;
    platform::PlistDictionary fork;
    for (int16_t t = 1; t <= types; ++t) {
        uint32_t type = 0;
        int16_t count = 0;
        if (const int32_t result = GetIndType(type, t))
            return result;
        if (const int32_t result = CountResources(type, count))
            return result;
        platform::PlistArray entries;
        for (int16_t r = 1; r <= count; ++r) {
            int16_t id = 0;
            std::string name;
            uint8_t attributes = 0;
            std::span<const uint8_t> data;
            if (GetIndResInfo(type, r, id, name, attributes) || GetIndResource(type, r, data))
                return kErrResourceNotFound;
            char attributeText[16];
            // Four digits although the attributes are one byte: 0x50 becomes "0x0050".
            std::snprintf(attributeText, sizeof attributeText, "0x%04hX", uint16_t(attributes));
            platform::PlistDictionary entry;
            entry["Attributes"] = std::string(attributeText);
            entry["Data"] = platform::PlistData(data.begin(), data.end());
            entry["ID"] = std::to_string(id);
            entry["Name"] = FromMacRoman(
                std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
            entries.emplace_back(std::move(entry));
        }
        fork[TypeText(type)] = std::move(entries);
    }
    platform::PlistDictionary top;
    top["resource-fork"] = std::move(fork);
    constexpr int32_t kErrXMLConversion = -4960;
    return platform::WritePlist(top, platform::PlistFormat::kXml, xml) == kNoErr ? kNoErr : kErrXMLConversion;
}
