/*
 * Keeps one contiguous stretch of a file in memory and moves it forward as bytes are consumed. The
 * unread bytes lie from fReadOffset to fFill, and fFilePosition is the file offset just after the
 * last buffered byte; Tell is worked out from these three, so they must change together. Callers
 * use RequestData, then Deref, then FlushData. A pointer from Deref does not outlive the next
 * RequestData, which may move or replace the buffer. fFileLength is the logical end, lowered by
 * CutFromEOF and by reads that come up short.
 */
#include "audio/files/TMP3_FileStream.h"

#include "core/types/CBigFile.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int32_t kErrMemory = -108;
}

TMP3_FileStream::TMP3_FileStream(CBigFile& file, int32_t bufferSize, int32_t blockSize, int32_t minimumBlocks)
    : fFile(file), fInitialSize(std::max(bufferSize, 1)), fBlockSize(std::max(blockSize, 1)),
      fMinimumBlocks(std::max(minimumBlocks, 1))
{
    try {
        fBuffer.resize(size_t(fInitialSize));
    } catch (const std::bad_alloc&) {
        // An empty buffer is allowed: IsBufferAllocated tells of it, and RequestData can still
        // grow one later.
        fBuffer.clear();
    }
    // Positions are 32-bit, so a longer file ends at INT32_MAX for this stream.
    fFileLength = int32_t(std::min<int64_t>(fFile.GetLength(), INT32_MAX));
    fFile.SetMark(0);
}

// Tell does not change, as fReadOffset and fFill fall by the same amount. The two ranges can
// overlap, hence memmove.
void TMP3_FileStream::MoveToFront()
{
    const int32_t available = CurrentInBuffer();
    if (fReadOffset > 0 && available > 0)
        std::memmove(fBuffer.data(), fBuffer.data() + fReadOffset, size_t(available));
    fReadOffset = 0;
    fFill = available;
}

// Without `mayGrow` a request larger than the buffer is held to the buffer's size. `exact` turns
// off the reading ahead in whole blocks.
int32_t TMP3_FileStream::RequestData(int32_t count, bool mayGrow, bool exact)
{
    const int32_t available = CurrentInBuffer();
    if (available >= count)
        return count;
    const int32_t size = GetBufferSize();
    if (available == 0) {
        fReadOffset = 0;
        // Early compaction, done while there is little to move: with 1000 bytes, an offset of 200
        // and 300 unread bytes pass both tests.
        fFill = 0;
    } else if (size > 0 && int64_t(fReadOffset) * 100 / size > 19 && int64_t(available) * 100 / size <= 30) {
        MoveToFront();
    }
    const int32_t leftInFile = std::max(fFileLength - fFilePosition, 0);
    int32_t want = int32_t(std::min<int64_t>(count, int64_t(available) + leftInFile));
    // True when the bytes still to come do not fit behind fFill. The buffer then grows, or the
    // unread bytes move to its front.
    if (want > CurrentInBuffer() + (GetBufferSize() - fFill)) {
        if (want > GetBufferSize() && mayGrow) {
            int64_t grown = GetBufferSize() > 0 ? GetBufferSize() : std::max(fInitialSize / 2, 1);
            // Doubling takes a 16,384-byte buffer asked for 40,000 bytes to 65,536.
            while (grown < want)
                grown *= 2;
            std::vector<uint8_t> larger;
            try {
                larger.resize(size_t(grown));
            } catch (const std::bad_alloc&) {
                // The old buffer and its offsets are still as they were, so buffered data survives
                // the failure.
                return kErrMemory;
            }
            if (CurrentInBuffer() > 0)
                std::memcpy(larger.data(), fBuffer.data() + fReadOffset, size_t(CurrentInBuffer()));
            fFill = CurrentInBuffer();
            fReadOffset = 0;
            fBuffer.swap(larger);
        } else {
            if (want > GetBufferSize())
                want = GetBufferSize();
            MoveToFront();
        }
    }
    int32_t toRead = want - CurrentInBuffer();
    if (toRead <= 0)
        return want;
    const int32_t room = GetBufferSize() - fFill;
    const int32_t cap = std::min(room, leftInFile);
    if (!exact) {
        // Whole blocks in the file, and at least the minimum of them when the room allows.
        const int64_t end = int64_t(fFilePosition) + toRead;
        // The read is stretched to end on a block boundary: at position 1000 with 4096-byte
        // blocks, a need of 500 bytes becomes 3096.
        const int64_t aligned = (end + fBlockSize - 1) / fBlockSize * fBlockSize;
        toRead = int32_t(std::min<int64_t>(aligned - fFilePosition, cap));
        while (toRead < int64_t(fMinimumBlocks) * fBlockSize && toRead + fBlockSize <= cap)
            toRead += fBlockSize;
    }
    toRead = std::min(toRead, cap);
    if (toRead > 0) {
        // A file cut while it is read ends where it now ends: the stream meets that end as its own.
        const int32_t read = fFile.ReadAvailable(fBuffer.data() + fFill, toRead, fFilePosition);
        if (read < toRead) {
            fFileLength = fFilePosition + read;
            fCut = true;
        }
        fFill += read;
        fFilePosition += read;
    }
    return std::min(want, CurrentInBuffer());
}

