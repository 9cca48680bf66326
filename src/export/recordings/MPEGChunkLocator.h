#pragma once

// The frame kinds of the provider and the builder, and the time-stamp table's entries; the chunk record
// itself is the one the atom utilities read sample tables into.

#include "export/atoms/MPEGChunkLocator.h"

#include <cstdint>

// Frame kinds as the provider hands them out and the builder stores them.
enum MPEGFrameKind : int32_t {
    kFrameDropped = 0,      // left out entirely
    kFrameWithHeaders = 1,  // a key frame with its decoder set-up; every audio frame
    kFrameIntra = 2,
    kFramePredicted = 3,
    kFrameBidirectional = 4,
    kFramePlaceholder = 5,  // an MPEG-4 VOP of 8 bytes or less
    kFrameNotIndexed = 6,
};

// Where a time stamp of the stream was seen: positions are 64-bit and times are 90 kHz ticks.
struct PTSLocator {
    int64_t position = -1;  // -1: unused
    int64_t pts = 0;
};
