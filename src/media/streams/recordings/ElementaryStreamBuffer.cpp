/*
 * A growable byte buffer for elementary stream data that carries its times, caption position and
 * picture count along with the bytes. fLength marks how much of fData is in use; the methods that
 * add bytes call Require first and then advance fLength, while the truncating ones and Flush lower
 * it without releasing storage.
 */
#include "media/streams/recordings/ElementaryStreamBuffer.h"

#include <cstring>
#include <utility>

ElementaryStreamBuffer::ElementaryStreamBuffer(EStreamBufferType type, uint32_t capacity)
    : fData(capacity), fType(type)
{
}

ElementaryStreamBuffer::ElementaryStreamBuffer(EStreamBufferType type, uint32_t size, const uint8_t* bytes)
    : fStartTime(0), fEndTime(0), fData(size), fType(type)
{
    if (bytes && size > 0) {
        std::memcpy(fData.data(), bytes, size);
        fLength = int32_t(size);
    }
}

// Growing may move the storage, so pointers into the buffer do not survive an append or insert,
// and the source bytes must not lie in this same buffer.
void ElementaryStreamBuffer::Require(int32_t size)
{
    if (size > Capacity())
        fData.resize(size_t(size));
}

void ElementaryStreamBuffer::AppendData(const void* bytes, int32_t n)
{
    if (n <= 0)
        return;
    Require(fLength + n);
    std::memcpy(fData.data() + fLength, bytes, size_t(n));
    fLength += n;
}

void ElementaryStreamBuffer::InsertDataAtPos(const void* bytes, int32_t n, int32_t position)
{
    if (n < 1)
        return;
    if (position >= fLength) {
        AppendData(bytes, n);
        return;
    }
    // A negative position inserts at the front. With 10 bytes, inserting 3 at position 4 moves
    // bytes 4 to 9 up to 7 to 12; the ranges overlap, hence memmove.
    position = position < 0 ? 0 : position;
    Require(fLength + n);
    std::memmove(fData.data() + position + n, fData.data() + position, size_t(fLength - position));
    std::memcpy(fData.data() + position, bytes, size_t(n));
    fLength += n;
}

void ElementaryStreamBuffer::TruncateStart(int32_t n)
{
    // A count beyond the length is ignored, not clamped; one equal to it empties the buffer.
    if (n < 1 || n > fLength)
        return;
    std::memmove(fData.data(), fData.data() + n, size_t(fLength - n));
    fLength -= n;
}

void ElementaryStreamBuffer::TruncateEnd(int32_t n)
{
    // Here n is the length to keep, not the number to remove: 100 on a 150-byte buffer leaves 100.
    if (n >= 0 && n < fLength)
        fLength = n;
}

void ElementaryStreamBuffer::Flush()
{
    // The start and end times are kept.
    fLength = 0;
    fCaptionPosition = 0;
    fPictureCount = 0;
}

std::unique_ptr<ElementaryStreamBuffer> ElementaryStreamBuffer::Clone() const
{
    // The copy's storage is sized to the bytes in use, not to this buffer's capacity. That
    // constructor zeroes the times, so they are copied afterwards.
    auto copy = std::make_unique<ElementaryStreamBuffer>(fType, uint32_t(fLength), fData.data());
    copy->fStartTime = fStartTime;
    copy->fEndTime = fEndTime;
    copy->fCaptionPosition = fCaptionPosition;
    copy->fPictureCount = fPictureCount;
    return copy;
}

void ElementaryStreamBuffer::Swap(ElementaryStreamBuffer& other)
{
    // Exchanges storage without copying bytes. A field added to the class needs a line here and in
    // Clone.
    fData.swap(other.fData);
    std::swap(fLength, other.fLength);
    std::swap(fStartTime, other.fStartTime);
    std::swap(fEndTime, other.fEndTime);
    std::swap(fCaptionPosition, other.fCaptionPosition);
    std::swap(fPictureCount, other.fPictureCount);
    std::swap(fType, other.fType);
}
