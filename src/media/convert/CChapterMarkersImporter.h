#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <vector>

// A chapter mark; times in 90 kHz ticks.
struct ChapterMarkersSample {
    int64_t time = 0;
    int64_t duration = 0;
    TCFString name;
    bool operator==(const ChapterMarkersSample&) const = default;
};

// Chapters at a fixed interval over a movie, for the disc encoder and the movie exports alike.
class CChapterMarkersImporter {
public:
    static constexpr int32_t kMaxMinutes = 60;
    // 0 and no marks for an interval of 0 or less; -50 above 60 minutes; else a mark at the start and
    // every `minutes` after it while it starts before the end, each lasting to the next (the last to
    // the end), named by its number.
    int32_t InitWithChapterMarkersInterval(int32_t minutes, int32_t durationSeconds);
    const std::vector<ChapterMarkersSample>& Samples() const { return fSamples; }

private:
    std::vector<ChapterMarkersSample> fSamples;
};
