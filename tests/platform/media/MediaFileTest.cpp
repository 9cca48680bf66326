// The media facade over movies that ffmpeg makes with known colours: probing, and pictures decoded at
// byte positions that ffprobe names, judged by their pixels.
#include "platform/media/MediaFile.h"

#include "platform/media/PictureDecoder.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"

#include <gmock/gmock.h>

#include <cmath>
#include <sstream>

namespace fs = std::filesystem;
using namespace platform::media;

namespace {

// A second of red then a second of blue, MPEG-2 in a program stream, a key picture every 12.
fs::path MakeRedThenBlue(const TempFolder& temp, const std::string& aspect)
{
    // The length and first two characters of the aspect keep the names apart: "4:3" gives 34: and
    // "16:9" gives 416 after the dash, so both movies can lie in one folder.
    const fs::path movie = temp / ("colours-" + std::to_string(aspect.size()) + aspect.substr(0, 2) + ".mpg");
    // At 25 pictures a second, pictures 0 to 24 are red and 25 to 49 blue. A key picture at 24
    // would still be red, so a search for a blue one has to start at 1.0 s.
    ShellOutput(
        "ffmpeg -v error -f lavfi -i color=c=red:s=720x576:r=25:d=1 -f lavfi -i "
        "color=c=blue:s=720x576:r=25:d=1 "
        "-filter_complex '[0][1]concat=n=2:v=1,format=yuv420p' -c:v mpeg2video -g 12 -b:v 4M -aspect " +
        aspect + " -f vob " + Quoted(movie) + " 2>&1");
    return movie;
}

// The byte position of the first key picture at or after `seconds` from the start, as ffprobe sees the
// file (whose time stamps need not start at 0).
int64_t KeyPacketAfter(const fs::path& movie, double seconds)
{
    // Packet times count from the file's own start time, so that is added first: with a start of
    // 0.5, a request for 1.0 looks for packets from 1.5 on. Without it a red key picture could be
    // taken for a blue one.
    seconds += std::stod(
        ShellOutput("ffprobe -v error -show_entries format=start_time -of csv=p=0 " + Quoted(movie)));
    std::istringstream lines(
        ShellOutput("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,pos,flags "
                    "-of csv=p=0 " +
                    Quoted(movie)));
    // A line reads like "1.94,120832,K__". One whose time or position is N/A fills fewer than
    // three fields and is passed over; %7s leaves room for the terminator in the eight characters.
    for (std::string line; std::getline(lines, line);) {
        double time = 0;
        long long position = 0;
        char flags[8] = {};
        if (std::sscanf(line.c_str(), "%lf,%lld,%7s", &time, &position, flags) == 3 && flags[0] == 'K' &&
            time >= seconds)
            return position;
    }
    // No such packet. Callers need no check of their own to notice: as a byte position, -1 is
    // refused with kErrParam.
    return -1;
}

// Every pixel near the colour.
bool AllNear(const QImage& picture, QRgb colour)
{
    // Conversion to YUV and back, and the lossy MPEG-2 coding, shift pure colours a little. The
    // limit holds for each channel and includes 24 itself: for red, (231, 24, 24) passes and (230,
    // 0, 0) does not.
    constexpr int kTolerance = 24;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb pixel = picture.pixel(x, y);
            if (std::abs(qRed(pixel) - qRed(colour)) > kTolerance ||
                std::abs(qGreen(pixel) - qGreen(colour)) > kTolerance ||
                std::abs(qBlue(pixel) - qBlue(colour)) > kTolerance)
                return false;
        }
    // A picture without pixels gets here too, so the answer means something only once the decode
    // is known to have succeeded.
    return true;
}

