#pragma once

#include "audio/pipeline/CDataSocket.h"
#include "core/LException.h"
#include "core/threads/LXSharedQueue.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// Error of a write into a queue whose end has been marked.
constexpr int32_t kErrQueueEnded = -1278;

// Copies frames of a block of `frameCount` frames at `data` as a buffer's read does: frames at a negative
// position read as zeros, frames past the end are not there. `readPosition` is the position after the
// last frame delivered; kCurrentPosition reads from it.
int32_t ReadBlockFrames(const uint8_t* data, int32_t frameCount, int32_t frameSize, int64_t& readPosition,
                        void* buffer, int32_t frames, int64_t position);

// A sink that can tell its reader that nothing more comes: the pumps end a queue through this whatever
// the queue's frames are.
class CEndableSink {
public:
    // Queues the end, once.
    virtual void SetEOQ() = 0;
    // Ends the stream with the producer's failure; nothing once the end is marked.
    virtual void EndWithError(int32_t error) = 0;

protected:
    ~CEndableSink() = default;
};

// The producer's side of a queue of buffers, for the data and the sound queues alike. A Buffer has
// GetFrameCount(); a buffer of no frames is the end.
template <class Buffer>
class TBufferQueueWriter {
public:
    using Queue = TXSharedQueue<TRackPtr<Buffer>>;

    explicit TBufferQueueWriter(Queue* queue) : fQueue(queue) {}

    // A write at `position` is allowed: in order and before the end.
    void CheckWritable(int64_t position) const
    {
        if (position != CDataSocket::kCurrentPosition && position != fWritten)
            LException::Throw(kErrParam);
        CheckOpen();
    }
    void CheckOpen() const
    {
        if (fEnded)
            LException::Throw(kErrQueueEnded);
    }
    // Queues a buffer of frames, or the end when it has none: the reader stops at an empty buffer, so
    // whatever came after it would be lost.
    void Put(const TRackPtr<Buffer>& buffer)
    {
        fQueue->Put(buffer);
        fWritten += buffer->GetFrameCount();
        if (buffer->GetFrameCount() == 0)
            fEnded = true;
    }
    // Queues an end marker unless the end is queued already.
    void End(const TRackPtr<Buffer>& marker)
    {
        if (fEnded)
            return;
        fQueue->Put(marker);
        fEnded = true;
    }
    void Reset()
    {
        fEnded = false;
        fWritten = 0;
    }

    Queue* GetQueue() const { return fQueue; }
    int64_t GetWritten() const { return fWritten; }
    bool IsEnded() const { return fEnded; }

private:
    Queue* fQueue = nullptr;
    int64_t fWritten = 0;
    bool fEnded = false;
};

// The consumer's side: hands the queued frames out in order and waits, without a time limit, while the
// queue is empty. A Buffer has GetFrameCount(), GetFrameSize(), GetData() and GetError().
template <class Buffer>
class TBufferQueueReader {
public:
    using Queue = TXSharedQueue<TRackPtr<Buffer>>;

    TBufferQueueReader(Queue* queue, int64_t frameCount) : fQueue(queue), fFrameCount(frameCount) {}

    // Only at the current position (else -50). When the producer failed, the frames queued before its
    // failure are delivered and then its error is thrown, by this read and every later one.
    int32_t Read(void* buffer, int32_t frames, int64_t position, int32_t frameSize)
    {
        if (position != CDataSocket::kCurrentPosition && position != fPosition)
            LException::Throw(kErrParam);
        CDataSocket::ThrowError(fError);
        if (fFrameCount != CDataSocket::kOpenLength)
            frames = int32_t(std::min<int64_t>(frames, fFrameCount - fPosition));
        auto* out = static_cast<uint8_t*>(buffer);
        int32_t delivered = 0;
        while (frames > delivered) {
            if (fCurrent) {
                const auto n =
                    int32_t(std::min<int64_t>(frames - delivered, fCurrent->GetFrameCount() - fOffset));
                std::memcpy(out + int64_t(delivered) * frameSize,
                            fCurrent->GetData() + int64_t(fOffset) * frameSize,
                            size_t(int64_t(n) * frameSize));
                delivered += n;
                fOffset += n;
                if (fOffset == fCurrent->GetFrameCount()) {
                    fCurrent.Release();
                    fOffset = 0;
                }
                continue;
            }
            if (fEnded)
                break;
            try {
                Take(fQueue->Get(LXTimeStamp::sForever), frameSize);
            } catch (...) {
                fPosition += delivered;  // what the caller holds already
                throw;
            }
        }
        fPosition += delivered;
        CDataSocket::ThrowError(fError);
        return delivered;
    }

    // The frames that can be read now without waiting; never waits.
    int32_t MinAvailable(int32_t frameSize)
    {
        if (fCurrent)
            return int32_t(fCurrent->GetFrameCount() - fOffset);
        if ((fFrameCount != CDataSocket::kOpenLength && fPosition >= fFrameCount) || fEnded)
            return 0;
        Take(fQueue->Get(LXTimeStamp::sNever), frameSize);
        return fCurrent ? int32_t(fCurrent->GetFrameCount()) : 0;
    }

    // Back to position 0 with the queue emptied, end markers included; never waits.
    void Reset()
    {
        fPosition = 0;
        fCurrent.Release();
        fOffset = 0;
        fEnded = false;
        fError = 0;
        while (!fQueue->IsEmpty())
            fQueue->Get(LXTimeStamp::sNever);
    }

    Queue* GetQueue() const { return fQueue; }
    int64_t GetFrameCount() const { return fFrameCount; }
    int64_t GetPosition() const { return fPosition; }
    int32_t GetError() const { return fError; }
    bool IsEnded() const { return fEnded; }

private:
    // Makes the buffer current or, for a marker, ends the stream.
    void Take(const TRackPtr<Buffer>& buffer, int32_t frameSize)
    {
        if (!buffer)
            return;
        // A buffer of another frame size would be copied with the wrong stride, past its end.
        if (buffer->GetFrameSize() != frameSize)
            LException::Throw(kErrParam);
        if (buffer->GetFrameCount() > 0) {
            fCurrent = buffer;
            fOffset = 0;
            return;
        }
        fEnded = true;
        fError = buffer->GetError();
    }

    Queue* fQueue = nullptr;
    int64_t fPosition = 0;
    int64_t fFrameCount = CDataSocket::kOpenLength;
    TRackPtr<Buffer> fCurrent;
    int32_t fOffset = 0;
    bool fEnded = false;
    int32_t fError = 0;
};
