// Flattened events come from other programs over the session bus.
#include "platform/events/AEDesc.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    AEDesc desc;
    if (UnflattenDesc(std::span<const uint8_t>(data, size), &desc) == 0) {
        // What was read writes back to the same bytes.
        const std::vector<uint8_t> again = FlattenDesc(desc);
        if (again.size() != size || !std::equal(again.begin(), again.end(), data))
            std::abort();
        AEDesc missed;
        AEGetAttributeDesc(&desc, keyMissedKeywordAttr, typeWildCard, &missed);
        AEDesc text;
        AECoerceDesc(&desc, typeUnicodeText, &text);
    }
    return 0;
}
