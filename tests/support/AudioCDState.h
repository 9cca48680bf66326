#pragma once

#include "platform/scsi/SimulatedDrive.h"

#include <cstdint>
#include <vector>

// The state of a finished audio CD in a simulated drive: tracks of the given sizes in blocks, one after
// the other from block 0.
inline platform::scsi::SimulatedState AudioCDState(const std::vector<uint64_t>& sizes)
{
    using namespace platform::scsi;
    SimulatedState disc = BlankState(MediumKind::kCdR, 359'849);
    disc.tracks.clear();
    uint64_t start = 0;
    for (const uint64_t size : sizes) {
        disc.tracks.push_back({1, start, size, start + size, SimulatedState::TrackState::kClosed, true});
        start += size;
    }
    disc.status = DiscStatus::kComplete;
    disc.written = start;
    return disc;
}
