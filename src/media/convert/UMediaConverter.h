#pragma once

#include "core/types/LongRect.h"
#include "core/types/TFSSpec.h"

#include <QImage>

#include <cstdint>
#include <span>

class CFileInfo;

// A display area in floating-point coordinates, for fitting a picture on screen.
struct MediaDisplayRect {
    double left = 0;
    double top = 0;
    double right = 0;
    double bottom = 0;
    double Width() const { return right - left; }
    double Height() const { return bottom - top; }
};

// Still pictures of MPEG files and recordings, and where a source picture lands in a disc picture.
struct UMediaConverter {
    // The picture of the first intra picture at or after `position` (ticks, or bytes with
    // `positionIsBytes`), shown at the description's display aspect; null when the file holds none
    // there. Reader set-up errors are thrown.
    static QImage GetPreviewFromMPEG(const TFSSpec& file, int64_t position, const CFileInfo* description,
                                     int32_t pictureCount, bool positionIsBytes);
    static QImage GetPreviewFromH264TS(const TFSSpec& file, int64_t time, const CFileInfo* description);
    static QImage GetPreviewFromMPEG4TS(const TFSSpec& file, int64_t time, const CFileInfo* description);
    // Decodes an MPEG-1/2 elementary stream held in memory; the last picture, scaled to the
    // destination size, or null.
    static QImage MPEG2GWorld(std::span<const uint8_t> data, int32_t width, int32_t height,
                              int32_t destinationWidth, int32_t destinationHeight);
    // The file starts with a sequence header, a pack header or a video PES packet.
    static bool IsMPEGVideo(const TFSSpec& file);

    // Where a source picture lies in a W x H disc picture.
    static Rect GetCorrectedMediaRect(const Rect& source, int32_t width, int32_t height);
    // Reduces `display` to its centred 4:3 part and answers where the source lies inside it.
    static Rect GetMediaDisplayRect43(const Rect& source, Rect& display, int32_t width, int32_t height);
};

// Preview times within this much of a recording's end move back to it.
constexpr int64_t kPreviewEndMargin = 90000;
