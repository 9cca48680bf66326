/*
 * Copies frames from a pull socket into a push socket, chunk by chunk, through one buffer
 * allocated per transfer. Both transfer loops hand each chunk to the sink's WriteFrom, advance the
 * position by what was delivered and stop at the first short chunk. The sink is flushed with false
 * after the loop, so an exception from a read, a write or the progress object leaves it unflushed.
 */
#include "audio/pipeline/CDataSocket.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdint>
#include <memory>

namespace {

// The one buffer of a transfer: `bufferBytes` rounded up to whole frames.
struct TransferBuffer {
    TransferBuffer(const CDataPullSocket& source, const TRackPtr<CDataPushSocket>& sink, int32_t bufferBytes)
    {
        const int32_t frameSize = source.GetFrameSize();
        if (!sink || frameSize < 1 || bufferBytes < 1 || frameSize != sink->GetFrameSize())
            LException::Throw(kErrParam);
        // Rounding up as (n - 1) / size + 1 can't overflow: 1000 bytes of 6-byte frames give 999 /
        // 6 + 1 = 167 frames, or 1002 bytes. The rounded size may pass INT32_MAX, hence the 64-bit
        // product.
        chunk = (bufferBytes - 1) / frameSize + 1;
        const int64_t bytes = int64_t(chunk) * frameSize;
        if (bytes > INT32_MAX)
            LException::Throw(kErrParam);
        data.reset(new (std::nothrow) uint8_t[size_t(bytes)]);
        if (!data)
            LException::Throw(kErrNilPointer);
    }

    // Moves one chunk, through the buffer when the sink has no memory of its own to read into.
    int32_t Move(CDataPullSocket& source, CDataPushSocket& sink, int32_t asked, int64_t position)
    {
        return sink.WriteFrom(source, asked, position, data.get());
    }

    int32_t chunk = 0;
    std::unique_ptr<uint8_t[]> data;
};

// The position after `delivered` frames; sequential access has no number to move.
int64_t Advance(int64_t position, int32_t delivered)
{
    // kCurrentPosition is a negative marker, and adding to it would turn it into an ordinary
    // position.
    if (position == CDataSocket::kCurrentPosition)
        return position;
    if (position > INT64_MAX - delivered)
        LException::Throw(kErrParam);
    return position + delivered;
}

}  // namespace

void CDataSocket::ThrowError(int32_t code)
{
    if (code != 0)
        LException::Throw(code);
}

int32_t CDataPullSocket::ReadBounded(void* buffer, int32_t frames, int64_t position)
{
    const int32_t delivered = Read(buffer, frames, position);
    if (delivered < 0 || delivered > frames)
        LException::Throw(kErrAssertion);
    return delivered;
}

void CDataPullSocket::PushDataTo(const TRackPtr<CDataPushSocket>& sink, int32_t bufferBytes,
                                 Progress* progress)
{
    const int64_t count = GetFrameCount();
    const bool open = count == kOpenLength;
    // With an open length the position stays at the negative kCurrentPosition, below a limit of 1,
    // so only a short chunk or an exception ends the loop. A count of 0 skips the loop and just
    // flushes.
    const int64_t limit = open ? 1 : count;
    int64_t position = open ? kCurrentPosition : 0;
    TransferBuffer buffer(*this, sink, bufferBytes);
    while (position < limit) {
        // 1000 frames with a chunk of 300 are asked for as 300, 300, 300 and 100.
        const int32_t asked =
            open || limit - position >= buffer.chunk ? buffer.chunk : int32_t(limit - position);
        const int32_t delivered = buffer.Move(*this, *sink, asked, position);
        if (progress)
            progress->ReportFrames(delivered);
        position = Advance(position, delivered);
        if (delivered < asked)
            break;
    }
    sink->Flush(false);
}

int64_t CDataPullSocket::PushSomeDataTo(const TRackPtr<CDataPushSocket>& sink, int64_t frames,
                                        int64_t position, int32_t bufferBytes, Progress* progress)
{
    TransferBuffer buffer(*this, sink, bufferBytes);
    int64_t done = 0;
    while (done < frames) {
        const auto asked = int32_t(std::min<int64_t>(frames - done, buffer.chunk));
        const int32_t delivered = buffer.Move(*this, *sink, asked, position);
        done += delivered;
        position = Advance(position, delivered);
        if (progress)
            progress->ReportFrames(delivered);
        if (delivered < asked)
            break;
    }
    sink->Flush(false);
    return done;
}

int32_t CDataPushSocket::WriteFrom(CDataPullSocket& source, int32_t frames, int64_t position, void* scratch)
{
    // The count is checked before Write sees it, so the sink is never handed more than was asked
    // for. Source and sink get the same position.
    const int32_t delivered = source.ReadBounded(scratch, frames, position);
    Write(scratch, delivered, position);
    return delivered;
}

void CDataPushSocket::Flush(bool /*final*/) {}
