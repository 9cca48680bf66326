#pragma once

#include "images/cd/CImageFileInfo.h"

#include <cstdint>
#include <span>

// Nero disc images (.nrg, second version): the disc's sectors first, then a chain of descriptive chunks
// found through a footer in the last 12 bytes. Disc-at-once images carry a CUEX and a DAOX chunk per
// session, track-at-once images one ETN2 chunk; a CDTX chunk holds the raw CD-Text.
class UNeroUtils {
public:
    static constexpr int64_t kMinFileSize = 4096;
    static constexpr int64_t kFooterSize = 12;
    static constexpr int64_t kMaxChunkArea = 0xFFFFF;
    static constexpr int32_t kFirstSessionGap = 11250;
    static constexpr int32_t kLaterSessionGap = 6750;

    static bool IsValidNeroSpec(const TFSSpec& file);
    // 0 or an error code; never throws. The description is empty on failure.
    static int32_t InitWithFile(const TFSSpec& file, CImageFileInfo& info);
    // The reader proper over the chunk area, which begins at byte `areaStart` of the image (where the
    // sector data ends).
    static int32_t ParseChunkArea(std::span<const uint8_t> area, int64_t areaStart, CImageFileInfo& info);

    static int32_t NeroModeToSectorSizeAndMode(uint8_t code, uint32_t& sectorSize, uint8_t& mode);
    // Chunks with that identifier (0: all chunks), and the index-th of them from 0 (empty span: none; the
    // span covers the whole chunk with its 8-byte header).
    static uint32_t CountDescriptors(std::span<const uint8_t> area, uint32_t identifier);
    static std::span<const uint8_t> FindDescriptor(std::span<const uint8_t> area, uint32_t identifier,
                                                   uint32_t index);
};
