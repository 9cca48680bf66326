// Video that reaches the caption inserter comes from outside (a user's MPEG file copied to the disc):
// any bytes, cut anywhere, must come out whole, in order, with only caption blocks added.
#include "media/convert/CClosedCaptionInserter.h"
#include "support/FuzzRequire.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte picks where the stream is cut into two pieces.
    const size_t cut = size > 1 ? data[0] % size : 0;
    const std::span<const uint8_t> stream(data + 1, size - 1);
    std::vector<ClosedCaptionSample> samples(1);
    samples[0].time = 3003;
    samples[0].data = {0x94, 0x20, 0xC8, 0x45};
    CClosedCaptionInserter inserter(samples, 3003);
    std::vector<uint8_t> out;
    const size_t first = std::min(cut, stream.size());
    inserter.Put(stream.first(first), out);
    inserter.Put(stream.subspan(first), out);
    inserter.Finish(out);
    FuzzRequire(out.size() >= stream.size());
    // Every input byte is there, in order: the output is the input with blocks put in between.
    size_t at = 0;
    for (uint8_t byte : out)
        if (at < stream.size() && byte == stream[at])
            ++at;
    FuzzRequire(at == stream.size());
    return 0;
}
