// The player's windows on a generated disc with a menu: under Xvfb a person's keys and clicks follow the
// menu's buttons, the controller's buttons play, pause, skip, scan, take a screenshot and stop, and
// Escape or stop closes both windows. The read-outs and the viewer's arithmetic are checked offscreen.
#include "dvdcopy/ui/CDVDPlayer.h"
#include "dvdcopy/ui/CQ2DVDViewController.h"
#include "dvdcopy/ui/CQ2PreviewControllerWindow.h"
#include "platform/Files.h"
#include "platform/media/DvdPlayback.h"
#include "support/TestFiles.h"
#include "support/dvd/TestDisc.h"
#include "support/ui/XDisplay.h"

#include <gmock/gmock.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>
#include <QStandardPaths>

namespace fs = std::filesystem;
using platform::media::DvdPlayback;

namespace {

// The tests count on these numbers: two titles give the menu its two buttons, two chapters let a
// skip end on chapter 2, and title 9 is one the disc lacks. The player is handed the VIDEO_TS
// folder, not the folder above it.
TFSSpec MenuDisc()
{
    TestDiscOptions options;
    options.titles = 2;
    options.seconds = 4;
    options.chapters = 2;
    options.menu = true;
    return TFSSpec::FromPOSIXPath((TestDisc(options) / "VIDEO_TS").string());
}

// Finds a controller button by its Qt object name. The controller must be open, and the name must
// match exactly, since findChild gives null otherwise and the callers use the result at once.
QPushButton* Button(CDVDPlayer& player, const char* name)
{
    return player.Controller()->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Mean difference in grey between two pictures, from 0 for equal ones to 255, sampled at every
// second pixel of every second row. Two null images divide zero by zero, and the resulting NaN
// fails the callers' less-than checks, so two missing pictures don't pass as equal.
double Difference(const QImage& a, const QImage& b)
{
    // Sizes that differ give the largest difference there is, which fails any of the tests' limits
    // and keeps pixel() inside both images.
    if (a.size() != b.size())
        return 255;
    double total = 0;
    for (int y = 0; y < a.height(); y += 2)
        for (int x = 0; x < a.width(); x += 2)
            total += std::abs(qGray(a.pixel(x, y)) - qGray(b.pixel(x, y)));
    // The divisor is the number of samples: a 768 x 576 picture gives 384 x 288 of them.
    return total / (a.width() / 2.0 * a.height() / 2.0);
}

// Waits for the disc's menu with its first button lit and the buttons' picture in.
bool OnMenu(CDVDPlayer& player)
{
    DvdPlayback* playback = player.Playback();
    const bool menu = xdisplay::WaitUntil(
        [&] {
            return playback->IsOnMenu() && playback->Buttons().size() == 2 &&
                   playback->HighlightedButton() == 1;
        },
        10000);
    // The playback's state says nothing here about the buttons' picture, so it gets a fixed time.
    // The answer was taken before this pause and isn't changed by it.
    RunEventsFor(1500);
    return menu;
}

TEST(OnDVDPlayerDisplay, MenusAndControlsFollowRealKeysAndClicks)
{
    // Run directly without an X display the test skips; the DVDPlayerDisplay suite below runs it
    // in a child that has one.
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("DVD_PLAYER_DISPLAY");
    CDVDPlayer player;

    // By the mouse: a click on the second button's area plays the second title.
    ASSERT_EQ(player.Q2PreviewTitle(MenuDisc(), 0, TCFString(QStringLiteral("Preview"))), kNoErr);
    // QPointers turn null when their object is deleted, so the test can watch both windows go
    // without touching a dangling pointer.
    QPointer<CQ2DVDViewController> viewer = player.Viewer();
    QPointer<CQ2PreviewControllerWindow> controller = player.Controller();
    ASSERT_TRUE(viewer && controller);
    ASSERT_TRUE(xdisplay::WaitUntilSettled(viewer));
    ASSERT_TRUE(OnMenu(player));
    // The coded picture is 720 x 576; shown at 4:3 its 576 rows need 576 * 4 / 3 = 768 pixels
    // across.
    EXPECT_EQ(viewer->size(), QSize(768, 576));
    xdisplay::Screenshot(QStringLiteral("dvd-viewer-menu.png"));
    // The list of buttons counts from 0 while HighlightedButton counts from 1, so index 1 here is
    // the button that is later highlighted as 2.
    const QRect second = player.Playback()->Buttons()[1].area;
    // The picture is shown wider than it is coded: 720 pixels across fill 768.
    const QPoint inWindow(second.center().x() * 768 / 720, second.center().y());
    // ToPicture must undo the widening, give or take the rounding: x 100 becomes 106 in the
    // window, which is about 99.4 on the way back.
    EXPECT_LE((viewer->ToPicture(inWindow) - second.center()).manhattanLength(), 1);
    xdisplay::ClickAt(viewer, inWindow.x(), inWindow.y());
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->Title() == 2; }, 10000));

    // Escape closes both windows; they are gone once the key's handling is over.
    viewer->activateWindow();
    RunEventsFor(300);
    xdisplay::PressKey(QStringLiteral("Escape"));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !viewer && !controller; }));
    // Closing by Escape gives up the disc as well as the windows.
    EXPECT_FALSE(player.Playback()->HasMedia());

    // By the keyboard, then the controller's buttons.
    ASSERT_EQ(player.Q2PreviewTitle(MenuDisc(), 0, TCFString(QStringLiteral("Preview"))), kNoErr);
    viewer = player.Viewer();
    controller = player.Controller();
    ASSERT_TRUE(xdisplay::WaitUntilSettled(viewer));
    viewer->activateWindow();
    ASSERT_TRUE(OnMenu(player));
    xdisplay::PressKey(QStringLiteral("Right"));
    // The menu opens with button 1 highlighted, so one step to the right must reach button 2
    // before Return can choose the second title.
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->HighlightedButton() == 2; }));
    RunEventsFor(300);
    xdisplay::Screenshot(QStringLiteral("dvd-viewer-menu-second-button.png"));
    xdisplay::PressKey(QStringLiteral("Return"));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->Title() == 2; }, 10000));

    // The controller sits over the viewer's lower-left corner.
    EXPECT_EQ(controller->geometry().left(), viewer->geometry().left() + 30);
    EXPECT_EQ(controller->geometry().bottom(), viewer->geometry().bottom() - 10);

    QPushButton* next = Button(player, "next");
    xdisplay::ClickAt(next, next->width() / 2, next->height() / 2);
    // The second title starts in its first chapter, so one skip ends in chapter 2, the last the
    // disc has.
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->Chapter() == 2; }));
    // The read-out is waited for separately, since it may follow the playback's own state a little
    // later.
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return controller->ChapterText().contains(QLatin1String("2")); }));
    xdisplay::Screenshot(QStringLiteral("dvd-controller.png"));

    // Held, the previous-chapter button scans backwards while it is down and plays on when let go.
    QPushButton* previous = Button(player, "previous");
    // xdotool moves the pointer in screen coordinates, so the button's middle has to be mapped out
    // of its window.
    const QPoint held = previous->mapToGlobal(previous->rect().center());
    xdisplay::RunTool(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(held.x()), QString::number(held.y())});
    // Press and release are sent apart, because a whole click would skip a chapter instead of
    // scanning.
    xdisplay::RunTool(QStringLiteral("xdotool"), {QStringLiteral("mousedown"), QStringLiteral("1")});
    // The rate is 4 while the button is down and 1 is normal play. It tells the speed, while the
    // backward direction isn't checked here.
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->ScanRate() == 4; }));
    xdisplay::RunTool(QStringLiteral("xdotool"), {QStringLiteral("mouseup"), QStringLiteral("1")});
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->ScanRate() == 1; }));
    EXPECT_FALSE(player.Playback()->IsPaused());

    // Pause, then a screenshot: the file on the desktop is the picture shown.
    QPushButton* play = Button(player, "play");
    xdisplay::ClickAt(play, play->width() / 2, play->height() / 2);
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->IsPaused(); }));
    // The play button shows what a click would do next, so once paused it no longer shows the
    // pause sign.
    EXPECT_FALSE(controller->ShowsPause());
    // With playback paused the picture stands still, so the saved file and the screenshot taken
    // later for comparison show the same frame.
    RunEventsFor(300);
    QPushButton* shot = Button(player, "screenshot");
    xdisplay::ClickAt(shot, shot->width() / 2, shot->height() / 2);
    // This is the name a first screenshot gets, so the desktop must hold none beforehand: an old
    // file would end the wait at once and be compared instead.
    const fs::path saved =
        fs::path(QStandardPaths::writableLocation(QStandardPaths::DesktopLocation).toStdString()) /
        "DVD screenshot.jpg";
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return fs::exists(saved); }));
    const QImage file(QString::fromStdString(saved.string()));
    // JPEG loses a little, so the limit is looser than the 1.0 used for the clipboard's copy.
    EXPECT_LT(Difference(file, viewer->Screenshot()), 3.0);

    // Stop closes both windows.
    QPushButton* stop = Button(player, "stop");
    xdisplay::ClickAt(stop, stop->width() / 2, stop->height() / 2);
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !viewer && !controller; }));
}

