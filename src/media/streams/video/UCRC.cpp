/*
 * Computes the CRC a byte at a time from a table built at compile time.
 */
#include "media/streams/video/UCRC.h"

#include <array>

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

constexpr std::array<uint32_t, 256> MakeTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i << 24;
        // For i = 1, seven shifts reach 0x80000000 and the eighth leaves kPolynomial.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ kPolynomial : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t UCRC::CalculateCRC32(const void* data, int64_t length, uint32_t crc)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    // A length of zero or less returns crc unchanged.
    for (int64_t i = 0; i < length; ++i)
        crc = (crc << 8) ^ kTable[((crc >> 24) ^ bytes[i]) & 0xFF];
    return crc;
}
