#pragma once

#include "audio/pipeline/CDataQueueSocket.h"
#include "core/threads/LXTimeStamp.h"

#include <cstdint>

// Holds a producer back while the queue it fills is full: before each read through it, when the
// watched queue holds `high` buffers or more, it waits at most one interval at a time until the queue
// holds fewer than `low`, letting the other threads run; a take from the queue ends a wait early. The
// wait has no limit; killing the thread ends it.
class CDataPullSocketRegulator : public CDataPullSocket {
public:
    // Marks with 1 <= low <= high and a positive interval, else -50.
    CDataPullSocketRegulator(const TRackPtr<CDataPullSocket>& source,
                             const TRackPtr<CDataQueueOutputSocket>& watched, uint32_t high, uint32_t low,
                             LXDuration interval);

    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fSource->GetFrameCount(); }

private:
    uint32_t QueuedBuffers() const;
    void Pause() const;

    TRackPtr<CDataPullSocket> fSource;
    TRackPtr<CDataQueueOutputSocket> fWatched;  // released first
    uint32_t fHigh = 1;
    uint32_t fLow = 1;
    LXDuration fInterval;
};
