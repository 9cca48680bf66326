#pragma once

#include "core/types/TCFString.h"

#include <array>
#include <cstdint>

class CReader;

// Tests of the first blocks of a disc, track or image for the file systems they hold. `first` is the
// first 512-byte block of the area (0 for a whole image); `buffer` holds at least 2,048 bytes and keeps
// the last block read. The tests never throw: failures give false with empty names.
class UFileSystemDetector {
public:
    enum PartitionScheme : int32_t { kNoScheme = 0, kApplePartitionMap = 1, kPCBootSector = 2 };
    static constexpr size_t kBufferSize = 2048;

    static bool GetPartitionScheme(CReader* reader, uint8_t* buffer, PartitionScheme& scheme, int32_t first);
    // `name` is length-prefixed, at most 27 characters.
    static bool FindHFSVolume(CReader* reader, uint8_t* buffer, std::array<uint8_t, 28>& name, int32_t& start,
                              int32_t first);
    static bool FindHFSPlusVolume(CReader* reader, uint8_t* buffer, TCFString& name, int32_t& start,
                                  int32_t first);
    static bool FindUFSVolume(CReader* reader, uint8_t* buffer, TCFString& name, int32_t& start,
                              int32_t first);
    static bool FindMSDOSVolume(CReader* reader, uint8_t* buffer, TCFString& name, int32_t& start,
                                int32_t first);
    // `kind` becomes kCDiImage, kVideoCDImage, kSuperVideoCDImage or kDVDVideoImage for those volumes and
    // is left alone otherwise.
    static bool FindISOVolume(CReader* reader, uint8_t* buffer, TCFString& name, uint32_t& kind,
                              int32_t first);
    static bool FindUDFVolume(CReader* reader, uint8_t* buffer, TCFString& name, uint16_t& revision);
    // 0 none, 1 Video CD, 2 Super Video CD; `descriptor` holds the primary volume descriptor of the
    // volume that begins `base` sectors into the reader.
    static int32_t IsVCD(CReader* reader, uint8_t* descriptor, bool* hasVideoTS, int64_t base = 0);
};

constexpr uint32_t kCDiImage = 0x4364496D;           // 'CdIm'
constexpr uint32_t kVideoCDImage = 0x43444952;       // 'CDIR'
constexpr uint32_t kSuperVideoCDImage = 0x5376496D;  // 'SvIm'
constexpr uint32_t kDVDVideoImage = 0x4476496D;      // 'DvIm'

// An OSTA compressed Unicode d-string of `length` bytes, its used length in the last byte.
TCFString DecodeOSTACompressedUnicode(const uint8_t* field, int32_t length);

// The 80-byte fork record of an HFS+ file, as stored (big-endian).
struct HFSPlusForkData {
    struct Extent {
        uint32_t startBlock = 0;
        uint32_t blockCount = 0;
    };
    uint64_t logicalSize = 0;
    uint32_t clumpSize = 0;
    uint32_t totalBlocks = 0;
    std::array<Extent, 8> extents{};

    static HFSPlusForkData Read(const uint8_t* bytes);  // 80 bytes
};

// Reads a file of an HFS+ volume through the eight extents of its fork record.
class CHFSPlusReader {
public:
    CHFSPlusReader(CReader* reader, uint32_t volumeStart, uint32_t allocationBlockSize,
                   const HFSPlusForkData& fork);

    // Allocation blocks of the file to blocks of the volume: 0, or -50 past the extents.
    int32_t MapHFSPlusFileBlock(uint32_t fileBlock, uint32_t& volumeBlock, uint32_t& blockCount) const;
    // The same in 512-byte blocks of the reader; -50 beyond the reader's end too.
    int32_t MapHFSPlusFileBlock512(uint32_t block, uint32_t& volumeBlock, uint32_t& blockCount) const;
    int32_t ReadBlocks512(uint32_t block, int32_t count, uint8_t* buffer);
    int32_t Read512(uint32_t block, uint8_t* buffer) { return ReadBlocks512(block, 1, buffer); }
    static bool IsHFSPlusForkDataComplete(const HFSPlusForkData& fork);

private:
    CReader* fReader = nullptr;
    uint32_t fVolumeStart = 0;
    int64_t fReaderBlocks = 0;
    uint32_t fBlocksPerAllocation = 0;
    HFSPlusForkData fFork;
};
