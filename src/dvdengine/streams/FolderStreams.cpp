/*
 * Presents a single file, or the numbered VOB files of one title set, as one stream. The title set
 * stream keeps one file open at a time and steps to the next as reads, writes or seeks cross a
 * boundary, using the single-file operations inside each file. The bulk copy loop is written once
 * for both: it asks overridable hooks how much is left, how much room there is and how to change
 * files, and moves the bytes between descriptors.
 */
#include "dvdengine/streams/FolderStreams.h"

#include "dvdengine/streams/FileCopy.h"
#include "dvdengine/streams/StreamCopy.h"

#include <sys/vfs.h>

#include <algorithm>
#include <climits>

namespace dvdengine {

// FileStream

FileStream::~FileStream()
{
    close();
}

bool FileStream::open(const char* path, bool reading)
{
    close();
    fHandle = FOpen(path, !reading);
    fName = _bstr_t(path);
    // Only a file opened for reading is measured; otherwise the size is 0.
    fSize = reading && valid() ? FSize(fHandle) : 0;
    return valid();
}

void FileStream::close()
{
    if (valid())
        FClose(fHandle);
    fHandle = Closed();
}

bool FileStream::valid() const
{
    return fHandle != nullptr && fHandle != Closed();
}

HRESULT FileStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read != nullptr)
        *read = 0;
    if (!valid())
        return E_FAIL;
    int64_t got = FRead(buffer, 1, count, fHandle);
    if (got < 0)
        return SystemFailure();
    // Zero bytes for a non-empty request is the end of the file; an empty request gets S_OK.
    if (got == 0 && count > 0)
        return S_FALSE;
    fBytesRead += got;
    if (read != nullptr)
        *read = static_cast<ULONG>(got);
    return S_OK;
}

HRESULT FileStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written != nullptr)
        *written = 0;
    if (!valid())
        return E_FAIL;
    if (count == 0)
        return S_FALSE;
    int64_t put = FWrite(buffer, 1, count, fHandle);
    if (put < 0)
        return SystemFailure();
    fBytesWritten += put;
    if (written != nullptr)
        *written = static_cast<ULONG>(put);
    // A short write is a failure, though the count already tells how much was taken.
    return put < count ? E_FAIL : S_OK;
}

HRESULT FileStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    // Answered from the stored size without moving the file, so this is a size query that leaves
    // the next read where it was.
    if (origin == STREAM_SEEK_END && offset == 0) {
        if (position != nullptr)
            *position = static_cast<_ULARGE_INTEGER>(fSize);
        return S_OK;
    }
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    // With no file open the position is reported as 0 with S_OK.
    int64_t reached = valid() ? FSeek(fHandle, offset, static_cast<int>(origin)) : 0;
    if (position != nullptr)
        *position = static_cast<_ULARGE_INTEGER>(reached);
    return reached < 0 ? STG_E_INVALIDPOINTER : S_OK;
}

HRESULT FileStream::Stat(tagSTATSTG* record, DWORD)
{
    if (record == nullptr)
        return E_POINTER;
    // The text belongs to the stream's own name, so the caller must not free it; it is given
    // whatever the flags ask.
    record->pwcsName = const_cast<wchar_t*>(fName.wide());
    record->type = STGTY_STREAM;
    record->cbSize = static_cast<_ULARGE_INTEGER>(fSize);
    // This field and the next carry the transfer totals in whole 2048-byte units instead of modes
    // and state: 1000000 bytes read give 488.
    record->grfMode = static_cast<DWORD>(fBytesRead / 2048);
    record->grfStateBits = static_cast<DWORD>(fBytesWritten / 2048);
    record->grfLocksSupported = 0;
    record->reserved = 0;
    return S_OK;
}

