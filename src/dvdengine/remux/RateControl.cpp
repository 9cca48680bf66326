#include "dvdengine/remux/RateControl.h"

#include <algorithm>

namespace dvdengine::remux {

namespace {

// A source gets about this many steps, however long it is, within these intervals: with a step only
// every 30 VOBUs a title of two minutes would get seven, too few to recover from a first guess. Until
// a measurement tells, a VOBU is taken to be about this many sectors (half a second at DVD rates).
constexpr uint64_t kStepsWanted = 48;
constexpr int32_t kLongestInterval = 30;
constexpr uint64_t kAssumedSectorsPerVobu = 256;
// The late lower band's floor, and the early one's; with a measured ladder at most this share of the
// target: on a target of a few thousand sectors the fixed floors would leave a twentieth of it unfilled.
constexpr uint64_t kLateFloor = 2'000;
constexpr uint64_t kEarlyFloor = 100;
constexpr uint64_t kLateFloorDivisor = 200;
constexpr uint64_t kEarlyFloorDivisor = 1'000;
// A sample's ratio can be this far off the rest of the source, in tenths.
constexpr uint64_t kGuardTenths = 11;
// With fewer steps than this left, a weaker rung is taken only when the measure says it still fits.
constexpr uint64_t kStepsLeftNearEnd = kStepsWanted / 3;
// A stream of fewer than kBlendVobus VOBUs is blended between two rungs, with this share of the way
// between them, in thousandths.
constexpr uint64_t kBlendMarginPermille = 940;

// The VOBUs of a ladder's fixed list that start in [from, to), and their measured output at `rung`.
struct FixedPart {
    uint64_t sectors = 0;
    uint64_t output = 0;
};

FixedPart FixedIn(const Ladder& ladder, uint64_t from, uint64_t to, int32_t rung)
{
    FixedPart part;
    for (const Ladder::Fixed& vobu : ladder.fixed)
        if (vobu.start >= from && vobu.start < to && !vobu.output.empty()) {
            part.sectors += vobu.sectors;
            part.output += vobu.output[std::min(size_t(std::max(rung, 0)), vobu.output.size() - 1)];
        }
    return part;
}

// The source still to come, from `after` on, as the ladder counts it: its sectors, or more when what
// was written so far shrank further than the measure's average, since the rest then shrinks less.
uint64_t RestOf(const RateControl& state, uint64_t sourceSectors, uint64_t after)
{
    const uint64_t rest = sourceSectors > after ? sourceSectors - after : 0;
    const uint64_t byOutput = sourceSectors > state.doneUnits ? sourceSectors - state.doneUnits : 0;
    return std::max(rest, std::min(byOutput, sourceSectors));
}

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
    TimeSteps(sourceSectors, kAssumedSectorsPerVobu);
    referenceSource = referenceOutput = startSector;
    ladder = {};
    doneUnits = unitsOutput = 0;
    blendIndex = -1;
    blendPermille = 0;
    heldStrongest = false;
}

void RateControl::TimeSteps(uint64_t sourceSectors, uint64_t sectorsPerVobu)
{
    const uint64_t vobus = sourceSectors / std::max<uint64_t>(sectorsPerVobu, 1);
    interval = int32_t(std::clamp<uint64_t>(vobus / kStepsWanted, 1, kLongestInterval));
    countdown = 2 * interval;
}

int32_t RateControl::Rungs() const
{
    return ladder.indexes.empty() ? tableSize : int32_t(ladder.indexes.size());
}

int32_t RateControl::IndexOf(int32_t rung) const
{
    return ladder.indexes.empty() ? rung : ladder.indexes[size_t(std::clamp(rung, 0, Rungs() - 1))];
}

int32_t RateControl::RungOf(int32_t index) const
{
    if (ladder.indexes.empty())
        return index;
    for (size_t rung = 0; rung < ladder.indexes.size(); ++rung)
        if (ladder.indexes[rung] >= index)
            return int32_t(rung);
    return Rungs() - 1;
}

void RateControl::UseLadder(Ladder measured, uint64_t sourceSectors, uint64_t targetSectors)
{
    if (startIndex == 0 || measured.indexes.empty() || measured.indexes.front() != 0 ||
        measured.ratios.size() != measured.indexes.size())
        return;
    ladder = std::move(measured);
    // The weakest rung whose measured output keeps within the target (the strongest when none does): the
    // steps find the rest. Not the nearest one above it: a title of a few VOBUs, or one VOBU of many GOPs
    // as some muxers write, is over before a step can take it back down.
    const uint64_t wanted = sourceSectors == 0 ? 0 : targetSectors * kLadderRatioScale / sourceSectors;
    int32_t best = Rungs() - 1;
    for (int32_t rung = 0; rung < Rungs(); ++rung)
        if (ladder.ratios[size_t(rung)] <= wanted) {
            best = rung;
            break;
        }
    const uint64_t strongest = ladder.ratios.back();
    heldStrongest = wanted < strongest + strongest / kReachSlackDivisor;
    if (heldStrongest)
        best = Rungs() - 1;
    currentIndex = IndexOf(best);
    average = uint64_t(best) * 10'000;
    doneUnits = unitsOutput = 0;
    blendIndex = -1;
    blendPermille = 0;
    if (heldStrongest)
        return;
    if (ladder.sectorsPerVobu > 0)
        TimeSteps(sourceSectors, ladder.sectorsPerVobu);
    // Between the chosen rung and the one before, by how far the wanted ratio lies between theirs, with
    // a margin for sequences that differ in size: a stream of a couple of dozen VOBUs gets a step or two
    // a second, each a whole rung, and lands short of a target between two rungs by as much as a twentieth.
    const uint64_t vobus = ladder.sectorsPerVobu > 0 ? sourceSectors / ladder.sectorsPerVobu : UINT64_MAX;
    if (best > 0 && vobus < kBlendVobus) {
        const uint64_t weaker = ladder.ratios[size_t(best - 1)], chosen = ladder.ratios[size_t(best)];
        if (weaker > chosen && wanted > chosen) {
            blendIndex = IndexOf(best - 1);
            blendPermille = uint32_t(
                std::min<uint64_t>((wanted - chosen) * kBlendMarginPermille / (weaker - chosen), 999));
        }
    }
}

bool RateControlStep(RateControl& state, const RatePoint& point, uint64_t sourceSectors,
                     uint64_t targetSectors, RateEstimate* estimate, uint64_t limit)
{
    if (state.startIndex == 0 || state.heldStrongest)
        return false;
    if (state.Measured() && point.outputEnd > state.unitsOutput) {
        const uint32_t ratio = state.ladder.ratios[size_t(state.RungOf(state.currentIndex))];
        if (ratio > 0)
            state.doneUnits += (point.outputEnd - state.unitsOutput) * kLadderRatioScale / ratio;
        state.unitsOutput = point.outputEnd;
    }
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
    const int32_t rungs = state.Rungs();
    int32_t rung = state.RungOf(state.currentIndex);
    // The VOBUs of sound still to come keep about their measured size whatever the ratio so far.
    const FixedPart ahead = FixedIn(state.ladder, e, UINT64_MAX, rung);
    // Nothing read yet, or no source moved since the reference point: the ratio that cannot be formed
    // falls back on the one that can.
    const uint64_t left = S > e ? S - e : 0;
    const uint64_t leftBody = left - std::min(left, ahead.sectors);
    const uint64_t h = e == 0 ? f : f + f * leftBody / e + ahead.output;
    const uint64_t sourceMoved =
        point.sourceSector > state.referenceSource ? point.sourceSector - state.referenceSource : 0;
    const uint64_t outputMoved =
        point.outputSector > state.referenceOutput ? point.outputSector - state.referenceOutput : 0;
    const uint64_t r = sourceMoved == 0 ? h : f + outputMoved * leftBody / sourceMoved + ahead.output;
    // A target of 0 is all late phase: whatever was written is past it.
    const uint64_t m = T == 0 ? 101 : 100 * f / T;
    const bool late = m > 90;
    const uint64_t E = m <= 19 ? (h + r) / 2 : late ? h : (3 * h + r) / 4;

    state.average =
        (uint64_t(state.steps) * state.average + uint64_t(rung) * 10'000) / (uint64_t(state.steps) + 1);
    ++state.steps;
    // A measured ladder's guard keeps the output within its limit, so there the floors may follow the
    // target; without one they stay as they are, erring on the side of shrinking.
    const bool guarded = state.Measured();
    const uint64_t lateFloor = guarded ? std::min(kLateFloor, T / kLateFloorDivisor) : kLateFloor;
    const uint64_t earlyFloor = guarded ? std::min(kEarlyFloor, T / kEarlyFloorDivisor) : kEarlyFloor;
    state.lowerBand = std::max<uint64_t>(state.lowerBand, late ? lateFloor : earlyFloor);
    const int32_t highest = rungs - 1;
    const int32_t G =
        std::clamp<int32_t>(int32_t((state.average + 5'000) / 10'000), 4, std::max(4, rungs - 5));

    // By the measured ratios, with room for the sample being off, what the output comes to when the VOBUs
    // up to the next step go at `first` and the rest at `then`. The VOBUs of sound still to come count at
    // their own measured output, the rest at the ratio of what is left of the measure without them.
    const auto projected = [&](int32_t first, int32_t then) {
        // The VOBU that takes the step is already numbered.
        const uint64_t done = std::max(f, point.outputEnd);
        const uint64_t after =
            point.sourceEnd > point.sourceSector ? e + (point.sourceEnd - point.sourceSector) : e;
        const uint64_t rest = RestOf(state, S, after);
        const uint64_t next = std::min(rest, uint64_t(state.interval + 1) * state.ladder.sectorsPerVobu);
        const auto body = [&](uint64_t sectors, int32_t at) {
            const FixedPart all = FixedIn(state.ladder, 0, UINT64_MAX, at);
            const uint64_t whole = S * state.ladder.ratios[size_t(at)] / kLadderRatioScale;
            return sectors * (whole - std::min(whole, all.output)) /
                   std::max<uint64_t>(1, S - std::min(S, all.sectors)) * kGuardTenths / 10;
        };
        const FixedPart fixedRest = FixedIn(state.ladder, after, UINT64_MAX, then);
        const uint64_t restBody = rest - std::min(rest, fixedRest.sectors);
        const uint64_t nextBody = std::min(next, restBody);
        return done + body(nextBody, first) + body(restBody - nextBody, then) +
               FixedIn(state.ladder, after, after + next, first).output +
               FixedIn(state.ladder, after + next, UINT64_MAX, then).output;
    };
    bool stepped = false;
    // A blend was chosen for a stream too short for steps to steer: a projection from a VOBU or two that
    // says it will come out small is noise, and only one that says it will pass the target moves it. So
    // is one that passes it by less than a tenth of what is still to come: eight seconds of mpeg2enc's
    // footage, whose first two VOBUs said 0.4% over, left the blend for its stronger rung, stepped to and
    // fro and filled 94% of its target.
    const bool blended = state.blendPermille > 0 && state.blendIndex >= 0;
    const uint64_t blendNoise = blended && S > 0 ? T * left / S / 10 : 0;
    if (E + state.lowerBand < T && !blended) {
        // Near its end a short stream has no steps left to take back a weaker rung that overshoots: by
        // the measure, with room for the sample being off, the weaker rung must still leave the whole
        // within the target. The ratio so far is no guide here: a stream's first VOBU, mostly one
        // picture that shrinks far, makes the rest look smaller than it is.
        const bool nearEnd =
            guarded && state.ladder.sectorsPerVobu > 0 &&
            RestOf(state, S, e) / state.ladder.sectorsPerVobu < kStepsLeftNearEnd * uint64_t(state.interval);
        const bool room = !nearEnd || rung == 0 || projected(rung - 1, rung) <= T;
        if (room) {
            rung = std::max(0, rung - 1);
            stepped = true;
        }
    } else if (E > T + std::max(state.upperBand, blendNoise)) {
        // A blend's own rung is the stronger of its two: the step leaves the blend for it.
        if (!blended)
            rung = std::min(highest, rung + 1);
        stepped = true;
    }
    if (late)
        rung = std::clamp(rung, std::max(0, G - 4), std::min(highest, G + 4));
    // The VOBUs up to the next step go at the rung chosen, the rest could still go at the strongest
    // one; by the measured ratios, with room for the sample being off, a rung after which even that
    // would pass the limit is no choice, whatever the averages say.
    bool climbed = false;
    if (limit > 0 && guarded && state.ladder.sectorsPerVobu > 0) {
        // No more than that: the last VOBU, which ends the sequence, shrinks like the rest.
        while (rung < highest && projected(rung, highest) > limit) {
            ++rung;
            climbed = stepped = true;
        }
    }
    state.currentIndex = state.IndexOf(rung);
    if (stepped)
        state.blendIndex = -1, state.blendPermille = 0;
    if (stepped) {
        state.countdown = state.interval;
        state.referenceSource = point.sourceSector;
        state.referenceOutput = point.outputSector;
    } else {
        state.countdown = std::max(1, state.interval / 3);
    }
    if (estimate)
        *estimate = RateEstimate{h, r, E, late, stepped, climbed};
    return true;
}

}  // namespace dvdengine::remux