TEST(MediaFile, ProbesTheStreamsSizeAspectAndDuration)
{
    TempFolder temp;
    std::unique_ptr<MediaFile> file;
    ASSERT_EQ(MediaFile::Open(MakeRedThenBlue(temp, "4:3").string(), file), kNoErr);
    const MediaInfo& info = file->Info();
    EXPECT_NEAR(info.durationSeconds, 2.0, 0.1);
    ASSERT_NE(info.FirstVideo(), nullptr);
    const StreamInfo& video = *info.FirstVideo();
    EXPECT_EQ(video.codec, "mpeg2video");
    EXPECT_EQ(video.width, 720);
    EXPECT_EQ(video.height, 576);
    // The shape as shown, not as stored: 720 / 576 is 1.25, which the tolerance of 0.01 keeps
    // apart from 1.333.
    EXPECT_NEAR(video.displayAspect, 4.0 / 3.0, 0.01);
    EXPECT_NEAR(video.frameRate, 25.0, 0.01);
}

TEST(MediaFile, APictureAtABytePositionHasThatPlacesColourScaledIntoTheBox)
{
    TempFolder temp;
    struct Case {
        std::string aspect;
        QSize thumbnail;
    };
    // Both movies store 720x576, so only the aspect in the stream can make the thumbnails differ:
    // 320 wide at 16:9 is 320 * 9 / 16 = 180 high.
    for (const Case& each : {Case{"4:3", QSize(320, 240)}, Case{"16:9", QSize(320, 180)}}) {
        const fs::path movie = MakeRedThenBlue(temp, each.aspect);
        const int64_t blue = KeyPacketAfter(movie, 1.0);
        // 0 is the red start of the movie and -1 means no key picture was found; neither can stand
        // for the blue one.
        ASSERT_GT(blue, 0);
        std::unique_ptr<MediaFile> file;
        ASSERT_EQ(MediaFile::Open(movie.string(), file), kNoErr);
        QImage picture;
        ASSERT_EQ(file->DecodePictureAt(0, kThumbnailBox, picture), kNoErr);
        EXPECT_EQ(picture.size(), each.thumbnail) << each.aspect;
        EXPECT_TRUE(AllNear(picture, qRgb(255, 0, 0))) << each.aspect;
        ASSERT_EQ(file->DecodePictureAt(blue, kThumbnailBox, picture), kNoErr);
        EXPECT_EQ(picture.size(), each.thumbnail);
        EXPECT_TRUE(AllNear(picture, qRgb(0, 0, 255))) << each.aspect;
        // Back again: the file is not read only forwards.
        ASSERT_EQ(file->DecodePictureAt(0, QSize(64, 64), picture), kNoErr);
        // Only the width is the same for both cases; the height follows the aspect, 48 at 4:3 and
        // 36 at 16:9.
        EXPECT_EQ(picture.width(), 64);
        EXPECT_TRUE(AllNear(picture, qRgb(255, 0, 0)));
    }
}

TEST(MediaFile, TheCallersReadAndSeekServeTheSamePictures)
{
    TempFolder temp;
    const fs::path movie = MakeRedThenBlue(temp, "4:3");
    const std::vector<uint8_t> bytes = ReadBytes(movie);
    std::unique_ptr<MediaFile> file;
    ASSERT_EQ(MediaFile::Open(std::make_unique<MemoryMediaInput>(bytes), file, "mpeg"), kNoErr);
    // FFmpeg's name for the program stream format, which ffmpeg wrote under the name vob.
    EXPECT_EQ(file->Info().format, "mpeg");
    QImage picture;
    // The position comes from the file on disk and holds for the memory as well, since both are
    // the same bytes.
    ASSERT_EQ(file->DecodePictureAt(KeyPacketAfter(movie, 1.0), kThumbnailBox, picture), kNoErr);
    EXPECT_TRUE(AllNear(picture, qRgb(0, 0, 255)));
}

