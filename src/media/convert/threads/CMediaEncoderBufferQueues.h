#pragma once

#include "core/threads/LXSharedQueue.h"
#include "core/types/TFSSpec.h"
#include "media/convert/threads/CMediaEncoderBuffer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

class CBigFile;
class CMediaCancelCheck;

// A pair of queues of fixed-size buffers between one writing and one reading thread: empty buffers
// travel in the free queue, filled ones (and the end-of-data marker) in the full queue. The writer
// packs a byte stream into buffers and ends it with WriteEOD; the reader takes the stream back out
// with ReadData and stops at the first marker. Memory is bounded by the buffer count: a writer waits
// for a free buffer while its reader is behind.
class CMediaEncoderBufferQueues {
public:
    // `dump`, when given, names a file that receives a copy of everything written, from `dumpStart` on.
    CMediaEncoderBufferQueues(int32_t size, int32_t count, MediaEncoderBufferType type,
                              const TFSSpec* dump = nullptr, uint32_t dumpStart = 0);
    virtual ~CMediaEncoderBufferQueues();
    CMediaEncoderBufferQueues(const CMediaEncoderBufferQueues&) = delete;
    CMediaEncoderBufferQueues& operator=(const CMediaEncoderBufferQueues&) = delete;

    // A dummy queue throws its data away (the dump file and the counters still see it). Turning it
    // on drops what is queued and hands the reader the end-of-data marker, so a reader that is no
    // longer wanted cannot hold its writer up. Callable from any thread.
    virtual void SetIsDummyQueue(bool dummy);
    virtual void SetDumpSpec(const TFSSpec* dump, uint32_t dumpStart);
    virtual MediaEncoderBufferType GetQueueBufferType() const;
    virtual int32_t GetQueueBufferSize() const;
    virtual bool IsEmpty() const;
    virtual bool IsFull() const;
    // The next full buffer, waiting for one; the caller gives it back with PutFreeBuffer.
    virtual CMediaEncoderBuffer* GetBuffer();
    // An empty buffer, waiting for one; the caller sends it on with PutBuffer.
    virtual CMediaEncoderBuffer* GetFreeBuffer();
    virtual void PutBuffer(CMediaEncoderBuffer* buffer);
    virtual void PutFreeBuffer(CMediaEncoderBuffer* buffer);
    // Up to `len` bytes of the stream into dst; `len` becomes the count read. Answers the type of the
    // last buffer touched: kMediaBufferEOD when the stream ended, after which the reader must not
    // read again. A wait for data can be cancelled through `cancel`.
    virtual MediaEncoderBufferType ReadData(void* dst, int32_t& len, CMediaCancelCheck* cancel = nullptr);
    // The next `len` bytes of the stream, read as ReadData reads them but left where the queue holds
    // them: valid until the next read. Null, with nothing read, where they do not lie in one buffer or
    // the stream ends before them; ReadData then takes them.
    const uint8_t* ReadInPlace(int32_t len);
    // What is left of the buffer being read, where it lies, without reading it (waiting for a buffer when
    // none is being read): valid until the next read. Null, with `len` 0, at the end of the stream; ReadData
    // then takes the marker.
    const uint8_t* PeekInPlace(int32_t& len);
    // Appends len bytes; a buffer takes the type of the write that started it. With `flush` the last
    // buffer is sent at once instead of waiting to be filled. Dump-file failures are thrown (a full
    // disk only once the user declined to make room).
    virtual void WriteData(const void* src, int32_t len, MediaEncoderBufferType type, bool flush);
    virtual void FlushWriteBuffer();
    // The same as WriteData of up to `len` bytes with `flush`, for a writer that makes its bytes in
    // place: `fill` writes them straight into a free buffer (given its start and `len`) and answers the
    // count, which saves copying every block read from a file. False, with nothing done, where the
    // bytes must go through WriteData: a dump, a dummy queue, a partly written buffer, or `len` beyond
    // the buffer size. A fill that throws gives its buffer back.
    bool WriteInPlace(int32_t len, MediaEncoderBufferType type,
                      const std::function<int32_t(uint8_t*, int32_t)>& fill);
    // Room for `len` bytes at the end of the stream being written, for a writer that makes them in
    // place and then hands them on with WriteData(nullptr, len, type, false), which takes them without
    // copying. Null where the bytes must be given to WriteData: a dump, a dummy queue, or `len` beyond the
    // buffer size. The place holds until the next write.
    uint8_t* WritePlace(int32_t len, MediaEncoderBufferType type);
    virtual void WriteEOD();
    virtual void DumpStatus() {}
    virtual int32_t GetBytesLeftInReadBuffer() const;
    virtual int32_t GetBytesInQueue() const;
    virtual int32_t GetQueueBufferCount() const;
    virtual int32_t GetFreeQueueBufferCount() const;
    virtual int32_t GetTotalQueueBufferCount() const;
    virtual int64_t GetTotalBytesRead() const;
    virtual int64_t GetTotalBytesWritten() const;

