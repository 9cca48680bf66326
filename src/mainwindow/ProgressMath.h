#pragma once

#include "core/types/TCFString.h"

#include <cstdint>
#include <optional>

// The arithmetic behind every progress display. Counts are 64-bit and rates double, so a full
// dual-layer disc in sectors or bytes and a remaining time of many hours never wrap.
namespace progress {

// Bar positions run from 0 to this.
constexpr int32_t kBarScale = 2000;
// 2,048-byte sectors: the units the write speeds assume.
constexpr double kKilobytesPerUnit = 2.0;
constexpr double kMicrosecondsPerSecond = 1'000'000.0;

// The done count as the display shows it: never above the total.
int64_t ShownDone(int64_t done, int64_t total);
// The done share, 0 to 1; 0 for a total of 0 or less.
double Fraction(int64_t done, int64_t total);
// The bar position out of kBarScale, truncated toward zero: full for a total of 0.
int32_t BarValue(int64_t done, int64_t total);
// The whole seconds left at that rate, truncated toward zero; none without a positive, finite rate or
// for an unknown (negative) total.
std::optional<int64_t> RemainingSeconds(int64_t done, int64_t total, double unitsPerSecond);
// "mm:ss" with at least two digits of minutes: 125 gives "02:05", 6,000 "100:00".
TCFString FormatRemaining(int64_t seconds);
// Kilobytes per second for `units` sectors in `microseconds`, saturated to 0 ... 4,294,967,295; 0 when
// nothing was measured.
uint32_t KilobytesPerSecond(int64_t units, int64_t microseconds);

}  // namespace progress
