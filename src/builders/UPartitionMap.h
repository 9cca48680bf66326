#pragma once

#include <cstdint>
#include <span>

// Boot code for a partition map's driver entries.
struct tBootCode {
    int32_t start = 0;  // blocks
    int32_t length = 0;
};

constexpr int32_t kPartitionMapBlockSize = 512;

struct UPartitionMap {
    // Clears mapSectors x 2,048 bytes of the buffer and writes a map of 512-byte blocks: a driver
    // descriptor in block 0 (block count start + offset + length), the map's own entry in block 1 and an
    // "Apple_HFS" entry in block 2 starting at offset + start and `length` blocks long. A start of 0 means
    // mapSectors x 4. With no name the partition carries the program's default name. Boot code is not
    // available (kErrUnimplemented); a buffer smaller than the map is kErrParam.
    static void CreatePartitionMap(std::span<uint8_t> buffer, const unsigned char* name, int32_t start,
                                   int32_t offset, int32_t length, const tBootCode* boot, int32_t mapSectors);
};
