/*
 * Connects a producer and a consumer through a queue of sound buffers. Writes become buffers in
 * the queue, and the input socket draws frames from them; a last marker buffer ends the stream,
 * plainly or with an error. CSoundPipe is the queue and both of its ends in one object.
 */
#include "audio/pipeline/CSoundQueueSocket.h"

#include "core/LException.h"
#include "platform/Errors.h"

CSoundQueueOutputSocket::CSoundQueueOutputSocket(CSoundBufferQueue* queue, const CSoundTraits& traits)
    : CSoundPushSocket(traits), fWriter(queue)
{
}

int32_t CSoundQueueOutputSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    fWriter.CheckWritable(position);
    if (frames < 0)
        LException::Throw(kErrParam);
    // A buffer of no frames is the end marker, so an empty write must not be queued.
    if (frames == 0)
        return 0;
    // The new buffer copies the frames, so the caller can reuse its memory at once.
    fWriter.Put(TRackPtr<CSoundBuffer>(new CSoundBuffer(*this, frames, buffer, false)));
    return frames;
}

void CSoundQueueOutputSocket::PutBuffer(const TRackPtr<CSoundBuffer>& buffer)
{
    if (!buffer || !(static_cast<const CSoundTraits&>(*buffer) == static_cast<const CSoundTraits&>(*this)))
        LException::Throw(kErrParam);
    fWriter.CheckOpen();
    fWriter.Put(buffer);
}

void CSoundQueueOutputSocket::SetEOQ()
{
    if (!fWriter.IsEnded())
        fWriter.End(TRackPtr<CSoundBuffer>(new CSoundBuffer(*this, 0, nullptr, false)));
}

void CSoundQueueOutputSocket::EndWithError(int32_t error)
{
    // Once the writer has ended, a later error is dropped and the first ending stands.
    if (!fWriter.IsEnded())
        fWriter.End(CSoundBuffer::MakeErrorMarker(*this, error));
}

void CSoundQueueOutputSocket::Reset()
{
    fWriter.Reset();
}

CSoundQueueInputSocket::CSoundQueueInputSocket(CSoundBufferQueue* queue, const CSoundTraits& traits,
                                               int64_t frameCount)
    : CSoundPullSocket(traits), fReader(queue, frameCount)
{
}

int32_t CSoundQueueInputSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    return fReader.Read(buffer, frames, position, CSoundPullSocket::GetFrameSize());
}

int32_t CSoundQueueInputSocket::MinAvailable()
{
    return fReader.MinAvailable(CSoundPullSocket::GetFrameSize());
}

void CSoundQueueInputSocket::Reset()
{
    fReader.Reset();
}

CSoundPipe::CSoundPipe(const CSoundTraits& traits, int64_t frameCount)
    : CSoundBufferQueue(TRackPtr<CSoundBuffer>(), true), CSoundQueueInputSocket(this, traits, frameCount),
      CSoundQueueOutputSocket(this, traits)
{
}

void CSoundPipe::ResetBoth()
{
    // Both socket bases have a Reset, so each is called by its qualified name.
    CSoundQueueOutputSocket::Reset();
    CSoundQueueInputSocket::Reset();
}
