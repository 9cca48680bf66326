#include "dvdengine/requant/LevelChoice.h"

#include "dvdengine/requant/CMpegRdr.h"
#include "dvdengine/requant/VlcTables.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace dvdengine {
namespace {

constexpr int32_t kLargestLevel = 2047;
constexpr int kEscapeLength = 24;
// A level is reached from the best of this many candidates before it, and from any earlier one at the
// escape's length, which no run's code exceeds: the walk stays linear in dense blocks.
constexpr int kNearCandidates = 4;

// The bits of each level magnitude and run's code, sign included, in either table: the escape's for a
// pair that has none, and for every run of a magnitude past the table's, whose row is the last. A level's
// codes after each run are one row, as the walk weighs one level after several runs.
constexpr int kLengthLevels = vlc::kLevelRange + 1;
constexpr int kEscapeRow = kLengthLevels;
using LengthTable = std::array<std::array<std::array<uint8_t, 64>, kLengthLevels + 1>, 2>;
constexpr LengthTable MakeLengths()
{
    LengthTable lengths{};
    for (int table = 0; table < 2; ++table)
        for (int run = 0; run < 64; ++run) {
            for (int level = 1; level < kLengthLevels; ++level)
                lengths[size_t(table)][size_t(level)][size_t(run)] = uint8_t(vlc::PackedLength(
                    vlc::EncMPEG2RunLevel[size_t(table)][size_t(run)][size_t(vlc::kLevelRange + level)]));
            lengths[size_t(table)][kEscapeRow][size_t(run)] = kEscapeLength;
        }
    return lengths;
}
constexpr LengthTable kLengths = MakeLengths();

// The lengths of a level's codes by the run before it.
inline const uint8_t* LengthsOf(int32_t level, bool tableOne)
{
    const int32_t magnitude = level < 0 ? -level : level;
    return kLengths[tableOne ? 1 : 0][size_t(std::min(magnitude, kEscapeRow))].data();
}

// The positions of a row of eight whose flag byte is 1, as the low eight bits: each byte's flag is moved
// to its own bit by one multiplication, without carries.
inline uint64_t FlagBits(const uint8_t* flags)
{
    constexpr uint64_t kGather = 0x0102040810204080ull;
    uint64_t row;
    std::memcpy(&row, flags, sizeof row);
    return (row * kGather) >> 56;
}

}  // namespace

QLV_HOT_CLONES uint64_t ChooseLevels(const float* values, uint64_t positions, const uint8_t* weights,
                                     const float* inverseSteps, int32_t scale, bool intra, bool tableOne,
                                     int cutOff, float lambda, int32_t* levels, float* cost)
{
    // Most positions of a coarse target come to no level at all: they are found a row at a time, so that
    // only the others are walked. What a position comes to is worked out below as here.
    const float least = intra ? 0.5f : 0.75f;
    uint8_t flags[64];
    for (int p = 0; p < 64; ++p)
        flags[p] = std::fabs(values[p]) * inverseSteps[p] >= least;
    uint64_t live = 0;
    for (int row = 0; row < 8; ++row)
        live |= FlagBits(flags + 8 * row) << (8 * row);
    if (!intra && cutOff < 63)
        positions &= (uint64_t(1) << (cutOff + 1)) - 1;
    const uint64_t walked = live & positions;

    // The positions that may hold a level, with their two candidate levels and what each leaves.
    int position[64];
    int32_t candidate[64][2];
    float distortion[64][2];
    float zeros[65];  // zeros[i]: the squared error of candidates before i left at 0
    int count = 0;
    zeros[0] = 0;
    for (uint64_t mask = walked; mask != 0; mask &= mask - 1) {
        const int p = __builtin_ctzll(mask);
        const float value = values[p];
        const float magnitude = std::fabs(value);
        const float u = magnitude * inverseSteps[p];
        // Intra levels stand for multiples of the step; non-intra ones for the middle of their step,
        // with nothing between 0 and one step and a half.
        int32_t nearest = intra ? int32_t(u + 0.5f) : (u < 0.75f ? 0 : (u < 1.0f ? 1 : int32_t(u)));
        if (nearest == 0)
            continue;
        nearest = std::min(nearest, kLargestLevel);
        position[count] = p;
        for (int k = 0; k < 2; ++k) {
            const int32_t level = nearest - k;
            candidate[count][k] = value < 0 ? -level : level;
            const float error = magnitude - float(ReconstructLevel(level, weights[p], scale, intra));
            distortion[count][k] = error * error;
        }
        zeros[count + 1] = zeros[count] + magnitude * magnitude;
        ++count;
    }

    // best[i]: the least cost of everything up to candidate i with i the last level, reached from
    // from[i] (-1: the start of the block) with candidate level choice[i]. farthest[i]: the least cost
    // of having left everything after some candidate up to i at 0, and that candidate.
    float leaving[64];  // best[i] less the squared error of the candidates up to i left at 0
    float farthest[64];
    int farthestFrom[64];
    int from[64];
    int choice[64];
    const int endOfBlock = tableOne ? 4 : 2;
    const int first = intra ? 1 : 0;
    // No level at all: a non-intra block is then not coded; an intra one still ends.
    float bestEnd = zeros[count] + (intra ? lambda * float(endOfBlock) : 0.0f);
    int bestLast = -1;
    for (int i = 0; i < count; ++i) {
        // Which way is cheapest cannot be foretold: the ways are weighed without a branch.
        float best = INFINITY;  // best[i]
        int bestFrom = -1;
        int bestChoice = 0;
        const int run = position[i] - first;
        const int nearest = std::max(0, i - kNearCandidates);
        for (int k = 0; k < 2; ++k) {
            const int32_t level = candidate[i][k];
            if (level == 0)
                continue;
            const float own = zeros[i] + distortion[i][k];
            const auto consider = [&](float cost, int previous) {
                const bool cheaper = cost < best;
                best = cheaper ? cost : best;
                bestFrom = cheaper ? previous : bestFrom;
                bestChoice = cheaper ? k : bestChoice;
            };
            const uint8_t* lengths = LengthsOf(level, tableOne);
            // The first level of a non-intra block has a short code of its own for 1.
            const int bits = !intra && run == 0 && (level == 1 || level == -1) ? 2 : lengths[run];
            consider(own + lambda * float(bits), -1);
            if (i > kNearCandidates)
                consider(farthest[i - kNearCandidates - 1] + own + lambda * float(kEscapeLength),
                         farthestFrom[i - kNearCandidates - 1]);
            for (int j = nearest; j < i; ++j)
                consider(leaving[j] + own + lambda * float(lengths[position[i] - position[j] - 1]), j);
        }
        from[i] = bestFrom;
        choice[i] = bestChoice;
        leaving[i] = best - zeros[i + 1];
        if (i > 0 && farthest[i - 1] <= leaving[i]) {
            farthest[i] = farthest[i - 1];
            farthestFrom[i] = farthestFrom[i - 1];
        } else {
            farthest[i] = leaving[i];
            farthestFrom[i] = i;
        }
        const float end = best + (zeros[count] - zeros[i + 1]) + lambda * float(endOfBlock);
        if (end < bestEnd) {
            bestEnd = end;
            bestLast = i;
        }
    }
    if (cost != nullptr)
        *cost = bestEnd - zeros[count];
    uint64_t kept = 0;
    for (int i = bestLast; i >= 0; i = from[i]) {
        levels[position[i]] = candidate[i][choice[i]];
        kept |= uint64_t(1) << position[i];
    }
    return kept;
}

}  // namespace dvdengine
