#include "platform/media/SoundClock.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace platform::media {

namespace {

// A container's time stamps are rounded to its time base (a millisecond in Matroska): frames that
// follow one another may stray from the count of samples by a tick or two. More than that, and never
// less than this, is a gap or an overlap in the sound itself.
constexpr double kLeastSlackSeconds = 0.005;
constexpr int kSlackTicks = 2;

}  // namespace

SoundClock::SoundClock(double timeBase, int32_t rate)
    : fSlack(std::llround(std::max(kLeastSlackSeconds, kSlackTicks * timeBase) * rate))
{
}

SoundClock::Place SoundClock::Next(int64_t stamp, double length)
{
    Place place;
    if (!fStarted || stamp == kNoStamp) {
        place.at = fStarted ? std::llround(fExpected) : stamp == kNoStamp ? 0 : stamp;
        fExpected = double(place.at) + length;
        fStarted = true;
        return place;
    }
    // Within the slack the samples are counted on, so that rounded time stamps add no clicks.
    const int64_t stray = stamp - std::llround(fExpected);
    place.at = stamp;
    if (std::abs(stray) <= fSlack) {
        place.at = std::llround(fExpected);
        fExpected += length;
        return place;
    }
    fExpected = double(stamp) + length;
    if (stray < 0)
        place.drop = -stray;
    else
        place.silence = stray;
    return place;
}

}  // namespace platform::media
