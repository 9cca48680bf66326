#include "platform/ImageVolume.h"

#include "platform/ByteStream.h"
#include "platform/CivilDays.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/VolumeNames.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>

// A UDF volume read field by field: anchor, volume descriptors, partitions, file set, then file entries
// and directories as they are first asked for. Whatever the volume claims is checked against the image:
// an entry whose descriptors are damaged or whose data lies outside the image stays listed, fails its
// reads, and is named in Problems().
namespace platform {
namespace {

using In = LittleEndianReader;

// Descriptor tag identifiers.
constexpr uint16_t kTagPrimaryVolume = 1;
constexpr uint16_t kTagAnchor = 2;
constexpr uint16_t kTagVolumePointer = 3;
constexpr uint16_t kTagPartition = 5;
constexpr uint16_t kTagLogicalVolume = 6;
constexpr uint16_t kTagTerminating = 8;
constexpr uint16_t kTagFileSet = 256;
constexpr uint16_t kTagFileIdentifier = 257;
constexpr uint16_t kTagAllocationExtent = 258;
constexpr uint16_t kTagIndirectEntry = 259;
constexpr uint16_t kTagFileEntry = 261;
constexpr uint16_t kTagExtendedFileEntry = 266;

constexpr size_t kTagSize = 16;
constexpr int64_t kAnchorBlock = 256;
constexpr int64_t kVolumeRecognitionStart = 32768;

// File types of an ICB tag.
constexpr uint8_t kTypeFolder = 4;
constexpr uint8_t kTypeSymbolicLink = 12;

// Allocation descriptor kinds, the low bits of the ICB tag's flags.
enum class AdKind { kShort = 0, kLong = 1, kExtended = 2, kEmbedded = 3 };
// Extent types, the top two bits of an extent's length.
constexpr uint32_t kExtentRecorded = 0;
constexpr uint32_t kExtentNextDescriptors = 3;
constexpr uint32_t kExtentLengthMask = 0x3FFFFFFF;

// File characteristics of an identifier descriptor.
constexpr uint8_t kCharFolder = 0x02;
constexpr uint8_t kCharDeleted = 0x04;
constexpr uint8_t kCharParent = 0x08;

// Bounds no volume reaches: they keep a damaged length from making the reader allocate or loop.
constexpr int64_t kMaxFolderBytes = int64_t(256) << 20;
constexpr int kMaxVolumeDescriptors = 512;
constexpr int kMaxDescriptorChain = 100000;
constexpr int kMaxIndirections = 64;

// OSTA compressed Unicode: a first byte of 8 gives one byte per character (ISO 8859-1), 16 gives
// big-endian UTF-16 units.
std::string DecodeCS0(std::span<const uint8_t> bytes)
{
    std::string text;
    if (bytes.empty())
        return text;
    if (bytes[0] == 16 || bytes[0] == 255)
        return NameFromUTF16BE(bytes.subspan(1));
    for (const uint8_t byte : bytes.subspan(1))
        AppendNameCharacter(text, byte);
    return text;
}

// What stands for a whole name that would be a path step of its own.
constexpr std::pair<std::string_view, std::string_view> kStandInNames[] = {
    {"", "\uFFFD"},    // REPLACEMENT CHARACTER
    {".", "\u2024"},   // ONE DOT LEADER
    {"..", "\u2025"},  // TWO DOT LEADER
};

// The name of a folder's entry, as a name a Linux folder can hold.
std::string EntryName(std::span<const uint8_t> bytes)
{
    const std::string name = DecodeCS0(bytes);
    for (const auto& [whole, standIn] : kStandInNames)
        if (name == whole)
            return std::string(standIn);
    return FittedName(name);
}

// A fixed field whose last byte says how many of the others are used.
std::string DecodeDString(std::span<const uint8_t> field)
{
    if (field.empty())
        return {};
    const size_t used = std::min<size_t>(field.back(), field.size() - 1);
    return DecodeCS0(field.first(used));
}

// A timestamp in seconds since 1970, UTC; 0 when none is recorded.
std::optional<int64_t> ReadTimestamp(In in)
{
    const uint16_t typeAndZone = in.U16();
    const int16_t year = in.S16();
    const uint8_t month = in.U8(), day = in.U8(), hour = in.U8(), minute = in.U8(), second = in.U8();
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;  // all zeros (no time recorded), or no date at all
    int32_t zone = typeAndZone & 0x0FFF;
    if (zone & 0x0800)
        zone -= 0x1000;
    const uint8_t type = typeAndZone >> 12;
    if (type != 1 || zone == -2047 || zone < -1440 || zone > 1440)
        zone = 0;  // not a local time, or no zone said: taken as UTC
    return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - int64_t(zone) * 60;
}

// UDF permission bits (other, group, owner in groups of five, execute/write/read lowest) and the ICB
// flags for set-user, set-group and sticky, as POSIX mode bits.
uint32_t PosixPermissions(uint32_t udf, uint16_t icbFlags)
{
    uint32_t mode = (udf & 7) | ((udf >> 5) & 7) << 3 | ((udf >> 10) & 7) << 6;
    if (icbFlags & 0x40)
        mode |= 04000;
    if (icbFlags & 0x80)
        mode |= 02000;
    if (icbFlags & 0x100)
        mode |= 01000;
    return mode;
}

struct BlockAddress {
    uint32_t block = 0;
    uint16_t partition = 0;
    bool operator<(const BlockAddress& other) const
    {
        return std::pair(partition, block) < std::pair(other.partition, other.block);
    }
    bool operator==(const BlockAddress&) const = default;
};

struct LongAd {
    uint32_t length = 0;  // with its type in the top bits
    BlockAddress where;
};

LongAd ReadLongAd(In& in)
{
    LongAd ad;
    ad.length = in.U32();
    ad.where.block = in.U32();
    ad.where.partition = in.U16();
    in.Skip(6);
    return ad;
}

// Part of a file's bytes: where they lie in the image, or nowhere for an extent that is not recorded
// and reads as zeros.
struct Piece {
    int64_t offset = -1;
    int64_t length = 0;
    uint32_t block = 0;  // where a recorded piece starts in its partition, which its descriptors name
};

// What a file entry says about its file.
struct Entry {
    uint8_t type = 0;
    int64_t length = 0;
    std::optional<int64_t> modified;
    uint32_t permissions = 0;
    uint32_t linkCount = 0;
    std::vector<Piece> pieces;
    std::vector<uint8_t> embedded;
    bool isEmbedded = false;
    std::string damage;  // why its data cannot be read; empty when it can
};

// Damage found on the way, said in words for Problems() and as kErrIO for reads.
struct Damage {
    std::string what;
};

[[noreturn]] void Damaged(std::string what)
{
    throw Damage{std::move(what)};
}

struct Partition {
    uint16_t number = 0;
    int64_t start = 0;   // in blocks of the image
    int64_t length = 0;  // in blocks
    // The packets of a sparable partition that were moved to its spare area: the packet's first block
    // in the partition, and the image block it now lies at.
    uint32_t packetLength = 0;
    std::map<uint32_t, int64_t> moved;
};

class UdfVolume {
public:
    UdfVolume(ByteSource& source, int64_t blockSize) : fSource(&source), fBlockSize(blockSize) {}

