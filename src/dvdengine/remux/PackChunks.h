#pragma once

#include "dvdengine/remux/Pack.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace dvdengine::remux {

// The chunks that the re-muxer's packs live in from their read to their emission: the read-ahead of the
// source, and the new packs of the VOBUs its workers re-quantise. A chunk comes back when the last pack or
// worker that holds it lets it go, on whatever thread that is, and serves again: made anew for every 32
// packs on the threads that filled them, the chunks left each thread's heap holding freed ones, and a copy
// on all cores went past its memory bound.
class PackChunks : public std::enable_shared_from_this<PackChunks> {
public:
    static constexpr size_t kBytes = 0x10000;
    static constexpr size_t kPacks = kBytes / kPackSize;
    static_assert(kBytes % kPackSize == 0, "a pack never spans two chunks");
    // Up to a read-ahead's worth is kept for the chunks to come; the rest go.
    static constexpr size_t kMostSpare = 0x400000 / kBytes;

    // Made shared: each chunk holds the pool it goes back to.
    static std::shared_ptr<PackChunks> Make() { return std::shared_ptr<PackChunks>(new PackChunks); }
    // A chunk of kBytes, not cleared: it is written before it is read.
    std::shared_ptr<uint8_t[]> Take();
    // The chunks let go that wait to serve again.
    size_t Kept() const;

private:
    PackChunks();
    void Give(uint8_t* chunk);

    mutable std::mutex fMutex;
    std::vector<std::unique_ptr<uint8_t[]>> fSpare;
};

// A pack handed over where it lies, with what keeps its bytes.
struct HeldPack {
    const uint8_t* bytes = nullptr;
    std::shared_ptr<uint8_t[]> holder;
};

}  // namespace dvdengine::remux
