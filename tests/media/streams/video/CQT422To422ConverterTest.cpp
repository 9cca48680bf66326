// Cropping and scaling of packed 4:2:2 pictures, judged against ffmpeg's own scaler.
#include "media/streams/video/CQT422To422Converter.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cmath>
#include <cstring>

namespace fs = std::filesystem;

namespace {

// A grainy picture in '2vuy' byte order, from ffmpeg, optionally scaled by ffmpeg to another size.
std::vector<uint8_t> GrainyPacked(const TempFolder& temp, int w, int h, int outW = 0, int outH = 0)
{
    // Both pictures of a test go through this one file, so the bytes must be read back before the
    // next call overwrites it.
    const fs::path raw = temp / "picture.uyvy";
    // The scale step comes after noise and format, so ffmpeg scales the same grainy 4:2:2 samples
    // that the unscaled call returns. An outW of 0 leaves the step out.
    std::string scale =
        outW ? ",scale=" + std::to_string(outW) + ":" + std::to_string(outH) + ":flags=bicubic" : "";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=s=" + std::to_string(w) + "x" + std::to_string(h) +
                ":r=25' -vf 'noise=alls=16:allf=u,format=uyvy422" + scale +
                "' -frames:v 1 -f rawvideo -pix_fmt uyvy422 " + Quoted(raw) + " 2>&1");
    return ReadBytes(raw);
}

// Peak signal-to-noise ratio in dB over n bytes, luma and chroma together. The limit of 30 used
// below means a mean squared error of 65, or about 8 levels per byte. Identical input would divide
// by zero, so it gives 99.
double Psnr(const uint8_t* a, const uint8_t* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return sum == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// Structure 1 has the picture scaled as one frame, 3 as two separate fields.
MD422BufferTraits Coded(int32_t w, int32_t h, int32_t structure = 1)
{
    MD422BufferTraits t;
    t.mCodedWidth = w;
    t.mCodedHeight = h;
    t.mDisplayAspect = 1.0;
    t.mPictureStructure = structure;
    return t;
}

TEST(MD422BufferTraits, OverscanAndPadding)
{
    EXPECT_EQ(Coded(352, 288).GetGrossRightOverscan(), 0);
    // 350 pixels need 22 macroblocks of 16, which is 352, so 2 columns are padding.
    EXPECT_EQ(Coded(350, 288).GetGrossRightOverscan(), 2);
    EXPECT_EQ(Coded(350, 262).GetIdealWidth(), 350);
    EXPECT_EQ(Coded(350, 262).GetIdealHeight(), 262);
    EXPECT_EQ(Coded(350, 262).GetDisplayWidth(), 352);

    MD422BufferTraits crops = Coded(720, 576);
    crops.mDecoderCrops = true;
    crops.mLeftOverscan = 20;
    crops.mRightOverscan = 40;  // on a whole-macroblock width the gross right overscan is this
    // The decoder can crop only whole macroblocks: 16 of the 20 pixels on the left, and the same
    // 16 on the right. That leaves 20 - 16 = 4 and 40 - 16 = 24 for the converter, and a decoded
    // width of 720 - 2 * 16 = 688.
    EXPECT_EQ(crops.GetDecoderAppliedHorizontalOverscan(), 16);
    EXPECT_EQ(crops.GetUnappliedLeftOverscan(), 4);
    EXPECT_EQ(crops.GetUnappliedRightOverscan(), 24);
    EXPECT_EQ(crops.GetDisplayWidth(), 720 - 32);

    crops.mHalfSize = true;
    // An overscan of 20 does not fill a block of 32, so nothing is cropped by the decoder. What is
    // left is counted in half-size pixels, 20 / 2 = 10.
    EXPECT_EQ(crops.GetDecoderAppliedHorizontalOverscan(), 0) << "half size crops in blocks of 32";
    EXPECT_EQ(crops.GetUnappliedLeftOverscan(), 10);
}

TEST(CQT422To422Converter, FifteenEqualSamplesScaleToSixteenEqualOnes)
{
    // A flat input stays flat only if the weights behind each output sample sum to exactly one.
    // Values beside the limits show rounding that is off by one, and the limits themselves show
    // wrapping.
    for (const int value : {0, 1, 128, 254, 255}) {
        uint8_t in[15];
        uint8_t out[16];
        std::memset(in, value, sizeof in);
        CQT422To422Converter::Scale15To16(in, out, 1);
        EXPECT_THAT(out, testing::Each(value));
    }
    // A ramp stays monotonic and keeps its ends.
    uint8_t in[15];
    uint8_t out[16];
    // The ramp runs from 0 to 14 * 17 = 238, so the last output must be 238 and not 255.
    for (int i = 0; i < 15; ++i)
        in[i] = uint8_t(i * 17);
    CQT422To422Converter::Scale15To16(in, out, 1);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[15], 238);
    for (int i = 1; i < 16; ++i)
        EXPECT_GE(out[i], out[i - 1]);
}

