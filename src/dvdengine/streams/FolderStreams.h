#pragma once

#include "dvdengine/FileLayer.h"
#include "dvdengine/streams/CWrappedStream.h"

#include <array>

namespace dvdengine {

// One file of a DVD folder, for reading or writing, counting what passes through it. `Stat` reports the
// sectors read in the mode field and the sectors written in the state bits.
class FileStream : public CRefusingStream {
public:
    FileStream() = default;

    // Reading opens read-only; otherwise the file is created or emptied. True when it opened.
    virtual bool open(const char* path, bool reading);
    virtual void close();
    bool valid() const;

    // A failed read is minus the system's error, never the end of the file.
    // A failed read is minus the system's error, never the end of the file. A failed or short write is
    // E_FAIL; nothing to write is S_FALSE. `Stat` gives the stream's own name, valid while it lives.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;

protected:
    ~FileStream() override;

    // No handle: closed, or the last open failed.
    static FHANDLE Closed() { return reinterpret_cast<FHANDLE>(intptr_t(-1)); }

    FHANDLE fHandle = Closed();
    int64_t fSize = 0;
    int64_t fBytesRead = 0;
    int64_t fBytesWritten = 0;
    _bstr_t fName;
};

// Most bytes a VOB file takes: one under 1 GiB.
constexpr int64_t kVobFileLimit = 0x3FFFFFFF;
constexpr int kMaxVobFiles = 9;

// The VOB files 1 to 9 of one title set as one stream. Reading joins them end to end; writing opens the
// next file before one would reach 1 GiB. `Stat` reports in the reserved field the files found (reading)
// or the current file (writing). A read that reaches the end of the last file leaves the stream there,
// open, so that it can be sought back (a reader that ran ahead to the end may have to start again); a
// file of the sequence that no longer opens is a failed read, never the end.
class VtsStream : public FileStream {
public:
    // `folder` ends with "/". Usable when `valid()` holds afterwards.
    VtsStream(const wchar_t* folder, unsigned titleSet, bool reading);

    bool open(const char* path, bool reading) override;
    // Closes the current file and opens the next; true when it opened.
    virtual bool OpenNextVOB();

    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    // The position reported is the one inside the current file.
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;

protected:
    ~VtsStream() override = default;

private:
    bool Rewind();

    CString fPrefix;
    int64_t fCurrentSize = 0;
    std::array<int64_t, 11> fFileSizes{};
    bool fReading = true;
    int fCurrentFile = 0;
    int fFilesFound = 0;
};

}  // namespace dvdengine
