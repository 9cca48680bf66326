/*
 * Computes a CRC-16 a byte at a time from a table built at compile time; one call's result passed
 * as the next call's `start` continues it over split data.
 */
#include "core/CRC16.h"

#include <array>

namespace {

constexpr std::array<uint16_t, 256> MakeTable()
{
    std::array<uint16_t, 256> table{};
    for (uint32_t byte = 0; byte < 256; ++byte) {
        uint16_t crc = uint16_t(byte << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = uint16_t((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[byte] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kTable = MakeTable();

}  // namespace

uint16_t CRC16(const void* data, int32_t length, uint16_t start)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint16_t crc = start;
    // Each table entry stands for eight single-bit steps. A length of 0 or less returns `start`.
    for (int32_t i = 0; i < length; ++i)
        crc = uint16_t((crc << 8) ^ kTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    return crc;
}
