#pragma once

#include "audio/pipeline/CDataPumpThread.h"
#include "audio/pipeline/CSoundSocket.h"

#include <cstdint>

// A thread body that pushes a whole sound source into a sink, converted to the sink's format, in blocks of
// 16,384 frames. Over a sound queue it ends the queue when the source is exhausted, or with the failure
// that stopped it, as the data pump does; the failure's code is also the thread's error. Runs in thread
// group 1.
class CSoundPumpThread : public CDataPumpThread {
public:
    CSoundPumpThread(const TRackPtr<CSoundPullSocket>& source, const TRackPtr<CSoundPushSocket>& sink,
                     int32_t parameter);

    static constexpr int32_t kBlockFrames = 16384;

protected:
    void Push() override;

private:
    TRackPtr<CSoundPullSocket> fSoundSource;
    TRackPtr<CSoundPushSocket> fSoundSink;
    int32_t fParameter = 0;
};
