#pragma once

#include <cstdint>
#include <vector>

// The re-muxer's rate control: every few VOBUs it compares the output written with the source read and
// moves the coding index of the re-quantiser so that the whole output ends near its target.
namespace dvdengine::remux {

// The unit of a ladder's ratios: output sectors per source sector, in millionths.
constexpr uint64_t kLadderRatioScale = 1'000'000;

// How near its strongest rung the control's steps can bring a copy: within this part of the rung's
// measured output. Its steps go between rungs as it goes, and it cannot hold the strongest all through
// a short stream. A target nearer than that is copied at the strongest rung throughout, which comes to
// the rung's measured output itself.
constexpr uint64_t kReachSlackDivisor = 20;

// A stream of fewer VOBUs than this is over before a step can steer it: it is blended between two rungs
// instead (RateControl::blendIndex).
constexpr uint64_t kBlendVobus = 48;

// The coding indexes the control steps through, weakest first. How much an index shrinks depends on
// the pictures: on grainy footage a low index with a strong cut-off can shrink more than the index
// after it. A measured ladder keeps only the indexes that give less than every index before them, so
// that a step up always shrinks and a step down always grows.
struct Ladder {
    // VOBUs that keep most of their size at every rung (sound past the pictures), measured one by one.
    struct Fixed {
        uint64_t start = 0;  // its first source sector, counted as a rate point's `sourcePosition`
        uint64_t sectors = 0;
        std::vector<uint64_t> output;  // rung -> its output, as measured
    };

    std::vector<int32_t> indexes;  // rung -> coding index; rung 0 is index 0
    std::vector<uint32_t> ratios;  // rung -> output per source sector in kLadderRatioScale, as measured
    uint64_t sectorsPerVobu = 0;   // of the source, as measured; 0 when not known
    std::vector<Fixed> fixed;      // in the source's order
};

struct RateControl {
    int32_t startIndex = 0;  // 0: nothing is re-quantised and no step is ever taken
    int32_t currentIndex = 0;
    int32_t tableSize = 16;
    uint64_t average = 0;  // running average of the rung x 10,000 (the index, without a ladder)
    uint32_t steps = 0;
    uint64_t upperBand = 600;  // dead bands in sectors
    uint64_t lowerBand = 600;
    int32_t countdown = 60;  // VOBUs left before the next step
    int32_t interval = 30;
    uint64_t referenceSource = 0;  // source and output sector of the VOBU at the last step
    uint64_t referenceOutput = 0;
    Ladder ladder;  // empty: every index of the table, one after the other
    // With a ladder: the output so far in source sectors of the measure's average, each VOBU's output
    // divided by the measured ratio of the rung it went at, and the output counted in it. A stream's
    // first VOBU, mostly one picture that shrinks far, counts for less than its sectors: the rest of the
    // stream then has more to give than its sectors say.
    uint64_t doneUnits = 0;
    uint64_t unitsOutput = 0;
    // A stream of a few VOBUs, or one VOBU of many GOPs as some muxers write, is over before a step can
    // be taken: its sequences then go at the index chosen and, this many in a thousand of them, at the
    // weaker index of the rung before, so that it comes between the two rungs' sizes. -1: none.
    int32_t blendIndex = -1;
    uint32_t blendPermille = 0;
    // The target is within the control's slack of the ladder's strongest rung: the stream goes at that
    // rung throughout and no step is taken.
    bool heldStrongest = false;

    // The starting index for a source of `sourceSectors` that must fit `targetSectors` (with a table of
    // `tableSize` rows), and the timing that suits the source's size.
    void Start(uint64_t sourceSectors, uint64_t targetSectors, int32_t tableSize, uint64_t startSector);
    // Steps through a measured ladder from now on, starting on the weakest rung whose measured output
    // is within `targetSectors`, and times the steps by the source's measured VOBUs, so that a short
    // source gets as many steps as a long one; a target within kReachSlackDivisor of the strongest
    // rung's output holds that rung instead. No effect when nothing is to shrink.
    void UseLadder(Ladder measured, uint64_t sourceSectors, uint64_t targetSectors);
    // A step about every 48th of the source's VOBUs, at most every 30th; the first after two intervals.
    void TimeSteps(uint64_t sourceSectors, uint64_t sectorsPerVobu);
    // Steps through a measured ladder, whose guard keeps the output within its limit.
    bool Measured() const { return !ladder.ratios.empty(); }

    int32_t Rungs() const;
    int32_t IndexOf(int32_t rung) const;
    int32_t RungOf(int32_t index) const;
};

// What one finished VOBU tells the rate control.
struct RatePoint {
    uint64_t sourcePosition = 0;  // e: source sectors read before its navigation pack
    uint64_t outputPosition = 0;  // f: output sectors assigned before it
    uint64_t sourceSector = 0;    // its navigation pack's source and output sector
    uint64_t outputSector = 0;
    // Past the VOBU: the source sector of the navigation pack after it and the output sectors assigned
    // with it; 0 when not known.
    uint64_t sourceEnd = 0;
    uint64_t outputEnd = 0;
};

// Estimates of one step, for the log and the tests.
struct RateEstimate {
    uint64_t whole = 0;     // h: output if the ratio so far holds
    uint64_t recent = 0;    // r: output if the ratio since the reference point holds
    uint64_t estimate = 0;  // E
    bool latePhase = false;
    bool stepped = false;  // the index moved, or would have but for its limits
    bool guarded = false;  // the rest of the source would not have fitted `limit` at the current rung
};

// Runs the control for one finished VOBU. False while it counts down; true when it looked at the output,
// after which the (possibly unchanged) index is to be given to the re-quantiser. `limit`, when not 0, is
// what the output must not pass: with a measured ladder, a rung whose measured output would take the
// rest of the source past it is left at once for one that keeps within it.
bool RateControlStep(RateControl& state, const RatePoint& point, uint64_t sourceSectors,
                     uint64_t targetSectors, RateEstimate* estimate = nullptr, uint64_t limit = 0);

}  // namespace dvdengine::remux
