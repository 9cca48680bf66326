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
    // On a thread of the layer the wait ends as soon as a consumer has taken the queue below the low
    // mark, so a consumer that drains faster than the interval never waits for its producer. A thread
    // that is not the layer's waits out the interval.
    if (LXThread::Current())
        fWatched->GetQueue()->WaitForFewer(int32_t(fLow), until);
    else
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
