#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <string_view>
#include <vector>

namespace platform {
namespace {

// Header: magic, version, 16 bytes of filler, the number of entries; then 12 bytes per entry: its id,
// offset and length. Everything is big-endian.
constexpr size_t kFillerSize = 16;
constexpr size_t kHeaderSize = 4 + 4 + kFillerSize + 2;
constexpr size_t kEntryDescriptorSize = 12;

struct EntryPlace {
    uint32_t id = 0;
    uint32_t offset = 0;
    uint32_t length = 0;
};

// The entry table of a side file of `fileSize` bytes, from `head`, which holds at least the header and the
// table: every entry within the file, none with id 0, and neither the Finder information nor the fork
// twice, since two of an entry we use leave no telling which one holds.
int32_t ReadPlaces(std::span<const uint8_t> head, uint64_t fileSize, std::vector<EntryPlace>& places)
{
    places.clear();
    if (head.size() < kHeaderSize)
        return kErrAppleDoubleDamaged;
    BigEndianReader in(head);
    if (in.U32() != kAppleDoubleMagic || in.U32() != kAppleDoubleVersion)
        return kErrAppleDoubleDamaged;
    in.Skip(kFillerSize);
    const uint16_t count = in.U16();
    if (in.Remaining() < size_t(count) * kEntryDescriptorSize)
        return kErrAppleDoubleDamaged;
    places.resize(count);
    bool finderInfo = false, fork = false;
    for (EntryPlace& place : places) {
        place.id = in.U32();
        place.offset = in.U32();
        place.length = in.U32();
        if (!detail::Fits(fileSize, place.offset, place.length) || place.id == 0)
            return kErrAppleDoubleDamaged;
        if (place.id == kAppleDoubleFinderInfo || place.id == kAppleDoubleResourceFork) {
            bool& seen = place.id == kAppleDoubleFinderInfo ? finderInfo : fork;
            if (seen)
                return kErrAppleDoubleDamaged;
            seen = true;
        }
    }
    return kNoErr;
}

int32_t ParseEntries(std::span<const uint8_t> bytes, AppleDouble& contents)
{
    std::vector<EntryPlace> places;
    if (const int32_t result = ReadPlaces(bytes, bytes.size(), places))
        return result;
    for (const EntryPlace& place : places) {
        const std::span<const uint8_t> data = bytes.subspan(place.offset, place.length);
        if (place.id == kAppleDoubleFinderInfo) {
            // Some writers keep less than the full 32 bytes, others append more after them.
            FinderInfo info = {};
            std::copy_n(data.begin(), std::min(data.size(), info.size()), info.begin());
            contents.finderInfo = info;
            if (data.size() > info.size())
                contents.finderInfoTail.assign(data.begin() + info.size(), data.end());
        } else if (place.id == kAppleDoubleResourceFork) {
            contents.resourceFork = std::vector<uint8_t>(data.begin(), data.end());
        } else {
            contents.others.push_back({place.id, {data.begin(), data.end()}});
        }
    }
    return kNoErr;
}

// The side file of an existing item.
int32_t SideFileOf(const std::string& itemPath, std::string& side, ItemInfo& item)
{
    if (const int32_t result = GetItemInfo(itemPath, item, false))
        return result;
    side = AppleDoublePath(itemPath);
    return side.empty() ? kErrParam : kNoErr;
}

// One entry of an item's side file, without reading the others: most calls want the Finder information
// or the fork's length, and a side file can hold a large fork. The whole table is checked as a full read
// checks it, so a damaged side file is refused either way. `data`, when given, gets the entry's bytes;
// an item without a side file, or a side file without the entry, gives length 0 and no bytes.
int32_t ReadEntry(const std::string& itemPath, uint32_t id, uint64_t& length, std::vector<uint8_t>* data)
{
    length = 0;
    if (data)
        data->clear();
    ItemInfo item;
    std::string side;
    if (const int32_t result = SideFileOf(itemPath, side, item))
        return result;
    File file;
    if (const int32_t result = file.Open(side, OpenMode::kRead))
        return result == kErrFileNotFound ? kNoErr : result;
    int64_t size = 0;
    if (const int32_t result = file.GetSize(size))
        return result;
    if (size < int64_t(kHeaderSize))
        return kErrAppleDoubleDamaged;
    std::vector<uint8_t> table(kHeaderSize);
    if (const int32_t result = file.ReadAllAt(0, table))
        return result;
    BigEndianReader header(table);
    header.Skip(kHeaderSize - 2);
    const size_t tableSize = kHeaderSize + size_t(header.U16()) * kEntryDescriptorSize;
    if (uint64_t(size) < tableSize)
        return kErrAppleDoubleDamaged;
    table.resize(tableSize);
    if (const int32_t result = file.ReadAllAt(0, table))
        return result;
    std::vector<EntryPlace> places;
    if (const int32_t result = ReadPlaces(table, uint64_t(size), places))
        return result;
    const auto found =
        std::find_if(places.begin(), places.end(), [id](const EntryPlace& place) { return place.id == id; });
    if (found == places.end())
        return kNoErr;
    const EntryPlace place = *found;
    length = place.length;
    if (!data || place.length == 0)
        return kNoErr;
    data->resize(place.length);
    return file.ReadAllAt(place.offset, *data);
}

}  // namespace

int32_t ReadAppleDouble(const std::string& itemPath, AppleDouble& contents)
{
    contents = AppleDouble();
    ItemInfo item;
    std::string side;
    if (const int32_t result = SideFileOf(itemPath, side, item))
        return result;
    std::vector<uint8_t> bytes;
    const int32_t result = ReadFile(side, bytes);
    if (result == kErrFileNotFound)
        return kNoErr;
    return result ? result : ParseAppleDouble(bytes, contents);
}

uint32_t FinderInfoType(const FinderInfo& info)
{
    return BigEndianReader(info).U32();
}

uint32_t FinderInfoCreator(const FinderInfo& info)
{
    BigEndianReader in(info);
    in.Skip(4);
    return in.U32();
}

void SetFinderInfoTypeAndCreator(FinderInfo& info, uint32_t type, uint32_t creator)
{
    BigEndianWriter out{std::span<uint8_t>(info)};
    out.U32(type);
    out.U32(creator);
}

std::string AppleDoublePath(const std::string& itemPath)
{
    // Views into the path, and one string for the answer: every read and write of a fork asks for it.
    std::string_view path = itemPath;
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || path == "/")
        return {};
    const std::string_view folder = path.substr(0, slash == std::string_view::npos ? 0 : slash + 1);
    std::string side;
    side.reserve(folder.size() + 2 + name.size());
    side.append(folder).append("._").append(name);
    return side;
}

