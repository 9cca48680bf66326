#pragma once

#include <cstdint>

// One chunk written to a file, or one sample read from a sample table: where its bytes are, what they
// hold (a four-character format or a stream kind) and when they play, in 90 kHz ticks.
struct MPEGChunkLocator {
    int64_t offset = 0;
    int64_t length = 0;
    int32_t kind = 0;
    int64_t pts = 0;
    int64_t dts = 0;

    MPEGChunkLocator() = default;
    MPEGChunkLocator(int64_t offset_, int64_t length_, int32_t kind_, int64_t pts_, int64_t dts_)
        : offset(offset_), length(length_), kind(kind_), pts(pts_), dts(dts_)
    {
    }
    bool operator==(const MPEGChunkLocator&) const = default;
};
