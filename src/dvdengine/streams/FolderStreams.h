#pragma once

#include "dvdengine/FileLayer.h"
#include "dvdengine/streams/CWrappedStream.h"

#include <array>
#include <cstdint>
#include <functional>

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

    // What `CopyRestTo` came to: the bytes copied, and a failed read or write as the stream's own
    // `Read` and `Write` would give it.
    struct Copied {
        uint64_t bytes = 0;
        HRESULT read = S_OK;
        HRESULT written = S_OK;
        bool stopped = false;
    };
    // Copies what is left of this reading stream into the writing stream `target`, the bytes never
    // passing through the caller (`FileCopier`): a first piece of at most `firstPieceBytes`, then pieces
    // of at most `pieceBytes`; after each piece `goOn` is asked with the bytes so far, and false stops the
    // copy there. A stream of several files hands its files over one by one, and a target of several
    // files begins a new one where the source does, so that each copied file is its source's. A source
    // that ends before its size is a copy that comes short without a failure.
    Copied CopyRestTo(FileStream& target, uint64_t firstPieceBytes, uint64_t pieceBytes,
                      const std::function<bool(uint64_t)>& goOn);

    // Whether the system reads this file ahead of its reader by itself, as it does on the volumes of a
    // computer's own disks; not on a disc's (ISO 9660, UDF), whose drive seeks, nor on one a program
    // serves (a mounted image), whose every read goes there and back. Those are worth a reading thread.
    bool ReadAheadBySystem() const;
    // The same for a volume of the type `statfs` gives.
    static bool ReadAheadBySystem(int64_t fileSystemType);

protected:
    ~FileStream() override;

    // For `CopyRestTo`. A reading stream's bytes left in the file it is at.
    virtual int64_t LeftInFile() const;
    // A reading stream's next file: false when it has none, with S_OK in `failure`, or when it does
    // not open, with the system's error.
    virtual bool NextFile(HRESULT& failure);
    // A writing stream's room left in the file it is at.
    virtual int64_t RoomInFile() const;
    // The source of a copy began its next file: a writing stream of several files begins one too.
    virtual bool FollowFile();
    // The bytes a copy wrote into this stream, the descriptor's offset already past them.
    virtual void CountCopied(uint64_t bytes);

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

    int64_t LeftInFile() const override;
    bool NextFile(HRESULT& failure) override;
    int64_t RoomInFile() const override;
    bool FollowFile() override;
    void CountCopied(uint64_t bytes) override;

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
