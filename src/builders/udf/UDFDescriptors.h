#pragma once

#include <QString>

#include <cstdint>
#include <ctime>
#include <span>
#include <string_view>
#include <vector>

// The descriptors of a UDF 1.02 volume, each written into the bytes of its sector by a pure function.
// Locations are sectors of the volume for the volume structures and logical blocks of the one
// partition for the file structures; every descriptor gets its tag (checksum and CRC) written last.
namespace UDF {

constexpr uint32_t kSectorSize = 2048;
constexpr uint16_t kUDFRevision = 0x0102;
constexpr uint16_t kDescriptorVersion = 2;         // of the tags of a UDF 1.02 volume
constexpr uint32_t kAnchorSector = 256;            // the first anchor; the second one is the last sector
constexpr uint32_t kVDSSectors = 16;               // the room of a volume descriptor sequence
constexpr uint32_t kFileEntryHeader = 176;         // bytes of a file entry before its allocation descriptors
constexpr uint32_t kMaxExtentLength = 0x3FFFF800;  // the largest 30-bit length that is whole sectors
constexpr uint32_t kShortADsPerEntry = (kSectorSize - kFileEntryHeader) / 8;

enum TagID : uint16_t {
    kPrimaryVolume = 1,
    kAnchorPointer = 2,
    kImplementationUse = 4,
    kPartition = 5,
    kLogicalVolume = 6,
    kUnallocatedSpace = 7,
    kTerminating = 8,
    kLogicalVolumeIntegrity = 9,
    kFileSet = 256,
    kFileIdentifier = 257,
    kFileEntry = 261,
};

// An extent of volume sectors (extent_ad).
struct ExtentAD {
    uint32_t length = 0;  // bytes
    uint32_t location = 0;
};

// A piece of a file: bytes at a logical block of the partition (short_ad).
struct ShortAD {
    uint32_t length = 0;
    uint32_t block = 0;
};

// What names and dates the volume, shared by the descriptors that repeat it.
struct VolumeIdentity {
    QString volumeName;        // the logical volume and file set identifier
    QString volumeSetName;     // empty: made from the recording time, as readers expect it unique
    std::time_t recorded = 0;  // seconds since 1970, UTC
};

// The sectors the descriptors point at.
struct VolumeLayout {
    uint32_t mainVDS = 32;     // sector of the main volume descriptor sequence
    uint32_t reserveVDS = 48;  // and of its reserve copy
    uint32_t integrity = 64;   // the logical volume integrity sequence (descriptor, terminator)
    uint32_t partitionStart = 257;
    uint32_t partitionLength = 0;  // sectors
    uint32_t numFiles = 0;
    uint32_t numDirectories = 0;  // the root counted
    uint64_t nextUniqueID = 16;   // above every unique ID in use
};

// CRC-ITU of the bytes (polynomial 0x1021, most significant bit first, starting at 0).
uint16_t CRC(std::span<const uint8_t> bytes);

// The OSTA compressed Unicode of a name: compression ID 8 when every character fits in a byte, 16
// otherwise, then the characters (UTF-16 big-endian code units for 16).
std::vector<uint8_t> CompressedUnicode(const QString& text);
// A fixed field of `size` bytes holding the compressed name and, in its last byte, the used length;
// a name too long is cut at a whole character.
void WriteDString(std::span<uint8_t> field, const QString& text);
// The most bytes of compressed Unicode a file identifier holds: 254 characters of one byte each, or
// 127 UTF-16 units.
constexpr size_t kMaxIdentifierBytes = 255;
// `name` cut so that it and `mark` before its extension fit a file identifier, keeping the extension and
// never parting the halves of a surrogate pair; `name` itself when it fits and there is no mark.
QString FitIdentifier(const QString& name, const QString& mark = QString());
// Reads back what CompressedUnicode wrote (for checks and dumps).
QString DecodeCompressedUnicode(std::span<const uint8_t> bytes);

// Fills the 16-byte tag of a descriptor of `length` bytes that lies at `location`.
void WriteTag(std::span<uint8_t> descriptor, uint16_t id, uint32_t location, uint32_t length);

// Volume recognition: "BEA01", "NSR02" or "TEA01".
void WriteVolumeStructure(std::span<uint8_t> sector, std::string_view identifier);

void WriteAnchor(std::span<uint8_t> sector, uint32_t location, const VolumeLayout& layout);
// The six descriptors of a volume descriptor sequence, at `start` onwards; `count` of them.
constexpr uint32_t kVDSDescriptors = 6;
void WriteVDSDescriptor(std::span<uint8_t> sector, uint32_t start, uint32_t index, const VolumeLayout& layout,
                        const VolumeIdentity& identity);
// The integrity descriptor (index 0) and its terminator (index 1).
void WriteIntegrityDescriptor(std::span<uint8_t> sector, uint32_t index, const VolumeLayout& layout,
                              const VolumeIdentity& identity);

// The file set descriptor at logical block `block`, naming the root's file entry.
void WriteFileSet(std::span<uint8_t> sector, uint32_t block, uint32_t rootBlock,
                  const VolumeIdentity& identity);
void WriteTerminatingDescriptor(std::span<uint8_t> sector, uint32_t location);

struct FileEntryInfo {
    bool directory = false;
    uint64_t length = 0;       // information length in bytes
    uint16_t linkCount = 1;    // a directory: 1 + its subdirectories
    uint64_t uniqueID = 0;     // 0 for the root
    std::time_t modified = 0;  // seconds since 1970, UTC
    uint32_t mode = 0;         // POSIX permission bits; 0 for read (and a folder's search) by everyone
    std::vector<ShortAD> extents;
};
// The file entry at logical block `block`; more extents than one sector holds fail with -50.
void WriteFileEntry(std::span<uint8_t> sector, uint32_t block, const FileEntryInfo& info);
// The extents of `length` bytes from `block` on, each at most kMaxExtentLength.
std::vector<ShortAD> SplitExtent(uint32_t block, uint64_t length);

enum FileCharacteristics : uint8_t { kHidden = 0x01, kDirectoryFile = 0x02, kParentFile = 0x08 };
// The bytes of a file identifier descriptor naming `name` (empty for the parent entry), padded to 4.
uint32_t FileIdentifierLength(const QString& name);
// Appends the descriptor; `block` is the logical block where it begins, for its tag.
void AppendFileIdentifier(std::vector<uint8_t>& out, uint32_t block, uint8_t characteristics,
                          const QString& name, uint32_t entryBlock, uint64_t uniqueID);

}  // namespace UDF
