#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

// What lies before a sound's first frame reads as silence. Of `frames` frames read from `position`,
// zeroes those before frame 0 at `out`, moves `out` past them and answers how many they were.
template <class Byte>
int64_t WriteLeadingSilence(int64_t position, int64_t frames, int64_t frameSize, Byte*& out)
{
    static_assert(sizeof(Byte) == 1);
    if (position >= 0 || frames <= 0)
        return 0;
    const int64_t silent = std::min(frames, -position);
    std::memset(out, 0, size_t(silent * frameSize));
    out += silent * frameSize;
    return silent;
}