    ByteSource& Source() { return *fSource; }
    // The same image's bytes by another way, once the volume has been found through a watched one.
    void ReadFrom(ByteSource& source) { fSource = &source; }
    int64_t BlockSize() const { return fBlockSize; }
    std::string volumeName;
    std::vector<Partition> partitions;  // by partition reference number
    LongAd root;

    // One block, read whole; damage when it is not in the image.
    std::vector<uint8_t> ReadBlock(int64_t block)
    {
        std::vector<uint8_t> bytes(static_cast<size_t>(fBlockSize));
        if (block < 0 || (block + 1) * fBlockSize > fSource->Length())
            Damaged("block " + std::to_string(block) + " lies beyond the end of the image");
        if (fSource->ReadAt(block * fBlockSize, bytes) != kNoErr)
            Damaged("block " + std::to_string(block) + " cannot be read: " + ReadErrorAt(block * fBlockSize));
        return bytes;
    }

    // The image block of a partition's block, checked against the partition and the image. Blocks
    // after the first lie after it: in a sparable partition they stay within its packet.
    int64_t ImageBlock(BlockAddress where, int64_t blocks = 1)
    {
        const Partition& partition = PartitionOf(where);
        if (int64_t(where.block) + blocks > partition.length)
            Damaged("block " + std::to_string(where.block) + " lies beyond its partition's end");
        int64_t block = partition.start + where.block;
        if (!partition.moved.empty()) {
            const uint32_t packet = where.block - where.block % partition.packetLength;
            if (const auto moved = partition.moved.find(packet); moved != partition.moved.end())
                block = moved->second + (where.block - packet);
        }
        if ((block + blocks) * fBlockSize > fSource->Length())
            Damaged("its data at block " + std::to_string(block) + " lies beyond the end of the image");
        return block;
    }

    const Partition& PartitionOf(BlockAddress where) const
    {
        if (where.partition >= partitions.size())
            Damaged("it names partition " + std::to_string(where.partition) + ", which the volume lacks");
        return partitions[where.partition];
    }

    // The pieces of a recorded extent: one, or one a packet where packets of a sparable partition
    // may have moved.
    void AddRecorded(BlockAddress where, int64_t length, std::vector<Piece>& pieces)
    {
        const Partition& partition = PartitionOf(where);
        while (length > 0) {
            int64_t blocks = (length + fBlockSize - 1) / fBlockSize;
            if (!partition.moved.empty())
                blocks =
                    std::min<int64_t>(blocks, partition.packetLength - where.block % partition.packetLength);
            const int64_t bytes = std::min(length, blocks * fBlockSize);
            Piece piece;
            piece.offset = ImageBlock(where, blocks) * fBlockSize;
            piece.length = bytes;
            piece.block = where.block;
            pieces.push_back(piece);
            where.block += uint32_t(blocks);
            length -= bytes;
        }
    }

