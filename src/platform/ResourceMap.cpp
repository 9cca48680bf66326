/*
 * Converts a resource file between its stored big-endian bytes and a flat vector of resources, and
 * answers lookups and edits on that vector. Parsing finds the data and map areas, walks the type
 * list and the reference list of each type, copies out names and data, and lastly checks that no
 * two data blocks overlap. Encoding builds the data, type list, references and names as separate
 * pieces and joins them once the offsets are known. The vector holds data in file order; Load and
 * Store alone convert. Pointers from the lookups hold only until a resource is added or removed.
 */
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Resources.h"

#include <algorithm>
#include <set>

namespace platform {
namespace {

constexpr size_t kHeaderSize = 16;
constexpr size_t kDataStart = 256;  // after the header and the space kept for the system
// 28 bytes in all. Encode puts the type list straight after them, so this is also the type list
// offset it stores.
constexpr size_t kMapFixedSize = 16 + 4 + 2 + 2 + 2 + 2;  // header copy, next map, file, attributes, offsets
constexpr size_t kTypeEntrySize = 8;
constexpr size_t kReferenceSize = 12;
constexpr uint16_t kNoName = 0xFFFF;
// A reference entry keeps its data offset in 24 bits.
constexpr uint32_t kMaxDataOffset = 0xFFFFFF;

// Counts are kept less one, so that 0xFFFF stands for none.
size_t CountOf(uint16_t stored)
{
    // The mask wraps the sum: a stored 2 means 3 entries, and 0xFFFF gives 0x10000, which becomes
    // 0.
    return (size_t(stored) + 1) & 0xFFFF;
}

// The parts of a resource file, each already known to lie within the bytes.
struct Layout {
    // Both spans are views of the caller's bytes, so a layout must not outlive them.
    std::span<const uint8_t> data;
    std::span<const uint8_t> map;
    size_t typeList = 0;  // offsets within the map
    size_t nameList = 0;
};

// Where a resource's own bytes lie in the data area: the offset is already past the 4-byte length
// in front of them.
struct DataPlace {
    size_t offset = 0;
    size_t length = 0;
};

bool ReadLayout(std::span<const uint8_t> bytes, Layout& layout, uint16_t& fileAttributes)
{
    if (bytes.size() < kHeaderSize)
        return false;
    BigEndianReader header(bytes);
    const uint32_t dataOffset = header.U32(), mapOffset = header.U32();
    const uint32_t dataLength = header.U32(), mapLength = header.U32();
    if (!detail::Fits(bytes.size(), dataOffset, dataLength) ||
        !detail::Fits(bytes.size(), mapOffset, mapLength) || mapLength < kMapFixedSize)
        return false;
    layout.data = bytes.subspan(dataOffset, dataLength);
    layout.map = bytes.subspan(mapOffset, mapLength);
    BigEndianReader map(layout.map);
    // Passes the header copy, the next-map field and the file reference, to reach the attributes
    // at byte 22. The minimum map length checked above covers these fixed fields.
    map.Skip(16 + 4 + 2);
    fileAttributes = map.U16();
    layout.typeList = map.U16();
    layout.nameList = map.U16();
    // The type list needs at least its 2-byte count. The name list may start right at the map's
    // end, as it does when no resource has a name.
    return detail::Fits(layout.map.size(), layout.typeList, 2) && layout.nameList <= layout.map.size();
}

bool ReadName(const Layout& layout, uint16_t offset, std::optional<std::string>& name)
{
    if (offset == kNoName)
        return true;
    // A name is a length byte and then that many bytes, its offset counted from the name list. The
    // length byte must be in range before it can be read to check the rest.
    const size_t at = layout.nameList + offset;
    if (!detail::Fits(layout.map.size(), at, 1) || !detail::Fits(layout.map.size(), at + 1, layout.map[at]))
        return false;
    const auto text = layout.map.subspan(at + 1, layout.map[at]);
    name = std::string(text.begin(), text.end());
    return true;
}

bool ReadData(const Layout& layout, uint32_t offset, DataPlace& place)
{
    if (!detail::Fits(layout.data.size(), offset, 4))
        return false;
    const uint32_t length = BigEndianReader(layout.data.subspan(offset, 4)).U32();
    if (!detail::Fits(layout.data.size(), offset + 4, length))
        return false;
    place = {offset + 4, length};
    return true;
}

// Real files never share data between resources. Refusing it also keeps a small damaged file from
// claiming the same large block for every one of thousands of entries.
bool SeparateData(std::vector<DataPlace> places)
{
    // Once sorted by offset, comparing neighbours is enough. Taking 4 off reaches the length word,
    // which belongs to the block too: a block at 4 with 10 bytes ends at 14, so the next may have
    // its length at 14 and its bytes at 18. Two entries that share one empty resource are refused
    // as well, because their length words coincide.
    std::sort(places.begin(), places.end(),
              [](const DataPlace& a, const DataPlace& b) { return a.offset < b.offset; });
    for (size_t i = 1; i < places.size(); ++i)
        if (places[i].offset - 4 < places[i - 1].offset + places[i - 1].length)
            return false;
    return true;
}

int32_t ParseMap(std::span<const uint8_t> bytes, std::vector<Resource>& resources, uint16_t& fileAttributes)
{
    Layout layout;
    if (!ReadLayout(bytes, layout, fileAttributes))
        return kErrResourceMapDamaged;
    const std::span<const uint8_t> typeList = layout.map.subspan(layout.typeList);
    BigEndianReader types(typeList);
    const size_t typeCount = CountOf(types.U16());
    if (types.Remaining() < typeCount * kTypeEntrySize)
        return kErrResourceMapDamaged;
    std::set<ResType> seenTypes;
    std::vector<DataPlace> places;
    for (size_t t = 0; t < typeCount; ++t) {
        const ResType type = types.U32();
        const size_t count = CountOf(types.U16());
        // Counted from the start of the type list, its count word included, not from the start of
        // the map.
        const size_t references = types.U16();
        // A type may be listed once only, and an id once within its type, since lookups go by that
        // pair. The same id under two types is fine.
        if (!seenTypes.insert(type).second ||
            !detail::Fits(typeList.size(), references, count * kReferenceSize))
            return kErrResourceMapDamaged;
        BigEndianReader list(typeList.subspan(references, count * kReferenceSize));
        std::set<int16_t> seenIds;
        for (size_t r = 0; r < count; ++r) {
            Resource resource;
            resource.type = type;
            resource.id = list.S16();
            const uint16_t nameOffset = list.U16();
            resource.attributes = list.U8();
            const uint32_t dataOffset = list.U24();
            list.Skip(4);  // the handle of a loaded resource
            DataPlace place;
            if (!seenIds.insert(resource.id).second || !ReadName(layout, nameOffset, resource.name) ||
                !ReadData(layout, dataOffset, place))
                return kErrResourceMapDamaged;
            places.push_back(place);
            resource.data.assign(layout.data.begin() + place.offset,
                                 layout.data.begin() + place.offset + place.length);
            resources.push_back(std::move(resource));
        }
    }
    return SeparateData(std::move(places)) ? kNoErr : kErrResourceMapDamaged;
}

}  // namespace

std::string ResTypeText(ResType type)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((type >> shift) & 0xFF);
        text += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return text;
}

