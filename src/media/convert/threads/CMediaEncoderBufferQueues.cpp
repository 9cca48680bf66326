/*
 * Moves a stream between threads through a fixed set of buffers that circulate between a free
 * queue and a full queue. A writer fills a free buffer and sends it; a reader empties it and
 * recycles it, so a slow reader holds the writer back. fWriteBuffer and fReadBuffer keep a partly
 * used buffer between calls without a lock, so they suit one writing and one reading thread.
 * WriteEOD ends the stream. A dump file can take a copy of what WriteData is given, and a dummy
 * queue drops its buffers.
 */
#include "media/convert/threads/CMediaEncoderBufferQueues.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXThread.h"
#include "core/types/CBigFile.h"
#include "media/convert/UMediaConvertedItems.h"
#include "media/convert/threads/CMediaCancelCheck.h"
#include "media/convert/threads/CMediaDiskSpaceAsker.h"
#include "platform/Errors.h"

#include <algorithm>

namespace {

bool OnWorkerThread()
{
    if (!LXThread::sGlo.load())
        return true;
    LXThread* current = LXThread::Current();
    return !current || current != LXThread::MainThread();
}

bool OnLayerThread()
{
    return LXThread::sGlo.load() && LXThread::Current();
}

}  // namespace

CMediaEncoderBufferQueues::CMediaEncoderBufferQueues(int32_t size, int32_t count, MediaEncoderBufferType type,
                                                     const TFSSpec* dump, uint32_t dumpStart)
    : fType(type), fBufferSize(size), fBufferCount(std::max<int32_t>(count, 0)),
      fFullQueue(std::make_unique<LXSharedQueue>(false)), fFreeQueue(std::make_unique<LXSharedQueue>(false)),
      fDumpStart(dumpStart)
{
    if (size < 0)
        LException::Throw(kErrParam);
    fAllBuffers.reserve(static_cast<size_t>(fBufferCount));
    for (int32_t i = 0; i < fBufferCount; ++i) {
        fAllBuffers.push_back(std::make_unique<CMediaEncoderBuffer>(type, size));
        fFreeQueue->NextPut(fAllBuffers.back().get());
    }
    if (dump)
        MakeDump(*dump);
}

CMediaEncoderBufferQueues::~CMediaEncoderBufferQueues()
{
    CloseDump();
    // The queues hold links into fAllBuffers: empty them before the buffers go.
    while (fFullQueue->Next(LXTimeStamp::sNever)) {
    }
    while (fFreeQueue->Next(LXTimeStamp::sNever)) {
    }
}

void CMediaEncoderBufferQueues::SetIsDummyQueue(bool dummy)
{
    {
        // The same lock as in SendFull: a buffer sent meanwhile is either swept out here or
        // dropped there, so none lands behind the sweep.
        std::lock_guard<std::mutex> lock(fSendLock);
        if (fDummy.load() == dummy)
            return;
        fDummy.store(dummy);
        if (!dummy)
            return;
        while (auto* buffer = static_cast<CMediaEncoderBuffer*>(fFullQueue->Next(LXTimeStamp::sNever))) {
            CountOut(buffer->GetBytesLeft());
            buffer->Clear();
            Recycle(buffer);
        }
    }
    // Pushed outside the lock, because it may wait for a free buffer and a writer needs the lock
    // in SendFull to give one back.
    PushMarker();
}

void CMediaEncoderBufferQueues::SetDumpSpec(const TFSSpec* dump, uint32_t dumpStart)
{
    CloseDump();
    fDump.reset();
    if (dump) {
        MakeDump(*dump);
        // The start may be set after MakeDump, as the file is opened only by the first write.
        fDumpStart = dumpStart;
    } else {
        fDumpStart = 0;
    }
}

MediaEncoderBufferType CMediaEncoderBufferQueues::GetQueueBufferType() const
{
    return fType;
}

int32_t CMediaEncoderBufferQueues::GetQueueBufferSize() const
{
    return fBufferSize;
}

