// CD-Text packs as a drive returns them: parsing any bytes gives texts of tracks 0 to 99 only, and the
// track count of a block never exceeds the tracks a block can name.
#include "audio/sources/CDTextGroup.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const CDTextGroup group(data, int32_t(std::min<size_t>(size, 1 << 20)));
    if (group.fNumTracks < 0 || group.fNumTracks > 99)
        std::abort();
    for (int16_t track = 0; track <= 100; ++track)
        for (int16_t type = 0x80; type <= 0x87; ++type)
            if (track == 100 && !group.GetPackString(track, type).IsEmpty())
                std::abort();
    return 0;
}