// A count of zero or less consumes nothing and gives the present position.
int32_t TMP3_FileStream::FlushData(int32_t count)
{
    if (count <= 0)
        return Tell();
    if (count <= CurrentInBuffer()) {
        fReadOffset += count;
        return Tell();
    }
    return Seek(int32_t(std::min<int64_t>(int64_t(Tell()) + count, fFileLength)));
}

// The check covers one byte. Whoever reads on from the pointer must have asked RequestData for
// that many bytes.
const uint8_t* TMP3_FileStream::Deref(int32_t offset) const
{
    if (CurrentInBuffer() <= 0 || offset < 0 || offset >= CurrentInBuffer())
        return nullptr;
    return fBuffer.data() + fReadOffset + offset;
}

int32_t TMP3_FileStream::Seek(int32_t position)
{
    position = std::clamp(position, 0, fFileLength);
    // A move within the buffered bytes empties the buffer too; staying in place keeps it.
    if (position != Tell()) {
        fFile.SetMark(position);
        fReadOffset = 0;
        fFill = 0;
        fFilePosition = position;
    }
    return position;
}

void TMP3_FileStream::CutFromEOF(int32_t count)
{
    fFileLength = std::max(fFileLength - std::max(count, 0), 0);
    // Buffered bytes beyond the new end are no longer data.
    const int32_t excess = fFilePosition - fFileLength;
    if (excess > 0) {
        const int32_t drop = std::min(excess, CurrentInBuffer());
        // Both fall together so that Tell stays put. With 200 bytes buffered up to 1000, a cut of
        // 128 leaves 72 buffered and fFilePosition at 872.
        fFill -= drop;
        fFilePosition -= drop;
        if (CurrentInBuffer() == 0)
            fReadOffset = fFill = 0;
    }
}

int32_t TMP3_FileStream::LimitBuffer(int32_t size)
{
    if (size <= 0 || size >= GetBufferSize())
        return GetBufferSize();
    std::vector<uint8_t> smaller;
    try {
        smaller.resize(size_t(size));
    } catch (const std::bad_alloc&) {
        return kErrMemory;
    }
    const int32_t available = CurrentInBuffer();
    const int32_t kept = std::min(available, size);
    if (kept > 0)
        std::memcpy(smaller.data(), fBuffer.data() + fReadOffset, size_t(kept));
    // Bytes that no longer fit are given back to the file, to be read again by a later request.
    fFilePosition -= available - kept;
    fFile.SetMark(fFilePosition);
    fBuffer.swap(smaller);
    fReadOffset = 0;
    fFill = kept;
    return GetBufferSize();
}

int32_t TMP3_FileStream::ReadUncached(void* destination, int32_t offset, int32_t count)
{
    if (offset < 0 || count < 0)
        return -1;
    // Measured against the logical end, so a tag has to be read before CutFromEOF hides it.
    if (offset >= fFileLength)
        return 0;
    int32_t n = std::min(count, fFileLength - offset);
    if (n > 0) {
        const int32_t read = fFile.ReadAvailable(destination, n, offset);
        if (read < n) {
            fFileLength = offset + read;
            fCut = true;
        }
        n = read;
    }
    fFile.SetMark(fFilePosition);
    return n;
}
