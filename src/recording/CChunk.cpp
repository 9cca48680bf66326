/*
 * Keeps a fixed set of sector buffers circulating between a producer and a consumer through a free
 * and a full queue. TakeFree stacks both queues on a chunk, so its first PopQueue lands it in the
 * full queue and its second returns it to the free one. Rings nest through cChunks, which goes
 * back to the previous ring when the current one is deleted. Threads must be done with a ring
 * before that, because its chunks go with it.
 */
#include "recording/CChunk.h"

#include "core/LException.h"
#include "core/prefs/CVeskoPrefs.h"
#include "platform/Errors.h"

#include <algorithm>
#include <new>

CDiscChunks* CDiscChunks::cChunks = nullptr;

// fData has to be initialised before fOwned, as the declaration order has it: after the move,
// data.get() would be null.
CChunk::CChunk(std::unique_ptr<uint8_t[]> data, int32_t capacityBytes)
    : fData(data.get()), fOwned(std::move(data)), fCapacityBytes(capacityBytes)
{
}

void CChunk::PushQueue(LXSharedQueue* queue)
{
    fQueues.push_back(queue);
}

void CChunk::PopQueue()
{
    if (fQueues.empty())
        LException::Throw(kErrParam);
    LXSharedQueue* queue = fQueues.back();
    // The stack is changed before NextPut, since from then on another thread may own the chunk.
    fQueues.pop_back();
    queue->NextPut(this);
}

void CChunk::Ask(int16_t track, int64_t first, int32_t count, int32_t sectorSize, int64_t endSector)
{
    fTrack = track;
    fFirstSector = first;
    fNumSectors = count;
    fSectorSize = sectorSize;
    fSectorsFilled = 0;
    fOffset = 0;
    fEndSector = endSector;
    fError = kNoErr;
    fFailure.reset();
    fEndOfData = false;
}

CDiscChunks::CDiscChunks(int32_t sectorsPerChunk, uint16_t count) : fSectorsPerChunk(sectorsPerChunk)
{
    if (sectorsPerChunk <= 0)
        LException::Throw(kErrParam);
    try {
        fChunks.reserve(count);
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
    const int64_t bytes = int64_t(sectorsPerChunk + kSpareSectors) * kMaxSectorSize;
    if (bytes > INT32_MAX)
        LException::Throw(kErrParam);
    for (uint16_t i = 0; i < count; ++i) {
        std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[size_t(bytes)]);
        // Running out of memory here only shortens the ring; two chunks are enough to go on.
        if (!data)
            break;
        fChunks.push_back(std::make_unique<CChunk>(std::move(data), int32_t(bytes)));
    }
    if (fChunks.size() < 2)
        LException::Throw(kErrNotEnoughMemory);
    for (auto& chunk : fChunks)
        fFree.NextPut(chunk.get());
    fPrevious = cChunks;
    cChunks = this;
}

CDiscChunks::~CDiscChunks()
{
    // The chunks belong to the table, not to the queues; empty the queues before they go.
    while (fFree.Next(0)) {
    }
    while (fFull.Next(0)) {
    }
    if (cChunks == this)
        cChunks = fPrevious;
    // A ring deleted out of order is unlinked from the middle, so no newer ring falls back to a
    // dead one.
    for (CDiscChunks* ring = cChunks; ring; ring = ring->fPrevious)
        if (ring->fPrevious == this)
            ring->fPrevious = fPrevious;
}

std::unique_ptr<CDiscChunks> CDiscChunks::CreateFromPreferences(int32_t sectorsPerChunk)
{
    int64_t cache = gPrefs ? gPrefs->GetRamCacheSize() : 0;
    if (cache <= 0)
        cache = 32 * 1024 * 1024;
    const int64_t chunkBytes = int64_t(sectorsPerChunk + kSpareSectors) * kMaxSectorSize;
    // With 32 sectors a chunk takes 34 * 2448 = 83232 bytes, so the 32 MiB default gives 403
    // chunks.
    const int64_t count = std::clamp<int64_t>(cache / chunkBytes, 4, 4096);
    return std::make_unique<CDiscChunks>(sectorsPerChunk, uint16_t(count));
}

int64_t CDiscChunks::GetTotalBytes() const
{
    int64_t total = 0;
    for (const auto& chunk : fChunks)
        total += chunk->CapacityBytes();
    return total;
}

CChunk* CDiscChunks::TakeFree(int ms)
{
    auto* chunk = static_cast<CChunk*>(fFree.Next(ms));
    if (chunk) {
        chunk->ClearQueues();
        chunk->PushQueue(&fFree);
        chunk->PushQueue(&fFull);
    }
    return chunk;
}

CChunk* CDiscChunks::TakeFull(int ms)
{
    return static_cast<CChunk*>(fFull.Next(ms));
}

void CDiscChunks::DrainFull()
{
    while (auto* chunk = static_cast<CChunk*>(fFull.Next(0))) {
        chunk->ClearQueues();
        fFree.NextPut(chunk);
    }
}
