// An ISO 9660 image from anywhere: the file search stays inside the image and answers a code, and a
// file it finds has a sector layout that its reads can follow.
#include "builders/dvdvideo/CISOEdit.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const char* path : {"VIDEO_TS:VIDEO_TS.IFO", "A/B;1", ""}) {
        int64_t offset = 0;
        int64_t length = 0;
        SectorSpec spec;
        if (CISOEdit::LocateISOFileInBytes(data, size, path, offset, length, spec) != 0)
            continue;
        const bool knownSize = spec.sectorSize == 2048 || spec.sectorSize == 2336 ||
                               spec.sectorSize == 2352 || spec.sectorSize == 2448;
        if (offset < 0 || length < 0 || !knownSize || spec.dataSize > spec.sectorSize ||
            spec.dataOffset + spec.dataSize > spec.sectorSize)
            std::abort();
    }
    return 0;
}
