// Frames of movies as the running application serves them to its picture views and file filters,
// against the picture ffmpeg decodes at the same time.
#include "AppFixture.h"

#include "app/CQuilvarApp.h"
#include "core/graphics/UQTUtilsPictures.h"
#include "images/filters/FilterServices.h"
#include "media/convert/probe/CFileInfo.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/images/FFmpegFrames.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

TFSSpec Spec(const std::filesystem::path& file)
{
    return TFSSpec::FromPOSIXPath(file.string());
}

// Grainy five-second footage with sound, in the codec asked for.
void MakeMovie(const std::filesystem::path& file, const std::string& codec)
{
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=s=720x576:r=25:d=5,noise=alls=16:allf=t -f lavfi "
                "-i sine=r=48000:d=5 " +
                codec + " " + Quoted(file.string()));
}

constexpr int64_t kTicks = 90000;

TEST(AppMovieFrames, AFrameAtATimeIsThePictureFFmpegDecodesThere)
{
    TempFolder folder;
    StartedApp<CQuilvarApp> app;
    const struct {
        const char* name;
        const char* codec;
        double seconds;
    } cases[] = {
        {"avc.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -g 50", 3.1},
        {"program.mpg", "-target pal-dvd", 2.4},
        {"wide.mpg", "-target pal-dvd -aspect 16:9", 1.7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = folder / c.name;
        MakeMovie(file, c.codec);
        QImage frame;
        ASSERT_EQ(UQTUtilsPictures::MovieFrameAt(Spec(file), int64_t(c.seconds * kTicks), frame), 0);
        ASSERT_FALSE(frame.isNull());
        // Shown as a player shows it: a wide DVD's 720x576 is 16:9, square pixels stay 5:4.
        EXPECT_NEAR(double(frame.width()) / frame.height(), DisplayAspect(file), 0.02)
            << frame.width() << "x" << frame.height();
        const QImage ours = frame.convertToFormat(QImage::Format_RGB32);
        const std::vector<uint8_t> theirs = FFmpegFrameBGRA(file, c.seconds, ours.size());
        ASSERT_EQ(theirs.size(), size_t(ours.width() * ours.height() * 4));
        const double matched = PSNR(ours, theirs);
        EXPECT_GE(matched, 30.0);
        // The frame is the one of that time: a second later matches less well.
        EXPECT_GT(matched, PSNR(ours, FFmpegFrameBGRA(file, c.seconds + 1, ours.size())) + 3) << matched;
    }
}

TEST(AppMovieFrames, ATimePastTheEndOrADamagedFileGivesAnErrorAndNoPicture)
{
    TempFolder folder;
    StartedApp<CQuilvarApp> app;
    const std::filesystem::path movie = folder / "movie.mp4";
    MakeMovie(movie, "-c:v libx264 -preset veryfast -pix_fmt yuv420p");
    const std::filesystem::path program = folder / "program.mpg";
    MakeMovie(program, "-target pal-dvd");

    // A movie cut short in its middle, with its index at the front so the container still opens; and
    // one with garbage over everything after its first kilobytes.
    const std::filesystem::path cut = folder / "cut.mp4";
    ShellOutput("ffmpeg -v error -y -i " + Quoted(movie.string()) + " -c copy -movflags +faststart " +
                Quoted((folder / "front.mp4").string()));
    {
        std::vector<uint8_t> bytes = ReadBytes(folder / "front.mp4");
        bytes.resize(bytes.size() / 3);
        std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::filesystem::path garbled = folder / "garbled.mpg";
    {
        std::vector<uint8_t> bytes = ReadBytes(program);
        uint32_t noise = 12345;
        for (size_t i = 4096; i < bytes.size(); ++i) {
            noise = noise * 1103515245u + 12345u;
            bytes[i] = uint8_t(noise >> 16);
        }
        std::ofstream(garbled, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    const std::filesystem::path text = folder / "notes.mp4";
    std::ofstream(text) << "not a movie at all\n";

    const struct {
        const char* what;
        std::filesystem::path file;
        int64_t time;
    } cases[] = {
        {"past the end of a movie", movie, 60 * kTicks},
        {"past the end of a program stream", program, 60 * kTicks},
        {"before the start", movie, -kTicks},
        {"in the missing part of a cut movie", cut, 4 * kTicks},
        {"in the garbage of a program stream", garbled, 3 * kTicks},
        {"text named as a movie", text, 0},
        {"a file that is not there", folder / "gone.mp4", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QImage frame;
        EXPECT_NE(UQTUtilsPictures::MovieFrameAt(Spec(c.file), c.time, frame), 0);
        EXPECT_TRUE(frame.isNull());
    }
}

TEST(AppMovieFrames, OnlyFilesWithPicturesOpenAsMovies)
{
    TempFolder folder;
    StartedApp<CQuilvarApp> app;
    MakeMovie(folder / "movie.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p");
    MakeMovie(folder / "program.mpg", "-target pal-dvd");
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=r=44100:d=2 " + Quoted((folder / "tone.mp3").string()));
    ShellOutput("ffmpeg -v error -y -f lavfi -i sine=r=44100:d=2 " + Quoted((folder / "tone.wav").string()));
    std::ofstream(folder / "notes.txt") << "a shopping list\n";

    const struct {
        const char* name;
        bool movie;
    } cases[] = {
        {"movie.mp4", true}, {"program.mpg", true}, {"tone.mp3", false},
        {"tone.wav", false}, {"notes.txt", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool canOpen = !c.movie;
        EXPECT_EQ(images::filters::CanOpenAsMovie(Spec(folder / c.name), canOpen), 0);
        EXPECT_EQ(canOpen, c.movie);
    }
}

// Items that hold only sound are shown with the program's own picture, which the running application
// keeps as a file for the descriptions of media to read.
TEST(AppMovieFrames, SoundOnlyItemsHaveThePicturesOwnDescription)
{
    StartedApp<CQuilvarApp> app;
    const CFileInfo* picture = GetDefaultAudioImageInfo();
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->HasPicture());
    EXPECT_FALSE(picture->HasAudio());
    EXPECT_EQ(picture->MediaInfo().mVideo.mWidth, 320);
    EXPECT_EQ(picture->MediaInfo().mVideo.mHeight, 240);
    EXPECT_FALSE(CFileInfo(*picture).GetPreview(0).isNull());
}

}  // namespace