// Starts the virtual display and the window manager, then runs the tests whose suite begins with
// On in a child process. The variable's name must be the same one that the child passes to
// UseChildDisplay.
TEST(DVDPlayerDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnDVDPlayerDisplay.*", "DVD_PLAYER_DISPLAY", 860, {"Xvfb", "openbox", "xdotool"});
}

TEST(DVDPlayer, ElapsedTimeReadsHoursMinutesAndSeconds)
{
    // Worked out: 549 is 9 * 60 + 9, 3725 is 3600 + 2 * 60 + 5, and the last is ten hours and 59
    // seconds, which shows that an empty minutes field keeps its zeros.
    const std::pair<uint32_t, const char*> cases[] = {
        {0, "00:00:00"}, {549, "00:09:09"}, {3725, "01:02:05"}, {36000 + 59, "10:00:59"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(CQ2PreviewControllerWindow::ConvertTimeToString(seconds), text) << seconds;
}

TEST(DVDPlayer, ADraggedViewerIsKeptOnScreen)
{
    // The screen starts at y 20 and ends before x 1000 and y 720. The second case would reach 1200
    // and 900, so it moves back to 1000 - 400 = 600 and 720 - 300 = 420.
    const QRect screen(0, 20, 1000, 700);
    struct Case {
        QRect bounds;
        QPoint expected;
    } cases[] = {
        {QRect(-50, 100, 400, 300), QPoint(0, 100)},
        {QRect(800, 600, 400, 300), QPoint(600, 420)},
        // Wider than the screen: the left edge wins.
        {QRect(-10, 100, 1200, 300), QPoint(0, 100)},
    };
    for (Case c : cases) {
        QRect bounds = c.bounds;
        // The rectangle is changed in place and the result says whether it had to move. Only its
        // position may change, never its size.
        EXPECT_TRUE(CQ2DVDViewController::AdjustDragBounds(bounds, screen));
        EXPECT_EQ(bounds.topLeft(), c.expected);
        EXPECT_EQ(bounds.size(), c.bounds.size());
    }
    QRect inside(10, 30, 100, 100);
    EXPECT_FALSE(CQ2DVDViewController::AdjustDragBounds(inside, screen));
}

// A viewer larger than the screen, whichever edge it starts over, settles at once: a second adjustment
// finds nothing to move, where the right and left rules used to undo each other at every move.
TEST(DVDPlayer, AViewerLargerThanTheScreenSettlesAtItsTopLeft)
{
    const QRect screen(0, 20, 800, 560);
    for (const QRect start : {QRect(0, 20, 1024, 300), QRect(-30, 20, 1024, 300), QRect(100, 20, 1024, 300),
                              QRect(50, 0, 300, 600), QRect(50, 40, 300, 600)}) {
        QRect bounds = start;
        // This result isn't checked, because the first start already lies at the screen's top left
        // and the others don't.
        CQ2DVDViewController::AdjustDragBounds(bounds, screen);
        const QRect settled = bounds;
        EXPECT_FALSE(CQ2DVDViewController::AdjustDragBounds(bounds, screen))
            << start.x() << "," << start.y() << " went to " << settled.x() << "," << settled.y();
        EXPECT_EQ(bounds, settled);
        // Only a side longer than the screen's is tied to the left or top edge. A rectangle 300
        // wide and 600 tall is therefore checked for its top alone.
        if (start.width() > screen.width()) {
            EXPECT_EQ(bounds.left(), screen.left());
        }
        if (start.height() > screen.height()) {
            EXPECT_EQ(bounds.top(), screen.top());
        }
    }
}

// The folder is refused before any window is made. Stopping with nothing playing, even twice over,
// still reports success.
TEST(DVDPlayer, AFolderWithoutDVDVideoOpensNoWindowsAndStopIsHarmless)
{
    CDVDPlayer player;
    const TempFolder temp;
    EXPECT_EQ(player.Q2PreviewTitle(TFSSpec::FromPOSIXPath(temp.Path().string()), 1,
                                    TCFString(QStringLiteral("x"))),
              platform::media::kErrNotDvdVideo);
    EXPECT_EQ(player.Viewer(), nullptr);
    EXPECT_EQ(player.Controller(), nullptr);
    EXPECT_EQ(player.StopPlayback(), kNoErr);
    EXPECT_EQ(player.StopPlayback(), kNoErr);
}

TEST(DVDPlayer, ATitleTheDiscLacksStillStartsPlayback)
{
    CDVDPlayer player;
    ASSERT_EQ(player.Q2PreviewTitle(MenuDisc(), 9, TCFString(QStringLiteral("x"))), kNoErr);
    // Title 9 of a disc with two falls back to the menu instead of failing.
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->IsOnMenu(); }, 10000));
    // A picture must have arrived before the screenshots below have anything to save.
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->PictureCount() > 0; }));

    // Screenshots taken one after another keep each other: the later ones are numbered.
    const TempFolder desk;
    const fs::path first = player.Viewer()->SaveScreenshotToDisk(desk.Path());
    const fs::path second = player.Viewer()->SaveScreenshotToDisk(desk.Path());
    EXPECT_EQ(first, desk / "DVD screenshot.jpg");
    EXPECT_NE(second, first);
    EXPECT_FALSE(QImage(QString::fromStdString(second.string())).isNull());
    // Walks the folder to its end to count the entries: two calls must leave exactly two files.
    EXPECT_EQ(std::distance(fs::directory_iterator(desk.Path()), fs::directory_iterator()), 2);
    EXPECT_EQ(player.StopPlayback(), kNoErr);
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Viewer() == nullptr; }));
}

