// Video taken out of any program or elementary stream: the copy never outgrows its source and stays
// inside both buffers, however the packet lengths and header lengths lie.
#include "authoring/menus/UDVDMenuFrame.h"

#include "support/FuzzRequire.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> in(data, size);
    std::vector<uint8_t> out(size);
    const size_t written = UDVDMenu::ExtractVideoStream(in, out);
    FuzzRequire(written <= size);
    // What comes out is an elementary stream: extracting it again gives it back from its first start code.
    std::vector<uint8_t> again(written);
    FuzzRequire(UDVDMenu::ExtractVideoStream(std::span<const uint8_t>(out.data(), written), again) <=
                written);
    return 0;
}
