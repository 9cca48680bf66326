#pragma once

#include "media/convert/threads/CMediaLeafThread.h"

class CMediaConverterDataConsumer;

// The last thread of pass 2: hands every buffer of its queue to the data consumer.
class CMediaConsumerCallback : public CMediaConsumer {
public:
    explicit CMediaConsumerCallback(CMediaConverterDataConsumer* consumer);
    int32_t Consume() override;

private:
    CMediaConverterDataConsumer* fConsumer = nullptr;
};