// A mounted volume is reported twice, with media open and without. Neither report may change what
// the player has open.
TEST(DVDPlayer, AMountedVolumeReplacesNoMediaAndOnlyADiscIsOpened)
{
    CDVDPlayer player;
    ASSERT_EQ(player.Q2PreviewTitle(MenuDisc(), 1, TCFString(QStringLiteral("x"))), kNoErr);
    platform::VolumeInfo volume;
    // The volume that holds the generated disc's folder is an ordinary one, so it serves as a
    // mounted volume that is no DVD.
    ASSERT_EQ(platform::GetVolumeOf(TestDisc().string(), volume), kNoErr);
    player.ProcessVolumeMounted(volume.refNum);
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Playback()->HasMedia(); }));
    // The media is still the folder opened above, not a disc taken from the volume.
    EXPECT_FALSE(player.Playback()->IsDiscMedia());
    // Without media, a volume that is no DVD is left alone.
    player.Playback()->CloseMedia();
    player.ProcessVolumeMounted(volume.refNum);
    // Nothing is expected to happen, so there is no condition to wait for; events run a while to
    // let a mistaken opening show itself.
    RunEventsFor(100);
    EXPECT_FALSE(player.Playback()->HasMedia());
    EXPECT_EQ(player.StopPlayback(), kNoErr);
}

