/*
 * Recognises partition schemes and file systems by the signatures in their first blocks, and reads
 * volume names where they are stored. The finders use the caller's buffer as scratch space and
 * turn exceptions from reading into a plain false with cleared outputs. HFS, HFS+ and UFS share
 * one search, which tries the given block, then a master boot record, then an Apple partition map,
 * and leaves the volume's block in the buffer for the name to be taken from. The HFS+ name lies in
 * the catalog file, which CHFSPlusReader reads by mapping file blocks through the fork's extents.
 * Positions count 512-byte blocks unless a sector is named, and a reported start is relative to
 * `first`.
 */
#include "images/UFileSystemDetector.h"

#include "core/Log.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "recording/CReader.h"

#include <cstring>
#include <strings.h>
#include <vector>

namespace {

using BigEndian = platform::Reader<platform::ByteOrder::kBigEndian>;

constexpr int32_t kBlock = 512;
constexpr int32_t kSector = 2048;
// Fields of the primary volume descriptor and of a path table record.
constexpr size_t kPathTableSizeBE = 136;
constexpr size_t kPathTableLocationBE = 148;
constexpr uint32_t kPathRecordHeader = 8;
constexpr int32_t kHFSVolumeBlock = 2;   // the master directory block or the HFS+ volume header
constexpr int32_t kUFSVolumeBlock = 14;  // the UFS label
constexpr uint8_t kPCTypeHFS = 0xAF, kPCTypeUFS = 0xA8, kPCTypeFAT32 = 0x0B, kPCTypeFAT32LBA = 0x0C;
constexpr int32_t kMaxPartitionEntries = 64;  // map entries examined; a longer map is damaged
constexpr int32_t kMaxHFSName = 27;
// Bounds the node buffer, since the node size comes from the disc and may be damaged.
constexpr uint32_t kMaxCatalogNodeSize = 32768;

uint16_t BE16(const uint8_t* at)
{
    return uint16_t(at[0] << 8 | at[1]);
}
uint32_t BE32(const uint8_t* at)
{
    // The casts come before the shifts, because a byte of 0x80 or more, promoted to int and
    // shifted by 24, would run into the sign bit.
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}
uint32_t LE32(const uint8_t* at)
{
    return uint32_t(at[3]) << 24 | uint32_t(at[2]) << 16 | uint32_t(at[1]) << 8 | at[0];
}
uint16_t LE16(const uint8_t* at)
{
    return uint16_t(at[1] << 8 | at[0]);
}

void Read512(CReader* reader, int64_t block, uint8_t* buffer)
{
    reader->ReadBlocks512(block, 1, buffer);
}
void ReadSector(CReader* reader, int64_t sector, uint8_t* buffer)
{
    // Four blocks make a sector, so sector 16 is read from block 64. The buffer must hold 2,048
    // bytes.
    reader->ReadBlocks512(sector * (kSector / kBlock), kSector / kBlock, buffer);
}

bool HasBootSignature(const uint8_t* block)
{
    return block[510] == 0x55 && block[511] == 0xAA;
}

bool IsMasterBootRecord(const uint8_t* block)
{
    // A first byte of 0xEB marks a volume's own boot sector and "ER" an Apple driver descriptor.
    // Either can end in 55 AA too, so the signature alone does not decide.
    return block[0] != 0xEB && std::memcmp(block, "ER", 2) != 0 && HasBootSignature(block);
}

bool IsHFSPlusSignature(const uint8_t* at)
{
    // "H+" is HFS+, and "HX" its case-sensitive variant HFSX.
    return std::memcmp(at, "H+", 2) == 0 || std::memcmp(at, "HX", 2) == 0;
}

// A volume test at one 512-byte block; it leaves that block in the buffer.
using VolumeTest = bool (*)(CReader*, uint8_t*, int64_t);

bool IsHFSVolume(CReader* reader, uint8_t* buffer, int64_t block)
{
    Read512(reader, block, buffer);
    // An HFS wrapper around an HFS+ volume also begins with "BD", so such a volume passes both
    // this test and IsHFSPlusVolume.
    return std::memcmp(buffer, "BD", 2) == 0;
}

bool IsHFSPlusVolume(CReader* reader, uint8_t* buffer, int64_t block)
{
    Read512(reader, block, buffer);
    // Offset 124 of an HFS master directory block holds the signature of an embedded volume, if
    // there is one. On success the buffer may thus hold either the wrapper's block or a real HFS+
    // header, and GetHFSPlusVolumeName tells them apart again.
    return (std::memcmp(buffer, "BD", 2) == 0 && IsHFSPlusSignature(buffer + 124)) ||
           IsHFSPlusSignature(buffer);
}

bool IsUFSVolume(CReader* reader, uint8_t* buffer, int64_t block)
{
    Read512(reader, block, buffer);
    return std::memcmp(buffer, "LABL", 4) == 0;
}

// The volume at `first`, in a partition of a master boot record of `pcType`, or in an Apple partition
// whose type begins with `appleType`; `start` is the partition's first block.
bool FindPartitionedVolume(CReader* reader, uint8_t* buffer, int32_t first, int32_t volumeBlock,
                           VolumeTest test, uint8_t pcType, const char* appleType, int32_t& start)
{
    start = 0;
    // An unpartitioned volume is tried first and reported with start 0.
    if (test(reader, buffer, int64_t(first) + volumeBlock))
        return true;
    Read512(reader, first, buffer);
    if (IsMasterBootRecord(buffer)) {
        // The four entries are copied out because each test overwrites the buffer they came from.
        std::array<uint8_t, 64> entries{};
        std::memcpy(entries.data(), buffer + 446, entries.size());
        for (int i = 0; i < 4; ++i) {
            const uint8_t* entry = entries.data() + 16 * i;
            if (entry[4] != pcType)
                continue;
            const int32_t partition = int32_t(LE32(entry + 8));
            // With first 0, a partition at block 63 and volumeBlock 2, the test looks at block 65.
            // Starts that are zero, or negative after the conversion to int32_t, are skipped.
            if (partition > 0 && test(reader, buffer, int64_t(first) + partition + volumeBlock)) {
                start = partition;
                return true;
            }
        }
    }
    const size_t typeLength = std::strlen(appleType);
    // The map's entries begin one block after `first`, and the first block without "PM" ends the
    // map.
    for (int32_t entry = 1; entry <= kMaxPartitionEntries; ++entry) {
        Read512(reader, int64_t(first) + entry, buffer);
        if (std::memcmp(buffer, "PM", 2) != 0)
            break;
        const int32_t partition = int32_t(BE32(buffer + 8));
        // Only the length of appleType is compared, without regard to case, so "Apple_HFSX"
        // matches "Apple_HFS" as well.
        if (strncasecmp(reinterpret_cast<const char*>(buffer + 48), appleType, typeLength) != 0 ||
            partition <= 0)
            continue;
        if (test(reader, buffer, int64_t(first) + partition + volumeBlock)) {
            start = partition;
            return true;
        }
        Read512(reader, int64_t(first) + entry, buffer);
    }
    start = 0;
    return false;
}

TCFString Latin1Text(const uint8_t* bytes, size_t count)
{
    return TCFString::WithBytes(bytes, int64_t(count), kCFStringEncodingISOLatin1, false);
}

std::string TrimmedBytes(const uint8_t* bytes, size_t count)
{
    std::string text(reinterpret_cast<const char*>(bytes), count);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.pop_back();
    return text;
}

// The label of a FAT boot sector: at 43 for FAT12 and FAT16, at 71 for FAT32 (which has no 16-bit FAT
// size). "NO NAME" is what the format tools write for a volume without a label.
TCFString FATLabel(const uint8_t* boot)
{
    const bool fat32 = LE16(boot + 22) == 0;
    // The label field is 11 bytes padded with spaces, so it is trimmed before it is compared with
    // "NO NAME".
    const std::string label = TrimmedBytes(boot + (fat32 ? 71 : 43), 11);
    if (label == "NO NAME")
        return {};
    return Latin1Text(reinterpret_cast<const uint8_t*>(label.data()), label.size());
}

// A boot sector that is a FAT one: other file systems with a PC boot sector (NTFS, exFAT) begin the same way.
bool IsFATBootSector(const uint8_t* boot)
{
    if (boot[0] != 0xEB || !HasBootSignature(boot))
        return false;
    if (std::memcmp(boot + 3, "NTFS    ", 8) == 0 || std::memcmp(boot + 3, "EXFAT   ", 8) == 0)
        return false;
    const uint16_t bytesPerSector = LE16(boot + 11);
    // The last term accepts powers of two only: 512 & 511 is 0, but 1536 & 1535 is 1024.
    return bytesPerSector >= 512 && bytesPerSector <= 4096 && (bytesPerSector & (bytesPerSector - 1)) == 0;
}

// Expects the block that IsHFSPlusVolume left in the buffer, and volumeStart counted from the
// start of the medium, not from `first`. It may replace the buffer's contents and may throw when a
// read fails.
bool GetHFSPlusVolumeName(CReader* reader, uint8_t* buffer, int64_t volumeStart, TCFString& name)
{
    if (std::memcmp(buffer, "BD", 2) == 0 && IsHFSPlusSignature(buffer + 124)) {
        // A wrapper: the embedded volume starts at its first allocation block plus its own start.
        const uint32_t blockSize = BE32(buffer + 20);
        // Rejects zero too, and makes the division by kBlock below exact.
        if (blockSize < kBlock || blockSize % kBlock)
            return false;
        // With 4,096-byte allocation blocks, a first allocation block at 16 and an embedded start
        // of 10, the volume begins 16 + 10 * 8 = 96 blocks further on, and its header is at 98.
        volumeStart += BE16(buffer + 28) + int64_t(BE16(buffer + 126)) * (blockSize / kBlock);
        Read512(reader, volumeStart + kHFSVolumeBlock, buffer);
    }
    if (!IsHFSPlusSignature(buffer))
        return false;
    const uint32_t blockSize = BE32(buffer + 40);
    // CHFSPlusReader takes the start as 32 bits, so a larger one is refused, not cut off.
    if (blockSize < kBlock || blockSize % kBlock || volumeStart > int64_t(UINT32_MAX))
        return false;
    // Offset 272 of the volume header holds the fork data of the catalog file.
    CHFSPlusReader catalog(reader, uint32_t(volumeStart), blockSize, HFSPlusForkData::Read(buffer + 272));

    // Node 0 of the catalog's B-tree is its header node. The node size is not known yet, but the
    // first 512 bytes contain all the fields needed: the record count at 10 and, in the header
    // record that starts at 14, the first leaf and the node size.
    std::vector<uint8_t> header(kBlock);
    if (catalog.Read512(0, header.data()) != kNoErr)
        return false;
    BigEndian headerNode{std::span<const uint8_t>(header)};
    headerNode.Seek(10);
    if (headerNode.U16() == 0)
        return false;
    headerNode.Seek(14 + 10);
    const uint32_t firstLeaf = headerNode.U32();
    headerNode.Seek(14 + 18);
    const uint32_t nodeSize = headerNode.U16();
    if (nodeSize < kBlock || nodeSize > kMaxCatalogNodeSize || nodeSize % kBlock)
        return false;
    const uint32_t blocksPerNode = nodeSize / kBlock;
    // Keeps the product below within 32 bits. With 8,192-byte nodes, 16 blocks each, leaf 3 starts
    // at block 48 of the file.
    if (firstLeaf > UINT32_MAX / blocksPerNode)
        return false;
    std::vector<uint8_t> node(nodeSize + kBlock, 0);
    if (catalog.ReadBlocks512(firstLeaf * blocksPerNode, int32_t(blocksPerNode), node.data()) != kNoErr)
        return false;
    // Leaf nodes have kind -1 and index nodes 0; another value means that this is not a node with
    // catalog keys.
    const int8_t kind = int8_t(node[8]);
    if (kind != -1 && kind != 0)
        return false;
    const uint16_t records = BE16(node.data() + 10);
    for (uint32_t i = 0; i < records && 2 + 2 * i < nodeSize; ++i) {
        // Record offsets are stored backwards from the end of the node: record 0 in the last two
        // bytes, record 1 in the two before. The loop's second condition keeps this index inside
        // the node when the record count is damaged.
        const uint32_t offset = BE16(node.data() + nodeSize - 2 - 2 * i);
        // A record cannot begin inside the 14-byte node descriptor, and 8 bytes must remain for
        // the key length, the parent ID and the character count read below.
        if (offset < 14 || offset + 8 > nodeSize)
            break;
        BigEndian key{std::span<const uint8_t>(node).subspan(offset, nodeSize - offset)};
        key.Skip(2);  // key length
        // Parent ID 1 belongs to the root folder alone, and the root folder's name is the volume's
        // name.
        if (key.U32() != 1)
            continue;
        const uint16_t characters = key.U16();
        if (size_t(characters) * 2 > key.Remaining())
            break;
        name = TCFString::WithBytes(key.Bytes(size_t(characters) * 2).data(), int64_t(characters) * 2,
                                    kCFStringEncodingUTF16BE, false);
        return true;
    }
    return false;
}

// Runs a test that may throw on any read and gives false then, with its outputs cleared.
template <class Test, class Clear>
bool Guarded(Test test, Clear clear)
{
    // The clearing below also follows a plain false, so a test may set its outputs before it knows
    // the result.
    try {
        if (test())
            return true;
    } catch (...) {
        LogCaught();
    }
    clear();
    return false;
}

// The same for the tests that give a name and a start block.
template <class Test>
bool GuardedNamed(TCFString& name, int32_t& start, Test test)
{
    // Cleared before the test as well, because a test may succeed without setting both:
    // FindMSDOSVolume leaves start alone for a volume at `first` itself.
    name = TCFString();
    start = 0;
    return Guarded(test, [&] {
        name = TCFString();
        start = 0;
    });
}

}  // namespace

