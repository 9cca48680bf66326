// Icon families from the clipboard and from project files: the reader takes a family whole or not at all,
// and what it takes adds up to the bytes it was given.
#include "views/images/UIconFactory.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto elements = UIconFactory::ReadFamily(std::span(data, size));
    if (elements.empty())
        return 0;
    size_t total = icns::kHeaderSize;
    for (const IconFamilyElement& element : elements)
        total += icns::kHeaderSize + size_t(element.data.size());
    const size_t claimed = size_t(data[4]) << 24 | size_t(data[5]) << 16 | size_t(data[6]) << 8 | data[7];
    if (total != claimed || claimed > size)
        std::abort();
    return 0;
}
