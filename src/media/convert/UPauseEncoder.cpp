/*
 * Keeps two process-wide flags, the user's switch and an override that disables pausing. Waiting
 * workers poll the two together, so they resume when the switch is cleared or a guard appears.
 */
#include "media/convert/UPauseEncoder.h"

#include "core/threads/LXThread.h"

#include <atomic>

namespace {

// Relaxed access is enough: the flags only delay work and order nothing else.
std::atomic<bool> sPaused{false};
std::atomic<bool> sPausingDisabled{false};

constexpr int kPollMilliseconds = 10;

}  // namespace

void UPauseEncoder::SetIsPaused(bool paused)
{
    sPaused.store(paused, std::memory_order_relaxed);
}

bool UPauseEncoder::IsPaused()
{
    return !sPausingDisabled.load(std::memory_order_relaxed) && sPaused.load(std::memory_order_relaxed);
}

bool UPauseEncoder::CanPause()
{
    return !sPausingDisabled.load(std::memory_order_relaxed);
}

void UPauseEncoder::BlockWhilePaused()
{
    while (IsPaused())
        LXThreadSleep(kPollMilliseconds);
}

StDisablePauseEncoder::StDisablePauseEncoder()
{
    // The user's switch is left alone, so a pause still set takes effect again after the guard.
    sPausingDisabled.store(true, std::memory_order_relaxed);
}

StDisablePauseEncoder::~StDisablePauseEncoder()
{
    sPausingDisabled.store(false, std::memory_order_relaxed);
}