    // A descriptor of a partition's block, its tag checked: identifier, checksum and recorded place.
    std::vector<uint8_t> ReadDescriptor(BlockAddress where, std::initializer_list<uint16_t> ids, uint16_t& id)
    {
        std::vector<uint8_t> bytes = ReadBlock(ImageBlock(where));
        id = CheckTag(bytes, where.block, "block " + std::to_string(where.block));
        if (std::find(ids.begin(), ids.end(), id) == ids.end())
            Damaged("block " + std::to_string(where.block) + " holds descriptor " + std::to_string(id) +
                    " where another was expected");
        return bytes;
    }

    static uint16_t CheckTag(std::span<const uint8_t> bytes, uint32_t location, const std::string& place)
    {
        if (bytes.size() < kTagSize)
            Damaged(place + " is too short for a descriptor");
        uint8_t sum = 0;
        for (size_t at = 0; at < kTagSize; ++at)
            if (at != 4)
                sum = uint8_t(sum + bytes[at]);
        In in(bytes);
        const uint16_t id = in.U16();
        in.Skip(2);
        const uint8_t checksum = in.U8();
        in.Skip(7);
        const uint32_t recorded = in.U32();
        if (sum != checksum)
            Damaged(place + " has a descriptor tag whose checksum is wrong");
        if (recorded != location)
            Damaged(place + " has a descriptor that says it lies at block " + std::to_string(recorded));
        return id;
    }

    // Reads a file entry, following indirect entries.
    Entry ReadEntry(BlockAddress where)
    {
        for (int hop = 0; hop < kMaxIndirections; ++hop) {
            uint16_t id = 0;
            const std::vector<uint8_t> bytes =
                ReadDescriptor(where, {kTagFileEntry, kTagExtendedFileEntry, kTagIndirectEntry}, id);
            if (id != kTagIndirectEntry)
                return ParseEntry(bytes, id == kTagExtendedFileEntry, where);
            In in(bytes);
            in.Skip(kTagSize + 20);
            where = ReadLongAd(in).where;
        }
        Damaged("its file entry is a chain of indirect entries without end");
    }

private:
    Entry ParseEntry(std::span<const uint8_t> bytes, bool extended, BlockAddress where)
    {
        In in(bytes);
        in.Skip(kTagSize);
        In icb = in.Sub(20);
        icb.Skip(11);
        Entry entry;
        entry.type = icb.U8();
        icb.Skip(6);
        const uint16_t flags = icb.U16();
        in.Skip(8);  // uid, gid
        entry.permissions = PosixPermissions(in.U32(), flags);
        entry.linkCount = in.U16();
        in.Skip(6);
        const uint64_t length = in.U64();
        if (extended)
            in.Skip(8);   // object size
        in.Skip(8 + 12);  // blocks recorded, access time
        entry.modified = ReadTimestamp(in.Sub(12));
        in.Skip(extended ? 12 + 12 + 4 + 4 + 16 + 16 + 32 + 8 : 12 + 4 + 16 + 32 + 8);
        // What the entry says of its file stands from here on, whatever its data turns out to be.
        try {
            if (length > uint64_t(INT64_MAX))
                Damaged("its length " + std::to_string(length) + " is more than any volume holds");
            entry.length = int64_t(length);
            ReadPlacement(in, AdKind(flags & 7), where.partition, entry);
        } catch (const Damage& damage) {
            entry.damage = damage.what;
        } catch (const std::exception&) {
            entry.damage = "its file entry is cut short";
        }
        return entry;
    }

    // Where an entry's data lies: in the entry itself, or in extents whose lengths must hold it.
    void ReadPlacement(In& in, AdKind kind, uint16_t partition, Entry& entry)
    {
        const uint32_t eaLength = in.U32();
        const uint32_t adLength = in.U32();
        if (eaLength > in.Remaining() || adLength > in.Remaining() - eaLength)
            Damaged("its file entry's descriptor lengths pass the end of its block");
        in.Skip(eaLength);
        if (kind == AdKind::kEmbedded) {
            const auto data = in.Bytes(adLength);
            if (entry.length > int64_t(data.size()))
                Damaged("its length " + std::to_string(entry.length) + " is more than its entry holds");
            entry.embedded.assign(data.begin(), data.begin() + entry.length);
            entry.isEmbedded = true;
            return;
        }
        if (int(kind) > int(AdKind::kExtended))
            Damaged("its file entry uses an unknown kind of allocation descriptor");
        const int64_t held = ReadExtents(in.Bytes(adLength), kind, partition, entry);
        if (entry.length > held)
            Damaged("its length " + std::to_string(entry.length) + " is more than its extents hold (" +
                    std::to_string(held) + ")");
    }

