/*
 * Cuts a movie's running time into numbered chapters, first dropping the marks of an earlier call
 * even if the interval is then refused.
 */
#include "media/convert/CChapterMarkersImporter.h"

#include "media/convert/probe/CFileInfo.h"
#include "platform/Errors.h"

#include <algorithm>

int32_t CChapterMarkersImporter::InitWithChapterMarkersInterval(int32_t minutes, int32_t durationSeconds)
{
    fSamples.clear();
    if (minutes <= 0)
        return kNoErr;
    if (minutes > kMaxMinutes)
        return kErrParam;
    const int64_t end = int64_t(durationSeconds) * kTicksPerSecond;
    const int64_t step = int64_t(minutes) * 60 * kTicksPerSecond;
    for (int64_t time = 0; time < end; time += step) {
        // For 5 minutes over 720 seconds, marks at 0, 300 and 600 seconds last 300, 300 and 120.
        const int64_t next = std::min(time + step, end);
        fSamples.push_back({time, next - time, TCFString::CFPrintf("%zu", fSamples.size() + 1)});
    }
    return kNoErr;
}
