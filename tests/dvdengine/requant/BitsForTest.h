#pragma once

#include "core/BitIO.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace dvdengine::test {

// The bytes of a bit string such as "0000 0001 000 1"; anything but 0 and 1 is ignored, and the last
// byte is padded with zero bits.
inline std::vector<uint8_t> Bits(std::string_view text)
{
    std::vector<uint8_t> bytes(text.size() / 8 + 2);
    BitIO writer(bytes.data(), int64_t(bytes.size()));
    int64_t count = 0;
    for (const char c : text)
        if (c == '0' || c == '1') {
            writer.PutBit(uint32_t(c - '0'));
            ++count;
        }
    bytes.resize(size_t((count + 7) / 8));
    return bytes;
}

inline std::vector<uint8_t> operator+(std::vector<uint8_t> left, const std::vector<uint8_t>& right)
{
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

}  // namespace dvdengine::test
