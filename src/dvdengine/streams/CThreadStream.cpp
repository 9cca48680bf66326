#include "dvdengine/streams/CThreadStream.h"

#include "audio/pipeline/CDataPullSocketRegulator.h"
#include "audio/pipeline/CDataPumpThread.h"
#include "audio/pipeline/CDataQueueSocket.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/threads/LXThreadController.h"

#include <algorithm>

namespace dvdengine {

namespace {

// The pull socket through which the pump reads the source. A failed read is thrown, so that the
// consumer meets it after the data before it and never mistakes it for the end.
class SourceReader : public CDataPullSocket {
public:
    explicit SourceReader(IStream* source) : CDataPullSocket(1), fSource(source) {}

    // A source may deliver less than asked before its end (a read that stopped at a bad sector, say):
    // it is asked again, so that only its end or its failure ends the piece short.
    int32_t Read(void* buffer, int32_t frames, int64_t) override
    {
        auto wanted = static_cast<ULONG>(std::max(frames, 0));
        ULONG delivered = 0;
        while (delivered < wanted) {
            ULONG got = 0;
            HRESULT result =
                fSource->Read(static_cast<unsigned char*>(buffer) + delivered, wanted - delivered, &got);
            if (FAILED(result))
                LException::Throw(result);
            if (got == 0)
                break;
            delivered += std::min(got, wanted - delivered);
        }
        return static_cast<int32_t>(delivered);
    }
    int64_t GetFrameCount() const override { return kOpenLength; }

private:
    IStream* fSource = nullptr;
};

// What a consumer receives of a reader that stopped with `error`: the source's own failure, or, for a
// reader that was killed (with a code that is not a failure), the cancel.
HRESULT ReaderFailure(int32_t error)
{
    return error < 0 ? error : E_ABORT;
}

}  // namespace

// The reader of one start: the pipe the consumer reads and the controller of the pump thread.
class CThreadStream::ReadAhead {
public:
    explicit ReadAhead(IStream* source) : fPipe(new CDataPipe(1))
    {
        TRackPtr<CDataPullSocket> reader(new SourceReader(source));
        TRackPtr<CDataPullSocket> regulator(new CDataPullSocketRegulator(
            reader, TRackPtr<CDataQueueOutputSocket>(fPipe.Get()), kHighMark, kLowMark, kPause));
        auto* pump = new CDataPumpThread(regulator, TRackPtr<CDataPushSocket>(fPipe.Get()), kPieceSize,
                                         LXThread::Group::kFreeLevel);
        fController = new LXThreadController(LXThreadController::kDefaultCapacity, false);
        fController->AddThreadID(pump->GetThread()->GetID());
        pump->GetThread()->Resume();
    }