int32_t ParseAppleDouble(std::span<const uint8_t> bytes, AppleDouble& contents)
{
    contents = AppleDouble();
    if (bytes.size() < kHeaderSize)
        return kErrAppleDoubleDamaged;
    // The sizes are checked before each read, so the reader never fails here.
    const int32_t result = ParseEntries(bytes, contents);
    if (result)
        contents = AppleDouble();
    return result;
}

std::vector<uint8_t> EncodeAppleDouble(const AppleDouble& contents)
{
    struct Piece {
        uint32_t id;
        std::vector<uint8_t> data;
    };
    // The Finder information first and the resource fork last, as other systems lay them out.
    std::vector<Piece> pieces;
    if (contents.finderInfo) {
        std::vector<uint8_t> data(contents.finderInfo->begin(), contents.finderInfo->end());
        data.insert(data.end(), contents.finderInfoTail.begin(), contents.finderInfoTail.end());
        pieces.push_back({kAppleDoubleFinderInfo, std::move(data)});
    }
    for (const AppleDouble::Entry& entry : contents.others)
        pieces.push_back({entry.id, entry.data});
    if (contents.resourceFork)
        pieces.push_back({kAppleDoubleResourceFork, *contents.resourceFork});

    std::vector<uint8_t> bytes;
    BigEndianWriter out(bytes);
    out.U32(kAppleDoubleMagic);
    out.U32(kAppleDoubleVersion);
    out.Zeros(kFillerSize);
    out.U16(uint16_t(pieces.size()));
    uint64_t offset = kHeaderSize + pieces.size() * kEntryDescriptorSize;
    for (const Piece& piece : pieces) {
        out.U32(piece.id);
        out.U32(uint32_t(offset));
        out.U32(uint32_t(piece.data.size()));
        offset += piece.data.size();
    }
    for (const Piece& piece : pieces)
        out.Bytes(piece.data);
    return bytes;
}

