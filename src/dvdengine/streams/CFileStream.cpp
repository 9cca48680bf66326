/*
 * Maps stream calls onto system calls on one file descriptor, opened during construction and
 * closed by the destructor. The constructor keeps the path and mode, tries the open and reports
 * its outcome through the result pointer, so a caller must look there before using the stream.
 */
#include "dvdengine/streams/CFileStream.h"

#include "dvdengine/FileLayer.h"
#include "dvdengine/streams/StreamCopy.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dvdengine {

CFileStream::CFileStream(const wchar_t* path, DWORD mode, HRESULT* result) : fMode(mode)
{
    // A null path skips the open, so fDescriptor stays negative and the destructor has nothing to
    // close.
    HRESULT opened = E_POINTER;
    if (path != nullptr) {
        fPath = path;
        opened = Open();
    }
    if (result != nullptr)
        *result = opened;
}

CFileStream::~CFileStream()
{
    if (fDescriptor >= 0)
        QlvClose(fDescriptor);
}

HRESULT CFileStream::Open()
{
    CString path(fPath.c_str());
    int flags = O_RDONLY;
    switch (fMode & STGM_ACCESS_MASK) {
    case STGM_WRITE: flags = O_WRONLY; break;
    case STGM_READWRITE: flags = O_RDWR; break;
    default: break;
    }
    // O_EXCL makes the open fail when the name is already taken, so creating cannot reuse or
    // overwrite an existing file.
    if ((fMode & STGM_CREATE) != 0)
        flags |= O_CREAT | O_EXCL;
    int descriptor = QlvOpen(path, flags);
    if (descriptor < 1)
        return E_FAIL;
    fDescriptor = descriptor;
    // This has to follow a successful open: once the name is gone, only the descriptor still leads
    // to the data.
    if ((fMode & STGM_DELETEONRELEASE) != 0)
        DeleteFile(_bstr_t(NormalizePathname(path)).wide());
    return S_OK;
}

HRESULT CFileStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (read != nullptr)
        *read = 0;
    int64_t got = QlvRead(fDescriptor, buffer, count);
    if (got < 0)
        return SystemFailure();
    if (read != nullptr)
        *read = static_cast<ULONG>(got);
    // A read of zero bytes returns S_OK, because getting nothing then says nothing about the end
    // of the file.
    return got == 0 && count > 0 ? S_FALSE : S_OK;
}

HRESULT CFileStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    if (written != nullptr)
        *written = 0;
    int64_t put = QlvWrite(fDescriptor, buffer, count);
    if (put < 0)
        return SystemFailure();
    if (written != nullptr)
        *written = static_cast<ULONG>(put);
    return put < count ? E_FAIL : S_OK;
}

HRESULT CFileStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    if (origin > STREAM_SEEK_END)
        return STG_E_INVALIDFUNCTION;
    // The origin indexes this table, so its order must follow STREAM_SEEK_SET, CUR and END; the
    // check above keeps the index in range.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    off_t reached = ::lseek(fDescriptor, offset, kWhence[origin]);
    if (reached < 0)
        return STG_E_INVALIDPOINTER;
    if (position != nullptr)
        *position = static_cast<_ULARGE_INTEGER>(reached);
    return S_OK;
}

HRESULT CFileStream::SetSize(_ULARGE_INTEGER size)
{
    // The bound comes first so that the cast to off_t cannot turn negative.
    if (size > static_cast<_ULARGE_INTEGER>(INT64_MAX) ||
        ::ftruncate(fDescriptor, static_cast<off_t>(size)) != 0)
        return STG_E_MEDIUMFULL;
    return S_OK;
}

HRESULT CFileStream::Revert()
{
    return E_NOTIMPL;
}

HRESULT CFileStream::Stat(tagSTATSTG* record, DWORD flags)
{
    if (record == nullptr)
        return E_POINTER;
    struct stat status {};
    ::fstat(fDescriptor, &status);
    *record = tagSTATSTG{};
    record->pwcsName = (flags & STATFLAG_NONAME) != 0 ? nullptr : SysAllocString(fPath.c_str());
    record->type = STGTY_STREAM;
    record->cbSize = static_cast<_ULARGE_INTEGER>(status.st_size);
    record->grfMode = fMode;
    record->grfLocksSupported = LOCK_EXCLUSIVE;
    return S_OK;
}

}  // namespace dvdengine
