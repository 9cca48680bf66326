/*
 * Names the producer and consumer threads and routes their DoWork to Produce or Consume, which
 * subclasses implement on the queue given to SetQueues.
 */
#include "media/convert/threads/CMediaLeafThread.h"

void CMediaLeafThread::SetQueues(CMediaEncoderBufferQueues* queues)
{
    fQueues = queues;
}

CMediaProducer::CMediaProducer()
{
    SetThreadName("CMediaProducer");
}

int32_t CMediaProducer::DoWork()
{
    return Produce();
}

int64_t CMediaProducer::GetMaxPosition() const
{
    return fMaxPosition;
}

CMediaConsumer::CMediaConsumer()
{
    SetThreadName("CMediaConsumer");
}

int32_t CMediaConsumer::DoWork()
{
    return Consume();
}
