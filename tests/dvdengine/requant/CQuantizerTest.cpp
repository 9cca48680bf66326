#include "dvdengine/requant/CQuantizer.h"
#include "dvdengine/requant/CController.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace dvdengine {
namespace {

TEST(CQuantizer, MapsCodesByLevel)
{
    struct Case {
        uint8_t code, level;
        int qScaleType;
        uint8_t expected;
    };
    const Case cases[] = {
        {30, 4, 0, 31},  // linear, past the top
        {8, 1, 1, 9},    // non-linear: scale 8 + 2 = 10 is code 9
        {20, 1, 1, 21},  // non-linear: scale 40 + 2 stays at code 20, so one code up
        {31, 3, 1, 31},  // non-linear: the top stays the top
        {0, 3, 0, 3},    // no source code: the level itself
        {12, 2, 0, 14},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CQuantizer::MapCode(c.code, c.level, c.qScaleType), c.expected)
            << int(c.code) << " +" << int(c.level) << " type " << c.qScaleType;
    for (int type = 0; type < 2; ++type)
        for (uint8_t code = 1; code < 32; ++code)
            EXPECT_EQ(CQuantizer::MapCode(code, 0, type), code);
}

// Every level the reader gives (up to 2047 either way) at every pair of scales is what exact division
// truncated toward zero gives, where a float reciprocal alone is one off now and then; a level that
// becomes 0 leaves the mask, and positions that are not coded keep what they hold, however large.
TEST(CQuantizer, CodedLevelsScaleExactlyAndLeaveTheRestAlone)
{
    constexpr int32_t kUncoded = INT32_MIN + 5;
    constexpr uint64_t kSkipped = 0x8000'0000'0000'0101;  // positions 0, 8 and 63 are not coded
    int mismatches = 0;
    for (int32_t numerator = 1; numerator <= 112; ++numerator)
        for (int32_t denominator = 1; denominator <= 112; ++denominator)
            for (int32_t first = 1; first <= 2047; first += 64) {
                int32_t levels[64];
                for (int i = 0; i < 64; ++i) {
                    const int32_t magnitude = std::min(2047, first + i);
                    levels[i] = (kSkipped >> i & 1) ? kUncoded : (i % 3 == 0 ? -magnitude : magnitude);
                }
                int32_t expected[64];
                uint64_t kept = ~kSkipped;
                for (int i = 0; i < 64; ++i) {
                    expected[i] = levels[i];
                    if (kSkipped >> i & 1)
                        continue;
                    const int32_t magnitude = std::abs(levels[i]) * numerator / denominator;
                    expected[i] = levels[i] < 0 ? -magnitude : magnitude;
                    if (magnitude == 0)
                        kept &= ~(uint64_t(1) << i);
                }
                const uint64_t mask = ScaleCodedLevels(levels, ~kSkipped, numerator, denominator);
                if (mask != kept || !std::equal(levels, levels + 64, expected)) {
                    ADD_FAILURE() << first << " x " << numerator << " / " << denominator;
                    if (++mismatches == 5)
                        return;
                }
            }
}

TEST(CQuantizer, LookupInvertsTheScale)
{
    EXPECT_EQ(QuantScaleLookup[1][9], 8);
    EXPECT_EQ(QuantScaleLookup[1][10], 9);
    for (int scale = 25; scale <= 27; ++scale)
        EXPECT_EQ(QuantScaleLookup[1][scale], 16);
    EXPECT_EQ(QuantScaleLookup[1][112], 31);
    EXPECT_EQ(QuantScaleLookup[0][0], 1);
    EXPECT_EQ(QuantScaleLookup[0][112], 31);
    for (int code = 1; code < 32; ++code)
        EXPECT_EQ(QuantScaleLookup[1][DecQuantScaleCode[1][code]], code);
}

TEST(CQuantizer, SettingsAndIntraLevel)
{
    CQuantizer quantizer;
    quantizer.SetIntraMatrixSelector(12);
    EXPECT_EQ(quantizer.GetIntraMatrixSelector(), 8);
    quantizer.SetIntraMatrixSelector(-1);
    EXPECT_EQ(quantizer.GetIntraMatrixSelector(), 0);
    quantizer.SetNonIntraMatrixSelector(5);
    EXPECT_EQ(quantizer.GetNonIntraMatrixSelector(), 0);

    quantizer.SetCodingLevelIFrame(1);
    quantizer.SetCodingLevelBFrame(4);
    SequGlobalData state;
    state.pictureCodingType = kPictureB;
    EXPECT_EQ(quantizer.ProcessQuantFact(&state, 5, 0), 9);
    EXPECT_EQ(state.sourceQuantScale, 10);
    EXPECT_EQ(state.targetQuantScale, 18);
    EXPECT_EQ(quantizer.ProcessQuantFact(&state, 5, 1), 6);  // intra takes the I level
    EXPECT_EQ(g_AddQuantMatrixIntra[3][63], 4);
    EXPECT_EQ(g_AddQuantMatrixIntra[1][7], 1);
    EXPECT_EQ(g_AddQuantMatrixIntra[0][63], 0);
}

}  // namespace
}  // namespace dvdengine
