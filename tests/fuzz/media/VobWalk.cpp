// A VOB file from a disc or a folder: whatever its packs hold, the pack tests read inside the pack, and
// the walks over the file end, stay inside it and either measure it or refuse it.
#include "media/streams/video/DVDUtils.h"

#include "support/FuzzRequire.h"

#include <vector>

using namespace dvdutils;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> bytes(data, size);
    std::vector<uint16_t> ids;
    MemoryPackSource file(bytes);
    for (size_t at = 0; at + kPackSize <= size; at += kPackSize) {
        const ConstPack pack(data + at, kPackSize);
        DVDUtils::IsDVDPack(pack);
        DVDUtils::IsHDNavPack(pack);
        if (DVDUtils::IsNavPack(pack)) {
            DVDUtils::GetFilteredVobIDs(file, int64_t(at / kPackSize), pack, ids);
            FuzzRequire(ids.size() <= size_t(navfield::kAngles));
        }
    }
    const int64_t first = DVDUtils::FindFirstNavPack(file);
    FuzzRequire(first == -1 || (first % int64_t(kPackSize) == 0 && first < int64_t(size)));
    int64_t duration = 0;
    const int32_t result = DVDUtils::GetVobAngleInfo(file, duration, ids);
    FuzzRequire(result == 0 || result == kErrNoVobAngleInfo);
    return 0;
}
