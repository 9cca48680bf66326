#include "media/convert/CMediaConverterProgressHandler.h"

#include "media/convert/threads/CMediaEncoderBufferQueues.h"

CMediaConverterProgressHandler::CMediaConverterProgressHandler(int32_t total) : fTotal(total) {}

int32_t CMediaConverterProgressHandler::ProgressChanged(int64_t position, int64_t maximum)
{
    fPosition = position;
    fMaximum = maximum;
    return 0;
}

void CMediaConverterProgressHandler::SetProducerQueue(CMediaEncoderBufferQueues* queue)
{
    fProducerQueue = queue;
}

CMediaEncoderBufferQueues* CMediaConverterProgressHandler::GetProducerQueue() const
{
    return fProducerQueue;
}

int32_t CMediaConverterProgressHandler::GetPart()
{
    const int64_t maximum = fMaximum;
    if (maximum <= 0) {
        fLastPart = 0;
        return 0;
    }
    int64_t position = fPosition;
    if (CMediaEncoderBufferQueues* queue = fProducerQueue)
        position -= queue->GetBytesInQueue();
    const int64_t part = position * int64_t(fTotal) / maximum;
    int32_t last = fLastPart;
    if (part > last)
        last = int32_t(part);
    fLastPart = last;
    return last;
}

int32_t CMediaConverterProgressHandler::GetTotal() const
{
    return fTotal;
}
