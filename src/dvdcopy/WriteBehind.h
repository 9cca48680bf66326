#pragma once

#include "core/GivenUpFailure.h"
#include "dvdengine/Com.h"
#include "dvdengine/remux/PackChunks.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace dvdcopy {

// Writes a stream's blocks on a thread of its own, in the order they were filled, while the caller fills
// the next ones: the writing (the page cache's new pages above all) then no longer stands in the way of
// the re-muxer that makes the blocks. The destination is touched by the writing thread alone until
// `Finish` has joined it. The thread only writes: it takes no locks of the thread layer and is never
// killed, so that a write it began always ends before the destination goes. Without a thread to be had
// the blocks are written as they are queued.
class WriteBehind {
public:
    static constexpr size_t kBlockBytes = 32768;
    // A few hundred kilobytes ahead are enough to keep the writes going without holding the output.
    static constexpr size_t kBlocks = 16;

    explicit WriteBehind(dvdengine::IStream* destination);
    // Drops what was not written and joins the thread; a failure is kept only by `Finish`.
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // A free block to fill, waiting for one while all are queued; null once a write failed.
    uint8_t* Block();
    // Queues the block that `Block` gave, with its first `bytes` filled.
    void Queue(size_t bytes);
    // Queues the block that `Block` gave, to be filled with `packs` (at most a block's worth) on the
    // writing thread, which lets them go: the copy into the block no longer falls to the caller.
    void QueuePacks(std::vector<dvdengine::remux::HeldPack> packs);
    // No more blocks come, and the ones queued are not written: a stopped or failed copy is removed,
    // and only the write under way is waited for.
    void Drop();
    // Waits for the queued blocks to be written and joins the thread. S_OK, or the failed write's code;
    // the failure given up on the writing thread, if any, is kept as the calling thread's.
    dvdengine::HRESULT Finish();
    // The bytes the destination took.
    uint64_t Written() const;

private:
    struct Queued {
        size_t block = 0;
        size_t bytes = 0;
        std::vector<dvdengine::remux::HeldPack> packs;  // to be copied into the block first
    };

    void Run();
    // Writes one block, with the lock not held.
    dvdengine::HRESULT WriteBlock(size_t block, size_t bytes, dvdengine::ULONG& written);
    // Fills a queued block with its packs, and writes it, with the lock not held.
    dvdengine::HRESULT WriteQueued(Queued& queued, dvdengine::ULONG& written);
    void Enqueue(Queued queued);
    // What a write came to, with the lock held: the block is free again, and a failure ends the writing.
    void Settle(size_t block, dvdengine::HRESULT result, dvdengine::ULONG written,
                std::optional<GivenUpFailure> failure);

    dvdengine::IStream* fDestination = nullptr;
    std::vector<std::vector<uint8_t>> fStore;
    std::deque<size_t> fFree;    // blocks the caller may fill
    std::deque<Queued> fQueued;  // in order
    std::optional<size_t> fFilling;

    mutable std::mutex fMutex;
    std::condition_variable fChanged;
    bool fDone = false;  // no more blocks come
    dvdengine::HRESULT fResult = dvdengine::S_OK;
    uint64_t fWritten = 0;
    std::optional<GivenUpFailure> fFailure;
    std::thread fThread;
};

}  // namespace dvdcopy