    // The extents of a file, through chained allocation extent descriptors; answers the bytes they hold.
    int64_t ReadExtents(std::span<const uint8_t> descriptors, AdKind kind, uint16_t partition, Entry& entry)
    {
        std::vector<uint8_t> holder;
        std::set<BlockAddress> seen;
        In in(descriptors);
        const size_t adSize = kind == AdKind::kShort ? 8 : kind == AdKind::kLong ? 16 : 20;
        int64_t held = 0;
        for (int step = 0; step < kMaxDescriptorChain && in.Remaining() >= adSize; ++step) {
            uint32_t length = in.U32();
            BlockAddress where{0, partition};
            if (kind == AdKind::kShort) {
                where.block = in.U32();
            } else if (kind == AdKind::kLong) {
                where.block = in.U32();
                where.partition = in.U16();
                in.Skip(6);
            } else {
                in.Skip(8);  // recorded and information lengths
                where.block = in.U32();
                where.partition = in.U16();
                in.Skip(2);
            }
            const uint32_t type = length >> 30;
            length &= kExtentLengthMask;
            if (length == 0)
                return held;
            if (type == kExtentNextDescriptors) {
                if (!seen.insert(where).second)
                    Damaged("its allocation descriptors run in a loop");
                uint16_t id = 0;
                holder = ReadDescriptor(where, {kTagAllocationExtent}, id);
                In aed(holder);
                aed.Skip(kTagSize + 4);
                const uint32_t count = aed.U32();
                if (count > aed.Remaining())
                    Damaged("its allocation extent at block " + std::to_string(where.block) +
                            " says it holds more than its block");
                in = In(aed.Bytes(count));
                continue;
            }
            // Only the bytes the file holds are looked for in the image: an extent recorded past its
            // length, as an empty file's may be, is not its data.
            const int64_t needed = entry.length - held;
            held += length;
            if (needed <= 0)
                continue;
            if (type == kExtentRecorded) {
                AddRecorded(where, std::min<int64_t>(length, needed), entry.pieces);
            } else {
                Piece piece;
                piece.length = std::min<int64_t>(length, needed);
                entry.pieces.push_back(piece);
            }
        }
        return held;
    }

    ByteSource* fSource = nullptr;
    int64_t fBlockSize = 2048;
};

// The bytes of an entry's data from `offset`, as many as fit `into`; the count read.
size_t ReadData(ByteSource& source, const Entry& entry, int64_t offset, std::span<uint8_t> into)
{
    if (offset >= entry.length)
        return 0;
    const size_t wanted = size_t(std::min<int64_t>(int64_t(into.size()), entry.length - offset));
    if (entry.isEmbedded) {
        std::copy_n(entry.embedded.begin() + offset, wanted, into.begin());
        return wanted;
    }
    size_t done = 0;
    int64_t start = 0;
    for (const Piece& piece : entry.pieces) {
        if (done == wanted)
            break;
        const int64_t at = offset + int64_t(done);
        if (at >= start + piece.length) {
            start += piece.length;
            continue;
        }
        const size_t count = size_t(std::min<int64_t>(int64_t(wanted - done), start + piece.length - at));
        const std::span<uint8_t> part = into.subspan(done, count);
        if (piece.offset < 0)
            std::fill(part.begin(), part.end(), uint8_t(0));
        else if (source.ReadAt(piece.offset + (at - start), part) != kNoErr)
            Damaged("its data cannot be read from the image");
        done += count;
        start += piece.length;
    }
    return done;
}

// A symbolic link's target from its path components.
std::string LinkTarget(std::span<const uint8_t> data)
{
    std::string target;
    In in(data);
    while (in.Remaining() >= 4) {
        const uint8_t type = in.U8();
        const uint8_t length = in.U8();
        in.Skip(2);
        const auto identifier = in.Bytes(length);
        std::string part;
        switch (type) {
        case 1:
        case 2: target = "/"; continue;
        case 3: part = ".."; break;
        case 4: part = "."; break;
        case 5: part = DecodeCS0(identifier); break;
        default: Damaged("its link target holds a path component of unknown type " + std::to_string(type));
        }
        if (!target.empty() && target.back() != '/')
            target += '/';
        target += part;
    }
    return target;
}

class UdfFile : public VolumeFile {
public:
    UdfFile(ByteSource& source, Entry entry) : fSource(source), fEntry(std::move(entry)) {}

    int32_t Read(int64_t offset, std::span<uint8_t> into, size_t& done) override
    {
        done = 0;
        if (offset < 0)
            return kErrPosition;
        try {
            done = ReadData(fSource, fEntry, offset, into);
        } catch (const Damage&) {
            done = 0;
            return kErrIO;
        } catch (const std::exception&) {
            done = 0;
            return kErrIO;
        }
        return kNoErr;
    }

private:
    ByteSource& fSource;
    Entry fEntry;
};

// Items are read a folder at a time, when first asked for, and kept; one lock guards what is kept.
class UdfTree : public VolumeTree {
public:
    explicit UdfTree(std::unique_ptr<UdfVolume> volume) : fVolume(std::move(volume))
    {
        Node& root = fNodes["/"];
        root.icb = fVolume->root.where;
        root.item.folder = true;
        Load(root, "/");
        if (root.damage.empty() && !root.item.folder)
            NoteDamage(root, "/", "the root is not a folder");
        root.item.folder = true;
    }

