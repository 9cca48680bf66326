#include "dvdengine/requant/CQuantizer.h"
#include "dvdengine/requant/CController.h"

#include <gtest/gtest.h>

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
