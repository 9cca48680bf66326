// The video codecs below the adapter: MPEG-4 Part 2 for the exporters, and what the decoder tells of
// each picture.
#include "platform/media/VideoCodec.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

std::vector<uint8_t> Footage(const TempFolder& temp, int w, int h, int frames)
{
    const fs::path raw = temp / "footage.yuv";
    ShellOutput("ffmpeg -v error -y -f lavfi -i 'testsrc2=s=" + std::to_string(w) + "x" + std::to_string(h) +
                ":r=25' -vf 'noise=alls=12:allf=t+u,format=yuv420p' -frames:v " + std::to_string(frames) +
                " -f rawvideo " + Quoted(raw) + " 2>&1");
    return ReadBytes(raw);
}

std::vector<uint8_t> Encode(const VideoEncoderSettings& settings, const std::vector<uint8_t>& footage)
{
    std::vector<uint8_t> stream;
    std::unique_ptr<VideoEncoder> encoder;
    EXPECT_EQ(VideoEncoder::Create(
                  settings,
                  [&](std::span<const uint8_t> bytes) {
                      stream.insert(stream.end(), bytes.begin(), bytes.end());
                      return 0;
                  },
                  encoder),
              0);
    if (!encoder)
        return stream;
    const size_t luma = size_t(settings.width) * settings.height;
    for (size_t at = 0; at + luma * 3 / 2 <= footage.size(); at += luma * 3 / 2) {
        VideoPicture picture;
        picture.planes[0] = footage.data() + at;
        picture.planes[1] = footage.data() + at + luma;
        picture.planes[2] = footage.data() + at + luma + luma / 4;
        EXPECT_EQ(encoder->PutPicture(picture), 0);
    }
    EXPECT_EQ(encoder->Finish(), 0);
    return stream;
}

TEST(VideoCodec, Mpeg4PartTwoForTheExporters)
{
    ASSERT_TRUE(VideoEncoder::IsAvailable(VideoCodecKind::kMpeg4));
    TempFolder temp;
    const VideoEncoderSettings settings{.kind = VideoCodecKind::kMpeg4,
                                        .width = 320,
                                        .height = 240,
                                        .frameRate = 25000,
                                        .bitRate = 800000,
                                        .gopSize = 25,
                                        .anchorDistance = 2};
    const std::vector<uint8_t> stream = Encode(settings, Footage(temp, 320, 240, 25));
    const fs::path file = temp / "clip.m4v";
    WriteBytes(file, stream);
    EXPECT_EQ(
        ShellOutput(
            "ffprobe -v error -count_frames -show_entries stream=codec_name,width,height,nb_read_frames "
            "-of csv=p=0 " +
            Quoted(file)),
        "mpeg4,320,240,25\n");
}

TEST(VideoCodec, SettingsAFormatCannotCarryAreRefused)
{
    VideoEncoderSettings settings{.width = 721, .height = 576, .frameRate = 25000, .bitRate = 6000000};
    std::unique_ptr<VideoEncoder> encoder;
    const auto sink = [](std::span<const uint8_t>) { return 0; };
    EXPECT_EQ(VideoEncoder::Create(settings, sink, encoder), -50) << "odd width";
    settings.width = 720;
    settings.frameRate = 0;
    EXPECT_EQ(VideoEncoder::Create(settings, sink, encoder), -50) << "no frame rate";
    settings.frameRate = 25000;
    settings.bitRate = 0;
    EXPECT_EQ(VideoEncoder::Create(settings, sink, encoder), -50) << "no bit rate";
    EXPECT_EQ(encoder, nullptr);
}

TEST(VideoCodec, TheDecoderTellsEachPicturesShapeAndRate)
{
    TempFolder temp;
    const fs::path file = temp / "wide.m1v";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i 'testsrc2=s=352x240:r=30000/1001' -frames:v 9 -c:v mpeg1video -f "
        "mpeg1video " +
        Quoted(file));
    std::vector<DecodedVideoPicture> pictures;
    std::unique_ptr<VideoDecoder> decoder;
    ASSERT_EQ(VideoDecoder::Create(
                  VideoCodecKind::kMpeg1,
                  [&](const DecodedVideoPicture& p) {
                      pictures.push_back(p);
                      pictures.back().pixels = nullptr;
                      return 0;
                  },
                  decoder),
              0);
    const std::vector<uint8_t> bytes = ReadBytes(file);
    ASSERT_EQ(decoder->Feed(bytes), 0);
    ASSERT_EQ(decoder->Finish(), 0);
    ASSERT_EQ(pictures.size(), 9u);
    EXPECT_EQ(decoder->Pictures(), 9);
    for (const DecodedVideoPicture& p : pictures) {
        EXPECT_EQ(p.width, 352);
        EXPECT_EQ(p.height, 240);
        EXPECT_EQ(p.rowBytes, 704);
        EXPECT_EQ(p.frameRate, 29970);
        EXPECT_TRUE(p.progressiveSequence);
        EXPECT_FALSE(p.blank);
    }
    EXPECT_EQ(pictures[0].pictureType, 1);
    EXPECT_TRUE(pictures[0].key);
}

}  // namespace
