// The stored bytes of one run, expanded by each decoder into a buffer of the length its table gives.
#include "images/compressed/RunCodecs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const size_t length = (size_t(data[0]) << 8 | data[1]) * 4 + 1;
    const std::span<const uint8_t> stored(data + 2, size - 2);
    std::vector<uint8_t> out(length);
    udif::MLZDecompressData(stored, out);
    udif::KCDecompressData(stored, out, 10240);
    for (const uint32_t type : {udif::kRunZlib, udif::kRunBZip2, udif::kRunRaw}) {
        udif::Run run;
        run.type = type;
        run.sectorCount = int64_t(length / 512 + 1);
        run.storedLength = int64_t(stored.size());
        std::vector<uint8_t> sectors(size_t(run.sectorCount * 512));
        udif::Decompress(run, stored, sectors);
    }
    return 0;
}
