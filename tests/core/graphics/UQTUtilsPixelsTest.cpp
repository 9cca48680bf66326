// Pixel layouts judged by ffmpeg's own conversions of the same grainy picture, and the colour rules that
// the DVD palettes and menus rely on.
#include "core/graphics/UQTUtilsPixels.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// A grainy, colourful picture as ffmpeg makes footage: its bytes in one of ffmpeg's raw formats.
Bytes Footage(const TempFolder& folder, int width, int height, const std::string& format)
{
    const auto file = folder / (format + ".raw");
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=" + std::to_string(width) + "x" +
                std::to_string(height) + ":d=1,noise=alls=30:allf=t -frames:v 1 -f rawvideo -pix_fmt " +
                format + " -y " + Quoted(file.string()));
    return ReadBytes(file);
}

// ffmpeg's conversion of raw bytes from one format to another, in studio range with BT.601.
Bytes Converted(const TempFolder& folder, const Bytes& input, int width, int height, const std::string& from,
                const std::string& to)
{
    const auto in = folder / ("in-" + from + ".raw");
    const auto out = folder / ("out-" + to + ".raw");
    WriteBytes(in, input);
    ShellOutput(
        "ffmpeg -v error -f rawvideo -pix_fmt " + from + " -s " + std::to_string(width) + "x" +
        std::to_string(height) + " -i " + Quoted(in.string()) +
        " -vf scale=in_range=tv:out_range=tv:in_color_matrix=bt601:out_color_matrix=bt601:flags=neighbor+"
        "accurate_rnd+full_chroma_int -f rawvideo -pix_fmt " +
        to + " -y " + Quoted(out.string()));
    return ReadBytes(out);
}

struct Difference {
    double mean = 0;
    int largest = 0;
};

Difference Compare(const uint8_t* a, const uint8_t* b, size_t count, size_t step = 1, size_t skip = 0)
{
    Difference d;
    double sum = 0;
    size_t n = 0;
    for (size_t i = 0; i < count; ++i) {
        if (step > 1 && i % step == skip)
            continue;
        const int delta = std::abs(int(a[i]) - int(b[i]));
        sum += delta;
        d.largest = std::max(d.largest, delta);
        ++n;
    }
    d.mean = n ? sum / double(n) : 0;
    return d;
}

// ffmpeg's "bgra" is the memory order of a 32-bit ARGB word on this machine. Odd-looking sizes on purpose.
constexpr int kWidth = 322;
constexpr int kHeight = 182;

// ffmpeg converts without subsampling (4:4:4), so that the colour matrix is what it judges; the
// subsampling is the mean of the block it covers.
int Mean(const Bytes& plane, int width, int x, int y, int columns, int rows)
{
    int sum = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            sum += plane[size_t(y + r) * width + x + c];
    return (sum + columns * rows / 2) / (columns * rows);
}

