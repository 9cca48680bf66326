#include "dvdengine/requant/LevelChoice.h"

#include "dvdengine/requant/MpegRecords.h"

#include <gtest/gtest.h>

#include <cstring>

namespace dvdengine {
namespace {

constexpr int kScale = 8;

struct Block {
    float values[64] = {};  // raster order
    uint8_t flat[64] = {};
    float inverse[64] = {};
    int32_t levels[64] = {};

    Block()
    {
        std::memset(flat, 16, sizeof flat);
        for (float& step : inverse)
            step = 16.0f / float(16 * kScale);
    }
    // A value of `steps` target steps at scan position `p` of the zigzag scan.
    void Put(int p, float steps) { values[ZigZagScan[0][p]] = steps * float(kScale); }
    uint64_t Choose(bool intra, float lambda, int cutOff = 63)
    {
        std::memset(levels, 0, sizeof levels);
        float scanned[64];
        for (int p = 0; p < 64; ++p)
            scanned[p] = values[ZigZagScan[0][p]];
        return ChooseLevels(scanned, intra ? ~uint64_t(1) : ~uint64_t(0), flat, inverse, kScale, intra, false,
                            cutOff, lambda, levels);
    }
};

// With bits free, each value takes the level it is nearest to: an intra level stands for a multiple of
// the step, a non-intra one for the middle of its step with nothing up to one and a half. With bits
// dear, a lone small level far down the scan, whose run costs more bits than its error is worth, goes,
// while a large one near the start stays; the cut-off drops what lies past it whatever the cost.
TEST(LevelChoice, NearestLevelsWhenBitsAreFreeAndTheDearOnesGoWhenNot)
{
    Block intra;
    intra.Put(1, 2.4f);
    intra.Put(2, -0.6f);
    intra.Put(40, 0.4f);
    EXPECT_EQ(intra.Choose(true, 0), (uint64_t(1) << 1) | (uint64_t(1) << 2));
    EXPECT_EQ(intra.levels[1], 2);
    EXPECT_EQ(intra.levels[2], -1);

    Block nonIntra;
    nonIntra.Put(0, 3.4f);   // in the interval of 3: 3.5 steps
    nonIntra.Put(3, 0.8f);   // nearer 1.5 steps than none
    nonIntra.Put(5, 0.7f);   // nearer none
    nonIntra.Put(50, 1.2f);  // far down the scan
    EXPECT_EQ(nonIntra.Choose(false, 0), (uint64_t(1) << 0) | (uint64_t(1) << 3) | (uint64_t(1) << 50));
    EXPECT_EQ(nonIntra.levels[0], 3);
    EXPECT_EQ(nonIntra.levels[3], 1);
    EXPECT_EQ(nonIntra.levels[50], 1);

    // A bit worth a quarter of a step squared: the far level's escape code of 24 bits costs far more than
    // the error it saves; the first level's saving is worth its bits.
    const float dear = 0.25f * kScale * kScale;
    const uint64_t kept = nonIntra.Choose(false, dear);
    EXPECT_TRUE(kept & 1);
    EXPECT_FALSE(kept & (uint64_t(1) << 50));

    EXPECT_EQ(nonIntra.Choose(false, 0, 2), uint64_t(1));
}

// A block whose values are all too small for a level is left out: nothing coded, no end of block.
TEST(LevelChoice, ABlockOfSmallValuesCodesNothing)
{
    Block block;
    for (int p = 0; p < 64; p += 3)
        block.Put(p, 0.3f);
    EXPECT_EQ(block.Choose(false, 0), 0u);
    EXPECT_EQ(block.Choose(true, 10), 0u);
}

}  // namespace
}  // namespace dvdengine
