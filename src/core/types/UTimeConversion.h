#pragma once

#include "core/types/Int64.h"
#include "core/types/TCFString.h"
#include "core/types/UTCDateTime.h"

#include <cstdint>

// A time of day or a duration in video frames.
struct HMSF {
    uint8_t hours = 0;
    uint8_t minutes = 0;
    uint8_t seconds = 0;
    uint8_t frames = 0;
    friend bool operator==(const HMSF&, const HMSF&) = default;
};

// MPEG system-clock ticks.
constexpr int64_t kTicksPerSecond90K = 90000;

class UTimeConversion {
public:
    enum DateForm : int8_t { kShortDate = 0, kLongDate = 1, kAbbreviatedDate = 2 };

    // [H:]MM[:SS[:FF]]; empty when minutes, seconds or frames are above 59. Frames need seconds.
    static TCFString HMSFToString(const HMSF& time, bool withSeconds, bool withFrames);
    static TCFString SecondsToString(int32_t seconds);
    // Reads HH:MM:SS, H:MM:SS or MM:SS, each optionally with .FF; false (and all fields 0) otherwise.
    static bool StringToHMSF(const TCFString& text, HMSF& time);
    static Int64 UTCDateTimeToInt64(const UTCDateTime& date);
    static HMSF Duration90000ToHMSF(Int64 duration, Int64 ticksPerFrame);
    static TCFString Duration90000ToString(Int64 duration, Int64 ticksPerFrame, bool withSeconds,
                                           bool withFrames);
    // The local date and time texts of the user's locale; a null pointer skips that text.
    static void UTCToLocalString(const UTCDateTime& date, TCFString* dateText, TCFString* timeText,
                                 int8_t dateForm, bool withSeconds);
};