// Previews the menu disc's first title and waits for its first picture.
bool PreviewFirstTitle(CDVDPlayer& player, const char* name)
{
    if (player.Q2PreviewTitle(MenuDisc(), 1, TCFString(QString::fromUtf8(name))) != kNoErr)
        return false;
    DvdPlayback* playback = player.Playback();
    // The title's number alone isn't enough: the tests that follow read the picture, so at least
    // one must have come in.
    return xdisplay::WaitUntil([&] { return playback->Title() == 1 && playback->PictureCount() > 0; }, 10000);
}

// Keys are handed straight to ProcessKeyDown, so no X display is needed. It returns whether the
// viewer took the key, and the effect on playback is waited for, as it comes later.
TEST(DVDPlayer, SpacePlaysPausesAndEndsAScanAndCopiesGoToTheClipboard)
{
    CDVDPlayer player;
    ASSERT_TRUE(PreviewFirstTitle(player, "x"));
    DvdPlayback* playback = player.Playback();
    CQ2DVDViewController* viewer = player.Viewer();
    EXPECT_FALSE(viewer->ProcessKeyDown(Qt::Key_W, Qt::NoModifier));

    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return playback->IsPaused(); }));
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return !playback->IsPaused(); }));
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return playback->ScanRate() == 4; }));
    // During a scan Space doesn't pause: it brings the rate from 4 back to 1 and leaves the disc
    // playing.
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Space, Qt::NoModifier));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return playback->ScanRate() == 1 && !playback->IsPaused(); }));

    // Paused, so that the copied picture and the one it is compared with are the same frame.
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Space, Qt::NoModifier));
    ASSERT_TRUE(xdisplay::WaitUntil([&] { return playback->IsPaused(); }));
    RunEventsFor(200);
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_C, Qt::ControlModifier));
    EXPECT_LT(Difference(QGuiApplication::clipboard()->image(), viewer->Screenshot()), 1.0);
    EXPECT_EQ(viewer->Screenshot().size(), QSize(768, 576));

    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Escape, Qt::NoModifier));
    // The player is asked for its windows here, since the plain viewer pointer may no longer be
    // used once Escape has closed it.
    EXPECT_TRUE(
        xdisplay::WaitUntil([&] { return player.Viewer() == nullptr && player.Controller() == nullptr; }));
}

}  // namespace

