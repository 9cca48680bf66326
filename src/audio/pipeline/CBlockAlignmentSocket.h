#pragma once

#include "audio/pipeline/CDataSocket.h"

#include <cstdint>
#include <memory>

// Lets a consumer read any range from a source that can only be read in whole blocks that start at
// block boundaries. The aligned middle of a read goes straight into the caller's memory; the partial
// blocks at its edges go through a one-block cache.
class CBlockAlignmentSocket : public CDataPullSocket {
public:
    // A block of fewer than one frame, or one past 2 GiB: -50.
    CBlockAlignmentSocket(const TRackPtr<CDataPullSocket>& source, int32_t framesPerBlock);

    // A negative position, or a range whose end no position can hold: -50.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fSource->GetFrameCount(); }

private:
    // Asks the source for `frames` at `position`; a source that answers outside 0 to `frames` is -50.
    int32_t ReadSource(void* buffer, int32_t frames, int64_t position);

    TRackPtr<CDataPullSocket> fSource;
    std::unique_ptr<uint8_t[]> fCache;
    int32_t fFramesPerBlock = 0;
    int64_t fCachedStart = 0;
    int64_t fCachedEnd = 0;
    int64_t fPosition = 0;
};
