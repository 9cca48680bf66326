#pragma once

#include <compare>
#include <cstdint>
#include <limits>

struct timespec;
struct timeval;

// A length of time in nanoseconds.
class LXDuration {
public:
    constexpr LXDuration() = default;
    constexpr explicit LXDuration(int64_t nanoseconds) : fValue(nanoseconds) {}

    // The period of a frequency.
    static constexpr LXDuration Hertz(const int& n) { return LXDuration(kNanosPerSecond / n); }
    static constexpr LXDuration Frames(const int& count, const int& rate)
    {
        return LXDuration(int64_t(count) * kNanosPerSecond / rate);
    }
    static constexpr LXDuration Seconds(int64_t n) { return LXDuration(n * kNanosPerSecond); }
    static constexpr LXDuration Milliseconds(int64_t n) { return LXDuration(n * 1'000'000); }
    static constexpr LXDuration Microseconds(int64_t n) { return LXDuration(n * 1000); }

    constexpr int64_t Value() const { return fValue; }
    void MakeTimeval(timeval* out) const;

    // Writes the duration as "1:02:03" or "2m05s" into `buffer`, always terminated; `fields` selects
    // days, hours, minutes, seconds and frames (kFieldDays ... kFieldFrames), unit letters and padding.
    void PrintSimpleLatin(char* buffer, int size, int fields, int framesPerSecond) const;

    static constexpr int kFieldFrames = 0x01;
    static constexpr int kFieldSeconds = 0x02;
    static constexpr int kFieldMinutes = 0x04;
    static constexpr int kFieldHours = 0x08;
    static constexpr int kFieldDays = 0x10;
    static constexpr int kUnitLetters = 0x40;
    static constexpr int kPadFirstField = 0x80;

    constexpr auto operator<=>(const LXDuration&) const = default;
    constexpr LXDuration operator+(LXDuration other) const { return LXDuration(fValue + other.fValue); }
    constexpr LXDuration operator-(LXDuration other) const { return LXDuration(fValue - other.fValue); }

    static constexpr int64_t kNanosPerSecond = 1'000'000'000;

private:
    int64_t fValue = 0;
};

// A point in time: nanoseconds since 1 January 1970 00:00 UTC. Two values are deadlines rather than
// times: sForever never comes (wait without limit) and sNever has always passed (do not wait at all).
class LXTimeStamp {
public:
    constexpr LXTimeStamp() = default;
    constexpr explicit LXTimeStamp(int64_t nanoseconds) : fValue(nanoseconds) {}

    static const LXTimeStamp sForever;
    static const LXTimeStamp sNever;

    static LXTimeStamp Now();
    static LXTimeStamp SecondsFromNow(const long long& n);
    static LXTimeStamp MillisecondsFromNow(const long long& n);
    static LXTimeStamp MicrosecondsFromNow(const long long& n);
    static LXTimeStamp FromNow(const LXDuration& d);

    bool IsFuture() const;
    bool IsPast() const;
    // The time left until this stamp.
    LXDuration Till() const;
    void MakeTimespec(timespec* out) const;

    constexpr int64_t Value() const { return fValue; }
    constexpr auto operator<=>(const LXTimeStamp&) const = default;
    constexpr LXTimeStamp operator+(LXDuration d) const { return LXTimeStamp(fValue + d.Value()); }
    constexpr LXDuration operator-(LXTimeStamp other) const { return LXDuration(fValue - other.fValue); }

private:
    int64_t fValue = 0;
};

inline constexpr LXTimeStamp LXTimeStamp::sForever{std::numeric_limits<int64_t>::max()};
inline constexpr LXTimeStamp LXTimeStamp::sNever{std::numeric_limits<int64_t>::min()};

// Converts between time stamps and another clock that counts `unit` nanoseconds from `origin`.
class LXTimeBase {
public:
    constexpr LXTimeBase() = default;
    constexpr LXTimeBase(LXTimeStamp origin, LXDuration unit) : fOrigin(origin), fUnit(unit) {}

    double To(const LXTimeStamp& stamp) const;
    LXTimeStamp From(const double& value) const;

    LXTimeStamp Origin() const { return fOrigin; }
    LXDuration Unit() const { return fUnit; }

private:
    LXTimeStamp fOrigin{0};
    LXDuration fUnit{1000};
};

// The monotonic microsecond clock (UXThread::Microseconds).
struct LXMicrosecondsTimeBase {
    static LXTimeBase sTimeBase;
};

// Seconds since 1 January 2001 00:00 UTC, the clock of absolute times (UXThread::AbsoluteTime).
struct LXCFAbsoluteTimeTimeBase {
    static LXTimeBase sTimeBase;
};
