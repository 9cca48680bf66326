#pragma once

// The time bases with which a DV player decides when a decoded picture or sound buffer is due: each
// ties the converter's clock (seconds of the tape) to the wall clock, at the wall clock's own rate.

#include "videodisc/dv/FWDV_Converter.h"

#include <chrono>

class FWDV_Synchronizer {
public:
    using Clock = std::chrono::steady_clock;

    // The picture's origin is `start` + `videoOffset`, the sound's `audioOffset` after it.
    FWDV_Synchronizer(FWDV_Converter* converter, std::chrono::nanoseconds videoOffset,
                      std::chrono::nanoseconds latency, std::chrono::nanoseconds audioOffset,
                      Clock::time_point start);

    // When the converter's next picture (sound) falls due.
    Clock::time_point NextVideoStamp() const;
    Clock::time_point NextAudioStamp() const;
    // The earliest picture clock that may be shown at `now`: drawing runs `latency` behind.
    double GetMinimumVideoClock(Clock::time_point now) const;
    // Moves both origins.
    void Adjust(std::chrono::nanoseconds delta);
    // The picture's origin becomes now + offset, the sound's keeps its distance. With `clearClocks`
    // both converter clocks become 0; otherwise the smaller is taken from both. The lead that remains.
    double Reset(std::chrono::nanoseconds offset, Clock::time_point now, bool clearClocks);

    Clock::time_point GetVideoOrigin() const { return fVideoOrigin; }
    Clock::time_point GetAudioOrigin() const { return fAudioOrigin; }

private:
    static Clock::time_point From(Clock::time_point origin, double seconds);

    FWDV_Converter* fConverter = nullptr;
    std::chrono::nanoseconds fLatency{0};
    Clock::time_point fVideoOrigin{};
    Clock::time_point fAudioOrigin{};
};
