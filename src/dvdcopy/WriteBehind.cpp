/*
 * Passes a fixed pool of blocks round between a filling caller and one writing thread. Block takes
 * an index from fFree and holds it in fFilling, Queue or QueuePacks moves it to fQueued, and Run
 * writes it and returns it to fFree through Settle. One mutex and one condition variable serve
 * both sides. The first failure stays in fResult: it ends the writing and makes Block answer null.
 * Finish lets the queue run out, while Drop empties it.
 */
#include "dvdcopy/WriteBehind.h"

#include "dvdcopy/CDvdTranscode.h"

#include "core/Log.h"

#include <cstring>
#include <system_error>
#include <utility>

namespace dvdcopy {

using namespace dvdengine;

WriteBehind::WriteBehind(dvdengine::IStream* destination) : fDestination(destination), fStore(kBlocks)
{
    for (size_t i = 0; i < kBlocks; ++i) {
        fStore[i].resize(kBlockBytes);
        fFree.push_back(i);
    }
    try {
        fThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        // No thread to be had: the blocks are written as they are queued, as they were before.
        LogCaught();
    }
}

WriteBehind::~WriteBehind()
{
    Drop();
    if (fThread.joinable())
        fThread.join();
}

uint8_t* WriteBehind::Block()
{
    std::unique_lock lock(fMutex);
    // The failure is part of the condition because a caller waiting for a free block must also
    // wake when the writing has ended.
    fChanged.wait(lock, [this] { return !fFree.empty() || fResult != S_OK; });
    if (fResult != S_OK)
        return nullptr;
    fFilling = fFree.front();
    fFree.pop_front();
    return fStore[*fFilling].data();
}

void WriteBehind::Queue(size_t bytes)
{
    Enqueue({0, bytes, {}});
}

void WriteBehind::QueuePacks(std::vector<remux::HeldPack> packs)
{
    packs.resize(std::min(packs.size(), kBlockBytes / remux::kPackSize));
    const size_t bytes = packs.size() * remux::kPackSize;
    Enqueue({0, bytes, std::move(packs)});
}

void WriteBehind::Enqueue(Queued queued)
{
    std::unique_lock lock(fMutex);
    // No block is out once Block has answered null, so queueing then does nothing and the packs go
    // with the argument.
    if (!fFilling)
        return;
    queued.block = *std::exchange(fFilling, std::nullopt);
    queued.bytes = std::min(queued.bytes, kBlockBytes);
    if (!fThread.joinable()) {
        // WriteQueued runs unlocked, Settle locked. A failure needs no handing over here, as it
        // was given up on the caller's own thread.
        lock.unlock();
        ULONG written = 0;
        const HRESULT result = WriteQueued(queued, written);
        lock.lock();
        Settle(queued.block, result, written, std::nullopt);
        return;
    }
    fQueued.push_back(std::move(queued));
    lock.unlock();
    fChanged.notify_all();
}

HRESULT WriteBehind::WriteQueued(Queued& queued, ULONG& written)
{
    uint8_t* at = fStore[queued.block].data();
    for (const remux::HeldPack& pack : queued.packs) {
        std::memcpy(at, pack.bytes, remux::kPackSize);
        at += remux::kPackSize;
    }
    // The packs' chunks serve again from here on.
    queued.packs.clear();
    return WriteBlock(queued.block, queued.bytes, written);
}

HRESULT WriteBehind::WriteBlock(size_t block, size_t bytes, ULONG& written)
{
    written = 0;
    try {
        // A short write counts as failed: with 32768 bytes asked for and 20000 taken the result is
        // kCopyWriteFailed, yet Settle still adds the 20000 to fWritten.
        const HRESULT wrote = fDestination->Write(fStore[block].data(), ULONG(bytes), &written);
        // Whatever the volume said (full, gone, read-only), the destination did not take the data.
        return FAILED(wrote) || written < bytes ? kCopyWriteFailed : S_OK;
    } catch (...) {
        LogCaught();
        return kCopyWriteFailed;
    }
}

void WriteBehind::Settle(size_t block, HRESULT result, ULONG written, std::optional<GivenUpFailure> failure)
{
    fWritten += written;
    fFree.push_back(block);
    if (result != S_OK && fResult == S_OK) {
        fResult = result;
        fFailure = std::move(failure);
        // The indexes dropped here do not return to fFree; Block gives out nothing after a
        // failure.
        fQueued.clear();
    }
    fChanged.notify_all();
}

uint64_t WriteBehind::Written() const
{
    const std::lock_guard lock(fMutex);
    return fWritten;
}

void WriteBehind::Drop()
{
    {
        const std::lock_guard lock(fMutex);
        fDone = true;
        fQueued.clear();
    }
    fChanged.notify_all();
}

HRESULT WriteBehind::Finish()
{
    {
        const std::lock_guard lock(fMutex);
        fDone = true;
    }
    fChanged.notify_all();
    if (fThread.joinable())
        fThread.join();
    if (fFailure)
        KeepFailedCode(fFailure->code, fFailure->where);
    return fResult;
}

void WriteBehind::Run()
{
    std::unique_lock lock(fMutex);
    while (fResult == S_OK) {
        fChanged.wait(lock, [this] { return !fQueued.empty() || fDone; });
        // fDone alone does not end the loop: with three blocks queued when Finish is called, all
        // three are written first, unless one fails.
        if (fQueued.empty())
            return;
        Queued queued = std::move(fQueued.front());
        fQueued.pop_front();
        lock.unlock();
        ULONG written = 0;
        const HRESULT result = WriteQueued(queued, written);
        // A failure given up here belongs to the thread that waits for the copy.
        std::optional<GivenUpFailure> failure = result != S_OK ? TakeGivenUpFailure() : std::nullopt;
        lock.lock();
        Settle(queued.block, result, written, std::move(failure));
    }
}

}  // namespace dvdcopy
