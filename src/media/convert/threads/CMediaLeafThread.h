#pragma once

#include "media/convert/threads/CMediaThread.h"

class CMediaEncoderBufferQueues;

// A thread at an end of the graph: it writes, or reads, one queue.
class CMediaLeafThread : public CMediaThread {
public:
    virtual void SetQueues(CMediaEncoderBufferQueues* queues);
    CMediaEncoderBufferQueues* GetQueues() const { return fQueues; }

protected:
    CMediaEncoderBufferQueues* fQueues = nullptr;
};

// Reads a source into its queue and ends it with the end-of-data marker itself.
class CMediaProducer : public CMediaLeafThread {
public:
    CMediaProducer();
    int32_t DoWork() override;
    virtual int64_t GetMaxPosition() const;
    virtual int32_t Produce() = 0;

protected:
    int64_t fMaxPosition = 0;
};

// Drains its queue up to the end-of-data marker.
class CMediaConsumer : public CMediaLeafThread {
public:
    CMediaConsumer();
    int32_t DoWork() override;
    virtual int32_t Consume() = 0;
};
