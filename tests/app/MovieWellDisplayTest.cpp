// A movie in an image well of the running application: the well shows the movie's frame as a player
// shows it, the right way up and in its display shape. The MovieWellDisplay suite starts Xvfb and
// openbox and runs the OnMovieWellDisplay test in a child of this program on the X platform; run on its
// own, without a display, it skips.
#include "AppFixture.h"

#include "app/CQuilvarApp.h"
#include "views/wells/TCustomImageView.h"

#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/images/FFmpegFrames.h"
#include "support/ui/XDisplay.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kDisplayVariable = "MOVIE_WELL_DISPLAY";

// The bounding box of the pixels unlike the ground at the well's corner, which a fitted picture leaves
// free.
QRect PictureArea(const QImage& shown)
{
    const QColor ground = shown.pixelColor(0, 0);
    auto unlike = [&](QColor c) {
        return std::abs(c.red() - ground.red()) + std::abs(c.green() - ground.green()) +
                   std::abs(c.blue() - ground.blue()) >
               24;
    };
    QRect area;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            if (unlike(shown.pixelColor(x, y)))
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST(OnMovieWellDisplay, AMovieShowsItsFrameInItsShape)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay(kDisplayVariable);
    StartedApp<CQuilvarApp> app;
    TempFolder folder;
    const struct {
        const char* name;
        const char* codec;
    } cases[] = {
        // Anamorphic: 720x576 coded, shown 16:9.
        {"wide.mpg", "-target pal-dvd -aspect 16:9"},
        {"square.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -vf scale=640:360,setsar=1"},
        {"standard.mpg", "-target pal-dvd -aspect 4:3"},
        // Square pixels the well's own shape: nothing to fit.
        {"tall.mp4", "-c:v libx264 -preset veryfast -pix_fmt yuv420p -vf scale=360:480,setsar=1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path movie = folder / c.name;
        ShellOutput(
            "ffmpeg -v error -y -f lavfi -i testsrc2=s=720x576:r=25:d=4,noise=alls=20:allf=t -f lavfi "
            "-i sine=r=48000:d=4 " +
            std::string(c.codec) + " " + Quoted(movie.string()));

        QWidget window;
        window.setWindowTitle(QString::fromUtf8(c.name));
        window.resize(420, 240);
        const TRect frame(120, 20, 280, 200);
        auto* well = CreateTViewPlus<TCustomImageView>(&frame, &window);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(xdisplay::WaitUntilSettled(&window));

        // A drag brings only still pictures to the well; the movie is given by its file, the way the
        // program sets a well's file.
        well->SetCustomImageSpec(TFSSpec::FromPOSIXPath(movie.string()));
        ASSERT_TRUE(well->HasCustomImage());
        RunEventsFor(300);
        xdisplay::Screenshot(QStringLiteral("movie-well-%1.png").arg(QString::fromUtf8(c.name)));

        // What the well draws: a picture of the movie's shape, not stretched to the well's.
        const QImage shown = well->GetView()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect area = PictureArea(shown);
        ASSERT_FALSE(area.isEmpty());
        EXPECT_NEAR(double(area.width()) / area.height(), DisplayAspect(movie), 0.04)
            << area.width() << "x" << area.height();
        // And it is the movie's own frame, the right way up: ffmpeg's first frame scaled to the same area.
        // Both are compared small, so that the grain, scaled by different filters, does not count.
        const QImage drawn = shown.copy(area.adjusted(2, 2, -2, -2));
        std::vector<uint8_t> theirs = FFmpegFrameBGRA(movie, 0, drawn.size());
        ASSERT_EQ(theirs.size(), size_t(drawn.width() * drawn.height() * 4));
        const QSize small = drawn.size() / 6;
        auto reduced = [&](const QImage& picture) {
            return picture.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        };
        const QImage ffmpegs = reduced(
            QImage(theirs.data(), drawn.width(), drawn.height(), drawn.width() * 4, QImage::Format_RGB32));
        auto bytes = [](const QImage& picture) {
            return std::vector<uint8_t>(picture.constBits(), picture.constBits() + picture.sizeInBytes());
        };
        const double matched = PSNR(reduced(drawn), bytes(ffmpegs));
        EXPECT_GT(matched, 22.0);
        EXPECT_GT(matched, PSNR(reduced(drawn.mirrored(false, true)), bytes(ffmpegs)) + 5) << matched;
    }
}

TEST(MovieWellDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnMovieWellDisplay.*", kDisplayVariable, 3890, {"Xvfb", "openbox", "xdotool", "ffmpeg"});
}

}  // namespace
