/*
 * Lays out big-endian bytes in a vector; Make copies its atoms unchanged behind the fixed head, so
 * they must already carry the size and type that AppendAtom writes.
 */
#include "media/streams/video/UImageDescription.h"

#include "platform/ByteStream.h"

#include <algorithm>

void UImageDescription::AppendAtom(std::vector<uint8_t>& out, uint32_t type, std::span<const uint8_t> body)
{
    platform::BigEndianWriter writer(out);
    // The size counts itself and the type, so a 4-byte body gives 12.
    writer.U32(uint32_t(body.size() + 8));
    writer.U32(type);
    writer.Bytes(body);
}

std::vector<uint8_t> UImageDescription::Make(uint32_t codecType, uint32_t vendor, uint32_t width,
                                             uint32_t height, const std::string& name,
                                             std::span<const uint8_t> atoms)
{
    constexpr size_t kNameBytes = 32;
    // 16.16 fixed point: 72 becomes 0x00480000.
    constexpr uint32_t kResolution72 = 72u << 16;
    std::vector<uint8_t> out;
    out.reserve(kHeadSize + atoms.size());
    platform::BigEndianWriter writer(out);
    // The fields before the atoms, these four bytes included, must add up to kHeadSize.
    writer.U32(uint32_t(kHeadSize + atoms.size()));
    writer.U32(codecType);
    writer.Zeros(6);  // reserved
    writer.U16(1);    // data reference index
    writer.U16(0);    // version
    writer.U16(0);    // revision
    writer.U32(vendor);
    writer.U32(0);  // temporal quality
    writer.U32(0);  // spatial quality
    writer.U16(uint16_t(width));
    writer.U16(uint16_t(height));
    writer.U32(kResolution72);
    writer.U32(kResolution72);
    writer.U32(0);  // data size
    writer.U16(1);  // frame count
    // The name field always fills 32 bytes: a five-letter name writes the length 5, its letters
    // and 26 zeros.
    const size_t nameLength = std::min(name.size(), kNameBytes - 1);
    writer.U8(uint8_t(nameLength));
    writer.Bytes(std::span(reinterpret_cast<const uint8_t*>(name.data()), nameLength));
    writer.Zeros(kNameBytes - 1 - nameLength);
    writer.U16(24);      // depth
    writer.U16(0xFFFF);  // no colour table
    writer.Bytes(atoms);
    return out;
}