// Looks only at the block at `first`. A block that ends in 55 AA but begins with neither "ER" nor
// 0xEB leaves kNoScheme and gives false.
bool UFileSystemDetector::GetPartitionScheme(CReader* reader, uint8_t* buffer, PartitionScheme& scheme,
                                             int32_t first)
{
    scheme = kNoScheme;
    return Guarded(
        [&] {
            Read512(reader, first, buffer);
            if (std::memcmp(buffer, "ER", 2) == 0)
                scheme = kApplePartitionMap;
            else if (buffer[0] == 0xEB && HasBootSignature(buffer))
                scheme = kPCBootSector;
            return scheme != kNoScheme;
        },
        [&] { scheme = kNoScheme; });
}

bool UFileSystemDetector::FindHFSVolume(CReader* reader, uint8_t* buffer, std::array<uint8_t, 28>& name,
                                        int32_t& start, int32_t first)
{
    name.fill(0);
    start = 0;
    return Guarded(
        [&] {
            if (!FindPartitionedVolume(reader, buffer, first, kHFSVolumeBlock, IsHFSVolume, kPCTypeHFS,
                                       "Apple_HFS", start))
                return false;
            // The name is kept as a length byte and up to 27 raw bytes, which fill the 28-byte
            // array. A damaged length such as 200 is cut to 27.
            const uint8_t length = std::min<uint8_t>(buffer[36], kMaxHFSName);
            name[0] = length;
            std::memcpy(name.data() + 1, buffer + 37, length);
            return true;
        },
        [&] {
            name.fill(0);
            start = 0;
        });
}

