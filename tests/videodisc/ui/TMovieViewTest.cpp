// The movie view on footage made by ffmpeg: its clock per television standard, seeking, one player at
// a time, thumbnails and the 4:3 frame it draws.
#include "videodisc/ui/TMovieView.h"

#include "audio/player/CASoundPlayer.h"
#include "audio/player/USound.h"
#include "core/types/LBroadcaster.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>

namespace {

// The condition is tested before the clock, so one that already holds returns true at once
// whatever the limit. Events are processed between checks because the waiting thread is also the
// one running the Qt event loop; with a bare sleep, queued work such as timers would not run.
template <typename Done>
bool WaitFor(Done&& done, int milliseconds = 8000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents();
        QThread::msleep(2);
    }
    return true;
}

// TearDown runs before the members are destroyed, so the variable is unset while the folder it
// points into still exists. The folder is declared first and therefore destroyed last, after the
// window.
class MovieViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUILVAR_SOUND_FILE", (folder / "heard.wav").c_str(), 1);
        window.resize(500, 400);
        const TRect frame(10, 10, 480, 300);
        view = CreateTViewPlus<TMovieView>(&frame, &window);
    }
    void TearDown() override { unsetenv("QUILVAR_SOUND_FILE"); }

    // The rate goes to ffmpeg as text, so a fraction such as 30000/1001 stays exact. Use each name
    // once per test: without -y, ffmpeg does not overwrite an existing file unasked.
    TFSSpec Movie(const std::string& name, const std::string& rate, double seconds)
    {
        const auto path = folder / name;
        ShellOutput("ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=" + rate + ":duration=" +
                    std::to_string(seconds) + " -f lavfi -i sine=duration=" + std::to_string(seconds) +
                    " -vf noise=alls=16:allf=t -c:v mpeg2video -q:v 4 -c:a mp2 " + Quoted(path.string()));
        return TFSSpec::FromPOSIXPath(path.string());
    }

    TempFolder folder;
    QWidget window;
    TMovieView* view = nullptr;
};

TEST_F(MovieViewTest, AnEmptyViewReportsTheFixedEmptyTimes)
{
    MovieTimeInfo info;
    view->GetTimeInfo(&info);
    EXPECT_EQ(info, (MovieTimeInfo{0, 0, 0, 2997, 100}));
    EXPECT_FALSE(view->IsPlaying());
    EXPECT_FALSE(view->GetThumbnail(nullptr));
    EXPECT_FALSE(view->SetMovieFile(TFSSpec::FromPOSIXPath((folder / "none.mpg").string())));
    EXPECT_EQ(view->GetMovie(), nullptr);
}

TEST_F(MovieViewTest, TheFrameRateChoosesTheDiscFrameAndTheFrameDuration)
{
    // Durations count in a scale of 90000 per second: 90000 / 25 = 3600 and 90000 * 1001 / 30000 =
    // 3003.
    struct Case {
        const char* rate;
        int32_t frameDuration;
        bool pal;
    };
    for (const Case& c : {Case{"25", 3600, true}, Case{"30000/1001", 3003, false}}) {
        ASSERT_TRUE(view->SetMovieFile(Movie(std::string("m") + (c.pal ? "p" : "n") + ".mpg", c.rate, 2)));
        MovieTimeInfo info;
        view->GetTimeInfo(&info);
        EXPECT_EQ(info.timeScale, 90000);
        EXPECT_EQ(info.frameDuration, c.frameDuration);
        // Two seconds are 180000 units. A movie holds whole frames, so the end may miss that
        // slightly: 60 frames of 3003 make 180180. The tolerance is one frame at 25 per second.
        EXPECT_NEAR(double(info.endTime), 180000, 3600);
        EXPECT_EQ(view->IsPAL(), c.pal);
        // The 480 x 300 view holds a centred 400 x 300 frame of 4:3.
        const Rect frame = view->GetFrameRect();
        EXPECT_EQ(frame.right - frame.left, 400) << c.rate;
        EXPECT_EQ(frame.bottom - frame.top, 300) << c.rate;
        // The position is relative to the view, not the window: (480 - 400) / 2 = 40.
        EXPECT_EQ(frame.left, 40) << c.rate;
    }
}

