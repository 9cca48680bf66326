// The 'PREF' record and its byte-order converter on any bytes.
#include "core/prefs/PrefRecord.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    for (PrefLayout layout : {PrefLayout::kFile, PrefLayout::kHost}) {
        // Decoding returns a record and no error code, so every input, even an empty one, reaches
        // the comparison.
        const tVeskoPrefsRecord record = DecodePrefRecord(input, layout);
        // Every record survives its own encoding.
        if (!(DecodePrefRecord(EncodePrefRecord(record, layout), layout) == record))
            std::abort();
    }
    std::vector<uint8_t> bytes(input.begin(), input.end());
    // The first byte picks an id from 128 to 135, so 10 gives 130; empty input has no byte to
    // read.
    const int16_t id = size > 0 ? int16_t(128 + data[0] % 8) : kLegacyPrefsID;
    Flip_PREF(id, bytes, platform::FlipDirection::kToHost);
    Flip_PREF(id, bytes, platform::FlipDirection::kToFile);
    // Only the length is compared here, not the content.
    if (bytes.size() != size)
        std::abort();
    return 0;
}