    std::string VolumeName() const override { return fVolume->volumeName; }

    // Why the root folder cannot be read; empty when it can.
    const std::string& RootDamage() { return fNodes["/"].damage; }
    void ReadFrom(ByteSource& source) { fVolume->ReadFrom(source); }

    std::vector<std::string> Problems() const override
    {
        std::lock_guard hold(fLock);
        return fProblems;
    }

    bool IsDamaged(const std::string& path) override
    {
        std::lock_guard hold(fLock);
        Node* node = Resolve(path);
        if (node && node->item.folder)
            ReadFolder(*node, path);
        return node && !node->damage.empty();
    }

    int32_t Find(const std::string& path, VolumeItem& item) override
    {
        std::lock_guard hold(fLock);
        const Node* node = Resolve(path);
        if (!node)
            return kErrFileNotFound;
        item = node->item;
        return kNoErr;
    }

    int32_t List(const std::string& path, std::vector<VolumeItem>& items) override
    {
        items.clear();
        std::lock_guard hold(fLock);
        Node* node = Resolve(path);
        if (!node || !node->item.folder)
            return kErrFolderNotFound;
        ReadFolder(*node, path);
        for (const std::string& name : node->children)
            items.push_back(fNodes[Child(path, name)].item);
        return node->damage.empty() ? kNoErr : kErrIO;
    }

    int32_t Open(const std::string& path, std::unique_ptr<VolumeFile>& file) override
    {
        std::lock_guard hold(fLock);
        const Node* node = Resolve(path);
        if (!node)
            return kErrFileNotFound;
        if (node->item.folder)
            return kErrNotAFile;
        // A file that cannot be read whole is refused at once: its length may be unknown, and a
        // reader told 0 would copy it as empty.
        if (!node->damage.empty())
            return kErrIO;
        file = std::make_unique<UdfFile>(fVolume->Source(), node->entry);
        return kNoErr;
    }

private:
    struct Node {
        VolumeItem item;
        BlockAddress icb;
        Entry entry;
        std::string damage;
        std::vector<BlockAddress> ancestors;  // the folders above it, to know a loop
        bool read = false;
        std::vector<std::string> children;
    };

    static std::string Child(const std::string& folder, const std::string& name)
    {
        return (folder == "/" ? "" : folder) + "/" + name;
    }

    void NoteDamage(Node& node, const std::string& path, const std::string& what)
    {
        if (!node.damage.empty())
            return;
        node.damage = what;
        fProblems.push_back(path + ": " + what);
    }

    // Fills a node from its file entry.
    void Load(Node& node, const std::string& path)
    {
        try {
            node.entry = fVolume->ReadEntry(node.icb);
        } catch (const Damage& damage) {
            NoteDamage(node, path, damage.what);
            return;
        } catch (const std::exception&) {
            NoteDamage(node, path, "its file entry is cut short");
            return;
        }
        const Entry& entry = node.entry;
        node.item.folder = entry.type == kTypeFolder;
        node.item.size = node.item.folder ? 0 : entry.length;
        node.item.modified = entry.modified;
        node.item.permissions = entry.permissions;
        node.item.linkCount = entry.linkCount;
        node.item.fileNumber = (uint64_t(node.icb.partition) << 32 | node.icb.block) + 1;
        if (!entry.damage.empty()) {
            NoteDamage(node, path, entry.damage);
            return;
        }
        if (node.item.folder && entry.length > kMaxFolderBytes)
            NoteDamage(node, path,
                       "its folder length " + std::to_string(entry.length) +
                           " is more than any volume holds");
        if (entry.type == kTypeSymbolicLink) {
            node.item.link = true;
            try {
                std::vector<uint8_t> data(size_t(std::min<int64_t>(entry.length, 65536)));
                data.resize(ReadData(fVolume->Source(), entry, 0, data));
                node.item.linkTarget = LinkTarget(data);
                node.item.size = int64_t(node.item.linkTarget.size());
            } catch (const Damage& damage) {
                NoteDamage(node, path, damage.what);
            } catch (const std::exception&) {
                NoteDamage(node, path, "its link target is cut short");
            }
        }
    }

    // The node of a path, reading the folders on the way.
    Node* Resolve(const std::string& path)
    {
        if (path.empty() || path[0] != '/')
            return nullptr;
        if (const auto known = fNodes.find(path); known != fNodes.end())
            return &known->second;
        const size_t slash = path.rfind('/');
        const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
        Node* folder = Resolve(parent);
        if (!folder || !folder->item.folder)
            return nullptr;
        ReadFolder(*folder, parent);
        const auto found = fNodes.find(path);
        return found == fNodes.end() ? nullptr : &found->second;
    }

