#pragma once

#include "core/UHDIChecksum.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

// The stored layout of a compressed disk image: a data fork of independently stored runs, block tables
// that map sectors to runs, a partition list and a 512-byte trailer. Everything is big-endian and is read
// and written field by field; every count and offset taken from a file is checked before it is used.
namespace udif {

constexpr int64_t kSectorSize = 512;
constexpr uint32_t kTrailerSignature = platform::FourCharCode("koly");
constexpr uint32_t kTableSignature = platform::FourCharCode("mish");
constexpr uint32_t kTableResourceType = platform::FourCharCode("blkx");
constexpr uint32_t kPartitionListType = platform::FourCharCode("plst");
constexpr uint32_t kOldBlockMapType = platform::FourCharCode("bcem");
constexpr int16_t kOldBlockMapId = 128;
constexpr size_t kTrailerSize = 512;
constexpr size_t kTableHeaderSize = 204;
constexpr size_t kRunSize = 40;
constexpr int kMaxTables = 64;
// The largest run a reader expands at once, and the window in which it reads stored runs.
constexpr int64_t kChunkBytes = 0x40000;
constexpr int64_t kMaxRunSectors = kChunkBytes / kSectorSize;
constexpr int32_t kWholeImageId = -2;
constexpr int32_t kDriverMapId = -1;
constexpr int16_t kResourceAttributes = 0x0050;

enum RunType : uint32_t {
    kRunZero = 0x00000000,
    kRunRaw = 0x00000001,
    kRunIgnore = 0x00000002,
    kRunComment = 0x7FFFFFFE,
    kRunUnused = 0x7FFFFFFF,
    kRunADCOld = 0x80000000,
    kRunKC = 0x80000001,
    kRunADC = 0x80000004,
    kRunZlib = 0x80000005,
    kRunBZip2 = 0x80000006,
    kRunEnd = 0xFFFFFFFF,
};

constexpr bool IsStoredCompressed(uint32_t type)
{
    return type >= 0x80000000u && type <= 0xFFFFFFFEu;
}

struct Run {
    uint32_t type = kRunZero;
    uint32_t comment = 0;
    int64_t firstSector = 0;  // relative to the table's first sector
    int64_t sectorCount = 0;
    int64_t storedOffset = 0;  // relative to the table's data offset
    int64_t storedLength = 0;
};

struct BlockTable {
    uint32_t version = 1;
    int64_t firstSector = 0;
    int64_t sectorCount = 0;
    int64_t dataOffset = 0;
    uint32_t buffersNeeded = 0;
    int32_t partitionId = 0;
    std::array<uint32_t, 6> reserved{};  // split marks while a writer fills the table
    HDIChecksumStructBE checksum;
    std::vector<Run> runs;

    // kErrParam for a resource shorter than its header and entries, or without the signature.
    static int32_t Parse(std::span<const uint8_t> bytes, BlockTable& table);
    std::vector<uint8_t> Serialise() const;
    size_t StoredSize() const { return kTableHeaderSize + kRunSize * runs.size(); }
};

// kNoErr when a table is fit to read from: known run types only, and no compressed run that expands to
// or stores more than one chunk.
int32_t VerifyBlkx(const BlockTable& table);

struct Trailer {
    uint32_t version = 4;
    uint32_t headerSize = kTrailerSize;
    uint32_t flags = 1;
    int64_t runningDataForkOffset = 0;
    int64_t dataForkOffset = 0;
    int64_t dataForkLength = 0;
    int64_t resourceForkOffset = 0;
    int64_t resourceForkLength = 0;
    uint32_t segmentNumber = 1;
    uint32_t segmentCount = 1;
    std::array<uint8_t, 16> segmentId{};
    HDIChecksumStructBE dataChecksum;
    int64_t xmlOffset = 0;
    int64_t xmlLength = 0;
    HDIChecksumStructBE masterChecksum;
    uint32_t imageVariant = 2;
    int64_t sectorCount = 0;

    // False when the block is not a trailer.
    static bool Parse(std::span<const uint8_t> bytes, Trailer& trailer);
    std::vector<uint8_t> Serialise() const;
};

}  // namespace udif
