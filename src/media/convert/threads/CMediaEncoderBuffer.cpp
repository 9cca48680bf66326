#include "media/convert/threads/CMediaEncoderBuffer.h"

#include "core/LException.h"
#include "core/types/CopyBytes.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

std::atomic<int32_t> CMediaEncoderBuffer::sNumberOfQueueElements{0};

namespace {

// Blocks start on a page: the system's copies into and out of them (file reads and writes) run several
// times slower on some processors when the two ends are not aligned alike, and the heap aligns large
// blocks to only 16 bytes.
constexpr std::align_val_t kBlockAlignment{4096};

}  // namespace

void CMediaEncoderBuffer::AlignedDelete::operator()(uint8_t* data) const
{
    ::operator delete[](data, kBlockAlignment);
}

CMediaEncoderBuffer::CMediaEncoderBuffer(MediaEncoderBufferType type, int32_t capacity)
    : fType(type), fCapacity(std::max<int32_t>(capacity, 0))
{
    // Left unfilled: only bytes written are ever read, and a queue's memory is then only taken as
    // its buffers are first used.
    fData.reset(static_cast<uint8_t*>(::operator new[](static_cast<size_t>(std::max<int32_t>(fCapacity, 1)),
                                                       kBlockAlignment, std::nothrow)));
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
    fEncoderLayout = false;
}

void CMediaEncoderBuffer::SetEncoderLayout(bool encoderLayout)
{
    fEncoderLayout = encoderLayout;
}

bool CMediaEncoderBuffer::HasEncoderLayout() const
{
    return fEncoderLayout;
}

int32_t CMediaEncoderBuffer::Read(void* dst, int32_t n)
{
    const int32_t k = std::clamp(n, 0, fSize);
    if (k > 0 && dst)
        CopyBytes(dst, fData.get() + fOffset, static_cast<size_t>(k));
    fSize -= k;
    fOffset += k;
    return k;
}

int32_t CMediaEncoderBuffer::Write(const void* src, int32_t n)
{
    // Unread bytes move to the front first, so that a partly read buffer never writes past its end.
    if (fOffset > 0 && fSize > 0)
        CopyBytes(fData.get(), fData.get() + fOffset, static_cast<size_t>(fSize));
    fOffset = 0;
    const int32_t k = std::clamp(n, 0, fCapacity - fSize);
    if (k > 0 && src)
        CopyBytes(fData.get() + fSize, src, static_cast<size_t>(k));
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
