#include "audio/pipeline/CDataQueueSocket.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

// ---- Output side

namespace {

// What the pool of an output socket keeps of the buffers its reader has let go: about as much as a
// regulated producer's queue holds.
constexpr int64_t kSpareBytes = 2 << 20;

}  // namespace

CDataQueueOutputSocket::CDataQueueOutputSocket(int32_t frameSize, CDataBufferQueue* queue)
    : CDataPushSocket(frameSize), fQueue(queue)
{
}

void CDataQueueOutputSocket::CheckWritable(int64_t position) const
{
    if (position != kCurrentPosition && position != fWritten)
        LException::Throw(kErrParam);
    if (fEndOfQueue)
        LException::Throw(kErrQueueEnded);
}

void CDataQueueOutputSocket::Queue(const TRackPtr<CDataBuffer>& buffer)
{
    fQueue->Put(buffer);
    fWritten += buffer->GetFrameCount();
}

int32_t CDataQueueOutputSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    CheckWritable(position);
    if (frames <= 0)
        return frames;  // an empty buffer would read as the end
    Queue(TRackPtr<CDataBuffer>(new CDataBuffer(CDataPushSocket::GetFrameSize(), frames, buffer, false)));
    return frames;
}

int32_t CDataQueueOutputSocket::WriteFrom(CDataPullSocket& source, int32_t frames, int64_t position,
                                          void* scratch)
{
    if (frames <= 0)
        return CDataPushSocket::WriteFrom(source, frames, position, scratch);
    // Transfers ask for chunks of one size, but for a last one that is smaller.
    if (!fPool || fPool->GetFrames() < frames)
        fPool = new CDataBufferPool(CDataPushSocket::GetFrameSize(), frames, kSpareBytes);
    TRackPtr<CDataBuffer> piece =
        fPool->GetFrames() == frames
            ? fPool->Take()
            : TRackPtr<CDataBuffer>(new CDataBuffer(CDataPushSocket::GetFrameSize(), frames, nullptr, true));
    const int32_t delivered = source.ReadBounded(piece->GetMutableData(), frames, position);
    CheckWritable(position);
    // Nothing delivered queues nothing: an empty buffer would read as the end.
    if (delivered > 0) {
        piece->Shorten(delivered);
        Queue(piece);
    }
    return delivered;
}

void CDataQueueOutputSocket::PutBuffer(const TRackPtr<CDataBuffer>& buffer)
{
    if (!buffer || buffer->GetFrameSize() != CDataPushSocket::GetFrameSize())
        LException::Throw(kErrParam);
    if (fEndOfQueue)
        LException::Throw(kErrQueueEnded);
    Queue(buffer);
    // The reader stops at an empty buffer, so whatever came after it would be lost.
    if (buffer->GetFrameCount() == 0)
        fEndOfQueue = true;
}

void CDataQueueOutputSocket::SetEOQ()
{
    if (fEndOfQueue)
        return;
    fQueue->Put(TRackPtr<CDataBuffer>(new CDataBuffer(CDataPushSocket::GetFrameSize(), 0, nullptr, false)));
    fEndOfQueue = true;
}

void CDataQueueOutputSocket::EndWithError(int32_t error)
{
    if (fEndOfQueue)
        return;
    fQueue->Put(CDataBuffer::MakeErrorMarker(CDataPushSocket::GetFrameSize(), error));
    fEndOfQueue = true;
}

void CDataQueueOutputSocket::Reset()
{
    fEndOfQueue = false;
    fWritten = 0;
}

// ---- Input side

CDataQueueInputSocket::CDataQueueInputSocket(int32_t frameSize, CDataBufferQueue* queue, int64_t frameCount)
    : CDataPullSocket(frameSize), fQueue(queue), fFrameCount(frameCount)
{
}

CDataQueueInputSocket::~CDataQueueInputSocket() = default;

void CDataQueueInputSocket::Take(const TRackPtr<CDataBuffer>& buffer)
{
    if (!buffer)
        return;
    // A buffer of another frame size would be copied with the wrong stride, past its end.
    if (buffer->GetFrameSize() != CDataPullSocket::GetFrameSize())
        LException::Throw(kErrParam);
    if (buffer->GetFrameCount() > 0) {
        fCurrent = buffer;
        fOffset = 0;
        return;
    }
    fEndOfQueue = true;
    fError = buffer->GetError();
}

int32_t CDataQueueInputSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    if (position != kCurrentPosition && position != fPosition)
        LException::Throw(kErrParam);
    ThrowError(fError);
    if (fFrameCount != kOpenLength)
        frames = int32_t(std::min<int64_t>(frames, fFrameCount - fPosition));
    const int32_t frameSize = CDataPullSocket::GetFrameSize();
    auto* out = static_cast<uint8_t*>(buffer);
    int32_t delivered = 0;
    while (frames > delivered) {
        if (fCurrent) {
            const auto n =
                int32_t(std::min<int64_t>(frames - delivered, fCurrent->GetFrameCount() - fOffset));
            std::memcpy(out + int64_t(delivered) * frameSize,
                        fCurrent->GetData() + int64_t(fOffset) * frameSize, size_t(int64_t(n) * frameSize));
            delivered += n;
            fOffset += n;
            if (fOffset == fCurrent->GetFrameCount()) {
                fCurrent.Release();
                fOffset = 0;
            }
            continue;
        }
        if (fEndOfQueue)
            break;
        try {
            Take(fQueue->Get(LXTimeStamp::sForever));
        } catch (...) {
            fPosition += delivered;  // what the caller holds already
            throw;
        }
    }
    fPosition += delivered;
    ThrowError(fError);
    return delivered;
}

int32_t CDataQueueInputSocket::MinAvailable()
{
    if (fCurrent)
        return int32_t(fCurrent->GetFrameCount() - fOffset);
    if ((fFrameCount != kOpenLength && fPosition >= fFrameCount) || fEndOfQueue)
        return 0;
    Take(fQueue->Get(LXTimeStamp::sNever));
    return fCurrent ? int32_t(fCurrent->GetFrameCount()) : 0;
}

void CDataQueueInputSocket::Reset()
{
    fPosition = 0;
    fCurrent.Release();
    fOffset = 0;
    fEndOfQueue = false;
    fError = 0;
    while (!fQueue->IsEmpty())
        fQueue->Get(LXTimeStamp::sNever);
}

// ---- Pipe

CDataPipe::CDataPipe(int32_t frameSize, int64_t frameCount)
    : CDataBufferQueue(TRackPtr<CDataBuffer>(), true), CDataQueueInputSocket(frameSize, this, frameCount),
      CDataQueueOutputSocket(frameSize, this)
{
}

void CDataPipe::ResetBoth()
{
    CDataQueueOutputSocket::Reset();
    CDataQueueInputSocket::Reset();
}