TEST(UQTUtilsPixels, ARGBPicturesBecomeWhatFFmpegMakesOfThem)
{
    TempFolder folder;
    const Bytes argb = Footage(folder, kWidth, kHeight, "bgra");
    ASSERT_EQ(argb.size(), size_t(kWidth) * kHeight * 4);
    const Bytes full = Converted(folder, argb, kWidth, kHeight, "bgra", "yuv444p");
    const size_t area = size_t(kWidth) * kHeight;
    const Bytes fullY(full.begin(), full.begin() + long(area));
    const Bytes fullCb(full.begin() + long(area), full.begin() + long(2 * area));
    const Bytes fullCr(full.begin() + long(2 * area), full.end());

    Bytes planes(area * 3 / 2, 0);
    uint8_t* y = planes.data();
    uint8_t* cb = y + area;
    uint8_t* cr = cb + area / 4;
    UQTUtilsPixels::ConvertRGBTo420(argb.data(), y, cb, cr, kWidth, kHeight, kWidth * 4, kWidth);
    EXPECT_LE(Compare(y, fullY.data(), area).largest, 1);
    int worst = 0;
    for (int row = 0; row < kHeight / 2; ++row)
        for (int x = 0; x < kWidth / 2; ++x) {
            const size_t at = size_t(row) * (kWidth / 2) + x;
            worst = std::max(worst, std::abs(cb[at] - Mean(fullCb, kWidth, 2 * x, 2 * row, 2, 2)));
            worst = std::max(worst, std::abs(cr[at] - Mean(fullCr, kWidth, 2 * x, 2 * row, 2, 2)));
        }
    EXPECT_LE(worst, 2);

    // Packed 4:2:2 in Cb Y0 Cr Y1 order.
    Bytes packed(area * 2, 0);
    UQTUtilsPixels::ConvertRGBTo422(argb.data(), packed.data(), kWidth, kHeight, kWidth * 4, kWidth * 2);
    worst = 0;
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth; x += 2) {
            const uint8_t* pair = packed.data() + (size_t(row) * kWidth + x) * 2;
            worst = std::max(worst, std::abs(pair[0] - Mean(fullCb, kWidth, x, row, 2, 1)));
            worst = std::max(worst, std::abs(pair[2] - Mean(fullCr, kWidth, x, row, 2, 1)));
            worst = std::max(worst, std::abs(pair[1] - fullY[size_t(row) * kWidth + x]));
            worst = std::max(worst, std::abs(pair[3] - fullY[size_t(row) * kWidth + x + 1]));
        }
    EXPECT_LE(worst, 2);
}

TEST(UQTUtilsPixels, YUVPicturesBecomeTheRGBFFmpegDecodesAndTheLayoutsRoundTrip)
{
    // Grainy 4:4:4 footage whose chroma is made the same across each pixel pair: packed 4:2:2 then
    // holds exactly the picture that ffmpeg converts.
    TempFolder folder;
    Bytes full = Footage(folder, kWidth, kHeight, "yuv444p");
    const size_t area = size_t(kWidth) * kHeight;
    Bytes packed(area * 2, 0);
    for (size_t i = 0; i < area; i += 2) {
        for (size_t plane : {size_t(1), size_t(2)})
            full[plane * area + i + 1] = full[plane * area + i];
        packed[2 * i] = full[area + i];
        packed[2 * i + 1] = full[i];
        packed[2 * i + 2] = full[2 * area + i];
        packed[2 * i + 3] = full[i + 1];
    }
    const Bytes expected = Converted(folder, full, kWidth, kHeight, "yuv444p", "bgra");
    Bytes argb(area * 4, 0);
    UQTUtilsPixels::Convert422ToRGB(packed.data(), argb.data(), kWidth, kHeight, kWidth * 2, kWidth * 4);
    // Colour bytes within a step or two of ffmpeg's (every fourth byte is the alpha), and opaque.
    const Difference colour = Compare(argb.data(), expected.data(), argb.size(), 4, 3);
    EXPECT_LT(colour.mean, 0.6);
    EXPECT_LE(colour.largest, 2);
    for (size_t i = 3; i < argb.size(); i += 4)
        ASSERT_EQ(argb[i], 255);

    // 4:2:2 -> 4:2:0 -> 4:2:2 keeps the luma exactly and gives each row pair the mean of its chroma.
    Bytes planes(area * 3 / 2, 0);
    uint8_t* y = planes.data();
    uint8_t* cb = y + area;
    uint8_t* cr = cb + area / 4;
    UQTUtilsPixels::Convert422To420(packed.data(), y, cb, cr, kWidth, kHeight, kWidth * 2, kWidth);
    Bytes back(packed.size(), 0);
    UQTUtilsPixels::Convert420To422(y, cb, cr, back.data(), kWidth, kHeight, kWidth, kWidth * 2);
    for (size_t i = 1; i < packed.size(); i += 2)
        ASSERT_EQ(back[i], packed[i]) << i;
    const size_t row = size_t(kWidth) * 2;
    for (size_t i = 0; i < row; i += 2) {
        EXPECT_EQ(back[i], (packed[i] + packed[row + i]) >> 1);
        EXPECT_EQ(back[row + i], back[i]);
    }

    // 4:2:0 to ARGB agrees with the packed path over the same chroma.
    Bytes viaPlanes(argb.size(), 0);
    UQTUtilsPixels::Convert420ToRGB(y, cb, cr, viaPlanes.data(), kWidth, kHeight, kWidth, kWidth * 4);
    Bytes viaPacked(argb.size(), 0);
    UQTUtilsPixels::Convert422ToRGB(back.data(), viaPacked.data(), kWidth, kHeight, kWidth * 2, kWidth * 4);
    EXPECT_EQ(viaPlanes, viaPacked);
}

