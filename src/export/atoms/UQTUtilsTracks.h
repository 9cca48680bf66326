#pragma once

#include "media/convert/CChapterMarkersImporter.h"
#include "media/convert/CClosedCaptionImporter.h"

#include <cstdint>
#include <vector>

class TFSSpec;

// Chapter text tracks and CEA-608 caption tracks added to a finished movie file, their samples in a
// media data atom of their own at the end of the file, and reading the chapters of a movie file back.
class UQTUtilsTracks {
public:
    // Where a new track goes: its picture size, media time scale and number, the movie's time scale,
    // and the file offset at which its samples will lie, end to end.
    struct Placement {
        int32_t width = 0;
        int32_t height = 0;
        int32_t timeScale = 2997;
        int32_t trackID = 1;
        int32_t movieTimeScale = 600;
        int64_t dataOffset = 0;
    };
    // A whole 'trak' atom and the bytes of its samples; both empty for an empty list.
    struct BuiltTrack {
        std::vector<uint8_t> trak;
        std::vector<uint8_t> media;
    };
    static BuiltTrack CreateClosedCaptionTrackQT(const std::vector<ClosedCaptionSample>& captions,
                                                 const Placement& placement);
    static BuiltTrack CreateChapterTrackQT(const std::vector<ChapterMarkersSample>& chapters,
                                           const Placement& placement);
    // 0, -43 (missing file), -50 (empty list), -208 (no usable movie atom; the file is not written).
    static int32_t AddClosedCaptionTrack(const TFSSpec& file,
                                         const std::vector<ClosedCaptionSample>& captions);
    static int32_t AddChapterTrack(const TFSSpec& file, const std::vector<ChapterMarkersSample>& chapters);
    // 0, -43, -208; the list is cleared first.
    static int32_t ImportChapterMarkers(const TFSSpec& file, std::vector<ChapterMarkersSample>& chapters);
};
