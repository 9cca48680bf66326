#pragma once

#include "dvdengine/requant/MpegRecords.h"

#include <array>
#include <cstdint>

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
