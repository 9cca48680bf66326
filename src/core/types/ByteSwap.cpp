/*
 * Reverses the bytes of 16-, 24-, 32- and 64-bit values in buffers. Both the in-place and the
 * copying 16-bit swaps run through CopySwappedShorts, and a zero or negative length leaves the
 * buffers alone.
 */
#include "core/types/ByteSwap.h"

#include <cstring>
#include <utility>

namespace {

// Going through memcpy lets a value start at any address; reading through a cast pointer would
// need it to be aligned.
template <class Word>
Word Load(const unsigned char* at)
{
    Word word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

template <class Word>
void Store(unsigned char* at, Word word)
{
    std::memcpy(at, &word, sizeof word);
}

// Sixteen 16-bit values at a time, in a fixed block that the compiler turns into vector code: sound is
// swapped this way by the megabyte.
constexpr int64_t kSwapBlock = 16;

// Blocks of 32 bytes go first, then single values: 71 bytes make two blocks, three values and one
// byte left alone. Each block is read whole before it is written, so both pointers may be the
// same, but a destination that starts slightly after the source would overwrite bytes not yet
// read.
void CopySwappedShorts(const unsigned char* from, unsigned char* to, int64_t length)
{
    int64_t at = 0;
    for (; at + 2 * kSwapBlock <= length; at += 2 * kSwapBlock) {
        uint16_t words[kSwapBlock];
        std::memcpy(words, from + at, sizeof words);
        for (uint16_t& word : words)
            word = uint16_t((word << 8) | (word >> 8));
        std::memcpy(to + at, words, sizeof words);
    }
    for (; at + 2 <= length; at += 2)
        Store<uint16_t>(to + at, __builtin_bswap16(Load<uint16_t>(from + at)));
}

}  // namespace

void SwapBytesShort(void* data, int64_t length)
{
    auto* const bytes = static_cast<unsigned char*>(data);
    CopySwappedShorts(bytes, bytes, length);
}

void SwapBytesLong(void* data, int64_t length)
{
    auto* const bytes = static_cast<unsigned char*>(data);
    for (int64_t at = 0; at + 4 <= length; at += 4)
        Store<uint32_t>(bytes + at, __builtin_bswap32(Load<uint32_t>(bytes + at)));
}

void SwapBytes24(void* data, int64_t length)
{
    auto* const bytes = static_cast<unsigned char*>(data);
    // The middle byte stays in place: 12 34 56 becomes 56 34 12.
    for (int64_t at = 0; at + 3 <= length; at += 3)
        std::swap(bytes[at], bytes[at + 2]);
}

void SwapBytes64(void* data, int64_t length)
{
    auto* const bytes = static_cast<unsigned char*>(data);
    for (int64_t at = 0; at + 8 <= length; at += 8)
        Store<uint64_t>(bytes + at, __builtin_bswap64(Load<uint64_t>(bytes + at)));
}

void SwapSectors(char* data, int64_t sectors)
{
    if (sectors > 0)
        SwapBytesShort(data, sectors * kCDAudioSectorSize);
}

void BlockMoveDataSwappedShort(const void* from, void* to, int64_t length)
{
    CopySwappedShorts(static_cast<const unsigned char*>(from), static_cast<unsigned char*>(to), length);
}
