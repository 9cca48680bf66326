#pragma once

#include <cstdint>

// The re-muxer's rate control: every few VOBUs it compares the output written with the source read and
// moves the coding index of the re-quantiser so that the whole output ends near its target.
namespace dvdengine::remux {

struct RateControl {
    int32_t startIndex = 0;  // 0: nothing is re-quantised and no step is ever taken
    int32_t currentIndex = 0;
    int32_t tableSize = 16;
    uint64_t average = 0;  // running average of the index x 10,000
    uint32_t steps = 0;
    uint64_t upperBand = 600;  // dead bands in sectors
    uint64_t lowerBand = 600;
    int32_t countdown = 60;  // VOBUs left before the next step
    int32_t interval = 30;
    uint64_t referenceSource = 0;  // source and output sector of the VOBU at the last step
    uint64_t referenceOutput = 0;

    // The starting index for a source of `sourceSectors` that must fit `targetSectors` (with a table of
    // `tableSize` rows), and the timing that suits the source's size.
    void Start(uint64_t sourceSectors, uint64_t targetSectors, int32_t tableSize, uint64_t startSector);
};

// What one finished VOBU tells the rate control.
struct RatePoint {
    uint64_t sourcePosition = 0;  // e: source sectors read before its navigation pack
    uint64_t outputPosition = 0;  // f: output sectors assigned before it
    uint64_t sourceSector = 0;    // its navigation pack's source and output sector
    uint64_t outputSector = 0;
};

// Estimates of one step, for the log and the tests.
struct RateEstimate {
    uint64_t whole = 0;     // h: output if the ratio so far holds
    uint64_t recent = 0;    // r: output if the ratio since the reference point holds
    uint64_t estimate = 0;  // E
    bool latePhase = false;
    bool stepped = false;  // the index moved, or would have but for its limits
};

// Runs the control for one finished VOBU. False while it counts down; true when it looked at the output,
// after which the (possibly unchanged) index is to be given to the re-quantiser.
bool RateControlStep(RateControl& state, const RatePoint& point, uint64_t sourceSectors,
                     uint64_t targetSectors, RateEstimate* estimate = nullptr);

}  // namespace dvdengine::remux