    void ReadFolder(Node& folder, const std::string& path)
    {
        if (folder.read)
            return;
        folder.read = true;
        if (!folder.damage.empty())
            return;
        std::vector<uint8_t> data;
        try {
            data.resize(size_t(folder.entry.length));
            data.resize(ReadData(fVolume->Source(), folder.entry, 0, data));
        } catch (const Damage& damage) {
            NoteDamage(folder, path, damage.what);
            return;
        }
        std::vector<BlockAddress> ancestors = folder.ancestors;
        ancestors.push_back(folder.icb);
        In in(data);
        try {
            while (in.Remaining() >= kTagSize) {
                const size_t start = in.Position();
                const uint16_t id = UdfVolume::CheckTag(std::span<const uint8_t>(data).subspan(start),
                                                        TagLocationAt(folder, start),
                                                        "the entry at byte " + std::to_string(start));
                if (id != kTagFileIdentifier)
                    Damaged("the entry at byte " + std::to_string(start) + " is not a file identifier");
                in.Skip(kTagSize + 2);
                const uint8_t characteristics = in.U8();
                const uint8_t nameLength = in.U8();
                const LongAd icb = ReadLongAd(in);
                const uint16_t useLength = in.U16();
                in.Skip(useLength);
                const auto name = in.Bytes(nameLength);
                const size_t used = in.Position() - start;
                in.Skip(std::min((4 - used % 4) % 4, in.Remaining()));
                if (characteristics & (kCharParent | kCharDeleted))
                    continue;
                AddChild(folder, path, EntryName(name), icb.where, characteristics & kCharFolder, ancestors);
            }
        } catch (const Damage& damage) {
            NoteDamage(folder, path, damage.what);
        } catch (const std::exception&) {
            NoteDamage(folder, path, "its last entry is cut short");
        }
    }

    // The block a folder's identifier descriptor at `offset` of its data says it lies in: its data's
    // own block, counted within the partition.
    uint32_t TagLocationAt(const Node& folder, size_t offset) const
    {
        const int64_t block = fVolume->BlockSize();
        if (folder.entry.isEmbedded)
            return folder.icb.block;
        int64_t start = 0;
        for (const Piece& piece : folder.entry.pieces) {
            if (int64_t(offset) < start + piece.length)
                return uint32_t(piece.block + (int64_t(offset) - start) / block);
            start += piece.length;
        }
        return 0;
    }

    // `isFolder` is what the folder's entry says, which stands when the child's own entry is damaged.
    void AddChild(Node& folder, const std::string& path, std::string name, BlockAddress icb, bool isFolder,
                  const std::vector<BlockAddress>& ancestors)
    {
        // Two entries of one name both stay reachable: the later ones get a number.
        name = UniqueItemName(name,
                              [&](const std::string& taken) { return fNodes.count(Child(path, taken)) > 0; });
        const std::string childPath = Child(path, name);
        Node& child = fNodes[childPath];
        child.item.name = name;
        child.item.folder = isFolder;
        child.icb = icb;
        child.ancestors = ancestors;
        folder.children.push_back(name);
        if (std::find(ancestors.begin(), ancestors.end(), icb) != ancestors.end()) {
            child.item.folder = true;
            NoteDamage(child, childPath, "it is a folder that contains itself");
            return;
        }
        Load(child, childPath);
    }

