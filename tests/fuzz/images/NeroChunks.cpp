// The chunk area at the end of a Nero image: any bytes give tracks that lie inside the image's sector
// data, at most 99 of them, or an error and an empty description.
#include "images/cd/UNeroUtils.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int64_t kAreaStart = 64LL * 1024 * 1024;
    CImageFileInfo info;
    UNeroUtils::CountDescriptors({data, size}, 0);
    if (UNeroUtils::ParseChunkArea({data, size}, kAreaStart, info) != kNoErr) {
        if (info.NumTracks() != 0)
            std::abort();
        return 0;
    }
    if (info.NumTracks() < 1 || info.NumTracks() > 99)
        std::abort();
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t) {
        const int64_t end = info.GetTrackOffset(t) + int64_t(info.GetNumSectors(t)) * info.GetSectorSize(t);
        if (info.GetTrackOffset(t) < 0 || end > kAreaStart)
            std::abort();
    }
    return 0;
}
