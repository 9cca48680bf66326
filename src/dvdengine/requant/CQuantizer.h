#pragma once

#include "dvdengine/requant/MpegRecords.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace dvdengine {

// Quantiser scale of each quantiser scale code: row 0 linear (q scale type 0), row 1 non-linear.
extern const int32_t DecQuantScaleCode[2][32];
// The code of a quantiser scale 0..112 (six zero entries follow): row 0 linear, row 1 non-linear.
extern const std::array<std::array<int32_t, 119>, 2> QuantScaleLookup;
// Additions to the intra quantiser matrix, natural order, by intra matrix selector 0..8.
extern const std::array<std::array<uint8_t, 64>, 9> g_AddQuantMatrixIntra;
// The default intra matrix, natural order, and the default non-intra matrix.
extern const uint8_t g_IntraQuantMatrix[64];
extern const uint8_t g_NonIntraQuantMatrix[64];

// The coded levels of a block of 64 (the bits of `coded`), each made |level| x numerator / denominator
// truncated toward zero, keeping its sign, for |level| x numerator below 2^18 and a denominator of 1 to
// 112; the other positions keep what they hold. Returns `coded` without the levels that became 0. All
// 64 positions are worked eight at a time in vector lanes, with no branch on the levels: the quotient
// through a float reciprocal is off by at most one and is corrected exactly.
inline uint64_t ScaleCodedLevels(int32_t* levels, uint64_t coded, int32_t numerator, int32_t denominator)
{
    using Lanes = int32_t __attribute__((vector_size(32)));
    using UnsignedLanes = uint32_t __attribute__((vector_size(32)));
    using FloatLanes = float __attribute__((vector_size(32)));
    constexpr int kLanes = 8;
    const float reciprocal = 1.0f / float(denominator);
    const UnsignedLanes laneBits = {1, 2, 4, 8, 16, 32, 64, 128};
    // Each lane's vanished levels, a byte for each of four vectors: two sums over the lanes where one for
    // each vector took a chain of shuffles each.
    UnsignedLanes vanished[2] = {};
    for (int v = 0; v < 64 / kLanes; ++v) {
        Lanes level;
        std::memcpy(&level, levels + v * kLanes, sizeof level);
        const Lanes sign = level >> 31;
        // Unsigned, since the lanes of uncoded positions hold whatever they held and may overflow.
        const UnsignedLanes product = (UnsignedLanes)((level ^ sign) - sign) * uint32_t(numerator);
        Lanes quotient =
            __builtin_convertvector(__builtin_convertvector((Lanes)product, FloatLanes) * reciprocal, Lanes);
        const Lanes rest = (Lanes)(product - (UnsignedLanes)quotient * uint32_t(denominator));
        quotient += rest < 0;             // a comparison gives -1 where it holds: one too large
        quotient -= rest >= denominator;  // one too small
        const UnsignedLanes mask =
            ((UnsignedLanes{} + uint32_t(coded >> (v * kLanes) & 0xFF)) & laneBits) != 0;
        const Lanes result = mask ? (quotient ^ sign) - sign : level;
        std::memcpy(levels + v * kLanes, &result, sizeof result);
        const UnsignedLanes gone = (UnsignedLanes)(quotient == 0) & mask & laneBits;
        vanished[v / 4] |= gone << (v % 4 * kLanes);
    }
    uint32_t halves[2] = {};
    for (int half = 0; half < 2; ++half)
        for (int lane = 0; lane < kLanes; ++lane)
            halves[half] |= vanished[half][lane];
    return coded & ~(uint64_t(halves[1]) << 32 | halves[0]);
}

// The re-quantisation settings and the mapping of a source quantiser scale code to the code written.
// A coding level is an offset added to the quantisation: one code step in the linear scale, two scale
// units in the non-linear one.
class CQuantizer {
public:
    CQuantizer() = default;
    virtual ~CQuantizer() = default;

    void SetCodingLevelIFrame(uint8_t level) { fLevel[0] = level; }
    void SetCodingLevelPFrame(uint8_t level) { fLevel[1] = level; }
    void SetCodingLevelBFrame(uint8_t level) { fLevel[2] = level; }
    void SetCodingLevelDFrame(uint8_t level) { fLevel[3] = level; }
    uint8_t GetCodingLevel(PictCodingType type) const;

    void SetMbSkippingEnabled(int enabled) { fMbSkipping = enabled; }
    int GetMbSkippingEnabled() const { return fMbSkipping; }
    // Clamped to 0..8.
    void SetIntraMatrixSelector(int selector);
    int GetIntraMatrixSelector() const { return fIntraSelector; }
    // Non-intra matrices are never changed: stores 0 whatever it is given.
    void SetNonIntraMatrixSelector(int) { fNonIntraSelector = 0; }
    int GetNonIntraMatrixSelector() const { return fNonIntraSelector; }

    // Replaces `*code` by its target code; intra macroblocks use the I level in every picture type.
    void GetChangedQuantScaleCode(PictCodingType type, int intra, int qScaleType, uint8_t* code) const;
    // Maps a source code for the current picture, records source and target code and scale in the state
    // and returns the target code.
    uint8_t ProcessQuantFact(SequGlobalData* state, uint8_t code, int intra) const;

    // The target code of `code` at `level`.
    static uint8_t MapCode(uint8_t code, uint8_t level, int qScaleType);

private:
    uint8_t fLevel[4] = {};  // I, P, B, D
    int32_t fMbSkipping = 0;
    int32_t fIntraSelector = 0;
    int32_t fNonIntraSelector = 0;
};

}  // namespace dvdengine
