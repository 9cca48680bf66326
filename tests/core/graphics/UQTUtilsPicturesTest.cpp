#include "core/graphics/UQTUtilsPictures.h"
#include "platform/Errors.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QPainter>

#include <filesystem>

namespace {

namespace fs = std::filesystem;

TFSSpec Spec(const fs::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

void PutLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (size_t i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}

// A grainy test picture, and what ffmpeg itself decodes a bitmap of it in `pixelFormat` to (rgb24).
struct OutsideBitmap {
    std::vector<uint8_t> decoded;
    int width = 0;
    int height = 0;
};

OutsideBitmap MakeBitmap(const fs::path& bmp, const char* pixelFormat, int width, int height)
{
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=" + size +
                ",noise=alls=30:allf=t -frames:v 1 -pix_fmt " + pixelFormat + " -y " + Quoted(bmp.string()));
    const fs::path raw = bmp.string() + ".rgb";
    ShellOutput("ffmpeg -v error -i " + Quoted(bmp.string()) + " -f rawvideo -pix_fmt rgb24 -y " +
                Quoted(raw.string()));
    return {ReadBytes(raw), width, height};
}

TEST(UQTUtilsPictures, BitmapsOfEveryDepthReadAsTheOutsideDecoderReadsThem)
{
    TempFolder folder;
    // 24-bit, palette, one-bit and 5-5-5 bitmaps; the 5-bit channels are widened without filling the
    // low bits, so they agree in the high five.
    struct Case {
        const char* pixelFormat;
        uint8_t mask;
    };
    for (const Case& c :
         {Case{"bgr24", 0xFF}, Case{"pal8", 0xFF}, Case{"monob", 0xFF}, Case{"rgb555le", 0xF8}}) {
        const fs::path file = folder / (std::string(c.pixelFormat) + ".bmp");
        const OutsideBitmap outside = MakeBitmap(file, c.pixelFormat, 66, 38);
        const std::unique_ptr<QImage> world = UQTUtilsPictures::BmpFileToGWorld(Spec(file));
        ASSERT_TRUE(world) << c.pixelFormat;
        ASSERT_EQ(world->width(), outside.width);
        ASSERT_EQ(world->height(), outside.height);
        int wrong = 0;
        for (int y = 0; y < outside.height; ++y)
            for (int x = 0; x < outside.width; ++x) {
                const QRgb ours = world->pixel(x, y);
                const uint8_t* theirs = outside.decoded.data() + (size_t(y) * outside.width + x) * 3;
                if (qRed(ours) != (theirs[0] & c.mask) || qGreen(ours) != (theirs[1] & c.mask) ||
                    qBlue(ours) != (theirs[2] & c.mask) || qAlpha(ours) != 255)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.pixelFormat;
    }

    // The same 24-bit rows stored top to bottom (a negative height) give the same picture.
    const fs::path bottomUp = folder / "bgr24.bmp";
    std::vector<uint8_t> bytes = ReadBytes(bottomUp);
    const uint32_t offset = uint32_t(bytes[10]) | uint32_t(bytes[11]) << 8;
    const size_t stride = (66 * 3 + 3) / 4 * 4;
    std::vector<uint8_t> flipped = bytes;
    for (size_t row = 0; row < 38; ++row)
        std::copy_n(bytes.begin() + offset + row * stride, stride,
                    flipped.begin() + offset + (37 - row) * stride);
    PutLE32(flipped, 22, uint32_t(-38));
    WriteBytes(folder / "topdown.bmp", flipped);
    const std::unique_ptr<QImage> a = UQTUtilsPictures::BmpFileToGWorld(Spec(bottomUp));
    const std::unique_ptr<QImage> b = UQTUtilsPictures::BmpFileToGWorld(Spec(folder / "topdown.bmp"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

// A small hand-made bitmap: the 14-byte file header, a 40-byte information header, a palette and rows.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, uint16_t bits, std::vector<uint8_t> palette,
                            std::vector<uint8_t> rows)
{
    std::vector<uint8_t> bytes(54, 0);
    bytes[0] = 'B';
    bytes[1] = 'M';
    PutLE32(bytes, 10, uint32_t(54 + palette.size()));
    PutLE32(bytes, 14, 40);
    PutLE32(bytes, 18, uint32_t(width));
    PutLE32(bytes, 22, uint32_t(height));
    bytes[26] = 1;
    bytes[28] = uint8_t(bits);
    PutLE32(bytes, 46, uint32_t(palette.size() / 4));
    bytes.insert(bytes.end(), palette.begin(), palette.end());
    bytes.insert(bytes.end(), rows.begin(), rows.end());
    PutLE32(bytes, 2, uint32_t(bytes.size()));
    return bytes;
}

TEST(UQTUtilsPictures, BitmapEdgesAndDamagedHeaders)
{
    TempFolder folder;
    auto read = [&](const char* name, const std::vector<uint8_t>& bytes) {
        WriteBytes(folder / name, bytes);
        return UQTUtilsPictures::BmpFileToGWorld(Spec(folder / name));
    };
    // One bit, most significant first: 0x80 is entry 1 (green) on the left, entry 0 (red; entries are
    // stored blue, green, red) on the right.
    const std::unique_ptr<QImage> mono =
        read("mono.bmp", Bitmap(2, 1, 1, {0, 0, 255, 0, 0, 255, 0, 0}, {0x80, 0, 0, 0}));
    ASSERT_TRUE(mono);
    EXPECT_EQ(mono->pixel(0, 0), qRgba(0, 255, 0, 255));
    EXPECT_EQ(mono->pixel(1, 0), qRgba(255, 0, 0, 255));

    // A 24-bit picture whose first stored pixel is white keys every white pixel out.
    const std::unique_ptr<QImage> keyed =
        read("keyed.bmp", Bitmap(3, 1, 24, {}, {255, 255, 255, 10, 20, 30, 255, 255, 255, 0, 0, 0}));
    ASSERT_TRUE(keyed);
    EXPECT_EQ(qAlpha(keyed->pixel(0, 0)), 0);
    EXPECT_EQ(keyed->pixel(1, 0), qRgba(30, 20, 10, 255));
    EXPECT_EQ(qAlpha(keyed->pixel(2, 0)), 0);

    // 32 bits with every alpha 0: opaque. Alpha that varies is kept.
    const std::unique_ptr<QImage> flat = read("flat.bmp", Bitmap(2, 1, 32, {}, {1, 2, 3, 0, 4, 5, 6, 0}));
    ASSERT_TRUE(flat);
    EXPECT_EQ(flat->pixel(1, 0), qRgba(6, 5, 4, 255));
    const std::unique_ptr<QImage> varied =
        read("varied.bmp", Bitmap(2, 1, 32, {}, {1, 2, 3, 255, 9, 9, 9, 128}));
    ASSERT_TRUE(varied);
    EXPECT_EQ(qAlpha(varied->pixel(1, 0)), 128);

    // Sizes whose product wraps in 32 or 64 bits, a height of -2^31, a pixel offset past the end, and a
    // name that is not a bitmap's: all refused without reading past the bytes.
    std::vector<uint8_t> wraps = Bitmap(2, 1, 32, {}, std::vector<uint8_t>(64, 0));
    PutLE32(wraps, 18, 0x40000001);
    PutLE32(wraps, 22, 4);
    EXPECT_FALSE(read("wraps.bmp", wraps));
    // Both sides at the largest count: the stride times the height passes even 64 bits.
    PutLE32(wraps, 18, 0x7FFFFFFF);
    PutLE32(wraps, 22, 0x7FFFFFFF);
    EXPECT_FALSE(read("widest.bmp", wraps));
    std::vector<uint8_t> tall = Bitmap(2, 1, 32, {}, std::vector<uint8_t>(64, 0));
    PutLE32(tall, 22, 0x80000000u);
    EXPECT_FALSE(read("tall.bmp", tall));
    std::vector<uint8_t> past = Bitmap(2, 1, 32, {}, std::vector<uint8_t>(8, 0));
    PutLE32(past, 10, 4000);
    EXPECT_FALSE(read("past.bmp", past));
    // Many one-bit pixels in a small file are refused rather than made into a huge picture.
    std::vector<uint8_t> wide =
        Bitmap(8, 1, 1, {0, 0, 0, 0, 255, 255, 255, 0}, std::vector<uint8_t>(4096, 0));
    PutLE32(wide, 18, 8 * 4096);
    PutLE32(wide, 22, 1);
    EXPECT_TRUE(read("wide.bmp", wide));
    PutLE32(wide, 18, 8 * 4096 - 7);
    PutLE32(wide, 22, 1 << 14);
    EXPECT_FALSE(read("huge.bmp", wide));
    EXPECT_FALSE(read("mono.png", Bitmap(2, 1, 1, {0, 0, 255, 0, 0, 255, 0, 0}, {0x80, 0, 0, 0})));
}

TEST(UQTUtilsPictures, ArtworkCachesAreCheckedBeforeTheirPictureIsTaken)
{
    TempFolder folder;
    // A header of 284 bytes, an item of 208 header bytes, then a PNG made by ffmpeg.
    ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=40x30 -frames:v 1 -y " +
                Quoted((folder / "a.png").string()));
    const std::vector<uint8_t> png = ReadBytes(folder / "a.png");
    std::vector<uint8_t> cache(284 + 208, 0);
    auto be = [&](size_t at, uint32_t value) {
        for (size_t i = 0; i < 4; ++i)
            cache[at + i] = uint8_t(value >> (24 - 8 * i));
    };
    be(0, 284);
    be(4, 0x69746368);
    be(24, 0x61727477);
    be(284, uint32_t(208 + png.size()));
    be(288, 0x6974656D);
    be(292, 208);
    cache.insert(cache.end(), png.begin(), png.end());
    if (cache.size() < 4096)
        cache.resize(4096, 0);
    WriteBytes(folder / "art.itc", cache);
    int64_t offset = 0, size = 0;
    uint32_t type = 0;
    ASSERT_EQ(UQTUtilsPictures::ValidateITunesCacheFile(Spec(folder / "art.itc"), offset, size, type),
              kNoErr);
    EXPECT_EQ(offset, 492);
    EXPECT_EQ(size, int64_t(png.size()));
    EXPECT_EQ(type, UQTUtilsPictures::kTypePNG);
    const std::unique_ptr<QImage> art = UQTUtilsPictures::GetNaturalSizedGWorld(Spec(folder / "art.itc"));
    ASSERT_TRUE(art);
    EXPECT_EQ(art->size(), QSize(40, 30));

    cache.resize(4095);
    WriteBytes(folder / "short.itc", cache);
    EXPECT_EQ(UQTUtilsPictures::ValidateITunesCacheFile(Spec(folder / "short.itc"), offset, size, type),
              kErrBadFileFormat);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(UQTUtilsPictures::ValidateITunesCacheFile(Spec(folder / "none.itc"), offset, size, type),
              kErrFileNotFound);
}

TEST(UQTUtilsPictures, GeometryScalingAndAlpha)
{
    EXPECT_EQ(UQTUtilsPictures::PreviewSize(600, 800), QSize(180, 240));
    EXPECT_EQ(UQTUtilsPictures::PreviewSize(800, 600), QSize(320, 240));
    EXPECT_EQ(UQTUtilsPictures::QDRectToCGRect(Rect{10, 20, 30, 60}, Rect{0, 0, 100, 200}),
              QRectF(20, 70, 40, 20));
    EXPECT_EQ(UQTUtilsPictures::CenterRect(QRectF(0, 0, 10, 4), QRectF(0, 0, 100, 50), true, false),
              QRectF(45, 0, 10, 4));
    EXPECT_EQ(UQTUtilsPictures::LCM(4, 6), 12);
    EXPECT_EQ(UQTUtilsPictures::LCM(0, 6), 0);

    // 0 and 255 in one channel meet at 128, halves rounded up; 3 pixels into 2 weigh 2:1 and 1:2.
    const uint8_t two[8] = {0, 0, 0, 0, 255, 0, 0, 0};
    uint8_t one[4] = {};
    UQTUtilsPictures::SimpleARGBScaler(two, 2, 1, 8, one, 1, 1, 4);
    EXPECT_EQ(one[0], 128);
    const uint8_t three[12] = {0, 0, 0, 0, 90, 0, 0, 0, 255, 0, 0, 0};
    uint8_t twoOut[8] = {};
    UQTUtilsPictures::SimpleARGBScaler(three, 3, 1, 12, twoOut, 2, 1, 8);
    EXPECT_EQ(twoOut[0], 45);  // the last column met counts whole
    EXPECT_EQ(twoOut[4], 200);

    // A 32-bit offscreen starts transparent black; a gray one has the 256 grays.
    const std::unique_ptr<QImage> argb = UQTUtilsPictures::CreateGWorld(Rect{0, 0, 2, 3}, 32);
    ASSERT_TRUE(argb);
    EXPECT_EQ(argb->pixel(2, 1), 0u);
    const std::unique_ptr<QImage> gray = UQTUtilsPictures::CreateGWorld(Rect{0, 0, 2, 3}, 40);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->colorCount(), 256);
    EXPECT_EQ(gray->color(77), qRgb(77, 77, 77));

    // Alpha that is 255 everywhere counts as none even when asked for.
    QImage opaque(4, 4, QImage::Format_ARGB32);
    opaque.fill(qRgba(10, 20, 30, 255));
    EXPECT_FALSE(UQTUtilsPictures::GWorldToCGImage(opaque, true).Get()->hasAlphaChannel());
    opaque.setPixel(0, 0, qRgba(10, 20, 30, 7));
    EXPECT_TRUE(UQTUtilsPictures::GWorldToCGImage(opaque, true).Get()->hasAlphaChannel());

    // A picture that paints a red square on nothing: transparent around it.
    QByteArray png;
    {
        QImage square(8, 8, QImage::Format_ARGB32);
        square.fill(Qt::transparent);
        QPainter painter(&square);
        painter.fillRect(2, 2, 4, 4, Qt::red);
        painter.end();
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        square.save(&buffer, "PNG");
    }
    const TCGImage picture = UQTUtilsPictures::PicToCGImage(png, true);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture.Get()->pixel(3, 3), qRgba(255, 0, 0, 255));
    EXPECT_EQ(qAlpha(picture.Get()->pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(picture.Get()->pixel(7, 6)), 0);
}

TEST(UQTUtilsPictures, CompressedFilesAreWhatOutsideReadersExpect)
{
    TempFolder folder;
    // A picture with grain, from ffmpeg, read through our bitmap reader.
    MakeBitmap(folder / "source.bmp", "bgr24", 48, 32);
    const std::unique_ptr<QImage> world = UQTUtilsPictures::BmpFileToGWorld(Spec(folder / "source.bmp"));
    ASSERT_TRUE(world);
    struct Case {
        uint32_t codec;
        const char* name;
        const char* decoder;
    };
    for (const Case& c : {Case{UQTUtilsPictures::kCodecPNG, "out.png", "png"},
                          Case{UQTUtilsPictures::kCodecJPEG, "out.jpg", "mjpeg"},
                          Case{UQTUtilsPictures::kCodecTIFF, "out.tif", "tiff"}}) {
        const fs::path file = folder / c.name;
        ASSERT_EQ(UQTUtilsPictures::GWorldToCompressedFile(*world, c.codec, Spec(file)), kNoErr) << c.name;
        EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " +
                              Quoted(file.string())),
                  std::string(c.decoder) + ",48,32\n");
    }
    // PNG keeps every pixel.
    const std::string decoded = ShellOutput("ffmpeg -v error -i " + Quoted((folder / "out.png").string()) +
                                            " -f rawvideo -pix_fmt rgb24 -");
    ASSERT_EQ(decoded.size(), 48u * 32 * 3);
    int wrong = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) {
            const QRgb ours = world->pixel(x, y);
            const auto* theirs = reinterpret_cast<const uint8_t*>(decoded.data()) + (size_t(y) * 48 + x) * 3;
            wrong += qRed(ours) != theirs[0] || qGreen(ours) != theirs[1] || qBlue(ours) != theirs[2];
        }
    EXPECT_EQ(wrong, 0);
    // A codec without a writer leaves the older file as it was.
    EXPECT_EQ(UQTUtilsPictures::GWorldToCompressedFile(*world, 0x7A7A7A7A, Spec(folder / "out.png")),
              kErrParam);
    EXPECT_EQ(ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                          Quoted((folder / "out.png").string())),
              "png\n");
}

}  // namespace
