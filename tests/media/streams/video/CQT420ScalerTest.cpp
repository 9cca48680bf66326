// Planar 4:2:0 scaling and the layout conversions, judged against ffmpeg's scaler.
#include "media/streams/video/CQT420Scaler.h"

#include "core/LException.h"
#include "platform/media/MovieFrames.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>

namespace fs = std::filesystem;
using platform::media::YuvLayout;
using platform::media::YuvPlanes;

namespace {

// Returns the Y, Cb and Cr planes back to back without row padding, and needs ffmpeg on the path.
// An outW of 0 leaves the picture unscaled. Noise is added before scaling, so a scaled and an
// unscaled call with equal w and h are meant to start from the same picture.
std::vector<uint8_t> GrainyPlanar(const TempFolder& temp, int w, int h, int outW = 0, int outH = 0)
{
    const fs::path raw = temp / "picture.yuv";
    std::string scale =
        outW ? ",scale=" + std::to_string(outW) + ":" + std::to_string(outH) + ":flags=bicubic" : "";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'mandelbrot=s=" + std::to_string(w) + "x" +
                std::to_string(h) + ":r=25' -vf 'noise=alls=16:allf=u,format=yuv420p" + scale +
                "' -frames:v 1 -f rawvideo " + Quoted(raw) + " 2>&1");
    return ReadBytes(raw);
}

// Equal data would divide by zero, so 99 stands for a perfect match. If every byte differs by 1,
// the result is about 48 dB.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

TEST(CQT420Scaler, AnOddSourceSizeScalesToTheExactTarget)
{
    TempFolder temp;
    // Halving 350 by 262 gives chroma planes of 175 by 131, odd in both directions.
    const std::vector<uint8_t> source = GrainyPlanar(temp, 350, 262);
    const std::vector<uint8_t> theirs = GrainyPlanar(temp, 350, 262, 720, 480);
    // Also stops the test if ffmpeg produced no picture, before the comparisons read from it.
    ASSERT_EQ(theirs.size(), 720u * 480 * 3 / 2);
    // The target sits inside a wider frame (row bytes 800) with guard bytes around it.
    constexpr int kRowBytes = 800;
    std::vector<uint8_t> y(kRowBytes * 480 + 16, 0xEE), cb(kRowBytes / 2 * 240 + 16, 0xEE), cr = cb;
    CQT420Scaler scaler;
    scaler.Scale420(source.data(), source.data() + 350 * 262, source.data() + 350 * 262 + 175 * 131, y.data(),
                    cb.data(), cr.data(), 350, 262, 350, 720, 480, kRowBytes, false, false);
    std::vector<uint8_t> ours;
    // Copies 720 of every 800 bytes, dropping the row padding so the planes line up with ffmpeg's
    // tightly packed output.
    for (int r = 0; r < 480; ++r)
        ours.insert(ours.end(), y.begin() + r * kRowBytes, y.begin() + r * kRowBytes + 720);
    for (int r = 0; r < 240; ++r)
        ours.insert(ours.end(), cb.begin() + r * kRowBytes / 2, cb.begin() + r * kRowBytes / 2 + 360);
    // More than 32 dB means a mean squared error below about 41, which leaves room for a different
    // filter but not for a shifted or garbled picture.
    EXPECT_GT(Psnr(ours.data(), theirs.data(), 720 * 480), 32) << "luma";
    EXPECT_GT(Psnr(ours.data() + 720 * 480, theirs.data() + 720 * 480, 360 * 240), 32) << "chroma";
    EXPECT_EQ(y[720], 0xEE) << "columns past the target width are left alone";
    EXPECT_THAT(std::vector<uint8_t>(y.end() - 16, y.end()), testing::Each(0xEE));
}

TEST(CQT420Scaler, WorkBuffersAreBounded)
{
    CQT420Scaler scaler;
    EXPECT_EQ(scaler.SrcCapacity(), CQT420Scaler::kInitialCapacity);
    try {
        // Without the failure on the next line, a call that does not throw would pass unnoticed.
        scaler.ReallocSrc(CQT420Scaler::kMaxBufferBytes + 1);
        ADD_FAILURE() << "no error for a buffer above the bound";
    } catch (const LException& e) {
        EXPECT_EQ(e.GetErrorCode(), -50);
    }
    // The bound itself is still accepted; only a larger request is refused.
    scaler.ReallocDst(CQT420Scaler::kMaxBufferBytes);
    EXPECT_EQ(scaler.DstCapacity(), 104861696);
}

TEST(CQT420Scaler, PackedAndPlanarLayoutsRoundTrip)
{
    TempFolder temp;
    std::vector<uint8_t> planar = GrainyPlanar(temp, 350, 262);
    // Packed 4:2:2 takes two bytes per pixel, against one and a half for planar 4:2:0.
    std::vector<uint8_t> packed(350 * 262 * 2);
    std::vector<uint8_t> back(planar.size());
    // The plane descriptions refer to the vectors' memory, so the vectors must not be resized
    // while these are in use.
    const YuvPlanes p = YuvPlanes::InBuffer(YuvLayout::kPlanar420, 350, 262, planar.data());
    const YuvPlanes k = YuvPlanes::InBuffer(YuvLayout::kPacked422, 350, 262, packed.data());
    const YuvPlanes b = YuvPlanes::InBuffer(YuvLayout::kPlanar420, 350, 262, back.data());
    platform::media::ConvertYuv(p, k);
    platform::media::ConvertYuv(k, b);
    EXPECT_TRUE(back == planar) << "4:2:0 to 4:2:2 and back loses nothing";

    std::vector<uint8_t> again(packed.size());
    // Starts from the planes recovered by the first round trip, so the packed bytes must come out
    // identical as well.
    platform::media::ConvertYuv(b, YuvPlanes::InBuffer(YuvLayout::kPacked422, 350, 262, again.data()));
    EXPECT_TRUE(again == packed) << "4:2:2 made from 4:2:0 survives the way back";
}

}  // namespace
