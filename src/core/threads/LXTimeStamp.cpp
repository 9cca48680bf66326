#include "core/threads/LXTimeStamp.h"

#include <cmath>
#include <ctime>
#include <string>
#include <sys/time.h>

LXTimeBase LXMicrosecondsTimeBase::sTimeBase;
LXTimeBase LXCFAbsoluteTimeTimeBase::sTimeBase;

LXTimeStamp LXTimeStamp::Now()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return LXTimeStamp(int64_t(now.tv_sec) * LXDuration::kNanosPerSecond + now.tv_nsec);
}

LXTimeStamp LXTimeStamp::SecondsFromNow(const long long& n)
{
    return FromNow(LXDuration::Seconds(n));
}

LXTimeStamp LXTimeStamp::MillisecondsFromNow(const long long& n)
{
    return FromNow(LXDuration::Milliseconds(n));
}

LXTimeStamp LXTimeStamp::MicrosecondsFromNow(const long long& n)
{
    return FromNow(LXDuration::Microseconds(n));
}

LXTimeStamp LXTimeStamp::FromNow(const LXDuration& d)
{
    return Now() + d;
}

bool LXTimeStamp::IsFuture() const
{
    return *this > Now();
}

bool LXTimeStamp::IsPast() const
{
    return *this < Now();
}

LXDuration LXTimeStamp::Till() const
{
    return *this - Now();
}

void LXTimeStamp::MakeTimespec(timespec* out) const
{
    out->tv_sec = time_t(fValue / LXDuration::kNanosPerSecond);
    out->tv_nsec = long(fValue % LXDuration::kNanosPerSecond);
}

void LXDuration::MakeTimeval(timeval* out) const
{
    out->tv_sec = time_t(fValue / kNanosPerSecond);
    out->tv_usec = suseconds_t((fValue % kNanosPerSecond) / 1000);
}

double LXTimeBase::To(const LXTimeStamp& stamp) const
{
    return double((stamp - fOrigin).Value()) / double(fUnit.Value());
}

LXTimeStamp LXTimeBase::From(const double& value) const
{
    return fOrigin + LXDuration(int64_t(double(fUnit.Value()) * value));
}

namespace {

int DecimalDigits(int64_t value)
{
    int digits = 1;
    for (; value >= 10; value /= 10)
        ++digits;
    return digits;
}

// Appends to a fixed buffer, keeping one byte for the terminating zero.
class BoundedText {
public:
    BoundedText(char* buffer, int size) : fBuffer(buffer), fSize(size) {}
    ~BoundedText() { fBuffer[fLength] = 0; }

    void Append(char c)
    {
        if (fLength < fSize - 1)
            fBuffer[fLength++] = c;
    }
    void AppendDigits(int64_t value, int width)
    {
        std::string digits = std::to_string(value);
        if (int(digits.size()) < width)
            digits.insert(0, width - digits.size(), '0');
        for (char c : digits.substr(digits.size() - width))
            Append(c);
    }

private:
    char* fBuffer = nullptr;
    int fSize = 0;
    int fLength = 0;
};

}  // namespace

void LXDuration::PrintSimpleLatin(char* buffer, int size, int fields, int framesPerSecond) const
{
    if (size <= 0)
        return;
    BoundedText text(buffer, size);
    double rest = double(fValue);
    if (rest < 0) {
        text.Append('-');
        rest = -rest;
    }
    constexpr double kSecond = 1e9;
    const double days = std::floor(rest / (86400 * kSecond));
    rest -= days * 86400 * kSecond;
    const double hours = std::floor(rest / (3600 * kSecond));
    rest -= hours * 3600 * kSecond;
    const double minutes = std::floor(rest / (60 * kSecond));
    rest -= minutes * 60 * kSecond;
    const double seconds = std::floor(rest / kSecond);

    struct Field {
        int bit;
        int64_t value;
        int64_t maximum;
        char letter;
    };
    Field table[] = {
        {kFieldDays, int64_t(days), 365, 'd'},      {kFieldHours, int64_t(hours), 24, 'h'},
        {kFieldMinutes, int64_t(minutes), 60, 'm'}, {kFieldSeconds, int64_t(seconds), 60, 's'},
        {kFieldFrames, 0, framesPerSecond, 'f'},
    };
    // A unit that is not printed is carried into the next smaller one.
    const int64_t carry[] = {24, 60, 60, framesPerSecond};
    for (int i = 0; i < 4; ++i) {
        if (!(fields & table[i].bit))
            table[i + 1].value += table[i].value * carry[i];
    }
    if (framesPerSecond > 0)
        table[4].value +=
            int64_t(std::floor((rest - seconds * kSecond) / double(Hertz(framesPerSecond).Value())));

    bool printed = false;
    for (const Field& field : table) {
        if (!(fields & field.bit) || (field.bit == kFieldFrames && framesPerSecond <= 0))
            continue;
        const int width =
            printed || (fields & kPadFirstField) ? DecimalDigits(field.maximum) : DecimalDigits(field.value);
        if (printed && !(fields & kUnitLetters))
            text.Append(':');
        text.AppendDigits(field.value, width);
        if (fields & kUnitLetters)
            text.Append(field.letter);
        printed = true;
    }
}