TEST(UQTUtilsPixels, ClearedPicturesDecodeAsBlack)
{
    // ffmpeg shows what a player would: black, not the green that a zero luma with 127 chroma gives.
    TempFolder folder;
    constexpr int kW = 64;
    constexpr int kH = 36;
    Bytes packed(size_t(kW) * kH * 2, 0xAA);
    UQTUtilsPixels::ClearYUV422(packed.data(), kW, kH, kW * 2);
    for (const uint8_t byte : Converted(folder, packed, kW, kH, "uyvy422", "rgb24"))
        ASSERT_LE(byte, 1);
    Bytes planes(size_t(kW) * kH * 3 / 2, 0xAA);
    UQTUtilsPixels::ClearYUV420(planes.data(), planes.data() + kW * kH, planes.data() + kW * kH * 5 / 4,
                                kW * kH);
    for (const uint8_t byte : Converted(folder, planes, kW, kH, "yuv420p", "rgb24"))
        ASSERT_LE(byte, 1);
}

TEST(UQTUtilsPixels, SingleColoursFollowTheStudioRange)
{
    const struct {
        RGBColor rgb;
        uint32_t ycrcb;
    } forward[] = {
        {{65535, 65535, 65535}, 0xEA8080},  // the sum falls just short of 235 and is cut
        {{0, 0, 0}, 0x108080},
        {{65535, 65535, 0}, 0xD29210},
        {{0, 0, 65535}, 0x286DF0},  // 40.97, 109.86 and 240, each cut toward zero
    };
    for (const auto& c : forward)
        EXPECT_EQ(UQTUtilsPixels::RGBToYCrCb(c.rgb), c.ycrcb) << std::hex << c.ycrcb;

    const struct {
        uint32_t ycrcb;
        RGBColor rgb;
    } back[] = {
        {0x108080, {0, 0, 0}},
        {0x008080, {0, 0, 0}},  // luma below 16 reads as 16
        {0xEB8080, {65535, 65535, 65535}},
        {0xFF8080, {65535, 65535, 65535}},
    };
    for (const auto& c : back) {
        const RGBColor rgb = UQTUtilsPixels::YCrCbToRGB(c.ycrcb);
        EXPECT_EQ(rgb.red, c.rgb.red) << std::hex << c.ycrcb;
        EXPECT_EQ(rgb.green, c.rgb.green) << std::hex << c.ycrcb;
        EXPECT_EQ(rgb.blue, c.rgb.blue) << std::hex << c.ycrcb;
    }
    // A pair for 4:2:2 fills: Cb Y Cr Y.
    EXPECT_EQ(UQTUtilsPixels::RGBToYUV422(0x000000), 0x80108010u);
    EXPECT_EQ(UQTUtilsPixels::RGBToYUV422(0xFFFFFF), 0x80EA80EAu);

    // ARGB pictures: white and black at the ends of the studio range.
    for (const auto& [argb, luma] : {std::pair{0xFFFFFFFFu, 235}, std::pair{0xFF000000u, 16}}) {
        uint32_t pixels[4] = {argb, argb, argb, argb};
        uint8_t y[4] = {};
        uint8_t cb = 0;
        uint8_t cr = 0;
        UQTUtilsPixels::ConvertRGBTo420(reinterpret_cast<const uint8_t*>(pixels), y, &cb, &cr, 2, 2, 8, 2);
        EXPECT_EQ(y[0], luma);
        EXPECT_EQ(y[3], luma);
        EXPECT_EQ(cb, 128);
        EXPECT_EQ(cr, 128);
    }
}