TEST(CQT422To422Converter, SquarePixelWidthUsesItsOwnFilterAndMatchesFfmpeg)
{
    TempFolder temp;
    const std::vector<uint8_t> source = GrainyPacked(temp, 720, 576);
    const std::vector<uint8_t> theirs = GrainyPacked(temp, 720, 576, 768, 576);
    // 720 * 16 / 15 = 768 with the height unchanged is the case the 15-to-16 filter handles.
    CQT422To422Converter converter(768, 576);
    // The 64 extra bytes are a guard that shows any write past the last row.
    std::vector<uint8_t> ours(768 * 576 * 2 + 64, 0xEE);
    const double aspect = converter.Convert(Coded(720, 576), source.data(), ours.data(), 0);
    EXPECT_TRUE(converter.LastUsedOwnScaler());
    // The display aspect of 1.0 is corrected for the change of shape: 0.8 * 768 / 576 = 1.0667.
    EXPECT_NEAR(aspect, 576.0 / 720 * 768 / 576, 1e-9);
    // The count comes from ffmpeg's picture, because ours also holds the guard bytes.
    EXPECT_GT(Psnr(ours.data(), theirs.data(), theirs.size()), 30);
    EXPECT_THAT(std::vector<uint8_t>(ours.end() - 64, ours.end()), testing::Each(0xEE))
        << "nothing past the picture";

    // The width ratio is still 15 to 16, but 576 rows must become 480, so the horizontal filter
    // alone is not enough and the general scaler is used.
    CQT422To422Converter other(768, 480);
    std::vector<uint8_t> scaled(768 * 480 * 2);
    other.Convert(Coded(720, 576), source.data(), scaled.data(), 0);
    EXPECT_FALSE(other.LastUsedOwnScaler());
}

TEST(CQT422To422Converter, MacroblockPaddingIsCroppedBeforeScaling)
{
    TempFolder temp;
    // 350 x 262 coded in whole macroblocks: rows of 352 pixels, 2 of them padding, filled with white.
    const std::vector<uint8_t> picture = GrainyPacked(temp, 350, 262);
    std::vector<uint8_t> padded(352 * 2 * 262);
    for (int y = 0; y < 262; ++y) {
        // The source rows are 350 * 2 = 700 bytes and the coded rows 704, so the picture has to be
        // copied row by row.
        std::memcpy(padded.data() + y * 704, picture.data() + y * 700, 700);
        // Even bytes are chroma, where 128 is neutral, and odd bytes are luma, where 235 is white.
        for (int x = 700; x < 704; ++x)
            padded[y * 704 + x] = x % 2 ? 235 : 128;
    }
    const std::vector<uint8_t> theirs = GrainyPacked(temp, 350, 262, 720, 480);
    CQT422To422Converter converter(720, 480);
    std::vector<uint8_t> ours(720 * 480 * 2);
    converter.Convert(Coded(350, 262), padded.data(), ours.data(), 0);
    EXPECT_GT(Psnr(ours.data(), theirs.data(), ours.size()), 30);
    // The right edge is the picture's, not the padding's white.
    double edge = 0;
    // Byte 1439 is the luma of the last pixel in a row of 1440 bytes. The mean over 480 rows evens
    // out the grain, while leaked padding would pull it towards 235.
    for (int y = 0; y < 480; ++y)
        edge += ours[size_t(y) * 1440 + 1439];
    double theirEdge = 0;
    for (int y = 0; y < 480; ++y)
        theirEdge += theirs[size_t(y) * 1440 + 1439];
    EXPECT_NEAR(edge / 480, theirEdge / 480, 8);
}

TEST(CQT422To422Converter, InterlacedPicturesAreScaledFieldByField)
{
    // Top field dark, bottom field bright: scaled apart, the rows still alternate.
    std::vector<uint8_t> combed(720 * 2 * 576);
    // Only luma differs between the fields, 40 on even rows and 200 on odd ones.
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 1440; ++x)
            combed[size_t(y) * 1440 + x] = x % 2 ? (y % 2 ? 200 : 40) : 128;
    for (const int structure : {3, 1}) {
        CQT422To422Converter converter(720, 480);
        std::vector<uint8_t> out(720 * 2 * 480);
        converter.Convert(Coded(720, 576, structure), combed.data(), out.data(), 0);
        // An odd byte offset picks a luma sample. Output row 100 belongs to the top field and row
        // 101 to the bottom one.
        const int row100 = out[100 * 1440 + 301];
        const int row101 = out[101 * 1440 + 301];
        if (structure == 3) {
            EXPECT_NEAR(row100, 40, 3);
            EXPECT_NEAR(row101, 200, 3);
        } else {
            // The source rows differ by 160. Filtering across neighbouring rows blends both
            // fields, so the difference must shrink.
            EXPECT_LT(std::abs(row101 - row100), 120) << "scaled as one frame, the fields mix";
        }
    }
}

}  // namespace
