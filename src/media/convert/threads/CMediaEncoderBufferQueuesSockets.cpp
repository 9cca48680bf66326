/*
 * Connects the sockets of the audio graph to the encoder's buffer queues, turning frame counts
 * into byte counts and back. Both pull sockets go through one cursor type, which refuses reads out
 * of sequence and remembers the end of the stream. The push sockets hand their bytes to WriteData
 * without a flush, so a partly filled buffer waits for later data or for whoever ends the queue.
 */
#include "media/convert/threads/CMediaEncoderBufferQueuesSockets.h"

#include "core/LException.h"
#include "core/types/ByteSwap.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"
#include "platform/Errors.h"

#include <limits>
#include <memory>
#include <vector>

namespace {

// Bytes of `frames` frames, refused when they do not fit one queue write.
int32_t BytesOf(int32_t frames, int32_t frameSize)
{
    // The product is taken in 64 bits: 600,000,000 frames of 4 bytes make 2,400,000,000, which
    // would overflow an int32_t before the limit could be tested.
    const int64_t bytes = static_cast<int64_t>(frames) * frameSize;
    if (frames < 0 || frameSize <= 0 || bytes > std::numeric_limits<int32_t>::max())
        LException::Throw(kErrParam);
    return static_cast<int32_t>(bytes);
}

// A queue can only be appended to, so a write that names an explicit position is refused, even if
// that position happens to be the end.
void CheckAppend(int64_t position)
{
    if (position != CDataSocket::kCurrentPosition)
        LException::Throw(kErrAssertion);
}

}  // namespace

int32_t MediaQueueReadCursor::Read(void* buffer, int32_t frames, int64_t at, int32_t frameSize, bool swap16)
{
    UPauseEncoder::BlockWhilePaused();
    if (at != CDataSocket::kCurrentPosition && at != position)
        LException::Throw(kErrAssertion);
    int32_t len = 0;
    // The queue must not be read again after its marker, so once eod is set len stays 0 and the
    // read answers 0 frames.
    if (!eod) {
        len = BytesOf(frames, frameSize);
        // The read that meets the marker may still deliver bytes: len then holds the shorter
        // count, and only the next read answers 0.
        if (queues->ReadData(buffer, len) == kMediaBufferEOD)
            eod = true;
    }
    if (swap16)
        SwapBytesShort(buffer, len);
    const int32_t read = len / frameSize;
    position += read;
    return read;
}

CMediaEncoderBufferQueuesSoundPullSocket::CMediaEncoderBufferQueuesSoundPullSocket(
    const CSoundTraits& traits, CMediaEncoderBufferQueues* queues)
    : CSoundPullSocket(traits)
{
    fCursor.queues = queues;
}

int32_t CMediaEncoderBufferQueuesSoundPullSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    return fCursor.Read(buffer, frames, position, GetFrameSize(), true);
}

CMediaEncoderBufferQueuesDataPullSocket::CMediaEncoderBufferQueuesDataPullSocket(
    CMediaEncoderBufferQueues* queues)
    : CDataPullSocket(1)
{
    fCursor.queues = queues;
}

int32_t CMediaEncoderBufferQueuesDataPullSocket::Read(void* buffer, int32_t frames, int64_t position)
{
    return fCursor.Read(buffer, frames, position, GetFrameSize(), false);
}

CMediaEncoderBufferQueuesSoundPushSocket::CMediaEncoderBufferQueuesSoundPushSocket(
    const CSoundTraits& traits, CMediaEncoderBufferQueues* queues, MediaEncoderBufferType type)
    : CSoundPushSocket(traits), fQueues(queues), fType(type)
{
}

int32_t CMediaEncoderBufferQueuesSoundPushSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    CheckAppend(position);
    const int32_t bytes = BytesOf(frames, GetFrameSize());
    // The swap works in place and the source is const, so it is done on a copy, which has to live
    // only until WriteData returns.
    std::vector<uint8_t> swapped(static_cast<const uint8_t*>(buffer),
                                 static_cast<const uint8_t*>(buffer) + bytes);
    SwapBytesShort(swapped.data(), bytes);
    fQueues->WriteData(swapped.data(), bytes, fType, false);
    return frames;
}

CMediaEncoderBufferQueuesDataPushSocket::CMediaEncoderBufferQueuesDataPushSocket(
    CMediaEncoderBufferQueues* queues, MediaEncoderBufferType type)
    : CDataPushSocket(1), fQueues(queues), fType(type)
{
}

int32_t CMediaEncoderBufferQueuesDataPushSocket::Write(const void* buffer, int32_t frames, int64_t position)
{
    UPauseEncoder::BlockWhilePaused();
    CheckAppend(position);
    fQueues->WriteData(buffer, BytesOf(frames, GetFrameSize()), fType, false);
    return frames;
}
