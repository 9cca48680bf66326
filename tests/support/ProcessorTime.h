#pragma once

#include <chrono>
#include <ctime>

// The processor time this process has used on all its threads: the work it has done, which a busy
// machine does not stretch as it stretches the time on the clock. Programs it started are not counted.
inline std::chrono::nanoseconds ProcessorTime()
{
    timespec used{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}
