#include "dvdengine/remux/RateControl.h"

#include <algorithm>

namespace dvdengine::remux {

namespace {

// Sources this small get a step every few VOBUs instead of every 30.
constexpr uint64_t kSmallSourceSectors = 49'999;

}  // namespace

void RateControl::Start(uint64_t sourceSectors, uint64_t targetSectors, int32_t rows, uint64_t startSector)
{
    tableSize = rows;
    int32_t index = 0;
    if (sourceSectors > targetSectors) {
        const uint64_t t = 100 * targetSectors;
        struct Step {
            uint64_t percent;
            int32_t index;
        };
        static constexpr Step kSteps[] = {{90, 1}, {80, 2}, {70, 3}, {60, 4}, {50, 6}, {40, 8}};
        index = 12;
        for (const Step& step : kSteps)
            if (t >= step.percent * sourceSectors) {
                index = step.index;
                break;
            }
        index = index * rows / 16;
    }
    startIndex = currentIndex = index;
    average = uint64_t(index) * 10'000;
    steps = 0;
    upperBand = lowerBand = 600;
    const bool small = sourceSectors <= kSmallSourceSectors;
    countdown = small ? 10 : 60;
    interval = small ? 5 : 30;
    referenceSource = referenceOutput = startSector;
}

bool RateControlStep(RateControl& state, const RatePoint& point, uint64_t sourceSectors,
                     uint64_t targetSectors, RateEstimate* estimate)
{
    if (state.startIndex == 0)
        return false;
    if (state.countdown > 0) {
        --state.countdown;
        return false;
    }
    const uint64_t e = point.sourcePosition, f = point.outputPosition;
    const uint64_t S = sourceSectors, T = targetSectors;
    if (f <= T) {
        state.upperBand = (T - f) / 400;
        state.lowerBand = (T - f) / 100;
    } else {
        state.upperBand = state.lowerBand = 0;
    }
    // Nothing read yet, or no source moved since the reference point: the ratio that cannot be formed
    // falls back on the one that can.
    const uint64_t h = e == 0 ? f : f * S / e;
    const uint64_t sourceMoved =
        point.sourceSector > state.referenceSource ? point.sourceSector - state.referenceSource : 0;
    const uint64_t outputMoved =
        point.outputSector > state.referenceOutput ? point.outputSector - state.referenceOutput : 0;
    const uint64_t left = S > e ? S - e : 0;
    const uint64_t r = sourceMoved == 0 ? h : f + outputMoved * left / sourceMoved;
    // A target of 0 is all late phase: whatever was written is past it.
    const uint64_t m = T == 0 ? 101 : 100 * f / T;
    const bool late = m > 90;
    const uint64_t E = m <= 19 ? (h + r) / 2 : late ? h : (3 * h + r) / 4;

    state.average = (uint64_t(state.steps) * state.average + uint64_t(state.currentIndex) * 10'000) /
                    (uint64_t(state.steps) + 1);
    ++state.steps;
    state.lowerBand = std::max<uint64_t>(state.lowerBand, late ? 2'000 : 100);
    const int32_t highest = state.tableSize - 1;
    const int32_t G =
        std::clamp<int32_t>(int32_t((state.average + 5'000) / 10'000), 4, std::max(4, state.tableSize - 5));

    bool stepped = false;
    if (E + state.lowerBand < T) {
        state.currentIndex = std::max(0, state.currentIndex - 1);
        stepped = true;
    } else if (E > T + state.upperBand) {
        state.currentIndex = std::min(highest, state.currentIndex + 1);
        stepped = true;
    }
    if (late)
        state.currentIndex = std::clamp(state.currentIndex, G - 4, G + 4);
    if (stepped) {
        state.countdown = state.interval;
        state.referenceSource = point.sourceSector;
        state.referenceOutput = point.outputSector;
    } else {
        state.countdown = std::max(1, state.interval / 3);
    }
    if (estimate)
        *estimate = RateEstimate{h, r, E, late, stepped};
    return true;
}

}  // namespace dvdengine::remux