bool UFileSystemDetector::FindHFSPlusVolume(CReader* reader, uint8_t* buffer, TCFString& name, int32_t& start,
                                            int32_t first)
{
    return GuardedNamed(name, start, [&] {
        if (!FindPartitionedVolume(reader, buffer, first, kHFSVolumeBlock, IsHFSPlusVolume, kPCTypeHFS,
                                   "Apple_HFS", start))
            return false;
        // Found even when the catalog gives no name.
        try {
            // The name is read inside its own try, since an exception that reached Guarded would
            // turn the volume already found into a false. The start is made absolute here, as the
            // function expects.
            if (!GetHFSPlusVolumeName(reader, buffer, int64_t(first) + start, name))
                name = TCFString();
        } catch (...) {
            LogCaught();
            name = TCFString();
        }
        return true;
    });
}

bool UFileSystemDetector::FindUFSVolume(CReader* reader, uint8_t* buffer, TCFString& name, int32_t& start,
                                        int32_t first)
{
    return GuardedNamed(name, start, [&] {
        if (!FindPartitionedVolume(reader, buffer, first, kUFSVolumeBlock, IsUFSVolume, kPCTypeUFS,
                                   "Apple_UFS", start))
            return false;
        // The length at 16 comes from the disc, so it is held to the 494 bytes that remain in the
        // block after offset 18.
        const size_t length = std::min<size_t>(BE16(buffer + 16), kBlock - 18);
        name =
            TCFString(std::string(reinterpret_cast<const char*>(buffer + 18), length), kCFStringEncodingUTF8);
        return true;
    });
}

