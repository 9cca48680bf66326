// A foreign VOB walked for the unit that shows a time: whatever its navigation packs claim, the walk
// ends, reads only sectors of the file, and a unit it finds lies inside the file.
#include "authoring/menus/UDVDMenuSettings.h"

#include "support/FuzzRequire.h"

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t kSector = 2048;
    const int64_t sectors = int64_t(size / kSector);
    const UDVDMenu::VOBSectorReader read = [&](int64_t index, std::span<uint8_t> into) {
        FuzzRequire(index >= 0 && index < sectors && into.size() == kSector);
        std::memcpy(into.data(), data + size_t(index) * kSector, kSector);
        return true;
    };
    for (const int64_t time : {int64_t(0), int64_t(3003), int64_t(90000), int64_t(1) << 40}) {
        const auto unit = UDVDMenu::FindVOBUForTime(read, sectors, time);
        if (unit)
            FuzzRequire(unit->sector >= 0 && unit->count >= 0 && unit->sector + unit->count < sectors);
    }
    return 0;
}