    std::unique_ptr<UdfVolume> fVolume;
    mutable std::mutex fLock;
    std::map<std::string, Node> fNodes;
    std::vector<std::string> fProblems;
};

// The volume recognition sequence from byte 32,768 names a UDF volume with an NSR descriptor; only
// images that have one are read as UDF. Its descriptors lie a block apart, whatever the block size.
bool HasNSRDescriptor(ByteSource& source)
{
    constexpr int kMaxRecognitionDescriptors = 64;
    std::array<uint8_t, 8> descriptor{};
    for (int64_t step = 2048; step <= 32768; step *= 2) {
        for (int index = 0; index < kMaxRecognitionDescriptors; ++index) {
            if (source.ReadAt(kVolumeRecognitionStart + index * step, descriptor) != kNoErr)
                break;
            const std::string_view id(reinterpret_cast<const char*>(descriptor.data()) + 1, 5);
            if (id == "NSR02" || id == "NSR03")
                return true;
            if (id != "CD001" && id != "BEA01" && id != "TEA01" && id != "BOOT2" && id != "CDW02")
                break;
        }
    }
    return false;
}

// Why a volume cannot be read in the way it is recorded: error code and the words for it.
struct Refusal {
    int32_t code = kNoErr;
    std::string message;
};

std::string RevisionText(uint16_t revision)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x.%02x", unsigned(revision >> 8), unsigned(revision & 0xFF));
    return text;
}

// Where a sparable partition keeps the table of its moved packets.
struct Sparing {
    bool used = false;
    uint16_t number = 0;
    uint16_t packetLength = 0;
    uint32_t tableSize = 0;
    std::vector<uint32_t> locations;  // image blocks of the table's copies
};

// The moved packets of a sparable partition, from the first copy of its table that reads whole.
bool ReadSparingTable(UdfVolume& volume, const Sparing& sparing, Partition& partition)
{
    constexpr uint32_t kMaxTableSize = 1 << 20;
    constexpr uint32_t kFirstUnusedEntry = 0xFFFFFFF0;
    if (sparing.packetLength == 0 || sparing.tableSize > kMaxTableSize)
        return false;
    partition.packetLength = sparing.packetLength;
    const int64_t blocks = (int64_t(sparing.tableSize) + volume.BlockSize() - 1) / volume.BlockSize();
    for (const uint32_t location : sparing.locations) {
        try {
            std::vector<uint8_t> table;
            for (int64_t block = 0; block < blocks; ++block) {
                const std::vector<uint8_t> bytes = volume.ReadBlock(location + block);
                table.insert(table.end(), bytes.begin(), bytes.end());
            }
            UdfVolume::CheckTag(table, location, "the sparing table");
            In in(table);
            in.Skip(kTagSize + 32);
            const uint16_t count = in.U16();
            in.Skip(2 + 4);
            for (uint16_t entry = 0; entry < count; ++entry) {
                const uint32_t original = in.U32();
                const uint32_t mapped = in.U32();
                if (original < kFirstUnusedEntry && original % sparing.packetLength == 0)
                    partition.moved[original] = mapped;
            }
            return true;
        } catch (const Damage&) {
        } catch (const std::exception&) {
        }
        partition.moved.clear();
    }
    return false;
}

// Reads the descriptors of one volume descriptor sequence into the volume; false when it holds no
// usable logical volume.
bool ReadSequence(UdfVolume& volume, int64_t start, int64_t blocks, Refusal& refusal)
{
    std::map<uint16_t, Partition> partitions;
    std::vector<uint8_t> logical;
    uint32_t logicalSequence = 0;
    int budget = kMaxVolumeDescriptors;
    for (int64_t block = start; block < start + blocks && budget-- > 0; ++block) {
        const std::vector<uint8_t> bytes = volume.ReadBlock(block);
        uint16_t id = 0;
        try {
            id = UdfVolume::CheckTag(bytes, uint32_t(block), "block " + std::to_string(block));
        } catch (const Damage&) {
            return false;
        }
        In in(bytes);
        in.Skip(kTagSize);
        const uint32_t sequence = in.U32();
        if (id == kTagTerminating)
            break;
        if (id == kTagPrimaryVolume) {
            in.Skip(8);
            if (volume.volumeName.empty())
                volume.volumeName = DecodeDString(in.Bytes(32));
        } else if (id == kTagVolumePointer) {
            const uint32_t length = in.U32();
            const uint32_t location = in.U32();
            start = location;
            blocks = length / volume.BlockSize();
            block = start - 1;
        } else if (id == kTagPartition) {
            in.Skip(2);
            Partition partition;
            partition.number = in.U16();
            in.Skip(32 + 128 + 4);
            partition.start = in.U32();
            partition.length = in.U32();
            partitions[partition.number] = partition;
        } else if (id == kTagLogicalVolume && (logical.empty() || sequence >= logicalSequence)) {
            logical = bytes;
            logicalSequence = sequence;
        }
    }
    if (logical.empty())
        return false;
    In in(logical);
    in.Skip(kTagSize + 4 + 64);
    const std::string logicalName = DecodeDString(in.Bytes(128));
    if (in.U32() != uint32_t(volume.BlockSize()))
        return false;
    In domain = in.Sub(32);
    domain.Skip(24);
    const uint16_t revision = domain.U16();
    In fileSet = in.Sub(16);
    const uint32_t mapTableLength = in.U32();
    const uint32_t mapCount = in.U32();
    in.Skip(32 + 128 + 8);
    In maps = in.Sub(std::min<size_t>(mapTableLength, in.Remaining()));
    volume.partitions.clear();
    Sparing sparing;
    bool metadata = false, virtualTable = false;
    for (uint32_t index = 0; index < mapCount && maps.Remaining() >= 2; ++index) {
        const uint8_t type = maps.U8();
        const uint8_t length = maps.U8();
        In map = maps.Sub(std::max<size_t>(length, 2) - 2);
        uint16_t number = 0;
        if (type == 1) {
            map.Skip(2);
            number = map.U16();
        } else if (type == 2) {
            map.Skip(2 + 1);
            const auto identifier = map.Bytes(23);
            const std::string_view kind(reinterpret_cast<const char*>(identifier.data()), identifier.size());
            // Both are looked for before either is said: a metadata partition is what a revision from
            // 2.50 on brings, and is named first when a volume has both.
            if (kind.starts_with("*UDF Metadata Partition")) {
                metadata = true;
                continue;
            }
            if (kind.starts_with("*UDF Virtual Partition")) {
                virtualTable = true;
                continue;
            }
            if (!kind.starts_with("*UDF Sparable Partition"))
                return false;
            map.Skip(8 + 2);  // the identifier's suffix, the volume sequence number
            number = map.U16();
            sparing.packetLength = map.U16();
            const uint8_t tables = map.U8();
            map.Skip(1);
            sparing.tableSize = map.U32();
            for (uint8_t table = 0; table < tables && map.Remaining() >= 4; ++table)
                sparing.locations.push_back(map.U32());
            sparing.number = number;
            sparing.used = true;
        } else {
            return false;
        }
        const auto found = partitions.find(number);
        if (found == partitions.end())
            return false;
        volume.partitions.push_back(found->second);
        if (sparing.used && sparing.number == number) {
            sparing.used = false;
            if (!ReadSparingTable(volume, sparing, volume.partitions.back()))
                return false;
        }
    }
    if (metadata) {
        refusal = {kErrUdfRevisionNotRead, "the image's UDF revision " + RevisionText(revision) +
                                               " is not read: it keeps its folders in a metadata partition"};
        return false;
    }
    if (virtualTable) {
        refusal = {kErrUdfRevisionNotRead,
                   "the image's UDF volume (revision " + RevisionText(revision) +
                       ") is not read: it was written incrementally, with a virtual allocation table"};
        return false;
    }
    if (volume.partitions.empty())
        return false;
    if (volume.volumeName.empty())
        volume.volumeName = logicalName;

    const LongAd fileSetAd = ReadLongAd(fileSet);
    uint16_t id = 0;
    const std::vector<uint8_t> fsd = volume.ReadDescriptor(fileSetAd.where, {kTagFileSet}, id);
    In fsdIn(fsd);
    fsdIn.Skip(400);
    volume.root = ReadLongAd(fsdIn);
    return true;
}

// The anchor at block 256 names the descriptor sequences; a damaged one gives way to the copies at the
// end of the volume.
std::unique_ptr<UdfVolume> ReadVolume(ByteSource& source, Refusal& refusal)
{
    for (const int64_t blockSize : {2048, 512, 1024, 4096, 8192, 16384, 32768}) {
        const int64_t blocks = source.Length() / blockSize;
        for (const int64_t anchor : {kAnchorBlock, blocks - 256, blocks - 1}) {
            if (anchor < kAnchorBlock)
                continue;
            auto volume = std::make_unique<UdfVolume>(source, blockSize);
            try {
                const std::vector<uint8_t> bytes = volume->ReadBlock(anchor);
                if (UdfVolume::CheckTag(bytes, uint32_t(anchor), "the anchor") != kTagAnchor)
                    continue;
                In in(bytes);
                in.Skip(kTagSize);
                const uint32_t mainLength = in.U32(), mainStart = in.U32();
                const uint32_t reserveLength = in.U32(), reserveStart = in.U32();
                for (const auto& [start, length] :
                     {std::pair(mainStart, mainLength), std::pair(reserveStart, reserveLength)}) {
                    try {
                        if (ReadSequence(*volume, start, length / blockSize, refusal))
                            return volume;
                    } catch (const Damage&) {
                    } catch (const std::exception&) {
                    }
                    if (refusal.code != kNoErr)
                        return nullptr;
                }
            } catch (const Damage&) {
            } catch (const std::exception&) {
            }
        }
    }
    return nullptr;
}

}  // namespace

