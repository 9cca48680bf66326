#include "media/convert/threads/CMediaEncoderBuffer.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

std::atomic<int32_t> CMediaEncoderBuffer::sNumberOfQueueElements{0};

CMediaEncoderBuffer::CMediaEncoderBuffer(MediaEncoderBufferType type, int32_t capacity)
    : fType(type), fCapacity(std::max<int32_t>(capacity, 0))
{
    // Left unfilled: only bytes written are ever read, and a queue's memory is then only taken as
    // its buffers are first used.
    fData.reset(new (std::nothrow) uint8_t[static_cast<size_t>(fCapacity)]);
    if (!fData)
        LException::Throw(kErrNilPointer);
    ++sNumberOfQueueElements;
}

CMediaEncoderBuffer::~CMediaEncoderBuffer()
{
    --sNumberOfQueueElements;
}

void CMediaEncoderBuffer::SetBufferType(MediaEncoderBufferType type)
{
    fType = type;
}

void CMediaEncoderBuffer::SetBufferSize(int32_t size)
{
    fSize = std::clamp(size, 0, fCapacity - fOffset);
}

void CMediaEncoderBuffer::Clear()
{
    fSize = 0;
    fOffset = 0;
}

int32_t CMediaEncoderBuffer::Read(void* dst, int32_t n)
{
    const int32_t k = std::clamp(n, 0, fSize);
    if (k > 0 && dst)
        std::memcpy(dst, fData.get() + fOffset, static_cast<size_t>(k));
    fSize -= k;
    fOffset += k;
    return k;
}

int32_t CMediaEncoderBuffer::Write(const void* src, int32_t n)
{
    // Unread bytes move to the front first, so that a partly read buffer never writes past its end.
    if (fOffset > 0 && fSize > 0)
        std::memmove(fData.get(), fData.get() + fOffset, static_cast<size_t>(fSize));
    fOffset = 0;
    const int32_t k = std::clamp(n, 0, fCapacity - fSize);
    if (k > 0 && src)
        std::memcpy(fData.get() + fSize, src, static_cast<size_t>(k));
    fSize += k;
    return k;
}

uint8_t* CMediaEncoderBuffer::Peek()
{
    return fData.get() + fOffset;
}

MediaEncoderBufferType CMediaEncoderBuffer::GetBufferType() const
{
    return fType;
}

int32_t CMediaEncoderBuffer::GetBufferMax() const
{
    return fCapacity;
}

int32_t CMediaEncoderBuffer::GetBufferSize() const
{
    return fSize;
}

int32_t CMediaEncoderBuffer::GetBufferOffset() const
{
    return fOffset;
}

int32_t CMediaEncoderBuffer::GetBytesLeft() const
{
    return fSize;
}
