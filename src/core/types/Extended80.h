#pragma once

#include <cmath>
#include <cstdint>

// The 80-bit extended numbers of sound-file headers (sample rates): a sign and 15-bit exponent, then a
// 64-bit mantissa with its integer bit, all big-endian.

// Whole, non-negative values up to 2^63 are written exactly; anything else is written as 0.
inline void PutExtended80(uint8_t* out, double value)
{
    for (int i = 0; i < 10; ++i)
        out[i] = 0;
    if (!(value >= 1) || value >= 9.2e18)
        return;
    int exponent = 0;
    const double fraction =
        std::frexp(value, &exponent);  // value = fraction * 2^exponent, fraction in [0.5, 1)
    const auto mantissa = uint64_t(std::ldexp(fraction, 64));
    const auto biased = uint16_t(16383 + exponent - 1);
    out[0] = uint8_t(biased >> 8);
    out[1] = uint8_t(biased);
    for (int i = 0; i < 8; ++i)
        out[2 + i] = uint8_t(mantissa >> (56 - 8 * i));
}

// The value, or 0 for a number too small, too large or not a number to be a rate.
inline double GetExtended80(const uint8_t* in)
{
    const int biased = ((in[0] & 0x7F) << 8) | in[1];
    uint64_t mantissa = 0;
    for (int i = 0; i < 8; ++i)
        mantissa = (mantissa << 8) | in[2 + i];
    if (biased == 0x7FFF || mantissa == 0)
        return 0;
    const double value = std::ldexp(double(mantissa), biased - 16383 - 63);
    if (!std::isfinite(value))
        return 0;
    return (in[0] & 0x80) ? -value : value;
}
