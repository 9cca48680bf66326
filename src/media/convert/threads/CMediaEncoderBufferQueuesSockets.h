#pragma once

#include "audio/pipeline/CSoundSocket.h"
#include "media/convert/threads/CMediaEncoderBuffer.h"

#include <cstdint>

class CMediaEncoderBufferQueues;

// Sockets of the audio graph over the engine's queues. Pull sockets read a queue strictly in sequence
// to its end-of-data marker, push sockets append to a queue; the thread that runs the graph ends the
// queue itself. The sound sockets carry 16-bit samples, big-endian in the queue and in host order
// in the graph.

// Where a pull socket stands in its queue.
struct MediaQueueReadCursor {
    CMediaEncoderBufferQueues* queues = nullptr;
    bool eod = false;
    int64_t position = 0;

    // Whole frames read at `at` (the current position or kCurrentPosition, else 'asrt'); after the
    // marker every read answers 0 without touching the queue.
    int32_t Read(void* buffer, int32_t frames, int64_t at, int32_t frameSize, bool swap16);
};

class CMediaEncoderBufferQueuesSoundPullSocket : public CSoundPullSocket {
public:
    CMediaEncoderBufferQueuesSoundPullSocket(const CSoundTraits& traits, CMediaEncoderBufferQueues* queues);
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return kOpenLength; }

private:
    MediaQueueReadCursor fCursor;
};

class CMediaEncoderBufferQueuesDataPullSocket : public CDataPullSocket {
public:
    explicit CMediaEncoderBufferQueuesDataPullSocket(CMediaEncoderBufferQueues* queues);
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return kOpenLength; }

private:
    MediaQueueReadCursor fCursor;
};

// Queues big-endian copies of the samples; the caller's buffer is left as it was.
class CMediaEncoderBufferQueuesSoundPushSocket : public CSoundPushSocket {
public:
    CMediaEncoderBufferQueuesSoundPushSocket(const CSoundTraits& traits, CMediaEncoderBufferQueues* queues,
                                             MediaEncoderBufferType type);
    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;

private:
    CMediaEncoderBufferQueues* fQueues = nullptr;
    MediaEncoderBufferType fType = kMediaBufferNone;
};

class CMediaEncoderBufferQueuesDataPushSocket : public CDataPushSocket {
public:
    CMediaEncoderBufferQueuesDataPushSocket(CMediaEncoderBufferQueues* queues, MediaEncoderBufferType type);
    int32_t Write(const void* buffer, int32_t frames, int64_t position) override;

private:
    CMediaEncoderBufferQueues* fQueues = nullptr;
    MediaEncoderBufferType fType = kMediaBufferNone;
};
