// Alias records come from settings files and resource forks.
#include "core/types/AliasRecord.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AliasRecord record;
    if (AliasRecord::Parse(std::span<const uint8_t>(data, size), record) == 0) {
        std::vector<uint8_t> again = record.Encode();
        AliasRecord copy;
        AliasRecord::Parse(again, copy);
    }
    return 0;
}
