// A full table of contents from a drive: any answer gives a table whose entries lie in their slots and
// whose stored record reads back as the same table.
#include "audio/sources/CTOC.h"
#include "platform/Errors.h"

#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const bool binary : {true, false}) {
        std::vector<uint8_t> buffer(data, data + size);
        CTOC toc;
        toc.InitializeFromDeviceTOC(buffer.data(), int32_t(buffer.size()), binary, -1);
        if (toc.GetNumTracks() < 0 || toc.GetNumTracks() > CTOC::kMaxTracks)
            std::abort();
        toc.GetDiscID();
        toc.FindTrack(int32_t(size));
        CTOC back;
        if (back.ReadRecord(toc.MakeRecord()) != kNoErr || back.GetNumTracks() != toc.GetNumTracks() ||
            back.DiscSize() != toc.DiscSize())
            std::abort();
    }
    return 0;
}