bool UFileSystemDetector::FindMSDOSVolume(CReader* reader, uint8_t* buffer, TCFString& name, int32_t& start,
                                          int32_t first)
{
    return GuardedNamed(name, start, [&] {
        Read512(reader, first, buffer);
        // A volume without a partition table is accepted first; only then is the block taken for a
        // master boot record, of which the entries of the two FAT32 types are followed.
        if (IsFATBootSector(buffer)) {
            name = FATLabel(buffer);
            return true;
        }
        if (!IsMasterBootRecord(buffer))
            return false;
        std::array<uint8_t, 64> entries{};
        std::memcpy(entries.data(), buffer + 446, entries.size());
        for (int i = 0; i < 4; ++i) {
            const uint8_t* entry = entries.data() + 16 * i;
            if (entry[4] != kPCTypeFAT32 && entry[4] != kPCTypeFAT32LBA)
                continue;
            const int32_t partition = int32_t(LE32(entry + 8));
            if (partition <= 0)
                continue;
            Read512(reader, int64_t(first) + partition, buffer);
            // The entry's type is not enough: the partition must begin with a FAT boot sector, or
            // the search goes on to the next entry.
            if (IsFATBootSector(buffer)) {
                start = partition;
                name = FATLabel(buffer);
                return true;
            }
        }
        return false;
    });
}

