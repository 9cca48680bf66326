#pragma once

#include "audio/pipeline/BufferQueue.h"
#include "audio/pipeline/CSoundBuffer.h"

#include <cstdint>

// The queue that carries sound from one thread to another, one buffer per write.
using CSoundBufferQueue = TXSharedQueue<TRackPtr<CSoundBuffer>>;

// The producer's end of a sound queue. Used by one thread; the queue is not owned and must outlive it.
class CSoundQueueOutputSocket : public CSoundPushSocket, public CEndableSink {
public:
    CSoundQueueOutputSocket(CSoundBufferQueue* queue, const CSoundTraits& traits);

    // Queues a copy of the frames as one buffer; 0 frames queue nothing, since an empty buffer would end
    // the stream while this side still took writes. Only at the current position (else -50), and not
    // after the end (-1278).
    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;
    // Queues the buffer itself, shared: the producer must not change it afterwards. Only a buffer of this
    // socket's traits (else -50); one of no frames is the end marker.
    virtual void PutBuffer(const TRackPtr<CSoundBuffer>& buffer);
    // Queues the end marker, once.
    void SetEOQ() override;
    // Ends the stream with the producer's failure: the reader gets the sound queued before and then the
    // error. Does nothing once the end is marked; 0 is taken as 'asrt'.
    void EndWithError(int32_t error) override;
    // Back to position 0 and open; the queue keeps what it holds.
    virtual void Reset();

    CSoundBufferQueue* GetQueue() const { return fWriter.GetQueue(); }
    int64_t GetWritten() const { return fWriter.GetWritten(); }
    bool IsEOQSet() const { return fWriter.IsEnded(); }

private:
    TBufferQueueWriter<CSoundBuffer> fWriter;
};

// The consumer's end of a sound queue: hands the queued frames out in order and waits, without a time
// limit, while the queue is empty. Used by one thread; the queue is not owned and must outlive it.
class CSoundQueueInputSocket : public CSoundPullSocket {
public:
    // `frameCount` is the length of the stream, or kOpenLength.
    CSoundQueueInputSocket(CSoundBufferQueue* queue, const CSoundTraits& traits, int64_t frameCount);

    // Only at the current position (else -50). When the producer failed, the sound queued before its
    // failure is delivered and then its error is thrown, by this read and every later one.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fReader.GetFrameCount(); }
    // The frames that can be read now without waiting, as an audio callback asks; never waits.
    virtual int32_t MinAvailable();
    // Back to position 0 with the queue emptied, end markers included; never waits.
    virtual void Reset();

    CSoundBufferQueue* GetQueue() const { return fReader.GetQueue(); }
    int64_t GetPosition() const { return fReader.GetPosition(); }
    int32_t GetError() const { return fReader.GetError(); }
    bool IsEnded() const { return fReader.IsEnded(); }

private:
    TBufferQueueReader<CSoundBuffer> fReader;
};

// A sound queue with both of its ends in one object: the producer thread writes into its output side,
// the consumer thread reads its input side. Destroying the pipe lets go of every buffer in it.
class CSoundPipe : public CSoundBufferQueue, public CSoundQueueInputSocket, public CSoundQueueOutputSocket {
public:
    explicit CSoundPipe(const CSoundTraits& traits, int64_t frameCount = kOpenLength);

    // Both sides back to the start, the queue emptied; while neither thread uses the pipe.
    virtual void ResetBoth();
};