// Copies from the source's current place to its end, one piece at a time, changing files on either
// side as needed. The callback gets the running total after each complete piece and stops the copy
// by returning false.
FileStream::Copied FileStream::CopyRestTo(FileStream& target, uint64_t firstPieceBytes, uint64_t pieceBytes,
                                          const std::function<bool(uint64_t)>& goOn)
{
    Copied copied;
    // The side that is not open carries the failure; when neither is, the source does.
    if (!valid() || !target.valid()) {
        (valid() ? copied.written : copied.read) = E_FAIL;
        return copied;
    }
    FileCopier copier;
    for (;;) {
        const int64_t left = LeftInFile();
        // The source file is used up. The target changes files along with it, so file boundaries
        // carry over; without a next file the loop ends, and the read result tells an end from a
        // failure.
        if (left <= 0) {
            if (!NextFile(copied.read))
                break;
            if (!target.FollowFile()) {
                copied.written = E_FAIL;
                break;
            }
            continue;
        }
        // The second check turns away a target that has no room even after changing files, such as
        // a title set opened for reading.
        if (target.RoomInFile() <= 0 && (!target.FollowFile() || target.RoomInFile() <= 0)) {
            copied.written = E_FAIL;
            break;
        }
        const uint64_t piece = copied.bytes == 0 ? firstPieceBytes : pieceBytes;
        // The smallest bound wins, so a piece never crosses a file boundary on either side: with
        // pieces of 1048576 and 300000 bytes left in the source file, 300000 are copied.
        const auto wanted =
            std::min({piece, static_cast<uint64_t>(left), static_cast<uint64_t>(target.RoomInFile())});
        const FileCopier::Moved moved =
            copier.Copy(DescriptorOf(fHandle), DescriptorOf(target.fHandle), wanted);
        // The copier works on descriptors, past Read and Write, so the totals those keep are
        // updated here.
        fBytesRead += static_cast<int64_t>(moved.bytes);
        target.CountCopied(moved.bytes);
        copied.bytes += moved.bytes;
        copied.read = moved.read;
        copied.written = moved.written;
        // A short piece without a failure means the source ended before its measured size; going
        // on could repeat the same empty copy.
        if (moved.read != S_OK || moved.written != S_OK || moved.bytes < wanted)
            break;
        if (!goOn(copied.bytes)) {
            copied.stopped = true;
            break;
        }
    }
    return copied;
}

bool FileStream::ReadAheadBySystem() const
{
    struct statfs volume {};
    return valid() && ::fstatfs(DescriptorOf(fHandle), &volume) == 0 && ReadAheadBySystem(volume.f_type);
}

bool FileStream::ReadAheadBySystem(int64_t fileSystemType)
{
    constexpr int64_t kIso9660 = 0x9660;
    constexpr int64_t kUdf = 0x15013346;
    constexpr int64_t kFuse = 0x65735546;
    return fileSystemType != kIso9660 && fileSystemType != kUdf && fileSystemType != kFuse;
}

int64_t FileStream::LeftInFile() const
{
    const int64_t at = FSeek(fHandle, 0, STREAM_SEEK_CUR);
    // A position that cannot be read counts as nothing left, which ends this file.
    return at < 0 ? 0 : fSize - at;
}

bool FileStream::NextFile(HRESULT& failure)
{
    failure = S_OK;
    return false;
}

int64_t FileStream::RoomInFile() const
{
    return INT64_MAX;
}

bool FileStream::FollowFile()
{
    return true;
}

void FileStream::CountCopied(uint64_t bytes)
{
    fBytesWritten += static_cast<int64_t>(bytes);
}

// VtsStream

VtsStream::VtsStream(const wchar_t* folder, unsigned titleSet, bool reading) : fReading(reading)
{
    // The prefix stays empty, so no file is ever opened and the stream stays invalid.
    if (titleSet < 1 || titleSet > 99)
        return;
    // The folder is joined as given and must end with its separator: "/d/" and title set 3 give
    // "/d/VTS_03_".
    fPrefix.Format("%sVTS_%02u_", CString(folder).c_str(), titleSet);
    if (!reading) {
        OpenNextVOB();
        return;
    }
    int64_t total = 0;
    // Opens each file in turn to measure it. The first number that does not open ends the set,
    // even if later ones exist.
    while (OpenNextVOB()) {
        fFileSizes[static_cast<size_t>(fCurrentFile - 1)] = fCurrentSize;
        total += fCurrentSize;
        fFilesFound = fCurrentFile;
    }
    fSize = total;
    Rewind();
}

bool VtsStream::Rewind()
{
    fCurrentFile = 0;
    return OpenNextVOB();
}

bool VtsStream::open(const char* path, bool reading)
{
    // The base class overwrites the size with that of the one file, so the total of the set is
    // saved and put back.
    int64_t total = fSize;
    bool opened = FileStream::open(path, reading);
    fCurrentSize = opened && reading ? FSize(fHandle) : 0;
    fSize = total;
    return opened;
}

bool VtsStream::OpenNextVOB()
{
    close();
    if (fPrefix.empty() || fCurrentFile >= kMaxVobFiles) {
        // Past the last number the stream stays closed until a rewind resets the count.
        fCurrentFile = kMaxVobFiles + 1;
        OutputDebugString(fReading ? "READ" : "WRITE");
        return false;
    }
    ++fCurrentFile;
    CString name;
    name.Format("%s%u.VOB", fPrefix.c_str(), static_cast<unsigned>(fCurrentFile));
    return open(name.c_str(), fReading);
}

