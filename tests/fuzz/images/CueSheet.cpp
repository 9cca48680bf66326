// Cue sheets come with images from anywhere: any text gives a complete description of at most 99
// tracks inside the data file, or an error and an empty one, and what is read can be written again.
#include "images/cd/UCueUtils.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr int64_t kDataLength = 700LL * 1024 * 1024;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    CImageFileInfo info;
    if (UCueUtils::ParseCueSheet(text, kDataLength, info) != kNoErr) {
        if (info.NumTracks() > 99)
            std::abort();
        return 0;
    }
    if (info.NumTracks() < 1 || info.NumTracks() > 99 ||
        info.NumDataTracks() + info.NumAudioTracks() != info.NumTracks())
        std::abort();
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t) {
        const int64_t end = info.GetTrackOffset(t) + int64_t(info.GetNumSectors(t)) * info.GetSectorSize(t);
        if (info.GetTrackOffset(t) < 0 || info.GetTrackOffset(t) > kDataLength || end > kDataLength)
            std::abort();
    }
    info.SetBinName("image.bin");
    std::string sheet;
    try {
        UCueUtils::MakeCueSheet(info, false, sheet);
    } catch (...) {
        return 0;  // a layout the writer does not write, or a time past 99 minutes
    }
    CImageFileInfo again;
    if (UCueUtils::ParseCueSheet(sheet, kDataLength, again) != kNoErr ||
        again.NumTracks() != info.NumTracks())
        std::abort();
    // The sheet places every track where the first one did; only the last may run on to the file's end.
    for (int16_t t = 1; t <= int16_t(info.NumTracks()); ++t)
        if (again.GetTrackOffset(t) != info.GetTrackOffset(t) ||
            again.GetTrackMode(t) != info.GetTrackMode(t) ||
            (t < int16_t(info.NumTracks()) && again.GetNumSectors(t) != info.GetNumSectors(t)))
            std::abort();
    return 0;
}
