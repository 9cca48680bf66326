/*
 * Turns 90 kHz tick durations, second counts and dates into texts, and reads a typed time back
 * into its fields. Durations and second counts are first split into an HMSF, and HMSFToString
 * alone lays that out, so its limits hold for them too. StringToHMSF goes the other way by trying
 * a fixed set of digit patterns. Dates take a separate path through Qt's time zone and locale.
 * Nothing here keeps state between calls.
 */
#include "core/types/UTimeConversion.h"

#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

#include <cstring>

namespace {

constexpr int64_t kTicksPerMinute90K = 60 * kTicksPerSecond90K;
constexpr int64_t kTicksPerHour90K = 60 * kTicksPerMinute90K;

TCFString TwoDigits(int value)
{
    return TCFString::CFPrintf("%02d", value);
}

// Whether `text` has the shape of `pattern`, in which "9" stands for a digit; the values of the digit
// groups go to `values`.
bool Matches(const char* text, const char* pattern, int* values)
{
    // Each separator opens a new group and zeroes it, so `values` needs one more element than the
    // pattern has separators: four for "99:99:99.99".
    int group = 0;
    values[0] = 0;
    for (; *pattern; ++pattern, ++text) {
        if (*pattern == '9') {
            // A text shorter than the pattern fails here or at the separator test, because its
            // closing NUL is neither, so the loop doesn't run past its end.
            if (*text < '0' || *text > '9')
                return false;
            values[group] = values[group] * 10 + (*text - '0');
        } else {
            if (*text != *pattern)
                return false;
            values[++group] = 0;
        }
    }
    return *text == 0;
}

}  // namespace

TCFString UTimeConversion::HMSFToString(const HMSF& time, bool withSeconds, bool withFrames)
{
    if (time.minutes > 59 || time.seconds > 59 || time.frames > 59)
        return {};
    TCFString text;
    // Hours appear only when not 0 and without padding: 5 minutes 7 seconds gives "05:07", an hour
    // more "1:05:07".
    if (time.hours != 0)
        text = TCFString::CFPrintf("%d:", time.hours);
    text += TwoDigits(time.minutes);
    if (withSeconds) {
        text += ":" + TwoDigits(time.seconds);
        if (withFrames)
            text += ":" + TwoDigits(time.frames);
    }
    return text;
}

TCFString UTimeConversion::SecondsToString(int32_t seconds)
{
    HMSF time;
    // 3725 gives 1 hour, 62 - 60 = 2 minutes and 5 seconds, so "1:02:05". The hours field has 8
    // bits, so the count has to be from 0 to below 256 hours.
    time.hours = static_cast<uint8_t>(seconds / 3600);
    time.minutes = static_cast<uint8_t>(seconds / 60 - seconds / 3600 * 60);
    time.seconds = static_cast<uint8_t>(seconds % 60);
    return HMSFToString(time, true, false);
}

bool UTimeConversion::StringToHMSF(const TCFString& text, HMSF& time)
{
    time = {};
    char buffer[256];
    text.CString(255, buffer);
    if (buffer[0] < '0' || buffer[0] > '9')
        return false;
    struct Form {
        const char* pattern;
        bool withHours;
    };
    // The patterns differ in length or in a separator, so a text fits at most one and their order
    // doesn't matter.
    static constexpr Form kForms[] = {{"99:99:99", true},   {"99:99:99.99", true}, {"9:99:99", true},
                                      {"9:99:99.99", true}, {"99:99", false},      {"99:99.99", false}};
    for (const Form& form : kForms) {
        int values[4] = {};
        if (!Matches(buffer, form.pattern, values))
            continue;
        // Walks the groups so that a form without hours starts at the minutes: "12:34.05" gives 12
        // minutes, 34 seconds, 5 frames. Ranges aren't checked: "75:10" gives 75 minutes, for
        // which HMSFToString returns an empty text.
        const int* at = values;
        time.hours = form.withHours ? static_cast<uint8_t>(*at++) : 0;
        time.minutes = static_cast<uint8_t>(*at++);
        time.seconds = static_cast<uint8_t>(*at++);
        time.frames = std::strchr(form.pattern, '.') ? static_cast<uint8_t>(*at) : 0;
        return true;
    }
    return false;
}

Int64 UTimeConversion::UTCDateTimeToInt64(const UTCDateTime& date)
{
    // One number in 1/65536 seconds: one second is 65536. The parts are widened before the shifts,
    // which would otherwise push their bits out.
    return int64_t(uint64_t(date.highSeconds) << 48 | uint64_t(date.lowSeconds) << 16 | date.fraction);
}

HMSF UTimeConversion::Duration90000ToHMSF(Int64 duration, Int64 ticksPerFrame)
{
    HMSF time;
    // Each remainder feeds the next smaller unit. With 3000 ticks per frame, 335295000 gives 1
    // hour, 2 minutes, 5 seconds and 45000 / 3000 = 15 frames. ticksPerFrame must be above 0, and
    // from 1500 up it keeps the frames within the 59 that HMSFToString accepts.
    time.hours = static_cast<uint8_t>(int64_t(duration / kTicksPerHour90K));
    Int64 rest = duration % kTicksPerHour90K;
    time.minutes = static_cast<uint8_t>(int64_t(rest / kTicksPerMinute90K));
    rest = rest % kTicksPerMinute90K;
    time.seconds = static_cast<uint8_t>(int64_t(rest / kTicksPerSecond90K));
    rest = rest % kTicksPerSecond90K;
    time.frames = static_cast<uint8_t>(int64_t(rest / ticksPerFrame));
    return time;
}

TCFString UTimeConversion::Duration90000ToString(Int64 duration, Int64 ticksPerFrame, bool withSeconds,
                                                 bool withFrames)
{
    return HMSFToString(Duration90000ToHMSF(duration, ticksPerFrame), withSeconds, withFrames);
}

void UTimeConversion::UTCToLocalString(const UTCDateTime& date, TCFString* dateText, TCFString* timeText,
                                       int8_t dateForm, bool withSeconds)
{
    const int64_t seconds = int64_t(uint64_t(date.highSeconds) << 32 | date.lowSeconds);
    // Qt counts from 1970, so the 1904 count 2082844800 becomes 0; earlier dates become negative.
    // The fraction of a second is dropped.
    const QDateTime when =
        QDateTime::fromSecsSinceEpoch(seconds - kSecondsFrom1904To1970, QTimeZone::utc()).toLocalTime();
    const QLocale locale = QLocale::system();
    if (dateText) {
        switch (dateForm) {
        case kShortDate: *dateText = locale.toString(when.date(), QLocale::ShortFormat); break;
        // The order of the parts is fixed here; only the names of day and month come from the
        // locale.
        case kAbbreviatedDate:
            *dateText = locale.toString(when.date(), QStringLiteral("ddd, MMM d, yyyy"));
            break;
        // kLongDate and values outside DateForm end here.
        default: *dateText = locale.toString(when.date(), QLocale::LongFormat); break;
        }
    }
    if (timeText) {
        QString format = locale.timeFormat(QLocale::ShortFormat);
        // A locale's "HH:mm" becomes "HH:mm:ss"; one that already shows seconds is left alone so
        // that they don't appear twice.
        if (withSeconds && !format.contains(u's'))
            format.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
        if (!withSeconds)
            format.remove(QStringLiteral(":ss")).remove(QStringLiteral(".ss"));
        *timeText = locale.toString(when.time(), format);
    }
}
