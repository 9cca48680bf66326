#include "videodisc/dv/SplitDV.h"

#include "core/LException.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/media/DVSegmentMovie.h"

#include <cstdio>

namespace {

constexpr int32_t kRateOf12BitSound = 32000;
constexpr int32_t kRateOf16BitSound = 48000;

int32_t RateOfSampleSize(int32_t bits)
{
    switch (bits) {
    case 12: return kRateOf12BitSound;
    case 16: return kRateOf16BitSound;
    default: LException::Throw(kErrParam);
    }
}

}  // namespace

void SplitDV(TFSSpec& file, std::vector<SVideoSegment>& segments)
{
    if (segments.empty())
        LException::Throw(kErrParam);
    std::vector<platform::media::DVSegment> runs;
    int64_t offset = 0;
    for (const SVideoSegment& segment : segments) {
        runs.push_back({offset, segment.size, RateOfSampleSize(segment.bitsPerSample)});
        offset += segment.size;
    }
    const std::string path = file.GetPOSIXPath();
    // Beside the file, so that the replacement is one rename on the same volume; the movie is written
    // through the file made there, whatever name is planted beside it.
    platform::AsideFile whole;
    if (const int32_t error = whole.Create(path))
        LException::Throw(error);
    if (const int32_t error = platform::media::WriteSegmentedDVMovie(path, runs, whole.OpenablePath()))
        LException::Throw(error);
    if (const int32_t error = whole.Commit())
        LException::Throw(error);
}
