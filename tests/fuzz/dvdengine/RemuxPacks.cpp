// A program stream from anywhere: the pack parser and the re-muxer either refuse it with a result or give
// whole packs whose navigation packs name their own sectors; the measurement of how far it shrinks stays
// within it.
#include "dvdengine/remux/CVobbler.h"
#include "dvdengine/remux/NavPack.h"
#include "dvdengine/remux/Pack.h"
#include "dvdengine/remux/ShrinkEstimate.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace dvdengine;
using namespace dvdengine::remux;

namespace {

class BytesStream : public TComObject<IStream, IID_IStream> {
public:
    BytesStream(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        const size_t n = std::min<size_t>(count, fSize - fPosition);
        std::memcpy(buffer, fData + fPosition, n);
        fPosition += n;
        *read = ULONG(n);
        return n < count ? S_FALSE : S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT Seek(_LARGE_INTEGER, DWORD, _ULARGE_INTEGER*) override { return E_NOTIMPL; }
    HRESULT SetSize(_ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream*, _ULARGE_INTEGER, _ULARGE_INTEGER*, _ULARGE_INTEGER*) override
    {
        return E_NOTIMPL;
    }
    HRESULT Commit(DWORD) override { return S_OK; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(_ULARGE_INTEGER, _ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream**) override { return E_NOTIMPL; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPosition = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (size_t at = 0; at + kPackSize <= size; at += kPackSize) {
        const ConstPack pack(data + at, kPackSize);
        PesPacket pes;
        if (ReadPesPacket(pack, pes) == S_OK && pes.payloadOffset + pes.payloadLength > kPackSize)
            std::abort();
        (void)CheckNotScrambled(pack);
        (void)PackStreamId(pack);
        (void)ReadPTS(pack);
        (void)ReadDTS(pack);
    }

    auto* source = new BytesStream(data, size);
    const uint32_t sectors = uint32_t(size / kPackSize);
    // Half the size, so that the rate control and the budget check take part.
    IStream* stream = CopyDVDStream(source, 0, sectors, sectors / 2 + 1, 0x3, 0x3, 0x1, 0, nullptr);
    source->Release();
    std::vector<uint8_t> out(8 * kPackSize);
    for (uint32_t sector = 0;;) {
        ULONG got = 0;
        const HRESULT result = stream->Read(out.data(), ULONG(out.size()), &got);
        if (got % kPackSize)
            std::abort();
        for (size_t i = 0; i < got / kPackSize; ++i, ++sector) {
            const ConstPack pack(out.data() + i * kPackSize, kPackSize);
            if (IsNavPack(pack) && NavU32(pack, nav::kDsiLbn) != sector)
                std::abort();
        }
        if (result != S_OK || got == 0)
            break;
    }
    stream->Release();

    // The measurement before a copy reads the same packs in samples; what it finds never exceeds them.
    auto* measured = new BytesStream(data, size);
    ShrinkEstimate estimate;
    if (EstimateShrink(measured, 0x3, 0x1, estimate) == S_OK &&
        (estimate.sampledSectors > sectors || estimate.Smallest() > estimate.sourceSectors))
        std::abort();
    measured->Release();
    return 0;
}