bool CMediaEncoderBufferQueues::IsEmpty() const
{
    return fFullQueue->IsEmpty();
}

bool CMediaEncoderBufferQueues::IsFull() const
{
    return fFreeQueue->IsEmpty();
}

CMediaEncoderBuffer* CMediaEncoderBufferQueues::Pop(LXSharedQueue* queue, CMediaCancelCheck* cancel) const
{
    CMediaCancelCheck* queueCancel = fCancel.load();
    if (!queueCancel)
        return PopBuffer(queue, cancel);
    // Both checks are asked at every step.
    struct Both final : CMediaCancelCheck {
        CMediaCancelCheck* first = nullptr;
        CMediaCancelCheck* second = nullptr;
        void CheckCancel() override
        {
            first->CheckCancel();
            if (second)
                second->CheckCancel();
        }
    } both;
    both.first = queueCancel;
    both.second = cancel;
    return PopBuffer(queue, &both);
}

CMediaEncoderBuffer* CMediaEncoderBufferQueues::PopBuffer(LXSharedQueue* queue, CMediaCancelCheck* cancel)
{
    // Asked on every take too: in a graph that keeps flowing no wait ever times out.
    if (cancel)
        cancel->CheckCancel();
    if (auto* link = queue->Next(LXTimeStamp::sNever))
        return static_cast<CMediaEncoderBuffer*>(link);
    if (OnWorkerThread()) {
        // Threads the layer did not make cannot be killed, so they always poll.
        if (!cancel && OnLayerThread())
            return static_cast<CMediaEncoderBuffer*>(queue->Next(LXTimeStamp::sForever));
        // Each timeout brings the check round again, so a cancelled job can leave a wait on a
        // queue that nobody fills.
        for (;;) {
            if (auto* link = queue->Next(kCancelPollMilliseconds))
                return static_cast<CMediaEncoderBuffer*>(link);
            if (cancel)
                cancel->CheckCancel();
        }
    }
    for (;;) {
        LXThread::Yield(nullptr);
        if (auto* link = queue->Next(1))
            return static_cast<CMediaEncoderBuffer*>(link);
        if (cancel)
            cancel->CheckCancel();
    }
}

CMediaEncoderBuffer* CMediaEncoderBufferQueues::GetBuffer()
{
    CMediaEncoderBuffer* buffer = Pop(fFullQueue.get(), nullptr);
    CountOut(buffer->GetBytesLeft());
    return buffer;
}

CMediaEncoderBuffer* CMediaEncoderBufferQueues::GetFreeBuffer()
{
    // Unlike TakeFreeBuffer, this leaves the buffer as its last user returned it, with the old
    // type and any unread size.
    return Pop(fFreeQueue.get(), nullptr);
}

void CMediaEncoderBufferQueues::PutBuffer(CMediaEncoderBuffer* buffer)
{
    if (!buffer)
        return;
    // Counted before sending: SendFull may clear the buffer, and a reader may take it at once.
    CountIn(buffer->GetBytesLeft());
    SendFull(buffer);
}

void CMediaEncoderBufferQueues::PutFreeBuffer(CMediaEncoderBuffer* buffer)
{
    if (buffer)
        Recycle(buffer);
}

MediaEncoderBufferType CMediaEncoderBufferQueues::ReadData(void* dst, int32_t& len, CMediaCancelCheck* cancel)
{
    // Asking for 10 bytes with 6 in the first buffer and 8 in the second takes 6, recycles the
    // first, takes 4 and leaves 4 in fReadBuffer. The answer is the type of the last buffer
    // touched; a length of zero or less gives kMediaBufferNone without waiting.
    int32_t want = std::max<int32_t>(len, 0);
    len = 0;
    auto result = kMediaBufferNone;
    int64_t taken = 0;
    auto* out = static_cast<uint8_t*>(dst);
    while (want > 0) {
        if (!fReadBuffer)
            fReadBuffer = Pop(fFullQueue.get(), cancel);
        result = fReadBuffer->GetBufferType();
        if (result == kMediaBufferEOD) {
            // The marker holds no bytes, so the test below recycles it; len then tells how much
            // came before it.
            want = 0;
        } else {
            const int32_t k = fReadBuffer->Read(out, std::min(want, fReadBuffer->GetBufferSize()));
            if (out)
                out += k;
            len += k;
            want -= k;
            taken += k;
        }
        if (fReadBuffer->GetBufferSize() == 0) {
            fReadBuffer->Clear();
            Recycle(fReadBuffer);
            fReadBuffer = nullptr;
        }
    }
    CountOut(taken);
    return result;
}

