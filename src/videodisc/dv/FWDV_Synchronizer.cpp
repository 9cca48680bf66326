/*
 * Turns the converter's picture and sound clocks, in seconds, into wall-clock due times by adding
 * each to an origin of its own. The two origins move together, so the distance set at construction
 * survives both Adjust and Reset.
 */
#include "videodisc/dv/FWDV_Synchronizer.h"

FWDV_Synchronizer::FWDV_Synchronizer(FWDV_Converter* converter, std::chrono::nanoseconds videoOffset,
                                     std::chrono::nanoseconds latency, std::chrono::nanoseconds audioOffset,
                                     Clock::time_point start)
    : fConverter(converter), fLatency(latency), fVideoOrigin(start + videoOffset),
      fAudioOrigin(start + videoOffset + audioOffset)
{
}

FWDV_Synchronizer::Clock::time_point FWDV_Synchronizer::From(Clock::time_point origin, double seconds)
{
    return origin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

FWDV_Synchronizer::Clock::time_point FWDV_Synchronizer::NextVideoStamp() const
{
    return From(fVideoOrigin, fConverter->GetVideoClock());
}

FWDV_Synchronizer::Clock::time_point FWDV_Synchronizer::NextAudioStamp() const
{
    return From(fAudioOrigin, fConverter->GetAudioClock());
}

double FWDV_Synchronizer::GetMinimumVideoClock(Clock::time_point now) const
{
    // Reverses NextVideoStamp, less the latency: with the origin at 10 s, a latency of 0.1 s and
    // `now` at 12 s the result is 1.9.
    return std::chrono::duration<double>(now - fLatency - fVideoOrigin).count();
}

void FWDV_Synchronizer::Adjust(std::chrono::nanoseconds delta)
{
    fVideoOrigin += delta;
    fAudioOrigin += delta;
}

double FWDV_Synchronizer::Reset(std::chrono::nanoseconds offset, Clock::time_point now, bool clearClocks)
{
    // Taken before the picture's origin moves, or the distance would be lost.
    const Clock::duration distance = fAudioOrigin - fVideoOrigin;
    fVideoOrigin = now + offset;
    fAudioOrigin = fVideoOrigin + distance;
    // The converter changes both clocks under its own lock.
    return fConverter->ResetClocks(clearClocks);
}