bool UFileSystemDetector::FindISOVolume(CReader* reader, uint8_t* buffer, TCFString& name, uint32_t& kind,
                                        int32_t first)
{
    name = TCFString();
    return Guarded(
        [&] {
            // Converts blocks to sectors: a session at block 64 has base 16, and its first
            // descriptor is in sector 32.
            const int64_t base = first / 4;
            ReadSector(reader, base + 16, buffer);
            // Two letters are compared so that both "CD001" and "CD-I" pass; the latter is told
            // apart below.
            if (buffer[0] != 1 || std::memcmp(buffer + 1, "CD", 2) != 0)
                return false;
            const std::string primary = TrimmedBytes(buffer + 40, 31);
            name = TCFString(primary);
            if (std::memcmp(buffer + 1, "CD-I", 4) == 0) {
                kind = kCDiImage;
            } else {
                // When none of the cases below applies, kind keeps the value the caller gave it.
                bool hasVideoTS = false;
                std::vector<uint8_t> descriptor(buffer, buffer + kSector);
                const int32_t vcd = IsVCD(reader, descriptor.data(), &hasVideoTS, base);
                if (vcd == 1)
                    kind = kVideoCDImage;
                else if (vcd == 2)
                    kind = kSuperVideoCDImage;
                else if (hasVideoTS)
                    kind = kDVDVideoImage;
            }
            try {
                // Looks through at most nine descriptors after the primary one, up to the
                // terminator of type 255. From here on the buffer no longer holds the primary
                // descriptor.
                for (int64_t sector = base + 17; sector < base + 17 + 9; ++sector) {
                    ReadSector(reader, sector, buffer);
                    if (std::memcmp(buffer + 1, "CD001", 5) != 0 || buffer[0] == 255)
                        break;
                    const uint8_t* escape = buffer + 88;
                    // A supplementary descriptor with the escape sequence "%/@", "%/C" or "%/E" is
                    // a Joliet one, whose Unicode name replaces the primary name.
                    if (buffer[0] == 2 && escape[0] == 0x25 && escape[1] == 0x2F &&
                        (escape[2] == 0x40 || escape[2] == 0x43 || escape[2] == 0x45)) {
                        // The field holds 16 two-byte characters padded with spaces: "DISC" and 12
                        // spaces give a count of 4, or 8 bytes.
                        size_t count = 16;
                        while (count > 0 && BE16(buffer + 40 + 2 * (count - 1)) == ' ')
                            --count;
                        name = TCFString::WithBytes(buffer + 40, int64_t(count) * 2, kCFStringEncodingUTF16BE,
                                                    false);
                        break;
                    }
                }
            } catch (...) {
                LogCaught();
                // The primary name stands when the descriptors after it cannot be read.
            }
            return true;
        },
        [&] { name = TCFString(); });
}

