/*
 * Writes an Apple partition map into the start of a volume: a driver descriptor in the first
 * block, an entry for the map itself in the second and one for the HFS partition in the third.
 * `mapSectors` counts sectors of 2,048 bytes, while the positions and lengths in the entries count
 * blocks, four to a sector.
 */
#include "builders/UPartitionMap.h"

#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint16_t kDriverDescriptorSignature = 0x4552;  // "ER"
constexpr uint16_t kPartitionSignature = 0x504D;         // "PM"
constexpr const char* kDefaultPartitionName = "Quilvar";

void Text(platform::BigEndianWriter& w, const char* text, size_t field)
{
    // A text that fills its field has no terminating zero; a shorter one is padded with zeros.
    const size_t length = std::min(field, std::strlen(text));
    w.Bytes({reinterpret_cast<const uint8_t*>(text), length});
    w.Zeros(field - length);
}

// One 512-byte partition map entry.
void Entry(std::span<uint8_t> block, uint32_t mapEntries, uint32_t start, uint32_t count, const char* name,
           const char* type)
{
    platform::BigEndianWriter w(block);
    w.U16(kPartitionSignature);
    w.U16(0);
    w.U32(mapEntries);
    w.U32(start);
    w.U32(count);
    Text(w, name, 32);
    Text(w, type, 32);
    w.U32(0);      // first data block
    w.U32(count);  // data blocks
    w.U32(0x33);   // valid, allocated, readable, writable
}

}  // namespace

void UPartitionMap::CreatePartitionMap(std::span<uint8_t> buffer, const unsigned char* name, int32_t start,
                                       int32_t offset, int32_t length, const tBootCode* boot,
                                       int32_t mapSectors)
{
    // The test for `mapSectors` comes first, so no negative value reaches the cast to size_t. All
    // the checks run before the buffer is touched.
    if (mapSectors < 1 || buffer.size() < static_cast<size_t>(mapSectors) * 2048 || start < 0 || offset < 0 ||
        length < 0)
        LException::Throw(kErrParam);
    if (boot != nullptr)
        LException::Throw(kErrUnimplemented, TCFString("Partition maps with boot code are not available."));
    const auto mapBytes = static_cast<size_t>(mapSectors) * 2048;
    // Clears the whole map area, so fields and blocks not written below read as zero.
    std::fill_n(buffer.begin(), mapBytes, 0);
    // A start of 0 means directly behind the map: block 4 for one sector. With an offset of 0 and
    // a length of 1000 the descriptor then records 1004 blocks.
    if (start == 0)
        start = mapSectors * 4;

    platform::BigEndianWriter ddm(buffer.first(kPartitionMapBlockSize));
    ddm.U16(kDriverDescriptorSignature);
    ddm.U16(kPartitionMapBlockSize);
    ddm.U32(static_cast<uint32_t>(start) + static_cast<uint32_t>(offset) + static_cast<uint32_t>(length));

    // One byte longer than the field: at most 32 are copied, so a zero remains for the strlen in
    // Text.
    char partitionName[33] = {};
    if (name && name[0]) {
        std::memcpy(partitionName, name + 1, std::min<size_t>(name[0], 32));
    } else {
        std::strcpy(partitionName, kDefaultPartitionName);
    }
    // The map's own entry starts at block 1, since the descriptor holds block 0, and covers the
    // rest of the area: 3 blocks for one sector. Both entries repeat the total of 2.
    Entry(buffer.subspan(kPartitionMapBlockSize, kPartitionMapBlockSize), 2, 1,
          static_cast<uint32_t>(mapSectors * 4 - 1), "Apple", "Apple_partition_map");
    Entry(buffer.subspan(2 * kPartitionMapBlockSize, kPartitionMapBlockSize), 2,
          static_cast<uint32_t>(offset + start), static_cast<uint32_t>(length), partitionName, "Apple_HFS");
}
