#pragma once

#include "audio/pipeline/BufferQueue.h"
#include "audio/pipeline/CDataBuffer.h"

#include <cstdint>

// The queue that carries frames from one thread to another, one buffer per write.
using CDataBufferQueue = TXSharedQueue<TRackPtr<CDataBuffer>>;

// The producer's end of a queue. Used by one thread; the queue is not owned and must outlive it.
class CDataQueueOutputSocket : public CDataPushSocket, public CEndableSink {
public:
    CDataQueueOutputSocket(int32_t frameSize, CDataBufferQueue* queue);

    // Queues a copy of the frames as one buffer; 0 frames queue nothing. Only at the current position
    // (else -50), and not after the end (-1278).
    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;
    // The source reads the chunk straight into a new buffer, which is queued as it is, under the rules
    // of `Write`.
    int32_t WriteFrom(CDataPullSocket& source, int32_t frames, int64_t position, void* scratch) override;
    // Queues the buffer itself, shared: the producer must not change it afterwards. A buffer of no
    // frames is the end marker.
    virtual void PutBuffer(const TRackPtr<CDataBuffer>& buffer);
    // Queues the end marker, once.
    void SetEOQ() override;
    // Ends the stream with the producer's failure: the reader gets the frames queued before and then
    // the error. Does nothing once the end is marked; 0 is taken as 'asrt'.
    void EndWithError(int32_t error) override;
    // Back to position 0 and open; the queue keeps what it holds.
    virtual void Reset();

    CDataBufferQueue* GetQueue() const { return fWriter.GetQueue(); }
    int64_t GetWritten() const { return fWriter.GetWritten(); }
    // The end has been queued.
    bool IsEOQSet() const { return fWriter.IsEnded(); }

private:
    TBufferQueueWriter<CDataBuffer> fWriter;
    // The buffers that the chunks of transfers are read into.
    TRackPtr<CDataBufferPool> fPool;
};

// The consumer's end of a queue: hands the queued frames out in order and waits, without a time
// limit, while the queue is empty. Used by one thread; the queue is not owned and must outlive it.
class CDataQueueInputSocket : public CDataPullSocket {
public:
    // `frameCount` is the length of the stream, or kOpenLength.
    CDataQueueInputSocket(int32_t frameSize, CDataBufferQueue* queue, int64_t frameCount);
    ~CDataQueueInputSocket() override;

    // Only at the current position (else -50). When the producer failed, the frames queued before its
    // failure are delivered and then its error is thrown, by this read and every later one; the
    // position then tells how many frames arrived.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fReader.GetFrameCount(); }
    // The frames that can be read now without waiting; never waits.
    virtual int32_t MinAvailable();
    // Back to position 0 with the queue emptied, end markers included; never waits.
    virtual void Reset();

    CDataBufferQueue* GetQueue() const { return fReader.GetQueue(); }
    int64_t GetPosition() const { return fReader.GetPosition(); }
    // The producer's failure once its marker has been taken, else 0.
    int32_t GetError() const { return fReader.GetError(); }
    // The end has been taken from the queue.
    bool IsEnded() const { return fReader.IsEnded(); }

private:
    TBufferQueueReader<CDataBuffer> fReader;
};

// A queue with both of its ends in one object: the producer thread writes into its output side, the
// consumer thread reads its input side.
class CDataPipe : public CDataBufferQueue, public CDataQueueInputSocket, public CDataQueueOutputSocket {
public:
    explicit CDataPipe(int32_t frameSize, int64_t frameCount = kOpenLength);

    // Both sides back to the start, the queue emptied; while neither thread uses the pipe.
    virtual void ResetBoth();
};
