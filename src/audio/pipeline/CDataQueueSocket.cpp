#include "audio/pipeline/CDataQueueSocket.h"

#include "core/LException.h"
#include "platform/Errors.h"

// ---- Output side

namespace {

// What the pool of an output socket keeps of the buffers its reader has let go: about as much as a
// regulated producer's queue holds.
constexpr int64_t kSpareBytes = 2 << 20;

}  // namespace

CDataQueueOutputSocket::CDataQueueOutputSocket(int32_t frameSize, CDataBufferQueue* queue)
    : CDataPushSocket(frameSize), fWriter(queue)
{
}

int32_t CDataQueueOutputSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    fWriter.CheckWritable(position);
    if (frames <= 0)
        return frames;  // an empty buffer would read as the end
    fWriter.Put(
        TRackPtr<CDataBuffer>(new CDataBuffer(CDataPushSocket::GetFrameSize(), frames, buffer, false)));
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
    fWriter.CheckWritable(position);
    // Nothing delivered queues nothing: an empty buffer would read as the end.
    if (delivered > 0) {
        piece->Shorten(delivered);
        fWriter.Put(piece);
    }
    return delivered;
}

void CDataQueueOutputSocket::PutBuffer(const TRackPtr<CDataBuffer>& buffer)
{
    if (!buffer || buffer->GetFrameSize() != CDataPushSocket::GetFrameSize())
        LException::Throw(kErrParam);
    fWriter.CheckOpen();
    fWriter.Put(buffer);
}

void CDataQueueOutputSocket::SetEOQ()
{
    if (!fWriter.IsEnded())
        fWriter.End(
            TRackPtr<CDataBuffer>(new CDataBuffer(CDataPushSocket::GetFrameSize(), 0, nullptr, false)));
}

void CDataQueueOutputSocket::EndWithError(int32_t error)
{
    if (!fWriter.IsEnded())
        fWriter.End(CDataBuffer::MakeErrorMarker(CDataPushSocket::GetFrameSize(), error));
}

void CDataQueueOutputSocket::Reset()
{
    fWriter.Reset();
}

// ---- Input side

CDataQueueInputSocket::CDataQueueInputSocket(int32_t frameSize, CDataBufferQueue* queue, int64_t frameCount)
    : CDataPullSocket(frameSize), fReader(queue, frameCount)
{
}

CDataQueueInputSocket::~CDataQueueInputSocket() = default;

int32_t CDataQueueInputSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    return fReader.Read(buffer, frames, position, CDataPullSocket::GetFrameSize());
}

int32_t CDataQueueInputSocket::MinAvailable()
{
    return fReader.MinAvailable(CDataPullSocket::GetFrameSize());
}

void CDataQueueInputSocket::Reset()
{
    fReader.Reset();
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
