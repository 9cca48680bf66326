#pragma once

#include "audio/pipeline/CSoundSocket.h"

#include <cstdint>
#include <memory>

// A block of sound in memory, read like any source. Sound queues hand these between threads: a buffer of
// no frames marks the end of the stream, and one that carries an error marks a producer that failed.
class CSoundBuffer : public CSoundPullSocket {
public:
    // Copies the frames from `data` when given; otherwise the block is silence, or left for the caller to
    // fill when `noClear` is set. A negative count, or a block past 2 GiB: -50; memory that cannot be
    // had: 'nilP'.
    CSoundBuffer(const CSoundTraits& traits, int32_t frames, const void* data, bool noClear);
    // An end marker that tells the reader the producer's failure `error` (not 0).
    static TRackPtr<CSoundBuffer> MakeErrorMarker(const CSoundTraits& traits, int32_t error);

    // Frames at a negative position read as silence; frames past the end are not there.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fFrameCount; }

    const uint8_t* GetData() const { return fData.get(); }
    // For the maker, before the buffer is shared.
    uint8_t* GetMutableData() { return fData.get(); }
    // 0 for sound and for the plain end marker.
    int32_t GetError() const { return fError; }

private:
    std::unique_ptr<uint8_t[]> fData;
    int32_t fFrameCount = 0;
    int64_t fReadPosition = 0;
    int32_t fError = 0;
};