// Takes a primary volume descriptor and gives 1 for a Video CD, 2 for a Super Video CD and 0 for
// neither, which includes a failed read. *hasVideoTS is a separate result that can be true when 0
// is returned.
int32_t UFileSystemDetector::IsVCD(CReader* reader, uint8_t* descriptor, bool* hasVideoTS, int64_t base)
{
    if (hasVideoTS)
        *hasVideoTS = false;
    try {
        // The path table's size and the place of its big-endian copy, each field's big-endian half.
        const uint32_t size = BE32(descriptor + kPathTableSizeBE);
        const uint32_t location = BE32(descriptor + kPathTableLocationBE);
        // The first 16 sectors are the system area and the primary descriptor follows in sector
        // 16, so a table cannot lie there.
        if (location <= 16 || size == 0)
            return 0;
        // The table lists the root's folders first, so only its start is read, a sector at a time, as
        // far as the root's folders reach: however many sectors the whole table takes.
        std::vector<uint8_t> table;
        const auto Have = [&](uint32_t bytes) {
            // Loads whole sectors until `bytes` are present or the table's size is covered. For a
            // table of 5,000 bytes, a request for 3,000 loads two sectors, while one for 5,001
            // gives false.
            while (table.size() < bytes && table.size() < size) {
                const size_t at = table.size();
                table.resize(at + kSector);
                ReadSector(reader, base + location + int64_t(at / kSector), table.data() + at);
            }
            return bytes <= size;
        };
        bool videoFolder = false, vcd = false, svcd = false;
        for (uint32_t offset = 0; Have(offset + kPathRecordHeader);) {
            const uint8_t length = table[offset];
            // Offset 6 is the number of the parent folder. The root is number 1 and its own
            // parent, so a higher number means that the root's folders have all been passed.
            if (length == 0 || BE16(table.data() + offset + 6) > 1)
                break;
            if (!Have(offset + kPathRecordHeader + length))
                break;
            // The view is made after the second Have, since growing the table may move its
            // storage.
            const std::string_view id(reinterpret_cast<const char*>(table.data()) + offset + 8, length);
            if (id == "VCD")
                vcd = true;
            else if (id == "SVCD")
                svcd = true;
            else if (id == "MPEGAV" || id == "MPEG2")
                videoFolder = true;
            else if (id == "VIDEO_TS" && hasVideoTS)
                *hasVideoTS = true;
            // One folder name is not enough: the result needs the video folder and the matching
            // VCD or SVCD folder, in whichever order they come.
            if (videoFolder && vcd)
                return 1;
            if (videoFolder && svcd)
                return 2;
            // Records are padded to an even length: the root's takes 8 + 1 + 1 = 10 bytes, "VCD" 8
            // + 3 + 1 = 12 and "MPEGAV" 8 + 6 = 14.
            offset += kPathRecordHeader + length + (length & 1);
        }
    } catch (...) {
        LogCaught();
    }
    return 0;
}

