#pragma once

// Streams of one analysed title and of a menu VOB, views over a stream of the source.

#include "dvdengine/reader/DvdCheckRecords.h"
#include "dvdengine/streams/CWrappedStream.h"

#include <vector>

namespace dvdengine {

// The base of the two views: it holds one reference to its source until `close` or its end; reading
// and writing go to the source, `Stat` reports the view's own size. Neither hands on a scrambled pack:
// a read that would is E_COPYPROTECTED.
class SourceViewStream : public CRefusingStream {
public:
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    // The source fills the record, then the size is the view's own.
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;

    virtual bool valid() const { return fInner != nullptr; }
    void close();

protected:
    // Takes a reference to `source`.
    explicit SourceViewStream(IStream* source);
    ~SourceViewStream() override;

    IStream* fInner = nullptr;
    int64_t fSize = 0;
};

// A menu VOB from its first navigation pack with buttons, past the first 10 MiB of a file over 20 MiB.
class MenuStream : public SourceViewStream {
public:
    explicit MenuStream(IStream* source);
    // From the start, offsets count from the start offset.
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;

    int64_t StartOffset() const { return fStartOffset; }

protected:
    ~MenuStream() override = default;

private:
    int64_t fStartOffset = 0;
};

// Exactly the sectors of one title in the order of its cells, or its whole sector range when it has
// angles (or `angle` is 255). Reads end at a cell's end at the latest; a gap between cells costs one
// seek. The title record must outlive the stream (its name is not copied).
class TitleStream : public SourceViewStream {
public:
    TitleStream(const DvdCheckTitle& title, int32_t angle, int32_t reserved1, int32_t reserved2,
                bool dvdPlusVr, bool relativeSectors, IStream* source);

    // A null buffer skips the count. S_FALSE when nothing was delivered (the end of the title);
    // kDvdIfoUnreadable when the source fails a read; E_COPYPROTECTED for a scrambled pack.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    // From the start only: the offset counts bytes of the source from the title's start.
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    // The title's length, the sectors delivered (in `grfMode`) and the title's name.
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;

    bool open(const char* path, bool reading);
    int64_t SectorsDelivered() const { return fSectorsDelivered; }

protected:
    ~TitleStream() override = default;

private:
    // The first cell holding the sector, or -1.
    int32_t CellOf(int64_t sector) const;

    bool fWholeRange = false;
    int64_t fStart = 0;
    int64_t fPosition = 0;
    int64_t fEnd = 0;
    int64_t fSectorsDelivered = 0;
    int32_t fCurrentCell = 0;
    std::vector<DvdCheckCell> fCells;
    const _bstr_t& fName;
};

}  // namespace dvdengine