// Holds the buffer for the in-place readers. The marker is not given back here, so they meet it
// again at each call until ReadData takes it.
CMediaEncoderBuffer* CMediaEncoderBufferQueues::HeldReadBuffer()
{
    // A buffer emptied by the read before is given back only now: its bytes were in use until this read.
    if (fReadBuffer && fReadBuffer->GetBufferSize() == 0 && fReadBuffer->GetBufferType() != kMediaBufferEOD) {
        fReadBuffer->Clear();
        Recycle(fReadBuffer);
        fReadBuffer = nullptr;
    }
    if (!fReadBuffer)
        fReadBuffer = Pop(fFullQueue.get(), nullptr);
    return fReadBuffer;
}

const uint8_t* CMediaEncoderBufferQueues::ReadInPlace(int32_t len)
{
    if (len <= 0)
        return nullptr;
    CMediaEncoderBuffer* buffer = HeldReadBuffer();
    // Bytes that run over the buffer's end cannot be one block: with 100 left and 150 asked the
    // answer is null and nothing is consumed, so ReadData can still copy them.
    if (buffer->GetBufferType() == kMediaBufferEOD || buffer->GetBufferSize() < len)
        return nullptr;
    const uint8_t* bytes = buffer->Peek();
    buffer->Read(nullptr, len);
    CountOut(len);
    return bytes;
}

const uint8_t* CMediaEncoderBufferQueues::PeekInPlace(int32_t& len)
{
    len = 0;
    // An empty buffer that is not the end is given back by the next turn.
    for (CMediaEncoderBuffer* buffer = HeldReadBuffer(); buffer->GetBufferType() != kMediaBufferEOD;
         buffer = HeldReadBuffer()) {
        len = buffer->GetBufferSize();
        if (len > 0)
            return buffer->Peek();
    }
    return nullptr;
}

CMediaEncoderBuffer* CMediaEncoderBufferQueues::TakeFreeBuffer(MediaEncoderBufferType type)
{
    CMediaEncoderBuffer* buffer = Pop(fFreeQueue.get(), nullptr);
    buffer->Clear();
    buffer->SetBufferType(type);
    return buffer;
}

void CMediaEncoderBufferQueues::WriteData(const void* src, int32_t len, MediaEncoderBufferType type,
                                          bool flush)
{
    if (len < 0)
        LException::Throw(kErrParam);
    // The dump is written before the dummy test, so a dummy queue still makes its file.
    WriteToDump(src, len);
    if (!fDummy.load()) {
        auto* in = static_cast<const uint8_t*>(src);
        int32_t n = len;
        // With buffers of 2048 bytes, 5000 bytes fill two and leave 904 in fWriteBuffer, sent at
        // once only if flush is set. Bytes added to a buffer already begun go out under its type,
        // since only a fresh one is given the new type.
        while (n > 0) {
            if (fWriteBuffer && fWriteBuffer->GetBufferMax() - fWriteBuffer->GetBufferSize() > 0) {
                const int32_t k = fWriteBuffer->Write(in, n);
                if (in)
                    in += k;
                n -= k;
                continue;
            }
            if (fWriteBuffer)
                SendFull(fWriteBuffer);
            // Cleared before the next take, which may throw on cancel: the sent buffer is the
            // reader's and must not stay reachable here.
            fWriteBuffer = nullptr;
            fWriteBuffer = TakeFreeBuffer(type);
            // A queue of empty buffers could never take the bytes.
            if (fWriteBuffer->GetBufferMax() <= 0)
                LException::Throw(kErrParam);
        }
        if (flush)
            FlushWriteBuffer();
    }
    CountIn(len);
}

