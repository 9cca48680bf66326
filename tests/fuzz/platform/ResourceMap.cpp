#include "platform/Resources.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::ResourceMap map;
    if (platform::ResourceMap::Parse({data, size}, map) != 0)
        return 0;
    // An accepted fork is walked whole, then written and read back as the same map.
    for (const platform::ResType type : map.Types())
        for (int32_t index = 1; index <= map.Count(type); ++index)
            if (!map.GetIndexed(type, index) || !map.Get(type, map.GetIndexed(type, index)->id))
                std::abort();
    // The changed mark belongs to the open map and is never stored.
    for (const platform::ResType type : map.Types())
        for (const int16_t id : map.Ids(type))
            map.SetAttributes(type, id, map.Get(type, id)->attributes & ~platform::kResChanged);
    std::vector<uint8_t> bytes;
    platform::ResourceMap again;
    if (map.Encode(bytes) == 0 && (platform::ResourceMap::Parse(bytes, again) != 0 || !(again == map)))
        std::abort();
    return 0;
}
