#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The image description of a compressed video track as movie files store it, big-endian: its 86-byte
// head, then the extension atoms that carry the codec's configuration.
struct UImageDescription {
    static constexpr size_t kHeadSize = 86;

    // The name keeps at most 31 characters.
    static std::vector<uint8_t> Make(uint32_t codecType, uint32_t vendor, uint32_t width, uint32_t height,
                                     const std::string& name, std::span<const uint8_t> atoms);

    // An atom: its size, its type and its body.
    static void AppendAtom(std::vector<uint8_t>& out, uint32_t type, std::span<const uint8_t> body);
};
