// Field blending in place: combing between the fields goes, and the picture stays where it was (a blend
// with the row above alone moved it half a line down).
#include "media/streams/video/USimpleDeinterlace.h"

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

namespace {

// The row a plane's brightness is centred on, weighted by each row's first byte.
double Centre(const std::vector<uint8_t>& plane, int32_t rows, int32_t stride)
{
    double sum = 0, weighted = 0;
    for (int32_t r = 0; r < rows; ++r) {
        sum += plane[size_t(r * stride)];
        weighted += double(r) * plane[size_t(r * stride)];
    }
    return weighted / sum;
}

TEST(USimpleDeinterlace, APlanesCombingGoesAndItsLinesStayWhereTheyWere)
{
    constexpr int32_t kWidth = 44, kRows = 12, kStride = 48;
    // Two fields out of step, as a moving edge leaves them: every other row bright.
    std::vector<uint8_t> combed(kStride * kRows);
    for (int32_t r = 0; r < kRows; ++r)
        std::memset(combed.data() + r * kStride, r % 2 ? 240 : 16, kStride);
    USimpleDeinterlace::BlendPlane(combed.data(), kWidth, kRows, kStride);
    for (int32_t r = 0; r < kRows; ++r) {
        EXPECT_EQ(combed[size_t(r * kStride)], 128) << "row " << r;
        EXPECT_EQ(combed[size_t(r * kStride + kWidth - 1)], combed[size_t(r * kStride)]);
        EXPECT_EQ(combed[size_t(r * kStride + kWidth)], r % 2 ? 240 : 16) << "beyond the width, row " << r;
    }
    // A thin bright line across a still picture keeps its place.
    std::vector<uint8_t> line(kStride * kRows, 16);
    std::memset(line.data() + 5 * kStride, 235, kStride);
    const double before = Centre(line, kRows, kStride);
    USimpleDeinterlace::BlendPlane(line.data(), kWidth, kRows, kStride);
    EXPECT_NEAR(Centre(line, kRows, kStride), before, 0.01);
    EXPECT_GT(line[5 * kStride], line[4 * kStride]);
    EXPECT_EQ(line[4 * kStride], line[6 * kStride]);
}

TEST(USimpleDeinterlace, ShortPlanes)
{
    std::vector<uint8_t> one(16, 9);
    USimpleDeinterlace::BlendPlane(one.data(), 16, 1, 16);
    EXPECT_THAT(one, testing::Each(9));

    std::vector<uint8_t> two(32, 10);
    std::memset(two.data() + 16, 22, 16);
    USimpleDeinterlace::BlendPlane(two.data(), 16, 2, 16);
    EXPECT_THAT(std::vector<uint8_t>(two.begin(), two.begin() + 16), testing::Each(16));
    EXPECT_THAT(std::vector<uint8_t>(two.begin() + 16, two.end()), testing::Each(16));
}

TEST(USimpleDeinterlace, CombedLumaOf420BecomesMidGreyAndItsChromaStays)
{
    constexpr int32_t kW = 720, kH = 480;
    std::vector<uint8_t> y(kW * kH), cb(kW * kH / 4, 128), cr(kW * kH / 4, 128);
    for (int32_t r = 0; r < kH; ++r)
        std::memset(y.data() + r * kW, r % 2 ? 255 : 0, kW);
    USimpleDeinterlace::Blend420(y.data(), cb.data(), cr.data(), kW, kH, kW);
    EXPECT_THAT(y, testing::Each(128));
    EXPECT_THAT(cb, testing::Each(128));
    EXPECT_THAT(cr, testing::Each(128));
}

TEST(USimpleDeinterlace, PackedLumaBlendsWithItsNeighboursAndChromaWithTheRowsTwoAway)
{
    constexpr int32_t kW = 8, kH = 6, kStride = 16;
    std::vector<uint8_t> p(kStride * kH);
    // Luma (odd bytes) 10 x row; chroma (even bytes) 50 + 20 x row.
    for (int32_t r = 0; r < kH; ++r)
        for (int32_t x = 0; x < kStride; ++x)
            p[size_t(r * kStride + x)] = uint8_t(x % 2 ? 10 * r : 50 + 20 * r);
    USimpleDeinterlace::Blend422(p.data(), kW, kH, kStride);
    // A ramp stays a ramp inside; at the edges the one neighbour stands for both.
    for (int32_t r = 1; r + 1 < kH; ++r)
        EXPECT_EQ(p[size_t(r * kStride + 1)], 10 * r) << "luma, row " << r;
    for (int32_t r = 2; r + 2 < kH; ++r)
        EXPECT_EQ(p[size_t(r * kStride)], 50 + 20 * r) << "chroma, row " << r;
    EXPECT_EQ(p[1], (10 + 0 + 10 + 2) / 4);
    EXPECT_EQ(p[0], (90 + 100 + 90 + 2) / 4);
}

}  // namespace
