/*
 * Checks the arithmetic behind a progress display with tables of inputs and expected results,
 * without a window or an application object. One table feeds the same done and total to the bar
 * and to the time left, so both are judged on the same state. Seconds are then turned into text,
 * and sector counts with a measured time into a write rate. Odd input has to give a defined
 * answer.
 */
#include "mainwindow/ProgressMath.h"

#include <gmock/gmock.h>

#include <cmath>
#include <limits>

namespace {

// A full dual-layer DVD: 8,547,991,552 bytes in 4,173,824 sectors of 2,048 bytes.
constexpr int64_t kDualLayerBytes = 8'547'991'552;
constexpr int64_t kDualLayerSectors = kDualLayerBytes / 2048;

struct ProgressCase {
    const char* what;
    int64_t done;
    int64_t total;
    double rate;
    int32_t bar;
    // Empty means that no time can be told, which is different from 0, where nothing is left to
    // wait for.
    std::optional<int64_t> seconds;
};

}  // namespace

TEST(ProgressMath, BarAndTimeLeftHoldForWholeDiscsAndOddRates)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double inf = std::numeric_limits<double>::infinity();
    // The bar runs to 2000 and fractions are dropped: 4,173,824 sectors at 5,600 a second take
    // 745.3 seconds, so 745, and one byte short of the total still gives 1999.
    const ProgressCase cases[] = {
        {"nothing done yet", 0, kDualLayerSectors, 700 * 8, 0, 745},
        {"half the disc in bytes", kDualLayerBytes / 2, kDualLayerBytes, 1'385'000, 1000, 3085},
        {"the last byte", kDualLayerBytes - 1, kDualLayerBytes, 1, 1999, 1},
        {"done passes the total", kDualLayerSectors + 10, kDualLayerSectors, 700, 2000, 0},
        {"a slow drive: many hours", 1000, kDualLayerSectors, 100, 0, 41728},
        {"more than 9 hours still shows", 0, kDualLayerSectors, 75, 0, 55650},
        {"a stalled rate shows no time", 500, kDualLayerSectors, 0, 0, std::nullopt},
        {"a negative rate shows no time", 500, kDualLayerSectors, -3, 0, std::nullopt},
        {"a rate that is no number", 500, kDualLayerSectors, nan, 0, std::nullopt},
        {"an endless rate", 500, kDualLayerSectors, inf, 0, std::nullopt},
        {"a rate that jumps up", 500, kDualLayerSectors, 1e12, 0, 0},
        {"a total of 0 is a full bar", 0, 0, 700, 2000, 0},
        {"an unknown total", 5, -1, 700, 0, std::nullopt},
    };
    for (const ProgressCase& each : cases) {
        EXPECT_EQ(progress::BarValue(each.done, each.total), each.bar) << each.what;
        EXPECT_EQ(progress::RemainingSeconds(each.done, each.total, each.rate), each.seconds) << each.what;
    }
    EXPECT_DOUBLE_EQ(progress::Fraction(kDualLayerBytes / 4, kDualLayerBytes), 0.25);
    // The fraction of a total of 0 is 0, although the bar for such a total is full.
    EXPECT_DOUBLE_EQ(progress::Fraction(7, 0), 0);
    EXPECT_DOUBLE_EQ(progress::Fraction(kDualLayerSectors * 2, kDualLayerSectors), 1);
}

TEST(ProgressMath, TimeLeftReadsAsMinutesAndSeconds)
{
    // Minutes are not carried into hours: 3725 is 62 x 60 + 5. Negative seconds read as zero.
    const std::pair<int64_t, const char*> cases[] = {
        {0, "00:00"},     {59, "00:59"},      {125, "02:05"},     {3725, "62:05"},
        {6000, "100:00"}, {32'768, "546:08"}, {41'728, "695:28"}, {-4, "00:00"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(progress::FormatRemaining(seconds).Ref(), QString::fromLatin1(text)) << seconds;
}

TEST(ProgressMath, WriteRatesAreKilobytesPerSecondAndSaturate)
{
    // 700 sectors in a second are 1,400 KB/s: a 1x DVD.
    EXPECT_EQ(progress::KilobytesPerSecond(700, 1'000'000), 1400u);
    // 8x DVD for a whole dual-layer disc measured over its whole time.
    EXPECT_EQ(progress::KilobytesPerSecond(kDualLayerSectors, 745'000'000), 11'204u);
    // So many sectors in one microsecond give a rate beyond 32 bits, which must stop at the
    // maximum and not wrap round.
    EXPECT_EQ(progress::KilobytesPerSecond(kDualLayerBytes, 1), std::numeric_limits<uint32_t>::max());
    EXPECT_EQ(progress::KilobytesPerSecond(0, 1'000'000), 0u);
    EXPECT_EQ(progress::KilobytesPerSecond(-5, 1'000'000), 0u);
    EXPECT_EQ(progress::KilobytesPerSecond(700, 0), 0u);
    EXPECT_EQ(progress::KilobytesPerSecond(700, -1'000'000), 0u);
}
