#pragma once

#include <cstdint>
#include <span>

// The 4-byte header that follows the 12-byte sync field of a raw CD sector of 2,352 bytes: the
// sector's absolute address as minute, second and frame (decimal here, BCD on the disc), then the mode.
struct tHeader {
    uint8_t minute = 0;
    uint8_t second = 2;  // logical sector 0 sits two seconds into the disc
    uint8_t frame = 0;
    uint8_t mode = 2;
};

struct USector {
    static constexpr int32_t kRawSectorSize = 2352;
    static constexpr int32_t kHeaderOffset = 12;

    // Writes `header` into each of the first `count` raw sectors of `sectors`, advancing it once per
    // sector, so that the next call carries on where this one stopped. Sectors past the end of the
    // buffer are left alone.
    static void PatchHeader(std::span<uint8_t> sectors, int32_t count, tHeader& header);
    // The header of the sector after `header`'s; after 99:59:74 the address wraps to 00:00:00.
    static void NextHeader(tHeader& header);
};
