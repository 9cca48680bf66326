#pragma once

#include "core/GivenUpFailure.h"
#include "core/threads/LXSharedQueue.h"
#include "core/threads/UXThread.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// One buffer of the sector pipeline. A producer takes it from the free queue, fills the asked-for
// range and hands it on; the consumer hands it back. Each hand-on goes to the queue on top of the
// chunk's stack of return queues, which the ring sets when it gives the chunk out.
class CChunk : public LXLink {
public:
    CChunk(std::unique_ptr<uint8_t[]> data, int32_t capacityBytes);

    // Hands the chunk to the queue on top of its stack and takes that queue off the stack; -50 when
    // the stack is empty.
    void PopQueue();
    void PushQueue(LXSharedQueue* queue);
    void ClearQueues() { fQueues.clear(); }

    // The chunk holds the track's last sectors.
    bool IsLast() const { return fFirstSector + fOffset >= fEndSector; }
    // Sectors of fSectorSize the buffer holds.
    int32_t Capacity() const { return fSectorSize > 0 ? fCapacityBytes / fSectorSize : 0; }
    int32_t CapacityBytes() const { return fCapacityBytes; }
    // Resets the request fields for a new range of a track.
    void Ask(int16_t track, int64_t first, int32_t count, int32_t sectorSize, int64_t endSector);

    uint8_t* fData = nullptr;    // the buffer
    int16_t fTrack = 0;          // the track (from 1) the chunk belongs to
    int64_t fFirstSector = 0;    // the first track sector asked for (the first block)
    int32_t fNumSectors = 0;     // sectors asked for (the block count)
    int32_t fSectorSize = 2048;  // bytes per sector in the buffer
    int32_t fSectorsFilled = 0;  // sectors delivered
    int64_t fOffset = 0;         // sectors from fFirstSector that the chunk covers
    int64_t fEndSector = 0;      // the end of the track's range
    int32_t fError = 0;          // the failure of the read that filled it; 0 when good
    // What raised that failure on the producer's thread, when an exception did: the consumer raises the
    // code again with its words and place.
    std::optional<GivenUpFailure> fFailure;
    bool fEndOfData = false;  // the producer has nothing after this chunk

private:
    std::unique_ptr<uint8_t[]> fOwned;
    int32_t fCapacityBytes = 0;
    std::vector<LXSharedQueue*> fQueues;
};

// The process-wide ring of chunks, with the queue of free chunks and the queue of full ones.
class CDiscChunks {
public:
    // The largest sector the ring holds: a raw CD sector with its subchannel.
    static constexpr int32_t kMaxSectorSize = 2448;
    // Sectors allocated on top of each chunk's own, for readers that overrun by a sector or two.
    static constexpr int32_t kSpareSectors = 2;

    // Throws kErrNilPointer when the chunk table cannot be allocated and kErrNotEnoughMemory when fewer
    // than two chunks could be. Becomes cChunks until it is deleted; the ring it replaces is the current
    // one again then.
    CDiscChunks(int32_t sectorsPerChunk, uint16_t count);
    ~CDiscChunks();
    CDiscChunks(const CDiscChunks&) = delete;
    CDiscChunks& operator=(const CDiscChunks&) = delete;

    // A ring as large as the RAM-cache preference allows, in chunks of `sectorsPerChunk`.
    static std::unique_ptr<CDiscChunks> CreateFromPreferences(int32_t sectorsPerChunk);

    // The current ring, or null.
    static CDiscChunks* cChunks;

    LXSharedQueue& GetFreeQueue() { return fFree; }
    LXSharedQueue& GetFullQueue() { return fFull; }
    int32_t GetNumChunks() const { return int32_t(fChunks.size()); }
    int32_t GetSectorsPerChunk() const { return fSectorsPerChunk; }
    int64_t GetTotalBytes() const;

    // A free chunk whose next hand-on goes to the full queue and the one after back to the free
    // queue; null when `ms` milliseconds pass (-1 waits without limit).
    CChunk* TakeFree(int ms);
    // The oldest full chunk, or null when `ms` milliseconds pass.
    CChunk* TakeFull(int ms);
    // Every chunk back in the free queue; for a consumer that gives up.
    void DrainFull();

    // Set by the consumer when it stops early; producers then end with a chunk whose error is
    // kErrUserCanceled.
    void RequestStop() { fStopRequested = true; }
    void ClearStop() { fStopRequested = false; }
    bool StopRequested() const { return fStopRequested; }

private:
    int32_t fSectorsPerChunk = 0;
    std::vector<std::unique_ptr<CChunk>> fChunks;
    LXSharedQueue fFree{false};
    LXSharedQueue fFull{false};
    std::atomic<bool> fStopRequested{false};
    CDiscChunks* fPrevious = nullptr;
};
