/*
 * Turns done and total counts into a share, a bar position, a remaining time and a speed. Doubles
 * are brought into range before they become integers, because converting one that does not fit is
 * undefined in C++.
 */
#include "mainwindow/ProgressMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace progress {

int64_t ShownDone(int64_t done, int64_t total)
{
    return std::min(done, total);
}

double Fraction(int64_t done, int64_t total)
{
    if (total <= 0)
        return 0;
    return std::clamp(double(ShownDone(done, total)) / double(total), 0.0, 1.0);
}

int32_t BarValue(int64_t done, int64_t total)
{
    // An empty job shows a full bar, although Fraction answers 0 for the same total.
    if (total == 0)
        return kBarScale;
    if (total < 0)
        return 0;
    // The product of a byte count and the scale could pass 2^63, so it is worked out in double.
    const double value = std::trunc(double(kBarScale) * double(ShownDone(done, total)) / double(total));
    // One done of three gives 666.67, cut to 666; a negative done count is raised to 0.
    return int32_t(std::clamp(value, 0.0, double(kBarScale)));
}

std::optional<int64_t> RemainingSeconds(int64_t done, int64_t total, double unitsPerSecond)
{
    // The negated comparison also rejects NaN, which compares false with everything.
    if (!(unitsPerSecond > 0) || !std::isfinite(unitsPerSecond) || total < 0)
        return std::nullopt;
    const double seconds = std::trunc(double(total - ShownDone(done, total)) / unitsPerSecond);
    if (seconds < 0)
        return std::nullopt;
    if (seconds >= double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int64_t(seconds);
}

TCFString FormatRemaining(int64_t seconds)
{
    seconds = std::max<int64_t>(seconds, 0);
    return TCFString(QStringLiteral("%1:%2")
                         .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                         .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

uint32_t KilobytesPerSecond(int64_t units, int64_t microseconds)
{
    if (units <= 0 || microseconds == 0)
        return 0;
    // 100 sectors in 300,000 microseconds give 666.67, returned as 666. A negative time makes the
    // rate negative, which the next test turns into 0.
    const double rate = kKilobytesPerUnit * (double(units) / double(microseconds)) * kMicrosecondsPerSecond;
    if (!(rate > 0))
        return 0;
    if (rate >= double(std::numeric_limits<uint32_t>::max()))
        return std::numeric_limits<uint32_t>::max();
    return uint32_t(rate);
}

}  // namespace progress
