#pragma once

#include <cstdint>
#include <limits>

struct timeval;

// A length of time in nanoseconds.
struct AVDuration {
    int64_t nanoseconds = 0;
};

// An absolute time: nanoseconds since 1970-01-01 00:00 UTC.
class AVTimeStamp {
public:
    // The two special deadlines of AVMutex::Lock: try once, and wait as long as it takes.
    static const AVTimeStamp sNever;
    static const AVTimeStamp sForever;

    constexpr AVTimeStamp() = default;
    constexpr explicit AVTimeStamp(int64_t nanoseconds) : fNanoseconds(nanoseconds) {}
    explicit AVTimeStamp(const timeval& time);

    static AVTimeStamp Now();

    AVTimeStamp operator+(const AVDuration& duration) const;
    // Negative when the stamp lies in the past; truncated toward zero.
    int64_t MicrosecondsTill() const;
    int64_t Nanoseconds() const { return fNanoseconds; }

    friend bool operator==(const AVTimeStamp&, const AVTimeStamp&) = default;

private:
    int64_t fNanoseconds = 0;
};

inline constexpr AVTimeStamp AVTimeStamp::sNever{std::numeric_limits<int64_t>::min()};
inline constexpr AVTimeStamp AVTimeStamp::sForever{std::numeric_limits<int64_t>::max()};

// Seconds and microseconds, as a timeval holds them.
class AVTime {
public:
    AVTime() = default;
    AVTime(int32_t seconds, int32_t microseconds) : fSeconds(seconds), fMicroseconds(microseconds) {}
    static AVTime Now();

    int64_t Microseconds() const { return int64_t(fSeconds) * 1000000 + fMicroseconds; }
    // Later: the seconds decide, the microseconds only when the seconds are equal.
    bool operator>(const AVTime& other) const;

    int32_t Seconds() const { return fSeconds; }
    int32_t MicrosecondsPart() const { return fMicroseconds; }

private:
    int32_t fSeconds = 0;
    int32_t fMicroseconds = 0;
};
