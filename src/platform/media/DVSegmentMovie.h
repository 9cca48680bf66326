#pragma once

// A captured DV file whose sound changes format part-way, rewritten as a QuickTime movie in which each
// run of one sound format has its own DV video track and its own PCM sound track at that run's rate,
// the runs following each other in time. The DV frames are copied as they are.

#include <cstdint>
#include <string>
#include <vector>

namespace platform::media {

struct DVSegment {
    int64_t offset = 0;      // the run's first byte in the file
    int64_t length = 0;      // its bytes; a last partial frame is left out
    int32_t sampleRate = 0;  // the rate its sound track is given
};

// Writes `target` (never `source`); on any failure nothing is left at `target`. kErrParam for no runs,
// a run outside the file or one whose frames record another sound rate; kErrNotAMovie when the bytes
// are no DV; the file's error code.
int32_t WriteSegmentedDVMovie(const std::string& source, const std::vector<DVSegment>& segments,
                              const std::string& target);

}  // namespace platform::media