namespace {

TEST(DVDPlayer, ASwitchesTheSoundAndSTheSubtitlesAndTheViewersTitleSaysWhereItPlays)
{
    TestDiscOptions options;
    options.titles = 1;
    options.seconds = 3;
    options.languages = 2;
    options.subtitles = true;
    const TFSSpec disc = TFSSpec::FromPOSIXPath((TestDisc(options) / "VIDEO_TS").string());
    CDVDPlayer player;
    ASSERT_EQ(player.Q2PreviewTitle(disc, 1, TCFString(QStringLiteral("Sample"))), kNoErr);
    DvdPlayback* playback = player.Playback();
    CQ2DVDViewController* viewer = player.Viewer();
    ASSERT_TRUE(
        xdisplay::WaitUntil([&] { return playback->Title() == 1 && playback->PictureCount() > 0; }, 10000));
    ASSERT_EQ(playback->AudioStreamCount(), 2);
    ASSERT_EQ(playback->SubtitleStreamCount(), 2);
    // The title counts sounds from 1 while the streams count from 0, so stream 0 reads as 1 of 2;
    // a subtitle stream of -1 reads as off.
    EXPECT_EQ(viewer->StatusTitle(), "Sample — Title 1, chapter 1 — Sound 1 of 2 — Subtitles off");

    // The sound goes round its tracks; the subtitles go through theirs and then off again.
    const struct {
        Qt::Key key;
        int32_t audio;
        int32_t subtitles;
    } steps[] = {
        {Qt::Key_A, 1, -1}, {Qt::Key_A, 0, -1}, {Qt::Key_S, 0, 0}, {Qt::Key_S, 0, 1}, {Qt::Key_S, 0, -1}};
    for (const auto& step : steps) {
        EXPECT_TRUE(viewer->ProcessKeyDown(step.key, Qt::NoModifier));
        EXPECT_TRUE(xdisplay::WaitUntil([&] {
            return playback->AudioStream() == step.audio && playback->SubtitleStream() == step.subtitles;
        }));
    }
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_S, Qt::NoModifier));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return playback->SubtitleStream() == 0; }));
    EXPECT_THAT(viewer->StatusTitle().toStdString(), testing::EndsWith("Subtitles 1 of 2"));
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Escape, Qt::NoModifier));
    // Closing is finished by the event loop, so it gets a moment while the player still exists.
    RunEventsFor(50);
}

