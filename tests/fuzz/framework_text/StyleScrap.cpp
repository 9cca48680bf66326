// Style runs come from the clipboard, where any program can put them.
#include "framework/text/TextStyle.h"

#include "core/LException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    try {
        const StyleScrap scrap = UnflattenStyleScrap(std::span<const uint8_t>(data, size));
        // What was read writes out, and reads back, as the same runs.
        const std::vector<uint8_t> again = FlattenStyleScrap(scrap);
        if (FlattenStyleScrap(UnflattenStyleScrap(again)) != again)
            std::abort();
    } catch (const LException&) {
    }
    return 0;
}
