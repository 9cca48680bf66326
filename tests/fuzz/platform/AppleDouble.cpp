/*
 * Parses the input as AppleDouble and, if it is accepted, encodes the pieces and parses them
 * again, aborting when the second result differs. Rejected input ends the run quietly.
 */
#include "platform/Files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    platform::AppleDouble contents;
    if (platform::ParseAppleDouble({data, size}, contents) != 0)
        return 0;
    // What was read writes again and reads back with the same pieces.
    platform::AppleDouble again;
    // Other entries are compared by count only.
    if (platform::ParseAppleDouble(platform::EncodeAppleDouble(contents), again) != 0 ||
        again.finderInfo != contents.finderInfo || again.resourceFork != contents.resourceFork ||
        again.finderInfoTail != contents.finderInfoTail || again.others.size() != contents.others.size())
        std::abort();
    return 0;
}
