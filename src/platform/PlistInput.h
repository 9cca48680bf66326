#pragma once

#include <cstdint>
#include <span>

namespace platform {

// The checks that property-list input passes before the library reads it. The library stops the
// program, by an assertion, on a string or key with a zero character inside; it recurses once per level
// of nesting, so a deep enough list overflows the stack; and it keeps a date in 32-bit seconds from
// 2001, so it reads a date outside 1933 ... 2069 as another one.
class PlistInput {
public:
    // Deeper lists are refused: no list of ours nests more than a few levels.
    static constexpr int kMaxDepth = 200;

    static bool SafeForLibrary(std::span<const uint8_t> bytes, bool binary);
    // Whether a date, in seconds from 2001, is one the library can keep.
    static bool DateFits(double seconds);

private:
    static bool SafeBinary(std::span<const uint8_t> bytes);
    static bool SafeXml(std::span<const uint8_t> bytes);
};

}  // namespace platform
