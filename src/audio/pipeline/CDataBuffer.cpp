#include "audio/pipeline/CDataBuffer.h"

#include "audio/pipeline/BufferQueue.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <new>

CDataBuffer::CDataBuffer(int32_t frameSize, int32_t frames, const void* data, bool noClear)
    : CDataPullSocket(frameSize), fFrameCount(frames)
{
    const int64_t bytes = int64_t(frameSize) * frames;
    if (frameSize < 0 || frames < 0 || bytes > INT32_MAX)
        LException::Throw(kErrParam);
    fData.reset(data || noClear ? new (std::nothrow) uint8_t[size_t(bytes)]
                                : new (std::nothrow) uint8_t[size_t(bytes)]());
    if (!fData)
        LException::Throw(kErrNilPointer);
    if (data && bytes > 0)
        std::memcpy(fData.get(), data, size_t(bytes));
}

TRackPtr<CDataBuffer> CDataBuffer::MakeErrorMarker(int32_t frameSize, int32_t error)
{
    TRackPtr<CDataBuffer> marker(new CDataBuffer(frameSize, 0, nullptr, false));
    marker->fError = error != 0 ? error : kErrAssertion;
    return marker;
}

void CDataBuffer::Shorten(int32_t frames)
{
    if (frames < 0 || frames > fFrameCount)
        LException::Throw(kErrParam);
    fFrameCount = frames;
}

int32_t CDataBuffer::Read(void* buffer, int32_t frames, int64_t position)
{
    return ReadBlockFrames(fData.get(), fFrameCount, GetFrameSize(), fReadPosition, buffer, frames, position);
}

void CDataBuffer::Delete()
{
    // The pool may end with this reference, and with it the buffer: nothing is touched after Keep.
    const TRackPtr<CDataBufferPool> pool = std::move(fPool);
    if (!pool || !pool->Keep(this))
        delete this;
}

// ---- Pool

CDataBufferPool::CDataBufferPool(int32_t frameSize, int32_t frames, int64_t spareBytes)
    : fFrameSize(frameSize), fFrames(frames)
{
    const int64_t bytes = int64_t(frameSize) * frames;
    if (frameSize < 0 || frames < 0 || bytes > INT32_MAX)
        LException::Throw(kErrParam);
    fMostSpares = bytes > 0 ? size_t(std::max<int64_t>(spareBytes / bytes, 0)) : 0;
    fSpares.reserve(fMostSpares);
}

CDataBufferPool::~CDataBufferPool()
{
    for (CDataBuffer* spare : fSpares)
        delete spare;
}

TRackPtr<CDataBuffer> CDataBufferPool::Take()
{
    CDataBuffer* buffer = nullptr;
    {
        std::lock_guard hold(fLock);
        if (!fSpares.empty()) {
            buffer = fSpares.back();
            fSpares.pop_back();
        }
    }
    if (buffer) {
        buffer->fFrameCount = fFrames;
        buffer->fReadPosition = 0;
        buffer->fError = 0;
    } else {
        buffer = new CDataBuffer(fFrameSize, fFrames, nullptr, true);
    }
    buffer->fPool = this;
    return TRackPtr<CDataBuffer>(buffer);
}

bool CDataBufferPool::Keep(CDataBuffer* buffer)
{
    std::lock_guard hold(fLock);
    if (fSpares.size() >= fMostSpares)
        return false;
    fSpares.push_back(buffer);
    return true;
}

// ---- Reading a block

int32_t ReadBlockFrames(const uint8_t* data, int32_t frameCount, int32_t frameSize, int64_t& readPosition,
                        void* buffer, int32_t frames, int64_t position)
{
    if (frames < 0)
        LException::Throw(kErrParam);
    const int64_t size = frameSize;
    auto* out = static_cast<uint8_t*>(buffer);
    int64_t at = position == CDataSocket::kCurrentPosition ? readPosition : position;
    int64_t left = frames;
    if (at < 0) {
        const int64_t zeros = at < -left ? left : -at;
        std::memset(out, 0, size_t(zeros * size));
        out += zeros * size;
        at += zeros;
        left -= zeros;
    }
    const int64_t copied = std::max<int64_t>(0, std::min<int64_t>(left, frameCount - at));
    if (copied > 0)
        std::memcpy(out, data + at * size, size_t(copied * size));
    at += copied;
    readPosition = at;
    return frames - int32_t(left - copied);
}
