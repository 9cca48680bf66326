#pragma once

#include <cstdint>

// A time as volumes and files keep it: seconds since 1904-01-01 00:00 UTC in 48 bits and 1/65536
// fractions.
struct UTCDateTime {
    uint16_t highSeconds = 0;
    uint32_t lowSeconds = 0;
    uint16_t fraction = 0;

    bool operator==(const UTCDateTime&) const = default;
    int64_t Seconds() const { return (int64_t(highSeconds) << 32) | lowSeconds; }
};

// Between the 1904 epoch of disc and file dates and the 1970 epoch of the C library.
constexpr int64_t kSecondsFrom1904To1970 = 2082844800;
