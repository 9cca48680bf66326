#pragma once

#include "dvdengine/streams/StreamCopy.h"

#include <vector>

namespace dvdengine {

// A source offset with all bits set: the region reads as zeros without touching the source.
constexpr uint64_t kZeroRegion = ~uint64_t(0);

struct _TAG_REGION {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// The caller's description of the regions; the stream copies it.
struct _TAG_MULTIREGION {
    int32_t count = 0;
    const _TAG_REGION* regions = nullptr;
};

// What joined read-only streams share: a position, a total length and the refusal to write.
class CJoinedStream : public CPlainStream {
public:
    // `Write` writes nothing: S_FALSE for a non-empty request. `Clone` is not offered.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    HRESULT SetSize(_ULARGE_INTEGER size) override;
    HRESULT Revert() override;
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;

protected:
    CJoinedStream() = default;

    // One piece at the position: the stream and its offset where the position lies and the bytes of
    // the piece left from there; a null stream reads as zeros.
    struct Piece {
        IStream* stream = nullptr;
        uint64_t offset = 0;
        uint64_t left = 0;
    };
    virtual Piece PieceAt(uint64_t position) = 0;
    // Whose `Stat` the stream reports, with its own size.
    virtual IStream* StatSource() const = 0;

    uint64_t fPosition = 0;
    uint64_t fLength = 0;
};

// Regions of one source, one after the other.
class CRegionStream : public CJoinedStream {
public:
    // `result` becomes S_OK; the stream holds a reference to the source.
    CRegionStream(const _TAG_MULTIREGION* regions, IStream* source, HRESULT* result);

protected:
    ~CRegionStream() override;
    Piece PieceAt(uint64_t position) override;
    IStream* StatSource() const override { return fSource; }

private:
    std::vector<_TAG_REGION> fRegions;
    IStream* fSource = nullptr;
    uint64_t fCachedStart = 0;
    size_t fCachedIndex = 0;
};

struct _TAG_MULTIFILEOPEN {
    int32_t count = 0;
    uint32_t unused1 = 0;
    uint32_t unused2 = 0;
    IStream* const* streams = nullptr;
};

// Several streams end to end, such as a title set's VOB files. Streams opened for writing give an
// empty stream.
class CMultiFileStream : public CJoinedStream {
public:
    CMultiFileStream(const _TAG_MULTIFILEOPEN* parts, HRESULT* result);

protected:
    ~CMultiFileStream() override;
    Piece PieceAt(uint64_t position) override;
    IStream* StatSource() const override { return fParts.empty() ? nullptr : fParts.front(); }

private:
    std::vector<uint64_t> fSizes;
    std::vector<IStream*> fParts;
};

}  // namespace dvdengine
