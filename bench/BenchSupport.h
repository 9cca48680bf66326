#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// The most memory the process has held at once, in MB; -1 when the system does not say.
inline int64_t PeakMegabytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:"))
            return std::strtoll(line.c_str() + 6, nullptr, 10) / 1024;
    return -1;
}

// Prints a failed job's code with what it means and what it concerns.
inline void PrintFailure(int32_t code, const char* meaning, const std::string& detail)
{
    std::printf("failed with %" PRId32 " (0x%08" PRIX32 "): %s%s%s\n", code, static_cast<uint32_t>(code),
                meaning, detail.empty() ? "" : ": ", detail.c_str());
}

}  // namespace bench
