// AIFF and WAVE files from outside (the input is the files, tests/support/InputFiles.h), described for
// their sound items: a description that is taken keeps the frames, regions and markers within the file's
// sound, and the items of the whole file and of each region read their first and last frames. A raw CD
// audio file is described as AIFF, which it is not.
#include "audio/items/CAiffFile.h"
#include "audio/items/CWaveFile.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "support/FuzzRequire.h"
#include "support/InputFiles.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <vector>

namespace {

constexpr const char* kNames[] = {"sound.aiff", "sound.wav", "sound.cdda"};

// The first and the last frames of an item, which lie within its file.
void ReadEnds(CSoundPullSocket& item)
{
    std::vector<char> frames(size_t(100 * item.GetFrameSize()));
    const int64_t count = item.GetFrameCount();
    const auto piece = int32_t(std::min<int64_t>(count, 100));
    FuzzRequire(item.Read(frames.data(), piece, CDataSocket::kCurrentPosition) == piece);
    FuzzRequire(item.Read(frames.data(), piece, count - piece) == piece);
}

template <class Whole, class Region>
void Describe(const TFSSpec& spec, DescribeSoundFile describe)
{
    CBigFile file(spec, true);
    file.Open(kFileReadPermission);
    QelAIFFInfo info;
    std::vector<QelRegionRec> regions;
    std::vector<QelMarkerRec> markers;
    try {
        if (!describe(&file, info, regions, markers))
            return;
    } catch (const LException& failure) {
        FuzzRequire(failure.GetErrorCode() == CWaveFile::kErrNotRiffWave);
        return;
    }
    const auto frames = uint32_t(info.frameCount);
    FuzzRequire(info.bytesPerFrame > 0 && info.frameCount >= 0 &&
                int64_t(info.dataOffset) + int64_t(info.frameCount) * info.bytesPerFrame <= file.GetLength());
    for (const QelRegionRec& region : regions)
        FuzzRequire(region.start <= region.end && region.end <= frames && region.extraFrame <= frames);
    for (const QelMarkerRec& marker : markers)
        FuzzRequire(marker.position > 0 && marker.position < frames);
    file.Close();
    TRackPtr<Whole> whole(new Whole(spec));
    FuzzRequire(whole->GetFrameCount() == info.frameCount);
    ReadEnds(*whole);
    for (size_t n = 0; n < regions.size(); ++n) {
        TRackPtr<Region> region(new Region(spec, int32_t(n)));
        FuzzRequire(region->GetFrameCount() == int64_t(regions[n].end) - regions[n].start);
        ReadEnds(*region);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const InputFolder folder;
    const auto where = folder / "in";
    const InputFiles files = WriteInput(where, {data, size}, kNames);
    for (const char* name : {"sound.aiff", "sound.cdda"})
        if (files.count(name))
            Describe<CAiffFile, CAiffRegion>(TFSSpec::FromPOSIXPath((where / name).string()),
                                             &CAiffFile::GetAIFFInfo);
    if (files.count("sound.wav"))
        Describe<CWaveFile, CWaveRegion>(TFSSpec::FromPOSIXPath((where / "sound.wav").string()),
                                         &CWaveFile::GetWaveInfo);
    return 0;
}
