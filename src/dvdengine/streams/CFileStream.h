#pragma once

#include "dvdengine/streams/StreamCopy.h"

#include <string>

namespace dvdengine {

// A stream over one file, named by a wide path and opened with a mode word: access from bits 0-1 (1
// write, 2 read and write, else read), STGM_CREATE (the file must not exist yet), STGM_DELETEONRELEASE
// (the name goes at once; the data when the stream closes).
class CFileStream : public CPlainStream {
public:
    // `result` is required: E_POINTER for a null path, E_FAIL when the file does not open, else S_OK.
    CFileStream(const wchar_t* path, DWORD mode, HRESULT* result);

    // A failed read is the system's error, not the end of the file: S_FALSE only when the file ends.
    // A failed write is the system's error; a short one is E_FAIL. `CopyTo` goes in pieces of 2,048
    // bytes through this stream's `Read` and the target's `Write`. `Stat` gives a new copy of the name,
    // which the caller frees with `SysFreeString`.
    HRESULT Read(void* buffer, ULONG count, ULONG* read) override;
    HRESULT Write(const void* buffer, ULONG count, ULONG* written) override;
    HRESULT Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position) override;
    HRESULT SetSize(_ULARGE_INTEGER size) override;
    HRESULT Revert() override;
    HRESULT Stat(tagSTATSTG* record, DWORD flags) override;

protected:
    ~CFileStream() override;

    int Descriptor() const { return fDescriptor; }

private:
    HRESULT Open();

    int fDescriptor = -1;
    DWORD fMode = 0;
    std::wstring fPath;
};

}  // namespace dvdengine
