/*
 * Reads the system's wall clock through gettimeofday and turns it into nanosecond stamps or pairs
 * of seconds and microseconds, so both types agree but jump when the system time is set.
 */
#include "views/gl/AVTime.h"

#include <sys/time.h>

namespace {

timeval TimeOfDay()
{
    timeval now{};
    gettimeofday(&now, nullptr);
    return now;
}

}  // namespace

// 1 s and 500000 microseconds make 1500000000 ns; the casts keep the multiplication in 64 bits.
AVTimeStamp::AVTimeStamp(const timeval& time)
    : fNanoseconds((int64_t(time.tv_sec) * 1000000 + int64_t(time.tv_usec)) * 1000)
{
}

AVTimeStamp AVTimeStamp::Now()
{
    return AVTimeStamp(TimeOfDay());
}

AVTimeStamp AVTimeStamp::operator+(const AVDuration& duration) const
{
    return AVTimeStamp(fNanoseconds + duration.nanoseconds);
}

int64_t AVTimeStamp::MicrosecondsTill() const
{
    return (fNanoseconds - Now().fNanoseconds) / 1000;
}

AVTime AVTime::Now()
{
    const timeval now = TimeOfDay();
    return AVTime(int32_t(now.tv_sec), int32_t(now.tv_usec));
}

bool AVTime::operator>(const AVTime& other) const
{
    if (fSeconds != other.fSeconds)
        return fSeconds > other.fSeconds;
    return fMicroseconds > other.fMicroseconds;
}
