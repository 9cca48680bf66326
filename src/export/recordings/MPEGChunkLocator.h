#pragma once

// One frame written into an output file, or one entry of a time-stamp table: positions are 64-bit and
// times are 90 kHz ticks.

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

struct MPEGChunkLocator {
    MPEGChunkLocator() = default;
    MPEGChunkLocator(int64_t offset_, int64_t length_, int32_t kind_, int64_t pts_, int64_t dts_)
        : offset(offset_), length(length_), kind(kind_), pts(pts_), dts(dts_)
    {
    }
    int64_t offset = 0;
    int64_t length = 0;
    int32_t kind = 0;
    int64_t pts = 0;
    int64_t dts = 0;
};

struct PTSLocator {
    int64_t position = -1;  // -1: unused
    int64_t pts = 0;
};
