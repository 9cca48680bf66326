// What the movie probe reads of files that ffmpeg makes with known shapes, rates, field orders and
// turns, judged by ffprobe on the same files.
#include "platform/media/MovieProbe.h"
#include "platform/media/StillMovie.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QImage>

#include <cmath>
#include <filesystem>

namespace {

using platform::media::FieldOrder;

// One row per generated movie: how to encode it, then what the probe must report for it. The rate
// is a fraction so that 30000/1001 stays exact.
struct Case {
    const char* name;
    const char* ffmpeg;  // the options after the grainy source
    int32_t rateNumerator, rateDenominator;
    FieldOrder fieldOrder;
    double pixelAspect;
    // Zero leaves the file as encoded. Any other value goes to ffmpeg as the rotate tag, while the
    // expected turn is read back from the file with ffprobe.
    int32_t rotation;
};

// Asks ffprobe for one entry of the first video stream. The output options drop section wrappers
// and key names, so only the bare value is left, ready to compare or parse once its line ending is
// stripped.
std::string FFprobeField(const std::filesystem::path& file, const char* entry)
{
    std::string value = ShellOutput("ffprobe -v error -select_streams v:0 -show_entries " +
                                    std::string(entry) + " -of default=nw=1:nk=1 " + Quoted(file.string()));
    while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
        value.pop_back();
    return value;
}

TEST(MovieProbe, ShapesRatesFieldsAndTurnsAgreeWithFFprobe)
{
    TempFolder folder;
    const Case cases[] = {
        {"ntsc.mkv", "-vf setsar=10/11 -c:v mpeg2video -flags +ilme+ildct -top 1 -r 30000/1001", 30000, 1001,
         FieldOrder::kTopFirst, 10.0 / 11.0, 0},
        {"pal.mov", "-vf setsar=16/11 -c:v mpeg2video -flags +ilme+ildct -top 0 -r 25", 25, 1,
         FieldOrder::kBottomFirst, 16.0 / 11.0, 0},
        {"turned.mp4", "-c:v libx264 -pix_fmt yuv420p -r 24", 24, 1, FieldOrder::kProgressive, 1.0, 90},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder / c.name;
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=s=720x480:d=1.5,noise=alls=20:allf=t -f lavfi "
                    "-i sine=r=48000:d=1.5 " +
                    std::string(c.ffmpeg) + " -c:a aac " + Quoted(file.string()));
        // Stays 0 for rows without a turn, so those also check that the probe reports none.
        int32_t rotation = 0;
        if (c.rotation != 0) {
            // Turned afterwards, as a camera's file is: the container's display matrix.
            const std::filesystem::path turned = folder / "turning.mp4";
            // Copying the streams leaves the encoded frames as they were; only the container's
            // rotation differs.
            ShellOutput("ffmpeg -v error -i " + Quoted(file.string()) + " -c copy -metadata:s:v:0 rotate=" +
                        std::to_string(c.rotation) + " " + Quoted(turned.string()));
            // The turned copy takes the first file's place, so every later check, by probe,
            // ffprobe or ffmpeg, reads the turned one.
            std::filesystem::rename(turned, file);
            // ffprobe gives the matrix's counter-clockwise angle; the probe gives the clockwise turn.
            const int counterClockwise = std::stoi(FFprobeField(file, "stream_side_data=rotation"));
            // C++ remainders keep the sign, hence the added 360: an angle of -90 gives 90, and 90
            // gives -90, then 270.
            rotation = ((-counterClockwise % 360) + 360) % 360;
            // A turn lost in the copy would leave both sides at 0 and let the later comparison
            // pass without testing anything.
            ASSERT_NE(rotation, 0);
        }
        platform::media::MovieDescription movie;
        ASSERT_EQ(platform::media::ProbeMovie(file.string(), movie), kNoErr);
        // These two size checks must come before the indexing below; a failed ASSERT leaves the
        // test at once.
        ASSERT_EQ(movie.video.size(), 1u);
        ASSERT_EQ(movie.sound.size(), 1u);
        const auto& video = movie.video[0];
        EXPECT_EQ(video.width, 720);
        EXPECT_EQ(video.height, 480);
        // Cross-multiplying compares the fractions without division, so 50/2 would equal 25/1. The
        // ffprobe comparison after it is stricter, as it needs the same numerator and denominator.
        EXPECT_EQ(video.frameRateNumerator * c.rateDenominator, video.frameRateDenominator * c.rateNumerator);
        EXPECT_EQ(FFprobeField(file, "stream=r_frame_rate"), std::to_string(video.frameRateNumerator) + "/" +
                                                                 std::to_string(video.frameRateDenominator));
        EXPECT_EQ(video.fieldOrder, c.fieldOrder);
        EXPECT_NEAR(video.pixelAspect, c.pixelAspect, 1e-6);
        EXPECT_EQ(video.rotation, rotation);
        EXPECT_EQ(movie.sound[0].sampleRate, 48000);
        EXPECT_NEAR(movie.durationSeconds,
                    std::stod(ShellOutput("ffprobe -v error -show_entries format=duration "
                                          "-of csv=p=0 " +
                                          Quoted(file.string()))),
                    1e-3);

        QImage thumbnail;
        ASSERT_EQ(
            platform::media::MovieThumbnail(file.string(), 0.5, platform::media::kThumbnailBox, thumbnail),
            kNoErr);
        EXPECT_LE(thumbnail.width(), platform::media::kThumbnailBox.width());
        EXPECT_LE(thumbnail.height(), platform::media::kThumbnailBox.height());
        // The picture ffmpeg shows at that time, turned upright and in the thumbnail's shape.
        const double shownAspect =
            c.rotation == 90 ? 480.0 / (720.0 * c.pixelAspect) : 720.0 * c.pixelAspect / 480.0;
        // The expected shapes are about 1.364 for ntsc.mkv, 2.182 for pal.mov and 0.667 for
        // turned.mp4. The tolerance leaves room for sides rounded to whole pixels.
        EXPECT_NEAR(double(thumbnail.width()) / thumbnail.height(), shownAspect, 0.03);
        const std::filesystem::path raw = folder / "shown.rgb";
        // ffmpeg applies the display matrix itself, and scaling to the thumbnail's exact size lets
        // pixels be compared one to one. The -y is needed because each row writes the same
        // shown.rgb.
        ShellOutput("ffmpeg -v error -y -ss 0.5 -i " + Quoted(file.string()) + " -frames:v 1 -vf scale=" +
                    std::to_string(thumbnail.width()) + ":" + std::to_string(thumbnail.height()) +
                    ":flags=bicubic -pix_fmt rgb24 -f rawvideo " + Quoted(raw.string()));
        const std::vector<uint8_t> shown = ReadBytes(raw);
        // Raw rgb24 has three bytes per pixel and no row padding; the index arithmetic below
        // relies on this size.
        ASSERT_EQ(shown.size(), size_t(thumbnail.width()) * size_t(thumbnail.height()) * 3);
        double error = 0;
        for (int y = 0; y < thumbnail.height(); ++y)
            for (int x = 0; x < thumbnail.width(); ++x) {
                const QRgb ours = thumbnail.pixel(x, y);
                // In a thumbnail 100 wide, the pixel at x 5, y 2 starts at byte (2 * 100 + 5) * 3
                // = 615.
                const uint8_t* theirs = &shown[(size_t(y) * size_t(thumbnail.width()) + size_t(x)) * 3];
                for (const auto& [a, b] :
                     {std::pair{qRed(ours), theirs[0]}, std::pair{qGreen(ours), theirs[1]},
                      std::pair{qBlue(ours), theirs[2]}})
                    error += double(a - b) * double(a - b);
            }
        // Dividing the summed squares by the sample count gives the mean squared error. The floor
        // of 1.0 avoids dividing by zero when the pictures are identical. The 25 dB limit
        // corresponds to a typical difference of about 14 levels out of 255.
        const double psnr = 10 * std::log10(255.0 * 255.0 * double(shown.size()) / std::max(error, 1.0));
        EXPECT_GT(psnr, 25) << "a thumbnail unlike the picture shown";
    }
}