HRESULT VtsStream::Read(void* buffer, ULONG count, ULONG* read)
{
    ULONG total = 0;
    HRESULT result = S_OK;
    while (valid()) {
        ULONG got = 0;
        // A file that delivers less than asked is taken as finished, and the rest of the request
        // comes from the next one.
        result = FileStream::Read(static_cast<unsigned char*>(buffer) + total, count - total, &got);
        total += got;
        // A failed read is the system's error: the data do not end there.
        if (FAILED(result) || total == count)
            break;
        // The end of the last file is the end of the sequence (a writing stream reads only its own
        // file); the stream stays open there, so that a seek can take it back.
        if (fCurrentFile >= fFilesFound) {
            result = S_FALSE;
            break;
        }
        // A file that opened when the stream was made and opens no more does not end the data.
        if (!OpenNextVOB()) {
            result = SystemFailure();
            fHandle = Closed();
            break;
        }
    }
    if (read != nullptr)
        *read = total;
    if (FAILED(result))
        return result;
    // S_FALSE is kept for a read that got nothing: asking 3000 with 1000 left gives S_OK and 1000,
    // and the next read gives S_FALSE.
    if (total > 0 || count == 0)
        return S_OK;
    return S_FALSE;
}

HRESULT VtsStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written != nullptr)
        *written = 0;
    if (fReading)
        return E_FAIL;
    // The change of file comes before the write, so one request is never split between two files.
    // An empty file takes the request whatever its size.
    if (fCurrentSize > 0 && fCurrentSize + count > kVobFileLimit)
        OpenNextVOB();
    if (!valid())
        return E_FAIL;
    ULONG put = 0;
    HRESULT result = FileStream::Write(buffer, count, &put);
    fCurrentSize += put;
    if (written != nullptr)
        *written = put;
    return result;
}

HRESULT VtsStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    if (origin == STREAM_SEEK_END && offset == 0) {
        if (position != nullptr)
            *position = static_cast<_ULARGE_INTEGER>(fSize);
        return S_OK;
    }
    if (!valid())
        return S_FALSE;
    // A writing stream seeks inside the file it writes: going back to the first file would empty it.
    if (!fReading)
        return FileStream::Seek(offset, origin, position);
    int64_t base = 0;
    switch (origin) {
    case STREAM_SEEK_SET:
    case STREAM_SEEK_END:
        // Offsets from the start or the end count from the first file, so the walk below must
        // begin there.
        if (fCurrentFile > 1 && !Rewind())
            return E_FAIL;
        if (origin == STREAM_SEEK_END)
            offset += fSize;
        break;
    case STREAM_SEEK_CUR: base = FSeek(fHandle, 0, STREAM_SEEK_CUR); break;
    default: return STG_E_INVALIDFUNCTION;
    }
    int64_t target = base + offset;
    if (target < 0)
        return STG_E_INVALIDPOINTER;
    // Walks forward by whole files: with sizes 1000, 1000 and 500, target 2300 becomes 1300 in the
    // second file and 300 in the third. A recorded size of 0 means there is no next file, and the
    // target stays in the last one.
    while (fCurrentFile < kMaxVobFiles && target > fFileSizes[static_cast<size_t>(fCurrentFile - 1)] &&
           fFileSizes[static_cast<size_t>(fCurrentFile)] != 0) {
        target -= fFileSizes[static_cast<size_t>(fCurrentFile - 1)];
        if (!OpenNextVOB())
            return E_FAIL;
    }
    // The position reported is the place inside the current file, not in the whole set.
    return FileStream::Seek(target, STREAM_SEEK_SET, position);
}

int64_t VtsStream::LeftInFile() const
{
    const int64_t at = FSeek(fHandle, 0, STREAM_SEEK_CUR);
    return at < 0 ? 0 : fCurrentSize - at;
}

bool VtsStream::NextFile(HRESULT& failure)
{
    failure = S_OK;
    if (!fReading || fCurrentFile >= fFilesFound)
        return false;
    // A file that opened when the stream was made and opens no more does not end the data.
    if (OpenNextVOB())
        return true;
    failure = SystemFailure();
    fHandle = Closed();
    return false;
}

int64_t VtsStream::RoomInFile() const
{
    // Whole sectors, as the files of a disc hold.
    constexpr int64_t kSector = 2048;
    // With 5000 bytes below the limit the room is 4096. A reading stream has none, which makes the
    // copy loop refuse it as a target.
    return fReading ? 0 : (kVobFileLimit - fCurrentSize) / kSector * kSector;
}

bool VtsStream::FollowFile()
{
    // A file that is still empty is used as it is, so no empty file is left in the set.
    return fCurrentSize == 0 || OpenNextVOB();
}

void VtsStream::CountCopied(uint64_t bytes)
{
    FileStream::CountCopied(bytes);
    // The room left and the rollover in Write both depend on this size.
    fCurrentSize += static_cast<int64_t>(bytes);
}

HRESULT VtsStream::Stat(tagSTATSTG* record, DWORD flags)
{
    HRESULT result = FileStream::Stat(record, flags);
    // Carries the number of files found, or for a writing stream the number of the file being
    // written.
    if (result == S_OK)
        record->reserved = static_cast<DWORD>(fReading ? fFilesFound : fCurrentFile);
    return result;
}

}  // namespace dvdengine
