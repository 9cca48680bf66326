// A stream's first and last sectors come from the user's file: any bytes must give a pass-through code
// without reading outside them, and a stream that passes names a disc kind and starts with a pack.
#include "support/FuzzRequire.h"
#include "videodisc/VeskoMediaAssetMPEG.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The input is the head; its last sector (or the head itself) stands for the stream's last one.
    std::vector<uint8_t> head(data, data + size);
    head.resize(4 * kVCDSectorPayload, 0);
    const std::span<const uint8_t> last = std::span(head).last(kVCDSectorPayload);
    for (const int64_t length : {int64_t(size), int64_t(100) * kVCDSectorPayload}) {
        const int32_t code = VeskoMediaAssetMPEG::PassThruFormatOfSectors(length, head, last);
        FuzzRequire(code >= kPassThruImpossible && code <= kPassThruSVCDNTSC);
        if (code > kPassThruImpossible)
            FuzzRequire(head[0] == 0 && head[1] == 0 && head[2] == 1 && head[3] == 0xBA);
    }
    return 0;
}
