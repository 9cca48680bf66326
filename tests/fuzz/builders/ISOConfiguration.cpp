// The builder's configuration record and its byte-order converter on any bytes.
#include "builders/ISOConfiguration.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

// Takes the same bytes through both record orders, then through the converter alone. Reaching the
// end without an abort is the pass.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::span<const uint8_t> input(data, size);
    for (tConfigurationOrder order : {tConfigurationOrder::kFile, tConfigurationOrder::kHost}) {
        tISOSettings settings;
        // A nonzero code is an accepted answer for arbitrary bytes, so only records that decode
        // are held to the round trip.
        if (DecodeISOConfiguration(input, order, settings) != 0)
            continue;
        // A record that decodes survives its own encoding.
        tISOBuilderConfiguration again;
        EncodeISOConfiguration(settings, order, again);
        tISOSettings back;
        // Settings are compared, not bytes, so the encoding may differ from the input.
        if (DecodeISOConfiguration(again.bytes, order, back) != 0 || !(back == settings))
            std::abort();
    }
    std::vector<uint8_t> bytes(input.begin(), input.end());
    FlipISOConfiguration(kISODefaultsID, bytes, platform::FlipDirection::kToHost);
    // The second flip must undo the first.
    FlipISOConfiguration(kISODefaultsID, bytes, platform::FlipDirection::kToFile);
    if (!std::equal(bytes.begin(), bytes.end(), input.begin()))
        std::abort();
    return 0;
}
