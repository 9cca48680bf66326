#pragma once

#include "dvdengine/Com.h"

#include <array>
#include <cstdint>
#include <functional>

// How far a stream of VOBs shrinks when its video is re-quantised, measured before the copy on a
// sample of its VOBUs. Title sets differ widely: one of simple pictures at a low bitrate, or one that is
// mostly audio, keeps most of its size at any coding index, while a busy one at a high bitrate shrinks
// to a fifth. A budget shared by size alone hands the first too little and the second too much.
namespace dvdengine {

struct ShrinkEstimate {
    // The coding indexes measured; 0 re-quantises nothing, so it tells what dropped streams save.
    static constexpr std::array<int32_t, 5> kIndexes = {0, 4, 8, 12, 15};

    uint64_t sourceSectors = 0;                             // of the whole stream
    uint64_t sampledSectors = 0;                            // of the VOBUs measured
    std::array<uint64_t, kIndexes.size()> sampledOutput{};  // their output at each measured index

    bool Measured() const { return sampledSectors > 0; }
    // The whole stream's estimated output at the measured index `level` (a position in kIndexes).
    uint64_t SizeAt(size_t level) const;
    // The least estimated output at any measured index.
    uint64_t Smallest() const;
    // The coding index at which the estimated output comes to `target`, between the measured ones and
    // rounded up; the highest index when none reaches it, 0 when the stream already fits.
    int32_t StartIndexFor(uint64_t target) const;
};

// Reads `source` to its end and re-muxes a sample of its VOBUs at each measured index, with the same
// stream choice as the copy (`audioMask`, `subPictureMask`; every angle). `keepGoing`, when given, is
// asked between batches; its false ends the estimate with E_ABORT. A read error is returned; a
// scrambled source gives E_COPYPROTECTED.
HRESULT EstimateShrink(IStream* source, uint32_t audioMask, uint32_t subPictureMask, ShrinkEstimate& estimate,
                       const std::function<bool()>& keepGoing = {});

}  // namespace dvdengine
