#include "audio/pipeline/CDataPullSocketRegulator.h"

#include "core/LException.h"
#include "core/threads/LXThread.h"
#include "platform/Errors.h"

CDataPullSocketRegulator::CDataPullSocketRegulator(const TRackPtr<CDataPullSocket>& source,
                                                   const TRackPtr<CDataQueueOutputSocket>& watched,
                                                   uint32_t high, uint32_t low, LXDuration interval)
    : CDataPullSocket(source ? source->GetFrameSize() : 0), fSource(source), fWatched(watched), fHigh(high),
      fLow(low), fInterval(interval)
{
    // A low mark of 0 or a mark the queue can never get under would hold the producer for ever.
    if (!source || !watched || low < 1 || low > high || interval.Value() <= 0)
        LException::Throw(kErrParam);
}

uint32_t CDataPullSocketRegulator::QueuedBuffers() const
{
    return uint32_t(fWatched->GetQueue()->GetSize());
}

void CDataPullSocketRegulator::Pause() const
{
    const LXTimeStamp until = LXTimeStamp::FromNow(fInterval);
    LXThread* self = LXThread::Current();
    // A thread that cannot give way (not the layer's, or holding its lock) still waits out the interval.
    if (!self || self->Sleep(until, nullptr) != 0)
        LXThread::HardSleep(until);
}

int32_t CDataPullSocketRegulator::Read(void* buffer, int32_t frames, int64_t position)
{
    if (QueuedBuffers() >= fHigh) {
        do
            Pause();
        while (QueuedBuffers() >= fLow);
    }
    return fSource->Read(buffer, frames, position);
}
