#include "audio/pipeline/CDataPumpThread.h"

#include "audio/pipeline/BufferQueue.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "platform/Errors.h"

CDataPumpThread::CDataPumpThread(const TRackPtr<CDataPullSocket>& source,
                                 const TRackPtr<CDataPushSocket>& sink, int32_t bufferBytes,
                                 LXThread::Group::Code code)
    : Runner(code, nullptr, nullptr), fSource(source), fSink(sink), fBufferBytes(bufferBytes)
{
}

CDataPumpThread::~CDataPumpThread()
{
    if (fRan)
        return;
    try {
        const int32_t killed = GetThread() ? GetThread()->GetKillError() : 0;
        if (CEndableSink* queue = Queue())
            queue->EndWithError(killed != 0 ? killed : kErrQuietCancel);
    } catch (...) {
        LogCaught();
        // Out of memory for the marker: nothing more can be done from a destructor.
    }
}

CEndableSink* CDataPumpThread::Queue() const
{
    return dynamic_cast<CEndableSink*>(fSink.Get());
}

void CDataPumpThread::Push()
{
    if (!fSource)
        LException::Throw(kErrParam);
    fSource->PushDataTo(fSink, fBufferBytes, nullptr);
}

void CDataPumpThread::Run()
{
    fRan = true;
    CEndableSink* const queue = Queue();
    try {
        Push();
        if (queue)
            queue->SetEOQ();
    } catch (...) {
        LogCaught();
        // Also a kill, which wakes the pump from its waits: the reader must learn that nothing more comes.
        const int32_t error = CurrentExceptionCode();
        SetError(error);
        if (queue)
            queue->EndWithError(error);
    }
}