    // The pump thread has ended when this returns: nothing reads the source any more.
    ~ReadAhead()
    {
        fController->KillAllThreads();
        fController->DeleteSelf();
    }

    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Waits for `count` bytes or the end; the bytes delivered, and the reader's failure when it had one.
    ULONG Read(void* buffer, ULONG count, HRESULT* failure)
    {
        CDataQueueInputSocket& input = *fPipe;
        ULONG delivered = 0;
        // A consumer faster than the reader would otherwise wake for every piece: once the queue is
        // empty it lets the reader get ahead by the low mark first (or for a moment, at the end).
        if (LXThread::Current() && fPipe->GetSize() == 0)
            fPipe->WaitForMore(int32_t(kLowMark), LXTimeStamp::FromNow(kCatchUp));
        while (delivered < count) {
            auto asked = static_cast<int32_t>(std::min<ULONG>(count - delivered, 1u << 30));
            const int64_t before = input.GetPosition();
            try {
                int32_t got = input.Read(static_cast<unsigned char*>(buffer) + delivered, asked,
                                         CDataSocket::kCurrentPosition);
                delivered += static_cast<ULONG>(got);
                if (got < asked)
                    break;
            } catch (...) {
                LogCaught();
                delivered += static_cast<ULONG>(input.GetPosition() - before);
                *failure = ReaderFailure(CurrentExceptionCode());
                break;
            }
        }
        return delivered;
    }

private:
    TRackPtr<CDataPipe> fPipe;
    LXThreadController* fController = nullptr;
};

CThreadStream::CThreadStream(IStream* source) : fSource(source)
{
    if (fSource == nullptr)
        return;
    fSource->AddRef();
    tagSTATSTG status;
    if (fSource->Stat(&status, STATFLAG_NONAME) == S_OK) {
        fSourceSize = status.cbSize;
        fSized = true;
    }
    StartReader();
}

CThreadStream::~CThreadStream()
{
    StopReader();
    if (fSource != nullptr)
        fSource->Release();
}

void CThreadStream::StartReader()
{
    try {
        fReader = std::make_unique<ReadAhead>(fSource);
    } catch (...) {
        LogCaught();
        // Without a thread the stream reads its source directly.
        fReader.reset();
    }
}

void CThreadStream::StopReader()
{
    fReader.reset();
}

bool CThreadStream::MoveSourceTo(uint64_t position)
{
    fPosition = position;
    const HRESULT result = fSource->Seek(static_cast<_LARGE_INTEGER>(position), STREAM_SEEK_SET, nullptr);
    fLost = result == S_OK ? S_OK : FAILED(result) ? result : E_FAIL;
    return fLost == S_OK;
}

void CThreadStream::RestartAt(uint64_t position)
{
    if (MoveSourceTo(position))
        StartReader();
}

HRESULT CThreadStream::Read(void* buffer, ULONG count, ULONG* read)
{
    if (fSource == nullptr)
        return E_UNEXPECTED;
    if (fLost != S_OK) {
        if (read != nullptr)
            *read = 0;
        return fLost;
    }
    if (!fReader)
        return fSource->Read(buffer, count, read);
    HRESULT failure = S_OK;
    ULONG delivered = fReader->Read(buffer, count, &failure);
    fPosition += delivered;
    if (read != nullptr)
        *read = delivered;
    if (delivered == count)
        return S_OK;
    return FAILED(failure) ? failure : S_FALSE;
}

HRESULT CThreadStream::Seek(_LARGE_INTEGER offset, DWORD origin, _ULARGE_INTEGER* position)
{
    if (fSource == nullptr)
        return E_UNEXPECTED;
    if (!fReader && fLost == S_OK)
        return fSource->Seek(offset, origin, position);
    __int128 target = 0;
    switch (origin) {
    case STREAM_SEEK_SET: target = offset; break;
    case STREAM_SEEK_CUR: target = static_cast<__int128>(fPosition) + offset; break;
    case STREAM_SEEK_END: target = static_cast<__int128>(fSourceSize) + offset; break;
    default: return E_INVALIDARG;
    }
    if (target == static_cast<__int128>(fPosition) && fLost == S_OK) {
        if (position != nullptr)
            *position = fPosition;
        return S_OK;
    }
    StopReader();
    _ULARGE_INTEGER reached = 0;
    HRESULT result = origin == STREAM_SEEK_CUR
                         ? fSource->Seek(static_cast<_LARGE_INTEGER>(target), STREAM_SEEK_SET, &reached)
                         : fSource->Seek(offset, origin, &reached);
    if (result == S_OK) {
        // A source may report a place of its own (a title set's, inside its current file); the
        // stream's position counts from its start, as its consumer does.
        const bool known = target >= 0 && (fSized || origin != STREAM_SEEK_END);
        fPosition = known ? static_cast<uint64_t>(target) : reached;
        fLost = S_OK;
        StartReader();
    } else {
        // The consumer stays where it was, and so must the source under the new reader.
        RestartAt(fPosition);
    }
    if (position != nullptr)
        *position = fPosition;
    return result;
}

template <class Operation>
HRESULT CThreadStream::Paused(Operation&& operation)
{
    if (fSource == nullptr)
        return E_UNEXPECTED;
    uint64_t moved = 0;
    if (!fReader && fLost == S_OK)
        return operation(moved);
    StopReader();
    if (!MoveSourceTo(fPosition))
        return fLost;
    HRESULT result = operation(moved);
    RestartAt(fPosition + moved);
    return result;
}

HRESULT CThreadStream::Write(const void* buffer, ULONG count, ULONG* written)
{
    return Paused([&](uint64_t& moved) {
        ULONG done = 0;
        HRESULT result = fSource->Write(buffer, count, &done);
        if (written != nullptr)
            *written = done;
        moved = done;
        return result;
    });
}

HRESULT CThreadStream::SetSize(_ULARGE_INTEGER size)
{
    return Paused([&](uint64_t&) { return fSource->SetSize(size); });
}

HRESULT CThreadStream::CopyTo(IStream* target, _ULARGE_INTEGER count, _ULARGE_INTEGER* read,
                              _ULARGE_INTEGER* written)
{
    return Paused([&](uint64_t& moved) {
        _ULARGE_INTEGER done = 0;
        HRESULT result = fSource->CopyTo(target, count, &done, written);
        if (read != nullptr)
            *read = done;
        moved = done;
        return result;
    });
}

HRESULT CThreadStream::Commit(DWORD flags)
{
    return Paused([&](uint64_t&) { return fSource->Commit(flags); });
}

HRESULT CThreadStream::Revert()
{
    return Paused([&](uint64_t&) { return fSource->Revert(); });
}

HRESULT CThreadStream::LockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType)
{
    return Paused([&](uint64_t&) { return fSource->LockRegion(offset, length, lockType); });
}

HRESULT CThreadStream::UnlockRegion(_ULARGE_INTEGER offset, _ULARGE_INTEGER length, DWORD lockType)
{
    return Paused([&](uint64_t&) { return fSource->UnlockRegion(offset, length, lockType); });
}

HRESULT CThreadStream::Stat(tagSTATSTG* record, DWORD flags)
{
    return Paused([&](uint64_t&) { return fSource->Stat(record, flags); });
}

HRESULT CThreadStream::Clone(IStream** out)
{
    return Paused([&](uint64_t&) { return fSource->Clone(out); });
}

}  // namespace dvdengine