TEST(MovieProbe, PicturesAreKnownByTheirContent)
{
    TempFolder folder;
    // The explicit image2 format and png codec decide the content, whatever the .jpg name
    // suggests.
    ShellOutput(
        "ffmpeg -v error -f lavfi -i testsrc2=s=334x218 -vf scale=333:217 -frames:v 1 -f image2 -c:v png " +
        Quoted((folder / "named-wrongly.jpg").string()));
    platform::media::PictureDescription picture;
    ASSERT_EQ(platform::media::ProbePicture((folder / "named-wrongly.jpg").string(), picture), kNoErr);
    EXPECT_EQ(picture.codecTag, uint32_t(platform::FourCharCode("png ")));
    EXPECT_EQ(picture.width, 333);
    EXPECT_EQ(picture.height, 217);
    // The opposite case: a .png name must not be enough when the bytes are no picture.
    WriteBytes(folder / "noise.png", RandomBytes(5000));
    EXPECT_NE(platform::media::ProbePicture((folder / "noise.png").string(), picture), kNoErr);
    platform::media::MovieDescription movie;
    // A missing path and a folder must give two distinct errors, not one general failure.
    EXPECT_EQ(platform::media::ProbeMovie((folder / "missing.mp4").string(), movie), kErrFileNotFound);
    EXPECT_EQ(platform::media::ProbeMovie(folder.Path().string(), movie), kErrNotAFile);
}

// A still movie is one frame shown for its whole length: a thumbnail from any time in it is that frame,
// never nothing.
TEST(MovieProbe, AThumbnailFromWithinAOneFrameMovieIsItsFrame)
{
    TempFolder folder;
    const std::filesystem::path movie = folder / "still.mov";
    QImage picture(352, 240, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x40, 0x60));
    platform::media::StillMovieFormat format;
    format.timeScale = 600;
    // 3000 units at 600 per second make 5 seconds, so the latest time asked for below, 4.5, is
    // still inside the movie.
    format.duration = 3000;
    format.pixelAspectWidth = format.pixelAspectHeight = 1;
    ASSERT_EQ(platform::media::WriteStillMovie(movie.string(), picture, format), kNoErr);
    // Counting decoded frames confirms that the file really holds one frame, without which the
    // thumbnail checks would prove little.
    EXPECT_EQ(ShellOutput("ffprobe -v error -count_frames -show_entries stream=nb_read_frames -of csv=p=0 " +
                          Quoted(movie.string())),
              "1\n");
    QImage thumbnail;
    for (const double seconds : {0.0, 2.5, 4.5}) {
        ASSERT_EQ(platform::media::MovieThumbnail(movie.string(), seconds, platform::media::kThumbnailBox,
                                                  thumbnail),
                  kNoErr)
            << seconds;
        const QColor middle = thumbnail.pixelColor(thumbnail.width() / 2, thumbnail.height() / 2);
        // Encoding may shift the colour slightly, so blue may lie anywhere from 0x58 to 0x68.
        EXPECT_NEAR(middle.blue(), 0x60, 8) << seconds;
    }
}

}  // namespace
