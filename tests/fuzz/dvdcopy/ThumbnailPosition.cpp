// Sectors from anywhere as a title's VOBs, in two cells: the thumbnail search answers a position at or
// after the first cell's start and reads no more than one pack a cell and ten more.
#include "dvdcopy/ThumbnailPosition.h"

#include <cstdlib>
#include <cstring>

using namespace dvdcopy;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto sectors = uint32_t(size / size_t(kSectorBytes));
    std::vector<ThumbnailCell> cells;
    if (sectors > 0)
        cells = {{0, sectors / 2}, {sectors / 2 + 1, sectors + sectors / 2}};  // the second runs past the end
    int reads = 0;
    const SectorReader read = [&](uint32_t sector, std::span<uint8_t> pack) {
        ++reads;
        if (sector >= sectors || pack.size() != size_t(kSectorBytes))
            return false;
        std::memcpy(pack.data(), data + size_t(sector) * size_t(kSectorBytes), pack.size());
        return true;
    };
    const int64_t position = FindThumbnailPosition(cells, read);
    if (position < 0 || reads > int(cells.size()) + 10)
        std::abort();
    return 0;
}
