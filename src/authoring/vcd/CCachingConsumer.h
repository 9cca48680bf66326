#pragma once

#include "media/convert/CMediaConverterDataConsumer.h"

#include <cstdint>
#include <span>
#include <vector>

// Collects a still picture's multiplexed stream in memory: at most 150 Video CD sectors, which is more
// than any still segment may hold.
class CCachingConsumer : public CMediaConverterDataConsumer {
public:
    static constexpr int32_t kSectorPayload = 2324;
    static constexpr int32_t kCapacitySectors = 150;
    static constexpr int32_t kCapacity = kSectorPayload * kCapacitySectors;

    CCachingConsumer();

    // Appends; throws -108 when the bytes would pass the capacity (and keeps none of them).
    void ConsumeData(const void* data, int32_t length) override;
    void Reset() { fBytesUsed = 0; }
    uint8_t* Get() { return fBuffer.data(); }
    const uint8_t* Get() const { return fBuffer.data(); }
    int32_t Bytes() const { return fBytesUsed; }
    int32_t Capacity() const { return fCapacity; }
    std::span<uint8_t> Buffer() { return fBuffer; }

private:
    std::vector<uint8_t> fBuffer;
    int32_t fBytesUsed = 0;
    int32_t fCapacity = kCapacity;
};
