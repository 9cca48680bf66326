#pragma once

#include "platform/scsi/TDriver.h"

#include <cstdint>

// Reads blocks [start, end) of an audio CD through the program's one extractor. Every reader has a
// place of its own; the extractor is pointed there again whenever the read does not follow this
// reader's last one, or another reader has used the extractor since.
class CCDSegmentReader {
public:
    // The position that reads on from where the last read ended.
    static constexpr int64_t kNextFrame = -1;

    void SetSegment(const TDriver& driver, int32_t start, int32_t end);
    const TDriver& GetDriver() const { return fDriver; }
    int32_t GetStart() const { return fStart; }
    int32_t GetEnd() const { return fEnd; }
    int64_t GetFrameCount() const;
    // The frame after the last one read; -1 before the first read.
    int64_t GetPosition() const { return fPosition; }

    // `frames` at `position` (a negative one: where the last read ended, else 0), both on the 588-frame
    // grid (else -50); answers the frames delivered, fewer at the segment's end. Drive errors are thrown.
    int32_t Read(void* buffer, int32_t frames, int64_t position);

private:
    TDriver fDriver;
    int32_t fStart = 0;
    int32_t fEnd = 0;
    int64_t fPosition = -1;
    uint64_t fGeneration = 0;
};
