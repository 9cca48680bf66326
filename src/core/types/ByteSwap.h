#pragma once

#include <bit>
#include <cstdint>

// Byte-order swappers for big-endian samples, sectors and names. They work in place, on whole values
// only: bytes after the last whole value are never read or written. Lengths are in bytes.
void SwapBytesShort(void* data, int64_t length);
void SwapBytesLong(void* data, int64_t length);
// Exchanges the first and third byte of each 3-byte group.
void SwapBytes24(void* data, int64_t length);
void SwapBytes64(void* data, int64_t length);
// `sectors` counts CD audio sectors of 2,352 bytes, whose 16-bit samples are swapped.
void SwapSectors(char* data, int64_t sectors);
// Copies the 16-bit values of `from` to `to` with their bytes exchanged.
void BlockMoveDataSwappedShort(const void* from, void* to, int64_t length);

constexpr int64_t kCDAudioSectorSize = 2352;

// Reverse the byte order of one value in place, whatever the host's order.
namespace UPlatforms {

inline void Swap(uint16_t& value)
{
    value = __builtin_bswap16(value);
}
inline void Swap(uint32_t& value)
{
    value = __builtin_bswap32(value);
}
inline void Swap(uint64_t& value)
{
    value = __builtin_bswap64(value);
}
inline void Swap(int16_t& value)
{
    value = std::bit_cast<int16_t>(__builtin_bswap16(std::bit_cast<uint16_t>(value)));
}
inline void Swap(int32_t& value)
{
    value = std::bit_cast<int32_t>(__builtin_bswap32(std::bit_cast<uint32_t>(value)));
}
inline void Swap(int64_t& value)
{
    value = std::bit_cast<int64_t>(__builtin_bswap64(std::bit_cast<uint64_t>(value)));
}

}  // namespace UPlatforms
