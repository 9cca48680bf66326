#pragma once

#include <cstdint>
#include <span>

// The CRC-32 of MPEG-2 sections (polynomial 0x04C11DB7, most significant bit first, not reflected, not
// inverted at the end). Sections start from 0xFFFFFFFF; a running CRC continues from the last result.
struct UCRC {
    static uint32_t CalculateCRC32(const void* data, int64_t length, uint32_t crc);
    static uint32_t CalculateCRC32(std::span<const uint8_t> data, uint32_t crc)
    {
        return CalculateCRC32(data.data(), int64_t(data.size()), crc);
    }
};
