#pragma once

// For the readers of this folder: where each decoded frame of a sound goes, by its time stamp. A sound's
// frames are laid end to end while their stamps agree with the count of samples, give or take the
// rounding of the container's time base; where a stamp lies further ahead, the gap is silence, as long as
// it lasts (a Matroska file whose sound packets jump a second); where it lies behind, the overlap is
// dropped (packets that a join's edit list trims to a sample or two). All in frames of the output rate.

#include <cstdint>
#include <limits>

namespace platform::media {

class SoundClock {
public:
    static constexpr int64_t kNoStamp = std::numeric_limits<int64_t>::min();

    SoundClock() = default;
    // For stamps in `timeBase` seconds a tick, read at `rate` frames a second.
    SoundClock(double timeBase, int32_t rate);

    struct Place {
        int64_t at = 0;       // the first frame's own place (its stamp, else 0); later frames' too
        int64_t silence = 0;  // to give before the frame
        int64_t drop = 0;     // of the frame's own output frames, from its start
    };
    // The place of the next decoded frame, stamped at `stamp` (output frames; kNoStamp for none) and
    // lasting `length` output frames.
    Place Next(int64_t stamp, double length);
    // After a seek: the next frame is a first one again.
    void Restart() { fStarted = false; }

private:
    int64_t fSlack = 0;
    bool fStarted = false;
    double fExpected = 0;  // where the next frame begins if it follows the last without a gap
};

}  // namespace platform::media
