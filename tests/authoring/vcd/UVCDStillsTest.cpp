// Still pictures of Video CDs and Super Video CDs, encoded through the conversion engine and judged by
// the outside tools: ffprobe gives each still's codec, size, shape and picture type, ffmpeg's PSNR filter
// compares the decoded still with the picture it came from, and vcdimager takes a segment item into a
// disc image whose segment vcd-info then lists as a still.
#include "authoring/vcd/CCachingConsumer.h"
#include "authoring/vcd/UVCDStills.h"
#include "authoring/vcd/UVideoStills.h"
#include "core/LException.h"
#include "media/convert/UMediaConvertedItems.h"
#include "platform/Errors.h"
#include "platform/media/StillMovie.h"

#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/ThreadLayer.h"

#include <gmock/gmock.h>

#include <QImage>

#include <filesystem>
#include <regex>

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using S = UVideoStills;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

[[maybe_unused]] uint32_t U32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3];
}

// A photograph-like picture: shapes with soft edges, gradients and film grain, as a camera gives.
void MakePhoto(const fs::path& png, int width, int height)
{
    ShellOutput("ffmpeg -v error -y -f lavfi -i " +
                Quoted("mandelbrot=size=" + std::to_string(width) + "x" + std::to_string(height) +
                       ":start_scale=0.6:end_pts=1,format=rgb24,gblur=sigma=1.2,noise=alls=5:allf=u") +
                " -frames:v 1 " + Quoted(png.string()));
}

// The picture as the menu pictures are handed to the encoder: a one-frame movie shown at 4:3.
fs::path MakePhotoMovie(const fs::path& folder, int width, int height)
{
    const fs::path png = folder / "photo.png";
    MakePhoto(png, width, height);
    const fs::path movie = folder / "photo.mov";
    platform::media::StillMovieFormat format;
    format.pixelAspectWidth = 4 * height;
    format.pixelAspectHeight = 3 * width;
    EXPECT_EQ(platform::media::WriteStillMovie(movie.string(), QImage(QString::fromStdString(png.string())), format),
              kNoErr);
    return movie;
}

std::string Probe(const fs::path& file, const std::string& entries)
{
    return ShellOutput("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                       " -of default=noprint_wrappers=1 " + Quoted(file.string()));
}

double Psnr(const fs::path& decoded, const fs::path& reference, int width, int height)
{
    const std::string out = Shell("ffmpeg -v info -nostats -i " + Quoted(decoded.string()) + " -i " +
                                  Quoted(reference.string()) + " -lavfi " +
                                  Quoted("[1:v]scale=" + std::to_string(width) + ":" + std::to_string(height) +
                                         ":flags=bicubic,format=yuv420p[r];[0:v]format=yuv420p[d];[d][r]psnr") +
                                  " -frames:v 1 -f null -")
                                .output;
    std::smatch m;
    if (!std::regex_search(out, m, std::regex("average:([0-9.]+|inf)")))
        return 0;
    return m[1] == "inf" ? 99.0 : std::stod(m[1]);
}

class StillsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        StartThreadLayer();
        UMediaConvertedItems::SetFolder((fFolder / "items").string());
        fs::create_directories(fFolder / "items");
        fMovie = MakePhotoMovie(fFolder.Path(), 720, 480);
    }
    void TearDown() override { UMediaConvertedItems::SetFolder({}); }

    // The encoded stream of one still setting, as a file.
    fs::path Encode(S::EStillSettings s, CCachingConsumer& consumer, int32_t& first, int32_t& second)
    {
        consumer.Reset();
        UVCDStills::EncodePicture(Spec(fMovie), s, consumer, first, second);
        const fs::path stream = fFolder / ("still-" + std::to_string(int(s)) + ".mpg");
        WriteBytes(stream, std::span<const uint8_t>(consumer.Get(), size_t(consumer.Bytes())));
        return stream;
    }

    TempFolder fFolder;
    fs::path fMovie;
};

}  // namespace

TEST(UVCDStills, ItemNames)
{
    unsigned char name[kVCDItemNameBytes] = {};
    UVCDStills::ItemName(7, name, false);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "ITEM0007.DAT");
    UVCDStills::ItemName(1980, name, true);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "ITEM1980.MPG");
    for (int32_t bad : {0, 1981, -1})
        EXPECT_EQ(ErrorOf([&] { UVCDStills::ItemName(bad, name, false); }), kErrParam) << bad;
}

TEST(UVCDStills, ConsumerRefusesWhatPassesItsCapacity)
{
    CCachingConsumer consumer;
    std::vector<uint8_t> block(size_t(CCachingConsumer::kCapacity - 10), 0x5A);
    consumer.ConsumeData(block.data(), int32_t(block.size()));
    EXPECT_EQ(ErrorOf([&] { consumer.ConsumeData(block.data(), 11); }), kErrNotEnoughMemory);
    EXPECT_EQ(consumer.Bytes(), CCachingConsumer::kCapacity - 10);
    consumer.ConsumeData(block.data(), 10);
    EXPECT_EQ(consumer.Bytes(), CCachingConsumer::kCapacity);
}

// Every single-picture encoding decodes as one intra picture of its size and shape, close to its source.
TEST_F(StillsFixture, EachEncodingDecodesAsItsStill)
{
    CCachingConsumer consumer;
    for (int32_t i = 0; i < S::kStillSettingsCount; ++i) {
        const auto s = S::EStillSettings(i);
        if (S::IsMixed(s))
            continue;
        SCOPED_TRACE(i);
        const S::tSettings& row = S::Settings(s);
        int32_t first = 0;
        int32_t second = 0;
        const fs::path stream = Encode(s, consumer, first, second);
        EXPECT_GT(first, 1);
        EXPECT_EQ(second, 0);
        const std::string probe = Probe(stream, "stream=codec_name,width,height,display_aspect_ratio");
        EXPECT_THAT(probe, HasSubstr(row.videoFormat == 2 ? "codec_name=mpeg1video" : "codec_name=mpeg2video"));
        EXPECT_THAT(probe, HasSubstr("width=" + std::to_string(row.width)));
        EXPECT_THAT(probe, HasSubstr("height=" + std::to_string(row.height)));
        // MPEG-1 gives the shape of a pixel, so the picture's shape comes out near 4:3 only.
        std::smatch aspect;
        ASSERT_TRUE(std::regex_search(probe, aspect, std::regex("display_aspect_ratio=([0-9]+):([0-9]+)")));
        EXPECT_NEAR(std::stod(aspect[1]) / std::stod(aspect[2]), 4.0 / 3.0, 0.01);
        const std::string frames = Probe(stream, "frame=pict_type");
        EXPECT_EQ(frames, "pict_type=I\n");
        const fs::path decoded = fFolder / ("decoded-" + std::to_string(i) + ".png");
        ShellOutput("ffmpeg -v error -y -i " + Quoted(stream.string()) + " -frames:v 1 " + Quoted(decoded.string()));
        EXPECT_GE(Psnr(decoded, fFolder / "photo.png", row.width, row.height), 35.0);
    }
    // The engine's intermediate encodes are gone; only the folder is left.
    EXPECT_TRUE(SortedNames(fFolder / "items").empty());
}
