#pragma once

// Hand-made navigation packs in tests need the two private stream 2 packets that every real one holds,
// or the pack test refuses them: the PCI packet after the system header and the DSI packet after it.

#include <cstddef>
#include <cstdint>
#include <span>

namespace test_dvd {

inline void PutNavPackets(std::span<uint8_t> pack)
{
    const auto header = [&](size_t at, uint16_t length, uint8_t substream) {
        const uint8_t bytes[] = {0x00, 0x00, 0x01, 0xBF, uint8_t(length >> 8), uint8_t(length), substream};
        for (size_t i = 0; i < sizeof bytes; ++i)
            pack[at + i] = bytes[i];
    };
    header(38, 980, 0x00);
    header(1024, 1018, 0x01);
}

}  // namespace test_dvd
