// An earlier session from anywhere: reading its tree answers a code or gives a tree that lays out.
#include "builders/CISOBuilder.h"
#include "core/LException.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

class BytesSource : public CSessionSource {
public:
    explicit BytesSource(std::span<const uint8_t> bytes) : fBytes(bytes) {}
    void ReadBlocks(int64_t first, int64_t count, std::span<uint8_t> out) override
    {
        if (first < 0 || count < 0 || out.size() < size_t(count) * CBuilder::kSectorSize)
            std::abort();  // the reader asked for something it cannot hold
        const size_t at = size_t(first) * CBuilder::kSectorSize;
        const size_t want = size_t(count) * CBuilder::kSectorSize;
        if (at > fBytes.size() || want > fBytes.size() - at)
            LException::Throw(kErrEndOfFile);
        std::memcpy(out.data(), fBytes.data() + at, want);
    }

private:
    std::span<const uint8_t> fBytes;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    BytesSource source({data, size});
    CISOBuilder builder;
    tISOScannerInfo info;
    try {
        builder.Import(source, info);
    } catch (const LException&) {
        if (builder.GetRoot() != nullptr)
            std::abort();  // a refused session leaves nothing behind
        return 0;
    }
    // The old files are only referred to, so the new session lays out without reading them.
    try {
        builder.PrepareToBuild(nullptr);
    } catch (const LException&) {
    }
    return 0;
}