    // Every wait of this queue also polls `cancel` (besides the one ReadData is given), so that the
    // job can release all its threads at once. Null stops that.
    void SetCancelCheck(CMediaCancelCheck* cancel);

    // The head of `queue`, waiting for one. Worker threads wait without limit, or, with `cancel`, in
    // steps of 100 ms that ask it; the main thread never blocks: it yields to the workers and polls.
    static CMediaEncoderBuffer* PopBuffer(LXSharedQueue* queue, CMediaCancelCheck* cancel);
    // Status dumps of the queues are off.
    static bool DoDumpQueues() { return false; }

    static constexpr int32_t kCancelPollMilliseconds = 100;
    static constexpr int32_t kEODRetryMilliseconds = 10;

private:
    CMediaEncoderBuffer* Pop(LXSharedQueue* queue, CMediaCancelCheck* cancel) const;
    // The buffer being read, for the in-place reads: one the read before emptied is given back first,
    // and where none is held the next full one is waited for.
    CMediaEncoderBuffer* HeldReadBuffer();
    // An empty buffer from the free queue, waiting for one, ready to be written as `type`.
    CMediaEncoderBuffer* TakeFreeBuffer(MediaEncoderBufferType type);
    void WriteToDump(const void* src, int32_t len);
    void OpenDump();
    void CloseDump() noexcept;
    void MakeDump(const TFSSpec& dump);
    // A buffer leaves the writer: into the full queue, or back to the free one on a dummy queue.
    void SendFull(CMediaEncoderBuffer* buffer);
    // An emptied buffer goes back to the writer's side.
    void Recycle(CMediaEncoderBuffer* buffer);
    void PushMarker();
    void CountIn(int64_t bytes);
    void CountOut(int64_t bytes);

    std::atomic<bool> fDummy{false};
    MediaEncoderBufferType fType = kMediaBufferNone;
    int32_t fBufferSize = 0;
    int32_t fBufferCount = 0;
    std::vector<std::unique_ptr<CMediaEncoderBuffer>> fAllBuffers;
    std::unique_ptr<LXSharedQueue> fFullQueue;
    std::unique_ptr<LXSharedQueue> fFreeQueue;
    CMediaEncoderBuffer* fReadBuffer = nullptr;   // the reader's
    CMediaEncoderBuffer* fWriteBuffer = nullptr;  // the writer's
    std::unique_ptr<CBigFile> fDump;
    uint32_t fDumpStart = 0;
    std::atomic<int32_t> fBytesInQueue{0};
    std::atomic<int64_t> fTotalBytesRead{0};
    std::atomic<int64_t> fTotalBytesWritten{0};
    std::atomic<CMediaCancelCheck*> fCancel{nullptr};
    // Orders the writer's sends against a switch to dummy made from another thread.
    std::mutex fSendLock;
};
