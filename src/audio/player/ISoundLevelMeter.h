#pragma once

#include <cstdint>

// What a sound player tells a level meter attached to it; the window layer's meters implement it.
class ISoundLevelMeter {
public:
    static constexpr int32_t kMaxChannels = 10;

    virtual ~ISoundLevelMeter() = default;
    // Per channel, the largest magnitude since the last call (full scale 2^31 - 1) and the run of
    // clipped samples; on the main thread.
    virtual void VUMeterTime(const int32_t* peaks, const int32_t* clipRuns, int32_t channels) = 0;
    // The player is going: forget it without detaching.
    virtual void PlayerDied() = 0;
};
