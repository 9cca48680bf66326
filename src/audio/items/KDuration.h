#pragma once

#include <bit>
#include <cstdint>

// A length of time in ticks of 1/28,224,000 second: a whole multiple of every common sample rate (640
// ticks a frame at 44,100 Hz, 588 at 48,000 Hz), so that whole frames are whole ticks.
struct KDuration {
    static constexpr double kTicksPerSecond = 28224000.0;

    double ticks = 0;

    // The duration of `frames` frames at `rate` frames a second, not rounded.
    static KDuration Frames(double frames, double rate) { return KDuration{kTicksPerSecond * frames / rate}; }
    // The duration of one frame at `rate`.
    static KDuration Hertz(double rate) { return KDuration{kTicksPerSecond / rate}; }

    // Reverses the byte order of the stored double: durations are kept big-endian in project files.
    void Swap() { ticks = std::bit_cast<double>(__builtin_bswap64(std::bit_cast<uint64_t>(ticks))); }

    bool operator==(const KDuration&) const = default;
};