bool UFileSystemDetector::FindUDFVolume(CReader* reader, uint8_t* buffer, TCFString& name, uint16_t& revision)
{
    name = TCFString();
    revision = 0;
    return Guarded(
        [&] {
            // The anchor is at block 256 in blocks of the medium's size: 2,048 bytes on discs, 512 or
            // 4,096 on the hard-disk volumes that format tools make in files.
            int64_t blocks512 = 0;
            for (const int64_t blockSize : {2048, 512, 1024, 4096}) {
                const int64_t per = blockSize / kBlock;
                // A small volume may end before the place tried, so a failed read only rules out
                // this block size.
                try {
                    Read512(reader, 256 * per, buffer);
                } catch (...) {
                    LogCaught();
                    continue;
                }
                // Tag 2 is an anchor, and the tag also records its own block number. Requiring 256
                // there confirms the block size as well: for 2,048 bytes the anchor is read at
                // 512-byte block 1,024.
                if (LE16(buffer) == 2 && LE32(buffer + 12) == 256) {
                    blocks512 = per;
                    break;
                }
            }
            if (blocks512 == 0)
                return false;
            // The anchor gives the first block of the main descriptor sequence, counted in the
            // block size just found.
            const uint32_t sequence = LE32(buffer + 20);
            const auto ReadDescriptor = [&](int64_t block) { Read512(reader, block * blocks512, buffer); };
            try {
                ReadDescriptor(sequence);
                if (LE16(buffer) == 1)
                    name = DecodeOSTACompressedUnicode(buffer + 24, 32);
                // Of the next five descriptors, the first with tag 6, the logical volume
                // descriptor, decides and ends the search.
                for (uint32_t i = 1; i <= 5; ++i) {
                    ReadDescriptor(int64_t(sequence) + i);
                    if (LE16(buffer) != 6)
                        continue;
                    const TCFString logical = DecodeOSTACompressedUnicode(buffer + 84, 128);
                    // Format tools without a name of their own write this placeholder.
                    const bool placeholder = strcasecmp(logical.UTF8().c_str(), "LOGICAL_VOLUME_ID") == 0;
                    // The logical name wins over the primary one unless it is empty or the
                    // placeholder; without a primary name it is taken as it is.
                    if (name.IsEmpty() || (!logical.IsEmpty() && !placeholder))
                        name = logical;
                    // The revision is in the suffix of the domain identifier, in binary-coded
                    // decimal: the bytes 02 01 read as 0x0102, which is UDF 1.02.
                    if (std::memcmp(buffer + 217, "*OSTA UDF", 9) == 0)
                        revision = LE16(buffer + 240);
                    break;
                }
            } catch (...) {
                LogCaught();
                // The anchor is there: a UDF volume, whatever follows.
            }
            return true;
        },
        [&] {
            name = TCFString();
            revision = 0;
        });
}

TCFString DecodeOSTACompressedUnicode(const uint8_t* field, int32_t length)
{
    if (length < 2)
        return {};
    // The field's last byte counts the bytes in use, including the first, which tells the
    // character width. A 32-byte field with 8, "DISC" and a last byte of 5 thus gives four
    // characters. The count is limited to what precedes the last byte.
    const int32_t used = std::min<int32_t>(field[length - 1], length - 1);
    if (used <= 1)
        return {};
    if (field[0] == 8)
        return Latin1Text(field + 1, size_t(used - 1));
    // An odd byte left over is dropped: 8 used bytes leave 7, of which 6 make three characters.
    if (field[0] == 16)
        return TCFString::WithBytes(field + 1, int64_t((used - 1) / 2) * 2, kCFStringEncodingUTF16BE, false);
    return {};
}

HFSPlusForkData HFSPlusForkData::Read(const uint8_t* bytes)
{
    // The 80 bytes are 16 for the sizes and 64 for eight extents of 8 bytes each.
    BigEndian in{std::span<const uint8_t>(bytes, 80)};
    HFSPlusForkData fork;
    fork.logicalSize = in.U64();
    fork.clumpSize = in.U32();
    fork.totalBlocks = in.U32();
    for (Extent& extent : fork.extents) {
        extent.startBlock = in.U32();
        extent.blockCount = in.U32();
    }
    return fork;
}

