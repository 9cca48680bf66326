#pragma once

#include <cstdint>

// CRC-16 with the polynomial 0x1021, most significant bit first, from `start`, without a final
// complement (the MacBinary CRC when started at 0).
uint16_t CRC16(const void* data, int32_t length, uint16_t start);