// A 4:2:0 picture whose luma and chroma bytes say where they came from.
struct Planes {
    int width;
    int height;
    Bytes y, cb, cr;
    Planes(int w, int h, bool numbered)
        : width(w), height(h), y(size_t(w) * h), cb(size_t(w) * h / 4), cr(cb.size())
    {
        if (!numbered)
            return;
        for (int row = 0; row < h; ++row)
            for (int x = 0; x < w; ++x)
                y[size_t(row) * w + x] = uint8_t(x + row);
        for (size_t i = 0; i < cb.size(); ++i) {
            cb[i] = uint8_t(i * 7);
            cr[i] = uint8_t(i * 3);
        }
    }
};

TEST(UQTUtilsPixels, CroppingCentresTheSmallerPicture)
{
    // 720 x 480 into 704 x 480: 8 pixels off each side.
    Planes wide(720, 480, true);
    Planes narrower(704, 480, false);
    UQTUtilsPixels::CropYUV420(wide.y.data(), wide.cb.data(), wide.cr.data(), narrower.y.data(),
                               narrower.cb.data(), narrower.cr.data(), 720, 480, 720, 704, 480, 704);
    EXPECT_EQ(narrower.y[0], wide.y[8]);
    EXPECT_EQ(narrower.y[size_t(479) * 704 + 703], wide.y[size_t(479) * 720 + 711]);
    EXPECT_EQ(narrower.cb[0], wide.cb[4]);
    EXPECT_EQ(narrower.cr[size_t(239) * 352 + 351], wide.cr[size_t(239) * 360 + 355]);

    // 352 x 240 into 720 x 480: black around the picture, which starts at column 184, row 120.
    Planes small(352, 240, true);
    Planes large(720, 480, false);
    std::fill(large.y.begin(), large.y.end(), uint8_t(99));
    UQTUtilsPixels::CropYUV420(small.y.data(), small.cb.data(), small.cr.data(), large.y.data(),
                               large.cb.data(), large.cr.data(), 352, 240, 352, 720, 480, 720);
    EXPECT_EQ(large.y[size_t(120) * 720 + 184], small.y[0]);
    EXPECT_EQ(large.y[size_t(359) * 720 + 535], small.y[size_t(239) * 352 + 351]);
    EXPECT_EQ(large.y[size_t(120) * 720 + 183], 16);
    EXPECT_EQ(large.y[0], 16);
    EXPECT_EQ(large.cb[size_t(60) * 360 + 92], small.cb[0]);
    EXPECT_EQ(large.cb[0], 128);

    // Packed pictures move by whole pixel pairs.
    Bytes source(size_t(352) * 240 * 2);
    for (size_t i = 0; i < source.size(); ++i)
        source[i] = uint8_t(i % 251);
    Bytes destination(size_t(720) * 480 * 2, 7);
    UQTUtilsPixels::CropYUV422(source.data(), destination.data(), 352, 240, 704, 720, 480, 1440);
    EXPECT_EQ(std::memcmp(destination.data() + 120 * 1440 + 184 * 2, source.data(), 704), 0);
    EXPECT_EQ(destination[0], 128);
    EXPECT_EQ(destination[1], 16);
    Bytes cut(size_t(704) * 480 * 2, 0);
    Bytes full(size_t(720) * 480 * 2);
    for (size_t i = 0; i < full.size(); ++i)
        full[i] = uint8_t(i % 253);
    UQTUtilsPixels::CropYUV422(full.data(), cut.data(), 720, 480, 1440, 704, 480, 1408);
    EXPECT_EQ(std::memcmp(cut.data(), full.data() + 16, 1408), 0);
}

}  // namespace
