// A program stream from anywhere, placed at a few points of a stream of zeros long enough to be measured
// on a sample: the sampled VOBUs found by seeking and by reading on give the same estimate or the same
// failure, and what it finds stays within the stream.
#include "dvdengine/remux/ShrinkEstimate.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/requant/Threads.h"
#include "support/dvd/PlacedStream.h"

#include <cstdlib>
#include <string_view>

using namespace dvdengine;
using namespace dvdengine::remux;

using dvdengine::remux_test::PlacedStream;

// The input stands at the start of the stream and in its middle.
constexpr uint64_t kCopies = 2;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Without a navigation pack nothing is sampled, and reading on through the zeros would only take
    // time.
    if (bytes.find(std::string_view("\0\0\1\xBB", 4)) == std::string_view::npos)
        return 0;
    // A piece of a pack at the end as well, which is not a pack.
    const uint64_t length = (ShrinkEstimate::kWholeSectors + 1) * kPackSize + size % kPackSize;
    // Two workers are enough to measure side by side; more only start more threads for every input.
    static const bool workers = (SetRequantThreads(2), true);
    (void)workers;
    ShrinkEstimate sought;
    TComPtr<IStream> seeking(new PlacedStream(bytes, length, true, kCopies));
    const HRESULT result = EstimateShrink(seeking.Get(), 0x3, 0x1, sought);
    if (result == S_OK &&
        (sought.sampledSectors > sought.sourceSectors || sought.sourceSectors != length / kPackSize ||
         sought.Smallest() > sought.sourceSectors))
        std::abort();
    // Reading on goes through every byte of the stream: one input in four, by its length, is read so.
    if (size % 4 != 0)
        return 0;
    ShrinkEstimate read;
    TComPtr<IStream> reading(new PlacedStream(bytes, length, false, kCopies));
    if (EstimateShrink(reading.Get(), 0x3, 0x1, read) != result ||
        (result == S_OK &&
         (read.sampledSectors != sought.sampledSectors || read.sampledOutput != sought.sampledOutput)))
        std::abort();
    return 0;
}
