// Field blending, in place, with the row above as it was before the blend.
#include "media/streams/video/USimpleDeinterlace.h"

#include <gmock/gmock.h>

#include <cstring>
#include <vector>

namespace {

// A buffer whose start is 16-byte aligned, or deliberately one byte off.
struct Picture {
    std::vector<uint8_t> storage;
    uint8_t* start = nullptr;
    Picture(size_t bytes, bool aligned) : storage(bytes + 32)
    {
        const auto address = reinterpret_cast<uintptr_t>(storage.data());
        start = storage.data() + (16 - address % 16) % 16 + (aligned ? 0 : 1);
    }
};

TEST(USimpleDeinterlace, PlanesAverageEachRowWithTheOneAboveBottomUp)
{
    for (const bool aligned : {true, false}) {
        constexpr int32_t kWidth = 44, kRows = 6, kStride = 48;
        Picture p(kStride * kRows, aligned);
        for (int32_t r = 0; r < kRows; ++r)
            std::memset(p.start + r * kStride, r * 40, kStride);
        USimpleDeinterlace::BlendPlane(p.start, kWidth, kRows, kStride);
        SCOPED_TRACE(aligned);
        EXPECT_EQ(p.start[0], 0) << "row 0 stays";
        for (int32_t r = 1; r < kRows; ++r) {
            EXPECT_EQ(p.start[r * kStride], (r * 40 + (r - 1) * 40 + 1) / 2) << "row " << r;
            EXPECT_EQ(p.start[r * kStride + kWidth - 1], (r * 40 + (r - 1) * 40 + 1) / 2);
        }
    }
}

TEST(USimpleDeinterlace, ShortPlanes)
{
    Picture one(16, true);
    std::memset(one.start, 9, 16);
    USimpleDeinterlace::BlendPlane(one.start, 16, 1, 16);
    EXPECT_THAT(std::vector<uint8_t>(one.start, one.start + 16), testing::Each(9));

    Picture two(32, true);
    std::memset(two.start, 10, 16);
    std::memset(two.start + 16, 21, 16);
    USimpleDeinterlace::BlendPlane(two.start, 16, 2, 16);
    EXPECT_THAT(std::vector<uint8_t>(two.start, two.start + 16), testing::Each(10));
    EXPECT_THAT(std::vector<uint8_t>(two.start + 16, two.start + 32), testing::Each(16));
}

TEST(USimpleDeinterlace, CombedLumaOf420BecomesMidGrey)
{
    constexpr int32_t kW = 720, kH = 480;
    std::vector<uint8_t> y(kW * kH), cb(kW * kH / 4, 128), cr(kW * kH / 4, 128);
    for (int32_t r = 0; r < kH; ++r)
        std::memset(y.data() + r * kW, r % 2 ? 255 : 0, kW);
    USimpleDeinterlace::Blend420(y.data(), cb.data(), cr.data(), kW, kH, kW);
    EXPECT_EQ(y[240 * kW + 5], 128);
    EXPECT_EQ(y[241 * kW + 700], 128);
    EXPECT_EQ(y[0], 0);
    EXPECT_THAT(cb, testing::Each(128));
}

TEST(USimpleDeinterlace, PackedChromaBlendsWithTheSameFieldsLine)
{
    constexpr int32_t kW = 8, kH = 5, kStride = 16;
    Picture p(kStride * kH, true);
    // Luma (odd bytes) 10 x row; chroma (even bytes) 50 + 20 x row.
    for (int32_t r = 0; r < kH; ++r)
        for (int32_t x = 0; x < kStride; ++x)
            p.start[r * kStride + x] = uint8_t(x % 2 ? 10 * r : 50 + 20 * r);
    std::vector<uint8_t> before(p.start, p.start + kStride * kH);
    USimpleDeinterlace::Blend422(p.start, kW, kH, kStride);
    EXPECT_EQ(std::vector<uint8_t>(p.start, p.start + 2 * kStride),
              std::vector<uint8_t>(before.begin(), before.begin() + 2 * kStride))
        << "rows 0 and 1 stay";
    for (int32_t r = 2; r < kH; ++r) {
        EXPECT_EQ(p.start[r * kStride + 1], (10 * r + 10 * (r - 1) + 1) / 2) << "luma, row " << r;
        EXPECT_EQ(p.start[r * kStride], (50 + 20 * r + 50 + 20 * (r - 2) + 1) / 2) << "chroma, row " << r;
    }

    Picture unaligned(kStride * kH, false);
    std::memcpy(unaligned.start, before.data(), before.size());
    USimpleDeinterlace::Blend422(unaligned.start, kW, kH, kStride);
    EXPECT_EQ(std::vector<uint8_t>(unaligned.start, unaligned.start + before.size()), before);
}

}  // namespace
