#pragma once

#include "core/types/CRack.h"

#include <cstdint>
#include <span>
#include <vector>

class CPullChainedArray;

// The effect chain of an audio track as the block that ends the track's project record, and back.
struct USoundEffectBlock {
    // The block of the chain's effects; without a chain, `kept` (a block read while the track's file
    // was missing) as it was.
    static std::vector<uint8_t> Store(const TRackPtr<CPullChainedArray>& chain,
                                      std::span<const uint8_t> kept);
    // Puts the block's effects into the chain; false when not every effect could be restored. A damaged
    // block throws and changes nothing; a unit that cannot be opened throws too. Without a chain the
    // block is checked and kept in `kept`.
    static bool Restore(const TRackPtr<CPullChainedArray>& chain, std::span<const uint8_t> block,
                        std::vector<uint8_t>& kept);
};