int32_t ResourceMap::Parse(std::span<const uint8_t> bytes, ResourceMap& map)
{
    // Starting from an empty map drops whatever the caller's map held before.
    map = ResourceMap();
    if (bytes.empty())
        return kNoErr;
    // Every offset and length is checked before the reads that use it, so the reader never fails here.
    const int32_t result = ParseMap(bytes, map.fResources, map.fileAttributes);
    // A failure midway leaves the resources read so far and perhaps the file attributes; the
    // caller gets an empty map instead.
    if (result)
        map = ResourceMap();
    return result;
}

int32_t ResourceMap::Encode(std::vector<uint8_t>& bytes) const
{
    bytes.clear();
    const std::vector<ResType> types = Types();

    // The map's pieces, with the offsets that tie them together.
    std::vector<uint8_t> data, typeList, references, names;
    BigEndianWriter dataOut(data), typeOut(typeList), referenceOut(references), nameOut(names);
    // With no types the subtraction wraps to 0xFFFF, the stored form of none.
    typeOut.U16(uint16_t(types.size() - 1));
    const size_t typeListSize = 2 + types.size() * kTypeEntrySize;
    for (const ResType type : types) {
        // Reference lists follow the type list in type order. With two types the list takes 2 + 2
        // * 8 = 18 bytes, so the first references are at 18; if that type has 3 resources, the
        // second type's are at 18 + 3 * 12 = 54.
        const size_t referenceList = typeListSize + references.size();
        if (referenceList > 0xFFFF)
            return kErrParam;
        typeOut.U32(type);
        typeOut.U16(uint16_t(Count(type) - 1));
        typeOut.U16(uint16_t(referenceList));
        for (const Resource& resource : fResources) {
            if (resource.type != type)
                continue;
            // Only the start of a block has to fit in 24 bits, so the last one may run past that
            // limit. A name offset must stay below 0xFFFF, which would read back as no name.
            if (data.size() > kMaxDataOffset || names.size() >= kNoName)
                return kErrParam;
            referenceOut.S16(resource.id);
            referenceOut.U16(resource.name ? uint16_t(names.size()) : kNoName);
            // The changed flag is for the map in memory and is not written; the resource itself
            // keeps it.
            referenceOut.U8(resource.attributes & ~kResChanged);
            referenceOut.U24(uint32_t(data.size()));
            referenceOut.U32(0);
            if (resource.name) {
                // The length fits one byte because Put refuses longer names and a parsed name had
                // a one-byte length.
                nameOut.U8(uint8_t(resource.name->size()));
                nameOut.Bytes(
                    {reinterpret_cast<const uint8_t*>(resource.name->data()), resource.name->size()});
            }
            dataOut.U32(uint32_t(resource.data.size()));
            dataOut.Bytes(resource.data);
        }
    }
    const size_t nameList = kMapFixedSize + typeListSize + references.size();
    const size_t mapLength = nameList + names.size();
    // The name list's offset is stored in 16 bits, so this also limits a last reference list that
    // began in range but ran on. Nothing has been written to the output yet, so a refusal leaves
    // it empty.
    if (nameList > 0xFFFF || kDataStart + data.size() + mapLength > UINT32_MAX)
        return kErrParam;

    BigEndianWriter out(bytes);
    const auto header = [&] {
        out.U32(uint32_t(kDataStart));
        out.U32(uint32_t(kDataStart + data.size()));
        out.U32(uint32_t(data.size()));
        out.U32(uint32_t(mapLength));
    };
    // The same 16 bytes open the file and, further down, the map.
    header();
    out.Zeros(kDataStart - kHeaderSize);
    out.Bytes(data);
    header();
    out.U32(0);  // next map
    out.U16(0);  // file reference
    out.U16(fileAttributes);
    out.U16(uint16_t(kMapFixedSize));
    out.U16(uint16_t(nameList));
    out.Bytes(typeList);
    out.Bytes(references);
    out.Bytes(names);
    return kNoErr;
}