TEST_F(MovieViewTest, SeeksAreClampedToTheMovieAndThumbnailsAreTheFrameThere)
{
    ASSERT_TRUE(view->SetMovieFile(Movie("walk.mpg", "25", 3)));
    MovieTimeInfo info;
    view->GotoTime(-500);
    view->GetTimeInfo(&info);
    EXPECT_EQ(info.currentTime, 0);
    view->GotoTime(info.endTime + 90000);
    view->GetTimeInfo(&info);
    EXPECT_EQ(info.currentTime, info.endTime);

    // One second in is exactly frame 25 (25 * 3600), so the time reported with the still can be
    // compared without a tolerance.
    view->GotoTime(90000);
    int64_t at = -1;
    const TCGImage still = view->GetThumbnail(&at);
    EXPECT_EQ(at, 90000);
    ASSERT_TRUE(still);
    // The still has the movie's own size, not the 400 x 300 at which the view draws it.
    EXPECT_EQ(still.Get()->size(), QSize(320, 240));

    // Grabbing from a playing movie leaves it playing.
    view->StartPlaying();
    // Playback starts at one second of three, so about two seconds remain, well within the eight
    // that WaitFor allows.
    EXPECT_TRUE(view->IsPlaying());
    EXPECT_TRUE(view->GetThumbnail(&at));
    EXPECT_TRUE(view->IsPlaying());
    // At the end it stops by itself.
    ASSERT_TRUE(WaitFor([&] { return !view->IsPlaying(); }));
    view->GetTimeInfo(&info);
    EXPECT_EQ(info.currentTime, info.endTime);
}

TEST_F(MovieViewTest, StartingOnePlayerPausesEveryOther)
{
    const TRect frame(10, 320, 100, 70);
    TMovieView* other = CreateTViewPlus<TMovieView>(&frame, &window);
    ASSERT_TRUE(view->SetMovieFile(Movie("a.mpg", "25", 3)));
    ASSERT_TRUE(other->SetMovieFile(Movie("b.mpg", "25", 3)));
    view->StartPlaying();
    EXPECT_TRUE(view->IsPlaying());
    other->StartPlaying();
    EXPECT_TRUE(other->IsPlaying());
    EXPECT_FALSE(view->IsPlaying());
    // Any other player of the program says the same.
    int anotherPlayer = 0;
    // The address of a local int matches neither view, so the one still playing must take it for a
    // foreign player and pause.
    USound::GetBroadcaster().BroadcastMessage(kMsgPlayerStarts, &anotherPlayer);
    EXPECT_FALSE(other->IsPlaying());
}

TEST_F(MovieViewTest, ThePictureIsDrawnInsideTheBlackFrame)
{
    ASSERT_TRUE(view->SetMovieFile(Movie("c.mpg", "25", 2)));
    view->GotoTime(45000);
    // Checked before rendering, so a missing picture fails here and not as a puzzling colour count
    // below.
    ASSERT_FALSE(view->GetMovie()->CurrentPicture(2000).isNull());
    QImage shown(window.size(), QImage::Format_ARGB32);
    shown.fill(Qt::white);
    window.render(&shown);
    // Outside the 4:3 frame the window shows; inside, the colourful test picture.
    EXPECT_EQ(shown.pixelColor(20, 150), window.palette().color(QPalette::Window));
    int colourful = 0;
    for (int x = 60; x < 440; x += 10) {
        const QColor c = shown.pixelColor(x, 160);
        // The spread between the strongest and weakest channel is 0 for black, white and grey, so
        // an empty frame scores nothing. Of the 38 points sampled, more than ten must be clearly
        // coloured.
        colourful += std::max({c.red(), c.green(), c.blue()}) - std::min({c.red(), c.green(), c.blue()}) > 60;
    }
    EXPECT_GT(colourful, 10);
}

}  // namespace
