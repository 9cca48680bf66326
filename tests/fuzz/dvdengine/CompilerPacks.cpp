// Packs from anywhere through the compiler's readers: the menu analysis learns VOBUs and attributes
// within their bounds, and the final renumbering and the scan either refuse the stream or give whole
// packs whose navigation packs name their new sectors.
#include "dvdengine/compiler/Compiler.h"
#include "dvdengine/compiler/TitleSetStreams.h"
#include "dvdengine/streams/StreamCopy.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace dvdengine;

namespace {

// An in-memory stream that borrows the input bytes, so data must stay valid as long as any reader
// holds the stream. Only reading and seeking work; the other overrides answer E_NOTIMPL.
class BytesStream : public CPlainStream {
public:
    BytesStream(const uint8_t* data, size_t size) : fData(data), fSize(size) {}

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override
    {
        // A seek may leave the position past the end, and the subtraction would then wrap round,
        // so such a read gives zero bytes.
        const size_t n = fPosition < fSize ? std::min<size_t>(count, fSize - fPosition) : 0;
        std::memcpy(buffer, fData + fPosition, n);
        fPosition += n;
        *read = ULONG(n);
        // S_OK promises the full count. A short read, even one that delivered some bytes, answers
        // S_FALSE.
        return n < count ? S_FALSE : S_OK;
    }
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override
    {
        const int64_t base = origin == STREAM_SEEK_CUR   ? int64_t(fPosition)
                             : origin == STREAM_SEEK_END ? int64_t(fSize)
                                                         : 0;
        // A target before the start is refused before fPosition changes, so a failed seek leaves
        // the position where it was.
        if (base + offset < 0)
            return STG_E_INVALIDPOINTER;
        fPosition = size_t(base + offset);
        if (position)
            *position = fPosition;
        return S_OK;
    }
    HRESULT Write(const void*, ULONG, ULONG*) override { return E_NOTIMPL; }
    HRESULT SetSize(_ULARGE_INTEGER) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT Stat(tagSTATSTG*, DWORD) override { return E_NOTIMPL; }

private:
    const uint8_t* fData;
    size_t fSize;
    size_t fPosition = 0;
};

uint32_t BE32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The VOBU list begun here is also handed to both passes below, so nodes and head stay in
    // scope to the end of the function.
    BulkAlloc nodes;
    CVOBUExt* head = nullptr;
    CVOBUExt* tail = nullptr;
    CDVDATR attributes;
    bool learned = false;
    for (size_t at = 0; at + kPackBytes <= size; at += kPackBytes)
        AddMPEGPacket(data + at, nodes, head, tail, attributes, learned);
    if (attributes.audioCount > attributes.audio.size() ||
        attributes.subpictureCount > attributes.subpicture.size())
        std::abort();

    {
        auto* source = new BytesStream(data, size);
        auto* final = new CFinalProcessStream(source, head, nullptr, true);
        // The creator's reference is dropped while final still has to read from source, so final
        // must hold one of its own.
        source->Release();
        std::vector<uint8_t> out(4 * kPackBytes);
        // The sector number runs on across reads, because navigation packs are compared by their
        // place in the whole output, not in the buffer.
        for (uint32_t sector = 0;;) {
            ULONG got = 0;
            const HRESULT result = final->Read(out.data(), ULONG(out.size()), &got);
            if (got % kPackBytes)
                std::abort();
            for (size_t i = 0; i < got / kPackBytes; ++i, ++sector) {
                const uint8_t* pack = out.data() + i * kPackBytes;
                // A system header start code right after the 14-byte pack header marks a
                // navigation pack. Its sector number stands at 14 + 24 (system header) + 6 (packet
                // header) + 1 (substream id) = 45.
                if (pack[14] == 0 && pack[15] == 0 && pack[16] == 1 && pack[17] == 0xBB) {
                    const uint32_t lbn = BE32(pack + 45);
                    // The pack must name its output sector or still carry the number the input had
                    // there: the pack at sector 2 says 2, or what the input's third pack said.
                    if (lbn != sector && lbn != BE32(data + sector * kPackBytes + 45))
                        std::abort();
                }
            }
            // The packs that came with a short or failed read are checked before the loop ends.
            // Stopping at zero bytes prevents an endless loop on S_OK.
            if (result != S_OK || got == 0)
                break;
        }
        final->Release();
    }

    auto* scanned = new BytesStream(data, size);
    (void)CopyDVDStreamToFile(scanned, nullptr, head);
    scanned->Release();
    return 0;
}