TEST(MediaFile, WhatIsNoMovieOrHasNoPictureAnswersWhy)
{
    TempFolder temp;
    std::unique_ptr<MediaFile> file;
    EXPECT_EQ(MediaFile::Open((temp / "missing.mpg").string(), file), kErrFileNotFound);
    EXPECT_EQ(MediaFile::Open(temp.Path().string(), file), kErrNotAFile);
    WriteBytes(temp / "noise.mpg", RandomBytes(200000, 3));
    EXPECT_EQ(MediaFile::Open((temp / "noise.mpg").string(), file), kErrNotAMovie);
    // Input with no bytes at all counts as no movie, not as a failed read.
    EXPECT_EQ(MediaFile::Open(std::make_unique<MemoryMediaInput>(std::span<const uint8_t>()), file),
              kErrNotAMovie);
    // The pointer began null and four failed opens have left it so. This has to stay above the
    // tone, whose opening fills it.
    EXPECT_EQ(file, nullptr);

    const fs::path tone = temp / "tone.mp2";
    ShellOutput("ffmpeg -v error -f lavfi -i sine=f=440:d=1 -c:a mp2 " + Quoted(tone) + " 2>&1");
    // Sound alone is enough to open; the lack of a picture is answered only when one is asked for.
    // The rate and the single channel checked below are the defaults of ffmpeg's sine source.
    ASSERT_EQ(MediaFile::Open(tone.string(), file), kNoErr);
    ASSERT_EQ(file->Info().streams.size(), 1u);
    EXPECT_EQ(file->Info().streams[0].kind, StreamKind::kAudio);
    EXPECT_EQ(file->Info().streams[0].sampleRate, 44100);
    EXPECT_EQ(file->Info().streams[0].channels, 1);
    QImage picture;
    EXPECT_EQ(file->DecodePictureAt(0, kThumbnailBox, picture), kErrNoVideoStream);

    const fs::path movie = MakeRedThenBlue(temp, "4:3");
    ASSERT_EQ(MediaFile::Open(movie.string(), file), kNoErr);
    // Positions run from 0 to the size less one, so the size itself is the first one outside.
    EXPECT_EQ(file->DecodePictureAt(int64_t(fs::file_size(movie)), kThumbnailBox, picture), kErrParam);
    EXPECT_EQ(file->DecodePictureAt(-1, kThumbnailBox, picture), kErrParam);
    EXPECT_EQ(file->DecodePictureAt(0, QSize(), picture), kErrParam);
    // The last bytes hold no whole picture.
    EXPECT_EQ(file->DecodePictureAt(int64_t(fs::file_size(movie)) - 100, kThumbnailBox, picture),
              kErrNoPicture);
    // Every decode since the picture was declared has failed, and none may leave anything in it.
    EXPECT_TRUE(picture.isNull());
}

TEST(MediaFile, FittingKeepsTheShownShapeInsideTheBox)
{
    EXPECT_EQ(FittedSize(QSize(720, 576), 4.0 / 3.0, kThumbnailBox), QSize(320, 240));
    // The given aspect decides, not the stored size: 320 / (16 / 9) = 180, where 720x480 taken as
    // it is would give 213.
    EXPECT_EQ(FittedSize(QSize(720, 480), 16.0 / 9.0, kThumbnailBox), QSize(320, 180));
    // An aspect of 0 falls back on the stored size: 100 / 400 is 0.25, and the full height of 240
    // gives a width of 60.
    EXPECT_EQ(FittedSize(QSize(100, 400), 0, kThumbnailBox), QSize(60, 240));  // square pixels
    // Small pictures are enlarged to fill the box, here tenfold.
    EXPECT_EQ(FittedSize(QSize(32, 24), 0, kThumbnailBox), QSize(320, 240));
    EXPECT_EQ(FittedSize(QSize(), 0, kThumbnailBox), QSize());
}

