// The resource data of a compressed image, walked as its reader walks it.
#include "images/compressed/CMemResource.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Walks the fork by index, types first and then the resources of each, aborting if a resource's
// bytes reach outside the fork's data, and finally turns the whole fork into XML. A type or
// resource that cannot be fetched is skipped and the walk goes on.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < CMemResource::kEmptyForkSize)
        return 0;
    const CMemResource fork({data, size});
    int16_t types = 0;
    if (fork.CountTypes(types) != 0)
        return 0;
    // Indices start at 1, so a count of 0 skips the loop and goes straight to the XML.
    for (int16_t t = 1; t <= types; ++t) {
        uint32_t type = 0;
        int16_t count = 0;
        if (fork.GetIndType(type, t) != 0 || fork.CountResources(type, count) != 0)
            continue;
        // At most 511 resources of a type are visited, however many it claims.
        for (int16_t r = 1; r <= count && r < 512; ++r) {
            std::span<const uint8_t> bytes;
            int16_t id = 0;
            std::string name;
            uint8_t attributes = 0;
            if (fork.GetIndResource(type, r, bytes) != 0)
                continue;
            // What the fork hands out lies inside it.
            if (bytes.data() < fork.GetForkData().data() ||
                bytes.data() + bytes.size() > fork.GetForkData().data() + fork.GetForkData().size())
                std::abort();
            fork.GetIndResInfo(type, r, id, name, attributes);
        }
    }
    std::vector<uint8_t> xml;
    fork.GetForkAsXML(xml);
    return 0;
}
