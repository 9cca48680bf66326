#pragma once

#include "audio/pipeline/CDataSocket.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

class CDataBuffer;

// Buffers of one size for a producer that hands one to another thread per piece: a buffer whose last
// holder lets it go comes back to the pool, which keeps some for the next pieces, so that neither
// thread allocates or frees memory per piece. Taken and given back from any thread.
class CDataBufferPool : public virtual CRack {
public:
    // Buffers of `frames` frames of `frameSize` bytes, at most `spareBytes` of them kept when unused.
    CDataBufferPool(int32_t frameSize, int32_t frames, int64_t spareBytes);
    ~CDataBufferPool() override;
    CDataBufferPool(const CDataBufferPool&) = delete;
    CDataBufferPool& operator=(const CDataBufferPool&) = delete;

    // A buffer of the pool's size whose bytes are the caller's to fill before it is shared, as one made
    // with `noClear`.
    TRackPtr<CDataBuffer> Take();
    int32_t GetFrames() const { return fFrames; }

private:
    friend class CDataBuffer;
    // Keeps the buffer, whose last holder has let it go; false when the pool has enough.
    bool Keep(CDataBuffer* buffer);

    int32_t fFrameSize = 0;
    int32_t fFrames = 0;
    size_t fMostSpares = 0;
    std::mutex fLock;
    std::vector<CDataBuffer*> fSpares;
};

// A block of frames in memory, read like any source. Queues hand these between threads: a buffer of
// no frames marks the end of the stream, and one that carries an error marks a producer that failed.
class CDataBuffer : public CDataPullSocket {
public:
    // Copies frames * frameSize bytes from `data` when given; otherwise the block is zeros, or left for
    // the caller to fill when `noClear` is set. A negative count or size, or a block past 2 GiB: -50;
    // memory that cannot be had: 'nilP'.
    CDataBuffer(int32_t frameSize, int32_t frames, const void* data, bool noClear);
    // An end marker that tells the reader the producer's failure `error` (not 0).
    static TRackPtr<CDataBuffer> MakeErrorMarker(int32_t frameSize, int32_t error);

    // Frames at a negative position read as zeros; frames past the end are not there.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fFrameCount; }

    const uint8_t* GetData() const { return fData.get(); }
    // For the maker, before the buffer is shared.
    uint8_t* GetMutableData() { return fData.get(); }
    // For the maker, before the buffer is shared: keeps the first `frames` frames, as when it was read
    // into and the read came back short. Only shortens (else -50).
    void Shorten(int32_t frames);
    // 0 for data and for the plain end marker.
    int32_t GetError() const { return fError; }

    // A buffer of a pool goes back to it.
    void Delete() override;

private:
    friend class CDataBufferPool;

    TRackPtr<CDataBufferPool> fPool;
    std::unique_ptr<uint8_t[]> fData;
    int32_t fFrameCount = 0;
    int64_t fReadPosition = 0;
    int32_t fError = 0;
};
