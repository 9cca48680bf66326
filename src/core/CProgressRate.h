#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// The rate of one stage of work, from which a progress display tells the time left: the units done
// since the stage began over the time since then. A rate is due once a second, the first a second
// after the start, so that the first bursts of a stage (a drive's buffer filling) do not make it.
class CProgressRate {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::duration kInterval = std::chrono::seconds(1);

    // A new stage: what was counted before is forgotten.
    void Start(Clock::time_point now = Clock::now())
    {
        fStart = now;
        fNextReport = now + kInterval;
        fDone = 0;
    }

    // Counts `units` more; answers units per second when a rate is due.
    std::optional<double> Add(int64_t units, Clock::time_point now = Clock::now())
    {
        fDone += units;
        if (now < fNextReport || fDone <= 0)
            return std::nullopt;
        fNextReport = now + kInterval;
        const double seconds = std::chrono::duration<double>(now - fStart).count();
        return seconds > 0 ? std::optional<double>(double(fDone) / seconds) : std::nullopt;
    }

private:
    Clock::time_point fStart{};
    Clock::time_point fNextReport{};
    int64_t fDone = 0;
};