// The viewer shows the picture as wide as the disc says it is meant to be: 720 x 576 pixels fill a 4:3
// window of 768 x 576, or a 16:9 one of 1024 x 576.
TEST(DVDPlayer, TheViewerTakesTheShapeOfThePicture)
{
    struct Case {
        bool wide;
        QSize size;
    } cases[] = {{false, QSize(768, 576)}, {true, QSize(1024, 576)}};
    for (const Case& c : cases) {
        TestDiscOptions options;
        options.wide = c.wide;
        CDVDPlayer player;
        ASSERT_EQ(player.Q2PreviewTitle(TFSSpec::FromPOSIXPath((TestDisc(options) / "VIDEO_TS").string()), 1,
                                        TCFString(QStringLiteral("Shape"))),
                  kNoErr);
        // The size is waited for, since the window may take the disc's shape only after playback
        // has started.
        EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Viewer()->size() == c.size; }, 10000))
            << c.wide << " " << player.Viewer()->size().width();
        // The two shapes are about 1.33 and 1.78, so a tolerance of 0.01 can't confuse them.
        EXPECT_NEAR(player.Playback()->DisplayAspect(), c.wide ? 16.0 / 9 : 4.0 / 3, 0.01);
        player.StopPlayback();
        RunEventsFor(50);
    }
}

TEST(DVDPlayer, TheViewersTitleFollowsAChapterSkipAtOnce)
{
    CDVDPlayer player;
    ASSERT_TRUE(PreviewFirstTitle(player, "Skip"));
    DvdPlayback* playback = player.Playback();
    CQ2DVDViewController* viewer = player.Viewer();
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return viewer->windowTitle().contains("Title 1, chapter 1"); }))
        << viewer->windowTitle().toStdString();
    // The titles the window has as each change of playback is told, not at the viewer's own
    // once-a-second refresh.
    QStringList titlesAtChanges;
    // Qt calls directly connected slots in the order they were connected, so a viewer that
    // connected earlier has already set its title when this one reads it. The viewer is the
    // connection's context, which ends it when the viewer is deleted.
    QObject::connect(playback, &DvdPlayback::StateChanged, viewer,
                     [&] { titlesAtChanges << viewer->windowTitle(); });
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Right, Qt::NoModifier));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return titlesAtChanges.join('|').contains("Title 1, chapter 2"); }))
        << titlesAtChanges.join('|').toStdString();
    // Closing the viewer also ends the connection above before the list its lambda writes to goes
    // out of scope.
    EXPECT_TRUE(viewer->ProcessKeyDown(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(xdisplay::WaitUntil([&] { return player.Viewer() == nullptr; }));
}

}  // namespace
