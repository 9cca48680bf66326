#pragma once

#include <cstdint>

namespace dvdengine {

// The value an MPEG-2 level stands for at a matrix weight and quantiser scale, as a decoder reconstructs
// it before saturation and mismatch control.
inline int32_t ReconstructLevel(int32_t level, int32_t weight, int32_t scale, bool intra)
{
    const int32_t doubled = intra ? 2 * level : 2 * level + (level > 0) - (level < 0);
    return doubled * weight * scale / 32;
}

// Chooses the MPEG-2 levels of one block that cost least in squared error plus `lambda` times the bits
// of their codes, for coefficient `values` in scan order (what the levels are to stand for, in the
// units a decoder reconstructs), at the target's `scale` and matrix `weights` (scan order too). Only the
// scan positions of `positions` may get a level; for a non-intra block none past `cutOff`. For each
// position the nearest level and the one below it are weighed, and each level against the run of zeros
// it ends and the one it begins, up to the end of block: a small level far down the scan, whose run
// costs more bits than the error it saves, is left out, as is an isolated one that would lengthen the
// block. Writes the chosen levels at their scan positions of `levels` and returns the positions that got
// one. `cost`, when given, receives their squared error plus lambda times their bits, end of block
// included, less the squared error of leaving every position at 0: that is the same at every scale, so
// that the costs of one block at two scales compare.
// `tableOne` is the intra VLC format's table; the DC of an intra block is never a position here.
// `inverseSteps` holds, in scan order, 16 / (weight x scale): the levels a unit of value comes to.
// The values, weights and steps are in scan order so that the positions worth a walk are found a row of
// positions at a time, in the order the walk takes them.
uint64_t ChooseLevels(const float* values, uint64_t positions, const uint8_t* weights,
                      const float* inverseSteps, int32_t scale, bool intra, bool tableOne, int cutOff,
                      float lambda, int32_t* levels, float* cost = nullptr);

}  // namespace dvdengine
