#include "audio/pipeline/CDataPumpThread.h"

#include "audio/pipeline/CDataQueueSocket.h"
#include "core/LException.h"

CDataPumpThread::CDataPumpThread(const TRackPtr<CDataPullSocket>& source,
                                 const TRackPtr<CDataPushSocket>& sink, int32_t bufferBytes,
                                 LXThread::Group::Code code)
    : Runner(code, nullptr, nullptr), fSource(source), fSink(sink), fBufferBytes(bufferBytes)
{
}

void CDataPumpThread::Run()
{
    TRackPtr<CDataQueueOutputSocket> queue;
    fSink.DynCast(queue);
    try {
        if (!fSource)
            LException::Throw(-50);
        fSource->PushDataTo(fSink, fBufferBytes, nullptr);
        if (queue)
            queue->SetEOQ();
    } catch (...) {
        // Also a kill, which wakes the pump from its waits: the reader must learn that nothing more comes.
        const int32_t error = CurrentExceptionCode();
        SetError(error);
        if (queue)
            queue->EndWithError(error);
    }
}
