// The cell start list of a title-set information file image, title and menu tables.
#include "dvdcopy/CDvdTranscode.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static dvdcopy::CDvdTranscode transcode;
    for (int menu = 0; menu < 2; ++menu) {
        std::unique_ptr<uint32_t[]> list;
        transcode.DLGetCellList(data, static_cast<uint32_t>(size), menu, list);
        // The count fits the entries that the image can hold, and the list ends in 0.
        if (list[0] > size / 12 + 1 || list[list[0] + 1] != 0)
            std::abort();
    }
    return 0;
}
