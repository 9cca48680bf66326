/*
 * Turns a source quantiser scale code into the code to be written, adding a coding level chosen by
 * picture type, and supplies the scale and matrix tables for this. ProcessQuantFact takes a code
 * through GetChangedQuantScaleCode, which picks the level, to MapCode, which does the arithmetic,
 * then records codes and scales in the caller's state. The lookup tables are computed at compile
 * time. Levels start at 0, so codes from 1 to 31 pass through unchanged until a level is set.
 */
#include "dvdengine/requant/CQuantizer.h"

#include <array>

namespace dvdengine {
namespace {

// Must stay equal to row 1 of DecQuantScaleCode: the lookup is built from this copy, while MapCode
// adds to that one.
constexpr int32_t kNonLinearScale[32] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
                                         24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112};

constexpr auto MakeLookup()
{
    // Entries 113 to 118 stay zero, so an index has to be held to 112 before the lookup.
    std::array<std::array<int32_t, 119>, 2> lookup{};
    for (int scale = 0; scale <= 112; ++scale) {
        lookup[0][scale] = scale / 2 < 1 ? 1 : (scale / 2 > 31 ? 31 : scale / 2);
        // Starting at 1 keeps code 0 out of the results; otherwise the largest code whose scale
        // does not exceed the given one wins, so scale 60 gives code 24 (scale 56).
        int code = 1;
        for (int c = 1; c < 32; ++c)
            if (kNonLinearScale[c] <= scale)
                code = c;
        lookup[1][scale] = code;
    }
    return lookup;
}

// Selectors 2 to 8 add by anti-diagonal only.
constexpr uint8_t kDiagonalAdditions[7][15] = {
    {0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3},     {0, 0, 0, 0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 4, 4},
    {0, 0, 0, 0, 0, 1, 1, 1, 2, 3, 4, 5, 6, 7, 7},     {0, 0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 8},
    {0, 0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 10, 10},   {0, 0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 10, 12, 12},
    {0, 1, 1, 2, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 14},
};
// Needs a full table because it varies within an anti-diagonal: positions 7 and 14 both lie on
// diagonal 7 but add 1 and 0.
constexpr uint8_t kSelectorOne[64] = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                      1, 1, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 2, 0, 0, 0, 0,
                                      1, 1, 2, 2, 0, 0, 1, 1, 1, 2, 2, 2, 1, 1, 1, 1, 2, 2, 2, 2};

constexpr auto MakeAdditions()
{
    // Row 0 is left zero, so selector 0 adds nothing.
    std::array<std::array<uint8_t, 64>, 9> additions{};
    for (int i = 0; i < 64; ++i) {
        additions[1][i] = kSelectorOne[i];
        for (int selector = 2; selector <= 8; ++selector)
            additions[selector][i] = kDiagonalAdditions[selector - 2][i / 8 + i % 8];
    }
    return additions;
}

}  // namespace

const int32_t DecQuantScaleCode[2][32] = {
    {0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30,
     32, 34, 36, 38, 40, 42, 44, 46, 48, 50, 52, 54, 56, 58, 60, 62},
    {0,  1,  2,  3,  4,  5,  6,  7,  8,  10, 12, 14, 16, 18, 20,  22,
     24, 28, 32, 36, 40, 44, 48, 52, 56, 64, 72, 80, 88, 96, 104, 112},
};

// constinit rules out run-time initialisation, so static initialisers in other sources can already
// read these tables.
constinit const std::array<std::array<int32_t, 119>, 2> QuantScaleLookup = MakeLookup();
constinit const std::array<std::array<uint8_t, 64>, 9> g_AddQuantMatrixIntra = MakeAdditions();

const uint8_t g_IntraQuantMatrix[64] = {8,  16, 19, 22, 26, 27, 29, 34, 16, 16, 22, 24, 27, 29, 34, 37,
                                        19, 22, 26, 27, 29, 34, 34, 38, 22, 22, 26, 27, 29, 34, 37, 40,
                                        22, 26, 27, 29, 32, 35, 40, 48, 26, 27, 29, 32, 35, 40, 48, 58,
                                        26, 27, 29, 34, 38, 46, 56, 69, 27, 29, 35, 38, 46, 56, 69, 83};
const uint8_t g_NonIntraQuantMatrix[64] = {16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16,
                                           16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16, 16};

uint8_t CQuantizer::GetCodingLevel(PictCodingType type) const
{
    return type >= kPictureI && type <= kPictureD ? fLevel[type - 1] : 0;
}

void CQuantizer::SetIntraMatrixSelector(int selector)
{
    fIntraSelector = selector < 0 ? 0 : (selector > 8 ? 8 : selector);
}

uint8_t CQuantizer::MapCode(uint8_t code, uint8_t level, int qScaleType)
{
    // Code 0 becomes the level itself under both scale types.
    if (code == 0)
        return level;
    int result = code + level;
    if (qScaleType != 0) {
        // Works in scale units: code 10 (scale 12) at level 3 gives 18, which is code 13.
        int index = 2 * level + DecQuantScaleCode[1][code & 31];
        if (index > 112)
            index = 112;
        result = QuantScaleLookup[1][index];
        // Above code 16 the scale steps are wider than two levels: move on by one code at least.
        if (level != 0 && code > 16 && result == code)
            result = code + 1;
    }
    // The cap also catches the forced step above, where code 31 would become 32.
    return uint8_t(result > 31 ? 31 : result);
}

void CQuantizer::GetChangedQuantScaleCode(PictCodingType type, int intra, int qScaleType, uint8_t* code) const
{
    *code = MapCode(*code, GetCodingLevel(intra ? kPictureI : type), qScaleType);
}

uint8_t CQuantizer::ProcessQuantFact(SequGlobalData* state, uint8_t code, int intra) const
{
    // Reduced to 0 or 1 because it also indexes the rows of DecQuantScaleCode.
    const int table = state->qScaleType ? 1 : 0;
    uint8_t target = code;
    GetChangedQuantScaleCode(PictCodingType(state->pictureCodingType), intra, table, &target);
    state->sourceQuantCode = code;
    state->sourceQuantScale = DecQuantScaleCode[table][code & 31];
    state->targetQuantCode = target;
    state->targetQuantScale = DecQuantScaleCode[table][target & 31];
    return target;
}

}  // namespace dvdengine