// The reader is kept as a pointer and used by later reads, so it must outlive this object. An
// allocation block size below 512 gives zero blocks per allocation, which the mapping refuses.
CHFSPlusReader::CHFSPlusReader(CReader* reader, uint32_t volumeStart, uint32_t allocationBlockSize,
                               const HFSPlusForkData& fork)
    : fReader(reader), fVolumeStart(volumeStart), fReaderBlocks(reader->GetNumSectors() * 4),
      fBlocksPerAllocation(allocationBlockSize / kBlock), fFork(fork)
{
}

// Finds the extent that holds an allocation block of the file, and how many blocks follow on from
// there without a gap. With extents of 10 blocks at 100 and 20 at 500, file block 12 is volume
// block 502 with 18 blocks left. A block beyond the extents of the fork data gives kErrParam.
int32_t CHFSPlusReader::MapHFSPlusFileBlock(uint32_t fileBlock, uint32_t& volumeBlock,
                                            uint32_t& blockCount) const
{
    uint64_t before = 0;
    for (const HFSPlusForkData::Extent& extent : fFork.extents) {
        if (extent.blockCount == 0)
            break;
        if (fileBlock < before + extent.blockCount) {
            const uint64_t within = fileBlock - before;
            if (uint64_t(extent.startBlock) + within > UINT32_MAX)
                return kErrParam;
            volumeBlock = uint32_t(extent.startBlock + within);
            blockCount = uint32_t(extent.blockCount - within);
            return kNoErr;
        }
        before += extent.blockCount;
    }
    return kErrParam;
}

int32_t CHFSPlusReader::MapHFSPlusFileBlock512(uint32_t block, uint32_t& volumeBlock,
                                               uint32_t& blockCount) const
{
    if (fBlocksPerAllocation == 0)
        return kErrParam;
    const uint32_t remainder = block % fBlocksPerAllocation;
    uint32_t start = 0, count = 0;
    if (const int32_t error = MapHFSPlusFileBlock(block / fBlocksPerAllocation, start, count))
        return error;
    // With 8 blocks per allocation block and the extents of the example above, block 100 is
    // allocation block 12 with remainder 4: it lies 8 * 502 + 4 = 4,020 blocks after the volume's
    // start, and the run is 8 * 18 - 4 = 140 blocks.
    const uint64_t first = uint64_t(fBlocksPerAllocation) * start + fVolumeStart + remainder;
    const uint64_t run = uint64_t(fBlocksPerAllocation) * count - remainder;
    // The whole run must lie on the medium, not just its first block, so an extent that reaches
    // past the end is refused before anything is read from it.
    if (first >= uint64_t(fReaderBlocks) || first + run > uint64_t(fReaderBlocks) || first > UINT32_MAX)
        return kErrParam;
    volumeBlock = uint32_t(first);
    blockCount = uint32_t(std::min<uint64_t>(run, UINT32_MAX));
    return kNoErr;
}

// Reads piece by piece, as a request may span several extents. An error in a later piece leaves
// the earlier ones in the buffer; a count of zero or less reads nothing and gives kNoErr.
int32_t CHFSPlusReader::ReadBlocks512(uint32_t block, int32_t count, uint8_t* buffer)
{
    while (count > 0) {
        uint32_t at = 0, run = 0;
        if (const int32_t error = MapHFSPlusFileBlock512(block, at, run))
            return error;
        // A successful mapping gives a run of at least one block, so each pass makes progress.
        const int32_t now = int32_t(std::min<uint32_t>(run, uint32_t(count)));
        fReader->ReadBlocks512(at, now, buffer);
        buffer += size_t(now) * kBlock;
        block += uint32_t(now);
        count -= now;
    }
    return kNoErr;
}

// Tells whether the extents in the fork data cover the whole fork. When they fall short, the
// remaining blocks are listed elsewhere on the volume and CHFSPlusReader cannot map them.
bool CHFSPlusReader::IsHFSPlusForkDataComplete(const HFSPlusForkData& fork)
{
    uint64_t blocks = 0;
    for (const HFSPlusForkData::Extent& extent : fork.extents) {
        if (extent.blockCount == 0)
            break;
        blocks += extent.blockCount;
    }
    return blocks >= fork.totalBlocks;
}