std::unique_ptr<VolumeTree> OpenUdfVolume(ByteSource& source, int32_t& error, std::string& message)
{
    message.clear();
    // The volume is looked for through a watched source: a read that failed on the way makes a volume
    // that was not found one that could not be read.
    WatchedSource watched(source);
    // Until its recognition sequence is read, the image is not known to hold a UDF volume at all.
    const auto unreadable = [&](const char* what) -> std::unique_ptr<VolumeTree> {
        error = kErrIO;
        message = std::string(what) + " cannot be read: " + ReadErrorAt(*watched.FailedAt());
        return nullptr;
    };
    if (!HasNSRDescriptor(watched)) {
        if (watched.FailedAt())
            return unreadable("the image's volume");
        error = kErrNotADiscImage;
        return nullptr;
    }
    Refusal refusal;
    std::unique_ptr<UdfVolume> volume = ReadVolume(watched, refusal);
    if (!volume && watched.FailedAt())
        return unreadable("the image's UDF volume");
    if (!volume) {
        error = refusal.code != kNoErr ? refusal.code : kErrNotADiscImage;
        message = refusal.message;
        return nullptr;
    }
    // A volume without its root has nothing to serve: the image's other file system, if any, is read.
    auto tree = std::make_unique<UdfTree>(std::move(volume));
    if (!tree->RootDamage().empty() && watched.FailedAt())
        return unreadable("the image's UDF volume");
    tree->ReadFrom(source);
    if (!tree->RootDamage().empty()) {
        error = kErrNotADiscImage;
        message = "the UDF volume's root folder cannot be read: " + tree->RootDamage();
        return nullptr;
    }
    error = kNoErr;
    return tree;
}

std::unique_ptr<VolumeTree> OpenUdfVolume(ByteSource& source, int32_t& error)
{
    std::string message;
    return OpenUdfVolume(source, error, message);
}

}  // namespace platform
