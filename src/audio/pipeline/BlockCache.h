#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>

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
