// The first sectors of a Mac image from anywhere: the merge map is built or refused without reading
// outside them, and a built map always fits the ISO part it is laid over.
#include "images/UHybridMerge.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace UHybridMerge;
    const std::span<const uint8_t> input(data, size);
    for (int64_t isoSectors : {1, 16, 300000}) {
        tMergeMap map;
        if (BuildMergeMap(input, isoSectors, 1000, map) != 0)
            continue;
        if (map.buffer.size() != kMapBufferSize || map.mapSectors < 1 || map.mapSectors > kMaxMapSectors ||
            map.mapSectors > isoSectors)
            std::abort();
    }
    return 0;
}
