#pragma once

// Where the frames of an elementary video stream begin and end. A frame-start finder answers the offset
// of the first frame start in the bytes (-1 when there is none) with the frame's kind; a frame-length
// finder, given bytes that begin with a frame, answers where the next frame starts, or 0 when the bytes
// do not show it yet. With `endOfStream` the frame runs to the end of the bytes once it holds a
// picture. `scanStart` lets a caller that adds bytes skip what an earlier call has examined.

#include "export/recordings/MPEGChunkLocator.h"

#include <cstdint>

struct MPEGFrameFinders {
    static int32_t FindMPEG12Chunk(const uint8_t* bytes, int32_t length, int32_t& kind);
    static int32_t GetMPEG12ChunkLength(const uint8_t* bytes, int32_t length, bool endOfStream,
                                        int32_t scanStart, int32_t& kind);
    static int32_t FindMPEG4Chunk(const uint8_t* bytes, int32_t length, int32_t& kind);
    static int32_t GetMPEG4ChunkLength(const uint8_t* bytes, int32_t length, bool endOfStream,
                                       int32_t scanStart, int32_t& kind);
    static int32_t FindH264Chunk(const uint8_t* bytes, int32_t length, int32_t& kind);
    static int32_t GetH264ChunkLength(const uint8_t* bytes, int32_t length, bool endOfStream,
                                      int32_t scanStart, int32_t& kind);

    // The table holds `count` entries, newest first.
    static void AddPTSLocator(PTSLocator* table, int32_t count, int64_t position, int64_t pts);
    // The time stamp of the entry nearest to `position`; 0 without entries.
    static int64_t GetBestPTS(const PTSLocator* table, int32_t count, int64_t position);
};
