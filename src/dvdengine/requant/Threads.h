#pragma once

namespace dvdengine {

// The number of workers that re-quantise the VOBUs of one rate-control step side by side. Any count
// gives the same output bytes; only the time differs.
inline constexpr int kMaxDefaultRequantThreads = 8;

// A count of 0 or less restores the default, min(8, hardware threads). Safe from any thread; a
// re-muxer reads the count when it starts a title.
void SetRequantThreads(int count);
int RequantThreads();

}  // namespace dvdengine