const Resource* ResourceMap::Get(ResType type, int16_t id) const
{
    // Find changes nothing itself, so dropping const here only shares the search.
    return const_cast<ResourceMap*>(this)->Find(type, id);
}

Resource* ResourceMap::Find(ResType type, int16_t id)
{
    const auto found = std::find_if(fResources.begin(), fResources.end(), [&](const Resource& resource) {
        return resource.type == type && resource.id == id;
    });
    return found == fResources.end() ? nullptr : &*found;
}

const Resource* ResourceMap::GetIndexed(ResType type, int32_t index) const
{
    if (index < 1)
        return nullptr;
    // The index drops only on a resource of the right type, because the type is compared first; it
    // reaches 0 at the one wanted.
    for (const Resource& resource : fResources)
        if (resource.type == type && --index == 0)
            return &resource;
    return nullptr;
}

const Resource* ResourceMap::GetNamed(ResType type, const std::string& name) const
{
    // Names are compared byte for byte, and the first match wins. A resource without a name
    // matches nothing, not even an empty string.
    for (const Resource& resource : fResources)
        if (resource.type == type && resource.name == name)
            return &resource;
    return nullptr;
}

int32_t ResourceMap::Count(ResType type) const
{
    return int32_t(std::count_if(fResources.begin(), fResources.end(),
                                 [&](const Resource& resource) { return resource.type == type; }));
}

