#include "videodisc/dv/SplitDV.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "platform/media/DVSegmentMovie.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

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
    const std::filesystem::path path(file.GetPOSIXPath());
    // Beside the file, so that the replacement is one rename on the same volume.
    const std::filesystem::path whole = path.parent_path() / ("." + path.filename().string() + ".split");
    if (const int32_t error = platform::media::WriteSegmentedDVMovie(path.string(), runs, whole.string()))
        LException::Throw(error);
    std::error_code renamed;
    std::filesystem::rename(whole, path, renamed);
    if (renamed) {
        std::filesystem::remove(whole, renamed);
        LException::Throw(kErrIO);
    }
}
