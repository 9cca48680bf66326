/*
 * Checks nanosecond times and durations against fixed numbers and against the system clock.
 * Conversions to system structures, to frames and through a time base use literal values, while
 * the reading of the clock is bracketed between two system calls. The printing cases are rows of a
 * table that pass through one helper, which turns the written buffer into a string that can be
 * compared.
 */
#include "core/threads/LXTimeStamp.h"

#include <ctime>
#include <gmock/gmock.h>
#include <string>
#include <sys/time.h>

namespace {

std::string Printed(LXDuration duration, int size, int fields, int framesPerSecond)
{
    // The '#' filling makes a missing terminator visible, because the text would then run on into
    // it. At least one byte exists even for size 0, so data() points at a real element.
    std::string buffer(size_t(std::max(size, 1)), '#');
    duration.PrintSimpleLatin(buffer.data(), size, fields, framesPerSecond);
    return buffer.substr(0, buffer.find('\0'));
}

TEST(LXTimeStamp, DeadlinesAreTheExtremes)
{
    EXPECT_EQ(LXTimeStamp::sForever.Value(), 0x7FFFFFFFFFFFFFFF);
    EXPECT_EQ(uint64_t(LXTimeStamp::sNever.Value()), 0x8000000000000000u);
    EXPECT_TRUE(LXTimeStamp::sForever.IsFuture());
    EXPECT_TRUE(LXTimeStamp::sNever.IsPast());
}

TEST(LXTimeStamp, NowFollowsTheSystemClock)
{
    timeval before{};
    gettimeofday(&before, nullptr);
    const LXTimeStamp now = LXTimeStamp::Now();
    timeval after{};
    gettimeofday(&after, nullptr);
    const int64_t low = (int64_t(before.tv_sec) * 1'000'000 + before.tv_usec) * 1000;
    // gettimeofday drops what is below a microsecond, so the upper bound gets one microsecond
    // more; otherwise a stamp taken 900 ns into the same microsecond would exceed it.
    const int64_t high = (int64_t(after.tv_sec) * 1'000'000 + after.tv_usec + 1) * 1000;
    EXPECT_GE(now.Value(), low);
    EXPECT_LE(now.Value(), high);
}

TEST(LXTimeStamp, ConvertsToSystemTimes)
{
    timespec spec{};
    LXTimeStamp(12'345'678'901).MakeTimespec(&spec);
    EXPECT_EQ(spec.tv_sec, 12);
    EXPECT_EQ(spec.tv_nsec, 345'678'901);
    timeval value{};
    LXDuration(12'345'678'901).MakeTimeval(&value);
    EXPECT_EQ(value.tv_sec, 12);
    // The last 901 ns are cut off, not rounded up to 345'679.
    EXPECT_EQ(value.tv_usec, 345'678);
    EXPECT_EQ(LXDuration::Hertz(25).Value(), 40'000'000);
    EXPECT_EQ(LXDuration::Frames(3, 30).Value(), 100'000'000);
}

TEST(LXTimeStamp, TimeBaseConvertsBothWays)
{
    const LXTimeBase base(LXTimeStamp(5'000'000'000), LXDuration(1000));
    EXPECT_DOUBLE_EQ(base.To(LXTimeStamp(5'000'002'000)), 2.0);
    // The fraction survives: 2.9 units of 1000 ns are 2900 ns after the origin, not 2000.
    EXPECT_EQ(base.From(2.9).Value(), 5'000'002'900);
}

struct DurationText {
    int64_t seconds;
    int64_t extraNanoseconds;
    int size;
    int fields;
    int framesPerSecond;
    const char* text;
};

TEST(LXTimeStamp, PrintsDurations)
{
    const DurationText cases[] = {
        {3723, 0, 32, 0x0E, 30, "1:02:03"},
        {5, 0, 32, 0x0E, 30, "0:00:05"},
        {125, 0, 32, 0x46, 0, "2m05s"},
        {125, 0, 1, 0x46, 0, ""},
        {125, 0, 3, 0x46, 0, "2m"},
        {3723, 0, 32, 0x06, 0, "62:03"},             // hours carried into minutes
        {90061, 0, 32, 0x1E, 0, "1:01:01:01"},       // days, padded from the second field on
        {61, 500'000'000, 32, 0x07, 30, "1:01:15"},  // frames from the remainder
        {61, 500'000'000, 32, 0x03, 30, "61:15"},    // minutes carried into seconds
        {2, 0, 32, 0x01, 25, "50"},                  // seconds carried into frames
        {5, 0, 32, 0x86, 0, "00:05"},                // the first field padded too
        {42, 0, 32, 0x02, 0, "42"},
    };
    for (const DurationText& c : cases) {
        const LXDuration d(c.seconds * LXDuration::kNanosPerSecond + c.extraNanoseconds);
        EXPECT_EQ(Printed(d, c.size, c.fields, c.framesPerSecond), c.text) << c.text;
    }
}

TEST(LXTimeStamp, PrintsNothingIntoNoBuffer)
{
    char byte = '#';
    // With size 0 not even a terminator may be written.
    LXDuration::Seconds(5).PrintSimpleLatin(&byte, 0, 0x46, 0);
    EXPECT_EQ(byte, '#');
}

}  // namespace