std::vector<ResType> ResourceMap::Types() const
{
    // Types come in order of first appearance, which Encode follows, so a parsed map keeps its
    // type order when written again.
    std::vector<ResType> types;
    for (const Resource& resource : fResources)
        if (std::find(types.begin(), types.end(), resource.type) == types.end())
            types.push_back(resource.type);
    return types;
}

std::vector<int16_t> ResourceMap::Ids(ResType type) const
{
    std::vector<int16_t> ids;
    for (const Resource& resource : fResources)
        if (resource.type == type)
            ids.push_back(resource.id);
    return ids;
}

int32_t ResourceMap::Put(ResType type, int16_t id, std::span<const uint8_t> data,
                         const std::optional<std::string>& name)
{
    if (name && name->size() > 255)
        return kErrParam;
    Resource* resource = Find(type, id);
    if (!resource) {
        // A new resource goes after the others of its type, so the indexes of those stay.
        auto place = std::find_if(fResources.rbegin(), fResources.rend(), [&](const Resource& other) {
                         return other.type == type;
                     }).base();
        // The base of a reverse match is the position just after it: with types A, A, B a new A
        // goes in at 2. A match can never give the beginning, so the beginning means the type is
        // new and goes to the end.
        if (place == fResources.begin())
            place = fResources.end();
        resource = &*fResources.insert(place, Resource{type, id, 0, std::nullopt, {}});
    }
    resource->data.assign(data.begin(), data.end());
    // Without a given name the old one stays, so this call cannot take a name away.
    if (name)
        resource->name = *name;
    resource->attributes |= kResChanged;
    return kNoErr;
}

int32_t ResourceMap::Remove(ResType type, int16_t id)
{
    const Resource* resource = Find(type, id);
    if (!resource)
        return kErrResourceNotFound;
    fResources.erase(fResources.begin() + (resource - fResources.data()));
    return kNoErr;
}

int32_t ResourceMap::SetAttributes(ResType type, int16_t id, uint8_t attributes)
{
    Resource* resource = Find(type, id);
    if (!resource)
        return kErrResourceNotFound;
    // Replaces all the bits, the changed flag included, and does not set that flag by itself.
    resource->attributes = attributes;
    return kNoErr;
}

int32_t ResourceMap::Load(ResType type, int16_t id, std::vector<uint8_t>& data) const
{
    data.clear();
    const Resource* resource = Get(type, id);
    if (!resource)
        return kErrResourceNotFound;
    // The converter works in place, so it gets a copy: the map keeps file order, and a failed
    // conversion leaves the caller's data empty.
    std::vector<uint8_t> copy = resource->data;
    if (const int32_t result = FlipResource(type, id, copy, FlipDirection::kToHost))
        return result;
    data = std::move(copy);
    return kNoErr;
}

int32_t ResourceMap::Store(ResType type, int16_t id, std::span<const uint8_t> data,
                           const std::optional<std::string>& name)
{
    // Conversion comes before Put, so when it fails the map is as it was.
    std::vector<uint8_t> copy(data.begin(), data.end());
    if (const int32_t result = FlipResource(type, id, copy, FlipDirection::kToFile))
        return result;
    return Put(type, id, copy, name);
}

}  // namespace platform
