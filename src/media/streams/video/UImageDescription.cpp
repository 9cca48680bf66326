#include "media/streams/video/UImageDescription.h"

#include <algorithm>

void UImageDescription::AppendU16(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(uint8_t(value >> 8));
    out.push_back(uint8_t(value));
}

void UImageDescription::AppendU32(std::vector<uint8_t>& out, uint32_t value)
{
    AppendU16(out, value >> 16);
    AppendU16(out, value);
}

void UImageDescription::AppendAtom(std::vector<uint8_t>& out, uint32_t type, std::span<const uint8_t> body)
{
    AppendU32(out, uint32_t(body.size() + 8));
    AppendU32(out, type);
    out.insert(out.end(), body.begin(), body.end());
}

std::vector<uint8_t> UImageDescription::Make(uint32_t codecType, uint32_t vendor, uint32_t width,
                                             uint32_t height, const std::string& name,
                                             std::span<const uint8_t> atoms)
{
    constexpr size_t kNameBytes = 32;
    constexpr uint32_t kResolution72 = 72u << 16;
    std::vector<uint8_t> out;
    out.reserve(kHeadSize + atoms.size());
    AppendU32(out, uint32_t(kHeadSize + atoms.size()));
    AppendU32(out, codecType);
    out.insert(out.end(), 6, 0);  // reserved
    AppendU16(out, 1);            // data reference index
    AppendU16(out, 0);            // version
    AppendU16(out, 0);            // revision
    AppendU32(out, vendor);
    AppendU32(out, 0);  // temporal quality
    AppendU32(out, 0);  // spatial quality
    AppendU16(out, width);
    AppendU16(out, height);
    AppendU32(out, kResolution72);
    AppendU32(out, kResolution72);
    AppendU32(out, 0);  // data size
    AppendU16(out, 1);  // frame count
    const size_t nameLength = std::min(name.size(), kNameBytes - 1);
    out.push_back(uint8_t(nameLength));
    out.insert(out.end(), name.begin(), name.begin() + ptrdiff_t(nameLength));
    out.insert(out.end(), kNameBytes - 1 - nameLength, 0);
    AppendU16(out, 24);      // depth
    AppendU16(out, 0xFFFF);  // no colour table
    out.insert(out.end(), atoms.begin(), atoms.end());
    return out;
}