// The installed decoder gives the chapter pictures of a copy their pixels.
TEST(MediaFile, TheInstalledPictureDecoderDecodesAnElementaryStream)
{
    TempFolder temp;
    const fs::path video = temp / "green.m2v";
    ShellOutput(
        "ffmpeg -v error -f lavfi -i color=c=0x00FF00:s=352x288:r=25:d=0.4 -pix_fmt yuv420p -c:v mpeg2video "
        "-g 5 -f mpeg2video " +
        Quoted(video) + " 2>&1");
    // Must come before the first DecodeFirstPicture, which hands its work to the installed
    // decoder.
    InstallPictureDecoder();
    const std::vector<uint8_t> bytes = ReadBytes(video);
    DecodedPicture picture;
    ASSERT_EQ(DecodeFirstPicture(bytes, picture), kNoErr);
    EXPECT_EQ(picture.width, 352);
    EXPECT_EQ(picture.height, 288);
    // One 32-bit value per pixel and no padding between rows. The test stops here if that fails,
    // because QImage below reads this buffer in place without copying it.
    ASSERT_EQ(picture.pixels.size(), size_t(352 * 288));
    QImage image(reinterpret_cast<const uchar*>(picture.pixels.data()), 352, 288, QImage::Format_RGB32);
    EXPECT_TRUE(AllNear(image, qRgb(0, 255, 0)));
    // A picture of another size between two of this one changes neither.
    const fs::path small = temp / "small.m2v";
    ShellOutput("ffmpeg -v error -f lavfi -i color=c=0x0000FF:s=176x144:r=25:d=0.4 -pix_fmt yuv420p "
                "-c:v mpeg2video -g 5 -f mpeg2video " +
                Quoted(small) + " 2>&1");
    DecodedPicture other;
    ASSERT_EQ(DecodeFirstPicture(ReadBytes(small), other), kNoErr);
    EXPECT_EQ(other.width, 176);
    ASSERT_EQ(other.pixels.size(), size_t(176 * 144));
    EXPECT_TRUE(
        AllNear(QImage(reinterpret_cast<const uchar*>(other.pixels.data()), 176, 144, QImage::Format_RGB32),
                qRgb(0, 0, 255)));
    DecodedPicture again;
    ASSERT_EQ(DecodeFirstPicture(bytes, again), kNoErr);
    // Exact equality is fair here, as the same bytes are decoded twice; anything kept from the
    // 176x144 picture in between would show.
    EXPECT_EQ(again.pixels, picture.pixels);
    // A sequence header alone, or nothing, holds no picture.
    EXPECT_EQ(DecodeFirstPicture(std::span(bytes).first(40), picture), kErrNoPicture);
    EXPECT_EQ(DecodeFirstPicture({}, picture), kErrNoPicture);
}

// A DVD's video, as the copy hands it over for a chapter picture, decodes to the pixels ffmpeg itself
// gives for that picture.
TEST(MediaFile, TheDecoderAgreesWithFfmpegOnADiscsVideo)
{
    TempFolder temp;
    const fs::path video = temp / "title.m2v";
    const fs::path frame = temp / "frame.rgb";
    // The stream is copied, not encoded again, so both decoders get the disc's own coded pictures.
    ShellOutput("ffmpeg -v error -i " + Quoted(TestDisc() / "VIDEO_TS" / "VTS_01_1.VOB") +
                " -map 0:v:0 -c copy -f mpeg2video " + Quoted(video) + " 2>&1");
    ShellOutput("ffmpeg -v error -i " + Quoted(video) + " -frames:v 1 -pix_fmt bgra -f rawvideo " +
                Quoted(frame) + " 2>&1");
    InstallPictureDecoder();
    DecodedPicture picture;
    ASSERT_EQ(DecodeFirstPicture(ReadBytes(video), picture), kNoErr);
    ASSERT_EQ(picture.width, 720);
    ASSERT_EQ(picture.height, 576);
    const std::vector<uint8_t> expected = ReadBytes(frame);
    // Four bytes a pixel, 720 * 576 * 4 = 1658880 in all; the loop below indexes by this.
    ASSERT_EQ(expected.size(), picture.pixels.size() * 4);
    int64_t difference = 0;
    // In bgra the bytes run blue, green, red, alpha, matching a pixel value from its lowest byte
    // up: 0xFF102030 is compared as 0x30, 0x20, 0x10. Alpha is left out.
    for (size_t i = 0; i < picture.pixels.size(); ++i)
        for (int channel = 0; channel < 3; ++channel)
            difference += std::abs(int((picture.pixels[i] >> (8 * channel)) & 0xFF) -
                                   int(expected[4 * i + size_t(channel)]));
    // The mean difference per channel value, out of 255. Rounding in the colour conversion may
    // differ between the two, so the pixels need not be identical.
    EXPECT_LT(double(difference) / double(picture.pixels.size() * 3), 2.0);
}

}  // namespace
