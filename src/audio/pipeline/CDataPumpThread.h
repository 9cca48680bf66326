#pragma once

#include "audio/pipeline/CDataSocket.h"
#include "core/threads/LXThread.h"

#include <cstdint>

class CEndableSink;

// A thread body that pushes a whole source into a sink. Over a queue output socket it marks the end of
// the queue when the source is exhausted, or ends the queue with the failure that stopped it, so that
// the reader never waits for a producer that is gone. The failure's code is also the thread's error.
// Made suspended; its owner adds the thread to a controller and resumes it, and the thread destroys
// the object when it ends. Killing the thread wakes it from any wait of the layer.
class CDataPumpThread : public LXThread::Runner {
public:
    CDataPumpThread(const TRackPtr<CDataPullSocket>& source, const TRackPtr<CDataPushSocket>& sink,
                    int32_t bufferBytes, LXThread::Group::Code code = LXThread::Group::kFreeLevel);

    // A pump that never ran, because it was killed or destroyed first, still ends its queue, with the
    // kill's error.
    ~CDataPumpThread() override;

    void Run() override;

protected:
    // Moves the whole source into the sink.
    virtual void Push();

private:
    // The sink as a queue, when it is one.
    CEndableSink* Queue() const;

    TRackPtr<CDataPullSocket> fSource;
    TRackPtr<CDataPushSocket> fSink;  // released first
    int32_t fBufferBytes = 0;
    bool fRan = false;
};
