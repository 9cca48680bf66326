#pragma once

#include "media/convert/threads/CMediaEncoderProgressHandler.h"

#include <atomic>
#include <cstdint>

class CMediaEncoderBufferQueues;

// Turns one producer's reading position into progress units of a pass. The producer reports from
// its worker thread while the waiting main thread asks for the part done, so the fields are atomic.
class CMediaConverterProgressHandler : public CMediaEncoderProgressHandler {
public:
    explicit CMediaConverterProgressHandler(int32_t total);

    int32_t ProgressChanged(int64_t position, int64_t maximum) override;
    virtual void SetProducerQueue(CMediaEncoderBufferQueues* queue);
    virtual CMediaEncoderBufferQueues* GetProducerQueue() const;
    // The units done, never fewer than answered before: bytes read but still queued do not count.
    virtual int32_t GetPart();
    virtual int32_t GetTotal() const;

private:
    std::atomic<int64_t> fPosition{0};
    std::atomic<int64_t> fMaximum{0};
    std::atomic<int32_t> fLastPart{0};
    int32_t fTotal = 0;
    std::atomic<CMediaEncoderBufferQueues*> fProducerQueue{nullptr};
};
