#pragma once

#include <array>
#include <cstdint>

// The lossless decoder configuration as a sound description's extension carries it: 'frma' naming
// 'alac', the 36-byte 'alac' atom and a terminator; 56 bytes, big-endian.
struct LosslessCookie {
    static constexpr int32_t kSize = 56;
    static constexpr uint32_t kFrameLength = 4096;
    std::array<uint8_t, kSize> bytes{};
};
