/*
 * Keeps one process-wide worker count, where zero means the hardware decides at each read.
 */
#include "dvdengine/requant/Threads.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace dvdengine {
namespace {

std::atomic<int> gRequantThreads{0};  // 0: the default

int DefaultRequantThreads()
{
    // The library may answer 0 when it cannot tell; the clamp makes that 1, and 16 becomes 8.
    const int hardware = int(std::thread::hardware_concurrency());
    return std::clamp(hardware, 1, kMaxDefaultRequantThreads);
}

}  // namespace

void SetRequantThreads(int count)
{
    gRequantThreads.store(std::max(count, 0), std::memory_order_relaxed);
}

int RequantThreads()
{
    // Relaxed order suffices, as the count publishes no other data.
    const int count = gRequantThreads.load(std::memory_order_relaxed);
    return count > 0 ? count : DefaultRequantThreads();
}

}  // namespace dvdengine
