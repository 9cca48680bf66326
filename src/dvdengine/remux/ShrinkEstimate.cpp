#include "dvdengine/remux/ShrinkEstimate.h"

#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/streams/CWrappedStream.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace dvdengine {

using namespace remux;

namespace {

// A sample of about one VOBU in `kSampleSpacing` sectors' worth of VOBUs, at least every sixteenth VOBU:
// enough VOBUs of a short stream to be measured and little of a long one.
constexpr uint64_t kSampleSpacing = 16'384;
constexpr uint64_t kLongestStride = 16;
// Sampled VOBUs are re-muxed in batches of this many, or of this many bytes, whichever comes first.
constexpr size_t kBatchVobus = 16;
constexpr size_t kBatchBytes = 4u << 20;
constexpr uint32_t kAllAngles = 0x1FF;

// The packs of one batch, read once by each measuring re-muxer.
class BatchStream : public CRefusingStream {
public:
    explicit BatchStream(const std::vector<uint8_t>& bytes) : fBytes(bytes) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const size_t left = fBytes.size() - fPosition;
        const size_t taken = std::min<size_t>(count, left);
        std::memcpy(buffer, fBytes.data() + fPosition, taken);
        fPosition += taken;
        if (read)
            *read = ULONG(taken);
        return taken == count ? S_OK : S_FALSE;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }

private:
    const std::vector<uint8_t>& fBytes;
    size_t fPosition = 0;
};

// The sectors one re-muxer gives for the batch with its coding index held at `index`.
HRESULT MeasureBatch(const std::vector<uint8_t>& batch, int32_t index, uint32_t audioMask,
                     uint32_t subPictureMask, uint64_t& output)
{
    const uint32_t sectors = uint32_t(batch.size() / kPackSize);
    TComPtr<IStream> source(new BatchStream(batch));
    TComPtr<CVobbler> vobbler(new CVobbler(source.Get(), 0, sectors, sectors, kAllAngles, audioMask,
                                           subPictureMask, 0, nullptr, nullptr));
    vobbler->FixCodingIndex(index);
    std::vector<uint8_t> out(32 * kPackSize);
    for (;;) {
        ULONG got = 0;
        const HRESULT result = vobbler->Read(out.data(), ULONG(out.size()), &got);
        if (FAILED(result))
            return result;
        output += got / kPackSize;
        if (got < out.size())
            return S_OK;
    }
}

}  // namespace

uint64_t ShrinkEstimate::SizeAt(size_t level) const
{
    if (!Measured())
        return sourceSectors;
    return sampledOutput[level] * sourceSectors / sampledSectors;
}

uint64_t ShrinkEstimate::Smallest() const
{
    uint64_t smallest = sourceSectors;
    for (size_t level = 0; level < kIndexes.size(); ++level)
        smallest = std::min(smallest, SizeAt(level));
    return smallest;
}

int32_t ShrinkEstimate::StartIndexFor(uint64_t target) const
{
    if (SizeAt(0) <= target)
        return 0;
    // Between the last measured index above the target and the first one within it, in proportion to
    // the sizes and rounded up: a start that shrinks a little too much is the one the rate control
    // recovers from without going over.
    for (size_t level = 1; level < kIndexes.size(); ++level) {
        const uint64_t size = SizeAt(level);
        if (size > target)
            continue;
        const uint64_t above = SizeAt(level - 1);
        const int32_t low = kIndexes[level - 1], high = kIndexes[level];
        if (above <= size)
            return high;
        const uint64_t span = above - size;
        return low + int32_t((uint64_t(high - low) * (above - target) + span - 1) / span);
    }
    return kIndexes.back();
}

HRESULT EstimateShrink(IStream* source, uint32_t audioMask, uint32_t subPictureMask, ShrinkEstimate& estimate,
                       const std::function<bool()>& keepGoing)
{
    estimate = ShrinkEstimate{};
    if (!source)
        return E_POINTER;
    tagSTATSTG status;
    uint64_t total = 0;
    if (source->Stat(&status, STATFLAG_NONAME) == S_OK)
        total = status.cbSize / kPackSize;
    const uint64_t stride = std::clamp<uint64_t>(total / kSampleSpacing, 1, kLongestStride);

    std::vector<uint8_t> batch;
    size_t batchVobus = 0;
    auto measure = [&]() -> HRESULT {
        if (batch.empty())
            return S_OK;
        if (keepGoing && !keepGoing())
            return E_ABORT;
        for (size_t level = 0; level < ShrinkEstimate::kIndexes.size(); ++level)
            if (const HRESULT result = MeasureBatch(batch, ShrinkEstimate::kIndexes[level], audioMask,
                                                    subPictureMask, estimate.sampledOutput[level]);
                FAILED(result))
                return result;
        estimate.sampledSectors += batch.size() / kPackSize;
        batch.clear();
        batchVobus = 0;
        return S_OK;
    };

    std::array<uint8_t, kPackSize> pack{};
    uint64_t vobus = 0, read = 0;
    bool sampling = false;
    for (;;) {
        ULONG got = 0;
        const HRESULT result = source->Read(pack.data(), ULONG(pack.size()), &got);
        if (FAILED(result))
            return result;
        if (got < pack.size())
            break;
        ++read;
        if (PackStreamId(pack) == kStreamNavigation) {
            sampling = vobus++ % stride == 0;
            if (sampling && (batchVobus >= kBatchVobus || batch.size() >= kBatchBytes))
                if (const HRESULT measured = measure(); FAILED(measured))
                    return measured;
            batchVobus += sampling;
        }
        if (sampling)
            batch.insert(batch.end(), pack.begin(), pack.end());
        if (result != S_OK)
            break;
    }
    if (const HRESULT measured = measure(); FAILED(measured))
        return measured;
    estimate.sourceSectors = std::max(total, read);
    return S_OK;
}

}  // namespace dvdengine
