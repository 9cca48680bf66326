#include "dvdcopy/WriteBehind.h"

#include "dvdcopy/CDvdTranscode.h"

#include "core/Log.h"

namespace dvdcopy {

using namespace dvdengine;

WriteBehind::WriteBehind(dvdengine::IStream* destination) : fDestination(destination), fStore(kBlocks)
{
    for (size_t i = 0; i < kBlocks; ++i) {
        fStore[i].resize(kBlockBytes);
        fFree.push_back(i);
    }
    fThread = std::thread([this] { Run(); });
}

WriteBehind::~WriteBehind()
{
    if (fThread.joinable()) {
        Drop();
        Finish();
    }
}

uint8_t* WriteBehind::Block()
{
    std::unique_lock lock(fMutex);
    fChanged.wait(lock, [this] { return !fFree.empty() || fResult != S_OK; });
    if (fResult != S_OK)
        return nullptr;
    fFilling = fFree.front();
    fFree.pop_front();
    return fStore[*fFilling].data();
}

void WriteBehind::Queue(size_t bytes)
{
    {
        const std::lock_guard lock(fMutex);
        if (!fFilling)
            return;
        fQueued.emplace_back(*fFilling, std::min(bytes, kBlockBytes));
        fFilling.reset();
    }
    fChanged.notify_all();
}

bool WriteBehind::Failed() const
{
    const std::lock_guard lock(fMutex);
    return fResult != S_OK;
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
    for (;;) {
        fChanged.wait(lock, [this] { return !fQueued.empty() || fDone; });
        if (fQueued.empty())
            return;
        const auto [block, bytes] = fQueued.front();
        fQueued.pop_front();
        lock.unlock();
        HRESULT result = S_OK;
        ULONG written = 0;
        try {
            const HRESULT wrote = fDestination->Write(fStore[block].data(), ULONG(bytes), &written);
            // Whatever the volume said (full, gone, read-only), the destination did not take the data.
            if (FAILED(wrote) || written < bytes)
                result = kCopyWriteFailed;
        } catch (...) {
            LogCaught();
            result = kCopyWriteFailed;
        }
        std::optional<GivenUpFailure> failure = result != S_OK ? TakeGivenUpFailure() : std::nullopt;
        lock.lock();
        fWritten += written;
        fFree.push_back(block);
        if (result != S_OK) {
            fResult = result;
            fFailure = std::move(failure);
            fQueued.clear();
            fChanged.notify_all();
            return;
        }
        fChanged.notify_all();
    }
}

}  // namespace dvdcopy
