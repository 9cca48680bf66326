/*
 * Buffers sequential writes to a file. The buffer holds fBuffered bytes that belong at
 * fBufferOffset; a write that continues at their end is added, and any other position, a read or a
 * change of length flushes them first. Length and mark are tracked here and include bytes not yet
 * on disk. Writers have to call Close themselves, because the destructor only logs a failure.
 */
#include "export/recordings/CCachedBigFile.h"

#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>

CCachedBigFile::CCachedBigFile(const TFSSpec& file, bool resolveAlias)
    : CBigFile(file, resolveAlias), fBuffer(size_t(kBufferSize))
{
}

std::unique_ptr<CCachedBigFile> CCachedBigFile::OpenNew(const TFSSpec& file)
{
    const std::string path = file.GetPOSIXPath();
    platform::File made;
    int32_t result = made.Open(path, platform::OpenMode::kCreate);
    // A name already in use is accepted when its file is empty; with any content the duplicate
    // error stands.
    if (result == kErrDuplicateName) {
        int64_t length = 0;
        result = made.Open(path, platform::OpenMode::kReadWrite);
        if (result == kNoErr)
            result = made.GetSize(length);
        if (result == kNoErr && length != 0)
            result = kErrDuplicateName;
    }
    // The file is closed here because the object below opens it again by its spec.
    if (result == kNoErr)
        result = made.Close();
    if (result != kNoErr)
        LException::Throw(result);
    auto opened = std::make_unique<CCachedBigFile>(file, false);
    opened->OpenFork(kFileReadWritePermission, false);
    return opened;
}

CCachedBigFile::~CCachedBigFile()
{
    try {
        if (IsOpen())
            Close();
    } catch (...) {
        LogCaught();
        // The writer that cared has closed and checked already.
    }
}

void CCachedBigFile::OpenFork(int8_t permission, bool resourceFork)
{
    CBigFile::OpenFork(permission, resourceFork);
    fPermission = permission;
    fBuffered = 0;
    fBufferOffset = 0;
    fMark = 0;
    fLength = CBigFile::GetLength();
    CBigFile::SetMark(0);
}

void CCachedBigFile::Flush()
{
    if (fBuffered == 0)
        return;
    const int32_t count = fBuffered;
    // Emptied first: a failed write is not written again by the close that follows the throw.
    fBuffered = 0;
    CBigFile::Write(fBuffer.data(), count, fBufferOffset);
    // The offset moves on only after the write succeeded, so the next sequential write joins on
    // where this one ended.
    fBufferOffset += count;
}

void CCachedBigFile::Close()
{
    if (!IsOpen())
        return;
    try {
        Flush();
    } catch (...) {
        // The file is closed even when the flush failed. The flush's exception is the one that
        // goes on; a second one from closing is only logged.
        try {
            CBigFile::Close();
        } catch (...) {
            LogCaught();
        }
        throw;
    }
    CBigFile::Close();
}

void CCachedBigFile::Write(const void* buffer, int32_t count, int64_t position)
{
    // A position equal to the length is allowed, since that is how the file grows; one beyond it
    // would leave a gap.
    if (fPermission == kFileReadPermission || position < 0 || position > fLength || count < 0)
        LException::Throw(kErrParam);
    // With 100 bytes held from offset 0, a write at 100 is added to them, while one at 0 flushes
    // them and starts the buffer again at 0.
    if (position != fBufferOffset + fBuffered) {
        Flush();
        fBufferOffset = position;
    }
    fMark = position;
    const auto* bytes = static_cast<const uint8_t*>(buffer);
    while (count > 0) {
        // A write may cross the end of the buffer: with 1048570 bytes held, 10 more are split into
        // 6, a flush, and 4.
        const int32_t piece = std::min(count, kBufferSize - fBuffered);
        std::memcpy(fBuffer.data() + fBuffered, bytes, size_t(piece));
        fBuffered += piece;
        bytes += piece;
        count -= piece;
        fMark += piece;
        if (fBuffered >= kBufferSize)
            Flush();
    }
    // Rewriting bytes inside the file leaves the length as it is.
    fLength = std::max(fLength, fMark);
}

void CCachedBigFile::Read(void* buffer, int32_t count, int64_t position)
{
    // Buffered bytes must reach the file first, or the read would miss them.
    Flush();
    if (position < 0 || position > fLength)
        LException::Throw(kErrParam);
    CBigFile::Read(buffer, count, position);
    fMark = position + count;
}

void CCachedBigFile::SetLength(int64_t length)
{
    if (fPermission == kFileReadPermission)
        LException::Throw(kErrParam);
    Flush();
    CBigFile::SetLength(length);
    fLength = length;
    // After a cut, neither the offset nor the mark may lie past the new end; a longer file leaves
    // both alone.
    fBufferOffset = std::min(fBufferOffset, length);
    fMark = std::min(fMark, length);
}

void CCachedBigFile::SetMark(int64_t mark)
{
    if (mark < 0 || mark > fLength)
        LException::Throw(kErrParam);
    fMark = mark;
}

void CCachedBigFile::Allocate(int64_t)
{
    if (fPermission == kFileReadPermission)
        LException::Throw(kErrParam);
}