bool CMediaEncoderBufferQueues::WriteInPlace(int32_t len, MediaEncoderBufferType type,
                                             const std::function<int32_t(uint8_t*, int32_t)>& fill)
{
    // Refused when the bytes must also reach a dump, when earlier bytes still wait in fWriteBuffer
    // and would be overtaken, or when they would only be dropped. No buffer has been taken then,
    // and the caller can use WriteData.
    if (len <= 0 || len > fBufferSize || fDump || fWriteBuffer || fDummy.load())
        return false;
    CMediaEncoderBuffer* buffer = TakeFreeBuffer(type);
    int32_t made = 0;
    try {
        made = std::clamp(fill(buffer->Peek(), len), 0, len);
    } catch (...) {
        // Without this a failed fill would cost the queue one buffer for good.
        Recycle(buffer);
        throw;
    }
    buffer->SetBufferSize(made);
    SendFull(buffer);
    CountIn(made);
    return true;
}

uint8_t* CMediaEncoderBufferQueues::WritePlace(int32_t len, MediaEncoderBufferType type)
{
    if (len <= 0 || len > fBufferSize || fDump || fDummy.load())
        return nullptr;
    // With 1900 of 2048 bytes used, a request for 200 exceeds the 148 left, so that buffer is sent
    // and a new one begun. The size does not move here: a following WriteData with a null source
    // takes the bytes in without copying.
    if (fWriteBuffer && fWriteBuffer->GetBufferMax() - fWriteBuffer->GetBufferSize() < len) {
        SendFull(fWriteBuffer);
        fWriteBuffer = nullptr;
    }
    if (!fWriteBuffer)
        fWriteBuffer = TakeFreeBuffer(type);
    // A buffer being written is never read: its bytes start at its beginning.
    return fWriteBuffer->Peek() + fWriteBuffer->GetBufferSize();
}

void CMediaEncoderBufferQueues::FlushWriteBuffer()
{
    if (!fWriteBuffer)
        return;
    CMediaEncoderBuffer* buffer = fWriteBuffer;
    fWriteBuffer = nullptr;
    SendFull(buffer);
}

void CMediaEncoderBufferQueues::WriteEOD()
{
    // Pending bytes go ahead of the marker, and the dump is closed before it, so a reader that
    // gets the marker from here finds the file finished.
    FlushWriteBuffer();
    // The stream is complete only once its copy on disk is: a failed close is the writer's failure.
    if (fDump && fDump->IsOpen())
        fDump->Close();
    // A dummy queue handed its reader the marker when it became one.
    if (!fDummy.load())
        PushMarker();
}

void CMediaEncoderBufferQueues::PushMarker()
{
    CMediaEncoderBuffer* marker = nullptr;
    while (!(marker = static_cast<CMediaEncoderBuffer*>(fFreeQueue->Next(LXTimeStamp::sNever)))) {
        if (CMediaCancelCheck* cancel = fCancel.load())
            cancel->CheckCancel();
        LXThreadSleep(kEODRetryMilliseconds);
    }
    marker->Clear();
    marker->SetBufferType(kMediaBufferEOD);
    // Put directly and not through SendFull, which would drop the marker that SetIsDummyQueue
    // sends once the queue is a dummy.
    fFullQueue->NextPut(marker);
}

void CMediaEncoderBufferQueues::Recycle(CMediaEncoderBuffer* buffer)
{
    // The buffer freed last is taken first: its pages are mapped and in the cache, where one that waited
    // at the back would have to be faulted in again over a long stream.
    fFreeQueue->FirstPut(buffer);
}

void CMediaEncoderBufferQueues::SendFull(CMediaEncoderBuffer* buffer)
{
    std::lock_guard<std::mutex> lock(fSendLock);
    if (fDummy.load()) {
        buffer->Clear();
        Recycle(buffer);
        return;
    }
    fFullQueue->NextPut(buffer);
}

