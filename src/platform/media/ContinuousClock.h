#pragma once

// For the readers of this folder: the clock of a program or transport stream made continuous. Such a
// stream carries no index, only the time stamps its encoder or broadcaster gave it, and those may start
// again or leap ahead on the way: two recordings joined end to end, a cut in a broadcast, a recorder
// started afresh. Packets past such a jump are moved back or on, all streams alike, so that the part after
// it follows the part before as a player plays them. Other containers' clocks are believed as they stand:
// a jump in them is a gap.

#include <cstdint>
#include <limits>
#include <vector>

struct AVFormatContext;
struct AVPacket;

namespace platform::media {

class ContinuousClock {
public:
    static constexpr int64_t kNoTime = std::numeric_limits<int64_t>::min();

    ContinuousClock() = default;
    explicit ContinuousClock(const AVFormatContext* format);

    // Whether the container's clock may jump at all; its readers then keep the packets of every picture
    // and sound stream, whose ends tell where a part after a jump is to begin.
    bool MayJump() const { return fJumps; }
    // Moves the time stamps of `packet` past any jump of the clock so far. Every packet read goes
    // through here, in the container's order.
    void Mend(AVPacket& packet);
    // After a seek: what went before is no guide to the packets that follow.
    void Restart() { *this = ContinuousClock(fFormat); }
    // Where the packets mended so far end, in the library's microseconds; kNoTime before any.
    int64_t End() const { return fEnd; }

private:
    const AVFormatContext* fFormat = nullptr;
    bool fJumps = false;
    int64_t fOffset = 0;         // added to every packet's time stamps, in the library's microseconds
    int64_t fEnd = kNoTime;      // the latest end of a packet mended
    std::vector<int64_t> fLast;  // each stream's last packet time, mended
};

}  // namespace platform::media
