/*
 * Sizes a thread pool by the processors in the caller's affinity mask.
 */
#include "platform/media/CodecThreads.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace platform::media {

int CodecThreads(int most)
{
    int usable = 0;
    cpu_set_t mask;
    CPU_ZERO(&mask);
    if (sched_getaffinity(0, sizeof mask, &mask) == 0)
        usable = CPU_COUNT(&mask);
    // Used when the mask cannot be read; this may itself return 0, which the clamp raises to 1.
    if (usable <= 0)
        usable = int(std::thread::hardware_concurrency());
    // An upper bound below 1 would make the clamp undefined, so `most` is raised to 1 first.
    return std::clamp(usable, 1, std::max(most, 1));
}

}  // namespace platform::media
