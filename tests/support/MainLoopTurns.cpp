/*
 * Polls a condition between turns of the platform's event loop, testing it before the first turn
 * and timing out by the steady clock.
 */
#include "support/MainLoopTurns.h"

#include "platform/MainLoop.h"

#include <chrono>

bool TurnsUntil(const std::function<bool()>& done)
{
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit)
            return false;
        platform::ProcessPendingEvents(20);
    }
    return true;
}