int32_t WriteAppleDouble(const std::string& itemPath, const AppleDouble& contents)
{
    ItemInfo item;
    std::string side;
    if (const int32_t result = SideFileOf(itemPath, side, item))
        return result;
    if (contents.IsEmpty()) {
        const int32_t result = DeleteFile(side);
        return result == kErrFileNotFound ? kNoErr : result;
    }
    // Offsets and lengths are 32-bit.
    uint64_t total = kHeaderSize + kEntryDescriptorSize * (contents.others.size() + 2) + kFinderInfoSize +
                     contents.finderInfoTail.size() +
                     (contents.resourceFork ? contents.resourceFork->size() : 0);
    for (const AppleDouble::Entry& entry : contents.others)
        total += entry.data.size();
    if (total > UINT32_MAX || contents.others.size() > UINT16_MAX - 2)
        return kErrFileTooLarge;
    // The side file is as private as its item.
    return WriteFileAtomically(side, EncodeAppleDouble(contents), item.mode & 0666);
}

namespace {

// Reads the side file, lets `change` edit it, and writes it back: one piece changes, the others stay.
template <class Change>
int32_t ChangeSideFile(const std::string& itemPath, Change change)
{
    AppleDouble contents;
    if (const int32_t result = ReadAppleDouble(itemPath, contents))
        return result;
    change(contents);
    return WriteAppleDouble(itemPath, contents);
}

}  // namespace

int32_t ReadFinderInfo(const std::string& itemPath, FinderInfo& info)
{
    info = FinderInfo{};
    uint64_t length = 0;
    std::vector<uint8_t> data;
    const int32_t result = ReadEntry(itemPath, kAppleDoubleFinderInfo, length, &data);
    if (result == kNoErr)
        std::copy_n(data.begin(), std::min(data.size(), info.size()), info.begin());
    return result;
}

int32_t WriteFinderInfo(const std::string& itemPath, const FinderInfo& info)
{
    return ChangeSideFile(itemPath, [&](AppleDouble& contents) {
        if (info == FinderInfo{} && contents.finderInfoTail.empty())
            contents.finderInfo.reset();
        else
            contents.finderInfo = info;
    });
}

int32_t ReadResourceFork(const std::string& itemPath, std::vector<uint8_t>& fork)
{
    uint64_t length = 0;
    const int32_t result = ReadEntry(itemPath, kAppleDoubleResourceFork, length, &fork);
    if (result != kNoErr)
        fork.clear();
    return result;
}

int32_t GetResourceForkLength(const std::string& itemPath, uint64_t& length)
{
    return ReadEntry(itemPath, kAppleDoubleResourceFork, length, nullptr);
}

int32_t WriteResourceFork(const std::string& itemPath, std::span<const uint8_t> fork)
{
    return ChangeSideFile(itemPath, [&](AppleDouble& contents) {
        if (fork.empty())
            contents.resourceFork.reset();
        else
            contents.resourceFork = std::vector<uint8_t>(fork.begin(), fork.end());
    });
}

}  // namespace platform
