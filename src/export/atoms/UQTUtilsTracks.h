#pragma once

#include "media/convert/CChapterMarkersImporter.h"
#include "media/convert/CClosedCaptionImporter.h"

#include <cstdint>
#include <vector>

class TFSSpec;

// Chapter text tracks and CEA-608 caption tracks whose samples travel inside the movie atom, and reading
// the chapters of a movie file back.
class UQTUtilsTracks {
public:
    // A whole 'trak' atom, or empty for an empty list.
    static std::vector<uint8_t> CreateClosedCaptionTrackQT(const std::vector<ClosedCaptionSample>& captions,
                                                           int32_t width, int32_t height, int32_t timeScale,
                                                           int32_t trackID);
    static std::vector<uint8_t> CreateChapterTrackQT(const std::vector<ChapterMarkersSample>& chapters,
                                                     int32_t width, int32_t height, int32_t timeScale,
                                                     int32_t trackID);
    // 0, -43 (missing file), -50 (empty list), -208 (no usable movie atom).
    static int32_t AddClosedCaptionTrack(const TFSSpec& file,
                                         const std::vector<ClosedCaptionSample>& captions);
    static int32_t AddChapterTrack(const TFSSpec& file, const std::vector<ChapterMarkersSample>& chapters);
    // 0, -43, -208; the list is cleared first.
    static int32_t ImportChapterMarkers(const TFSSpec& file, std::vector<ChapterMarkersSample>& chapters);
};
