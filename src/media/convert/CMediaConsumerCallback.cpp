/*
 * Drains the queue of muxed output until its end buffer arrives, lending the consumer each
 * non-empty data buffer before recycling it.
 */
#include "media/convert/CMediaConsumerCallback.h"

#include "media/convert/CMediaConverterDataConsumer.h"
#include "media/convert/UPauseEncoder.h"
#include "media/convert/threads/CMediaEncoderBufferQueues.h"

CMediaConsumerCallback::CMediaConsumerCallback(CMediaConverterDataConsumer* consumer) : fConsumer(consumer)
{
    SetThreadName("CMediaConsumerCallback");
}

int32_t CMediaConsumerCallback::Consume()
{
    for (;;) {
        UPauseEncoder::BlockWhilePaused();
        CMediaEncoderBuffer* buffer = fQueues->GetBuffer();
        // Kept in a local because the buffer is given back before the end test below.
        const MediaEncoderBufferType type = buffer->GetBufferType();
        try {
            // With a null consumer the queue is still emptied; bytes in an end buffer are not
            // delivered.
            if (type != kMediaBufferEOD && buffer->GetBufferSize() > 0 && fConsumer)
                fConsumer->ConsumeData(buffer->Peek(), buffer->GetBufferSize());
        } catch (...) {
            fQueues->PutFreeBuffer(buffer);
            throw;
        }
        fQueues->PutFreeBuffer(buffer);
        if (type == kMediaBufferEOD)
            return 0;
    }
}