void CMediaEncoderBufferQueues::MakeDump(const TFSSpec& dump)
{
    fDump = std::make_unique<CBigFile>(dump, false);
    // Asked here, on the job's thread, which knows its folder: the writer that opens the file does not.
    fDump->SetFlushOnClose(!UMediaConvertedItems::ItemsAreRemovedWithTheFolder());
}

void CMediaEncoderBufferQueues::OpenDump()
{
    if (!fDump->ExistsOnDisk())
        fDump->CreateNew(0, 0);
    fDump->Open(kFileReadWritePermission);
    // With a start of 4096, a file of 10000 bytes is cut to 4096 and written on from there.
    // Reopening does this again, so no data may follow WriteEOD.
    if (fDump->GetLength() != fDumpStart)
        fDump->SetLength(fDumpStart);
    fDump->SetMark(fDumpStart);
}

void CMediaEncoderBufferQueues::WriteToDump(const void* src, int32_t len)
{
    if (!fDump)
        return;
    // A dump that cannot be opened is a stream that would go missing: the writer fails instead.
    if (!fDump->IsOpen())
        OpenDump();
    if (len == 0 || !src)
        return;
    // A failed attempt may have written part of the bytes; the retry starts again at this mark and
    // overwrites them.
    const int64_t mark = fDump->GetMark();
    for (;;) {
        try {
            fDump->WriteSome(src, len);
            return;
        } catch (const LException& failure) {
            if (failure.GetErrorCode() != kErrDiskFull)
                throw;
        }
        // Asked once the exception is gone: while one lives, the thread cannot wait for the main thread.
        if (!CMediaDiskSpaceAsker::AskOnMainThread())
            LException::Throw(kErrDiskFull);
        fDump->SetMark(mark);
    }
}

// Serves the destructor and SetDumpSpec, where a failed close is logged; WriteEOD closes the file
// itself so that the failure is thrown.
void CMediaEncoderBufferQueues::CloseDump() noexcept
{
    if (!fDump)
        return;
    try {
        if (fDump->IsOpen())
            fDump->Close();
    } catch (...) {
        LogCaught();
    }
}

void CMediaEncoderBufferQueues::CountIn(int64_t bytes)
{
    // The amount in the queue includes bytes still in fWriteBuffer; the totals are 64 bits wide,
    // as they grow with the whole stream.
    fBytesInQueue.fetch_add(static_cast<int32_t>(bytes));
    fTotalBytesWritten.fetch_add(bytes);
}

void CMediaEncoderBufferQueues::CountOut(int64_t bytes)
{
    fBytesInQueue.fetch_sub(static_cast<int32_t>(bytes));
    fTotalBytesRead.fetch_add(bytes);
}

int32_t CMediaEncoderBufferQueues::GetBytesLeftInReadBuffer() const
{
    return fReadBuffer ? fReadBuffer->GetBytesLeft() : 0;
}

int32_t CMediaEncoderBufferQueues::GetBytesInQueue() const
{
    return fBytesInQueue.load();
}

int32_t CMediaEncoderBufferQueues::GetQueueBufferCount() const
{
    // Only buffers waiting in the full queue count, the marker among them. Those held by a reader
    // or writer are in neither queue, so full and free together can be fewer than fBufferCount.
    return fFullQueue->GetSize();
}

int32_t CMediaEncoderBufferQueues::GetFreeQueueBufferCount() const
{
    return fFreeQueue->GetSize();
}

int32_t CMediaEncoderBufferQueues::GetTotalQueueBufferCount() const
{
    return fBufferCount;
}

int64_t CMediaEncoderBufferQueues::GetTotalBytesRead() const
{
    return fTotalBytesRead.load();
}

int64_t CMediaEncoderBufferQueues::GetTotalBytesWritten() const
{
    return fTotalBytesWritten.load();
}

void CMediaEncoderBufferQueues::SetCancelCheck(CMediaCancelCheck* cancel)
{
    // The check stays the caller's. A take already waiting keeps the one it loaded, so a check
    // must outlive such waits.
    fCancel.store(cancel);
}
