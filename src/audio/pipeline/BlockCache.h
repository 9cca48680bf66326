#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// The slots of a small cache of decoded or converted blocks, each tagged with its block number (-1:
// empty). Picks the slot for `block`: the one that holds it (`held` is then set), else the first empty
// one, else the one whose block lies farthest from it; the slot is tagged with `block`.
template <size_t N>
int PickBlockSlot(std::array<int64_t, N>& tags, int64_t block, bool& held)
{
    held = false;
    for (size_t s = 0; s < N; ++s) {
        if (tags[s] == block) {
            held = true;
            return int(s);
        }
    }
    size_t slot = N;
    for (size_t s = 0; s < N && slot == N; ++s)
        if (tags[s] == -1)
            slot = s;
    if (slot == N) {
        slot = 0;
        for (size_t s = 1; s < N; ++s)
            if (std::llabs(block - tags[s]) > std::llabs(block - tags[slot]))
                slot = s;
    }
    tags[slot] = block;
    return int(slot);
}

// The address of the slot for `block` in `cache`, slots of `blockBytes` in tag order, picked as
// PickBlockSlot picks it; a slot newly taken starts as zeros, the silence of what cannot be loaded.
template <size_t N>
uint8_t* BlockSlot(std::array<int64_t, N>& tags, std::vector<uint8_t>& cache, size_t blockBytes,
                   int64_t block, bool& held)
{
    uint8_t* slot = cache.data() + size_t(PickBlockSlot(tags, block, held)) * blockBytes;
    if (!held)
        std::memset(slot, 0, blockBytes);
    return slot;
}

// Copies `byteCount` bytes from `position` of a stream cut into blocks of `blockBytes`, each block's
// bytes from `load(block)`, a block at a time.
template <class Load>
void CopyFromBlocks(char* destination, int64_t byteCount, int64_t position, int64_t blockBytes, Load&& load)
{
    while (byteCount > 0) {
        const int64_t block = position / blockBytes;
        const int64_t offset = position - block * blockBytes;
        const uint8_t* bytes = load(block);
        const int64_t count = std::min(byteCount, blockBytes - offset);
        std::memcpy(destination, bytes + offset, size_t(count));
        destination += count;
        position += count;
        byteCount -= count;
    }
}
