// The export preview: a finished file shown in the program's own preview window, its owner told when
// it shows and when it closes; and TiVo recordings handed to the desktop's TiVo player, a stand-in
// program that writes down what it was given.
#include "browser/ui/CMediaPreview.h"
#include "browser/ui/UTiVoSupport.h"
#include "export/ui/CMediaPreviewExportLauncher.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

// The owner plays the user and the witness at once: it counts the calls, keeps what came with
// them, and asks the preview to close, so that a launch ends without a person.
class Owner : public CMediaPreviewExportLauncherOwner {
public:
    void MediaPreviewExportLauncherLaunched(CMediaPreviewExportLauncher* launcher) override
    {
        ++launched;
        if (CMediaPreview* preview = launcher->GetPreview()) {
            window = preview->GetWindow() ? preview->GetWindow()->geometry() : QRect();
            // The user looks for a moment, then presses a key.
            QTimer::singleShot(300, [preview] { preview->RequestClose(); });
        }
    }
    void MediaPreviewExportLauncherFinished(CMediaPreviewExportLauncher*, const TFSSpec& file) override
    {
        finished.push_back(file.GetPOSIXPath());
    }
    void GetMediaPreviewExportLauncherStartEndRects(QRect& start, QRect& end) override
    {
        seenStart = start;
        seenEnd = end;
    }
    int launched = 0;
    std::vector<std::string> finished;
    QRect seenStart;
    QRect seenEnd;
    QRect window;
};

TEST(PreviewLauncher, AFinishedMovieShowsInAPreviewAndTheOwnerHearsItCloseOnce)
{
    TempFolder work;
    const fs::path movie = work / "Preview.mp4";
    // The movie runs 3 seconds and the owner asks for the close after 300 ms, so the close comes
    // from that request and not from the movie's end.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i \"testsrc2=size=320x240:rate=25:duration=3,noise=alls=10:allf=t\" "
        "-c:v libx264 -preset veryfast " +
        Quoted(movie.string()));
    Owner owner;
    {
        CMediaPreviewExportLauncher launcher(&owner, false);
        EXPECT_EQ(launcher.GetLaunchCheckBoxTitle().UTF8(), "!!! SHOW PREVIEW !!!");
        EXPECT_TRUE(launcher.CanLaunch());

        // A file that is not there: nothing shows and the owner hears nothing.
        EXPECT_EQ(launcher.DoLaunch(TFSSpec::FromPOSIXPath((work / "gone.mp4").string()), TCFString()),
                  kNoErr);
        EXPECT_EQ(owner.launched, 0);
        EXPECT_TRUE(owner.finished.empty());

        EXPECT_EQ(launcher.DoLaunch(TFSSpec::FromPOSIXPath(movie.string()), TCFString()), kNoErr);
        EXPECT_EQ(owner.launched, 1);
        // No events are run between the launch and this check, so DoLaunch has to wait for the
        // close itself: the owner's 300 ms timer must fire inside the call. ASSERT, since the next
        // line reads element 0.
        ASSERT_EQ(owner.finished.size(), 1u);
        EXPECT_EQ(owner.finished[0], movie.string());
        // The owner left the rectangles as they came: the default square.
        EXPECT_EQ(owner.seenStart, CMediaPreviewExportLauncher::kDefaultRect);
        EXPECT_EQ(owner.seenEnd, CMediaPreviewExportLauncher::kDefaultRect);
        // The window is 16 larger than the picture each way: 336 by 256 for this 320 by 240 movie.
        EXPECT_EQ(owner.window.size(), QSize(320 + 16, 240 + 16));
        EXPECT_EQ(launcher.CountPreviews(), 0u);
    }
    // The closed preview goes once its close has returned.
    QCoreApplication::processEvents();
    EXPECT_EQ(CMediaPreview::CountPreviews(), 0);
    // Counted again after the launcher's end and the deferred clean-up, since either could have
    // reported the close a second time.
    EXPECT_EQ(owner.finished.size(), 1u);
}

TEST(PreviewLauncher, TheFactoryTakesPicturesAndMoviesAndRefusesTheRest)
{
    TempFolder work;
    const fs::path picture = work / "still.png";
    ShellOutput("ffmpeg -v error -y -f lavfi -i testsrc2=size=64x48 -frames:v 1 " + Quoted(picture.string()));
    const fs::path text = work / "notes.txt";
    WriteText(text, "not a movie");
    EXPECT_NE(dynamic_cast<CMediaPicturePreview*>(CMediaPreview::CreatePreviewWithOwnerForFile(
                                                      nullptr, TFSSpec::FromPOSIXPath(picture.string()))
                                                      .get()),
              nullptr);
    EXPECT_FALSE(CMediaPreview::CanPreviewFile(TFSSpec::FromPOSIXPath(text.string())));
    EXPECT_FALSE(CMediaPreview::CanPreviewFile(TFSSpec::FromPOSIXPath(work.Path().string())));
    // A window larger than the screen's free part keeps its size and is moved onto that screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // QRect::right() is the last column inside, not one past it. On a free area of 1920 by 1080 at
    // the origin, right() is 1919 and bottom() 1079, so the rectangle starts at (1819, 1029) and
    // would end at (2218, 1328), outside on both sides.
    const QRect big(screen.right() - 100, screen.bottom() - 50, 400, 300);
    const QRect moved = CMediaPreview::ConstrainRectToBestScreen(big);
    EXPECT_EQ(moved.size(), big.size());
    EXPECT_TRUE(screen.contains(moved.bottomRight()));
}

// While it lives, the desktop's TiVo player is a stand-in that writes down its arguments.
class StandInTiVoPlayer {
public:
    StandInTiVoPlayer()
    {
        const fs::path bin = fHome / "bin";
        const fs::path player = bin / "tivo-player";
        // The script writes one argument per line to a .part file and renames it when done.
        // WaitForArguments looks only for the final name, so it does not read a half-written log.
        WriteText(player, "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" + Log().string() + ".part\"\nmv \"" +
                              Log().string() + ".part\" \"" + Log().string() + "\"\n");
        fs::permissions(player, fs::perms::owner_all);
        // In a desktop entry's Exec line %f stands for one file's path, so the script gets --play
        // and then the recording as two arguments.
        WriteText(fHome / "data/applications/tivo-player.desktop",
                  "[Desktop Entry]\nType=Application\nName=TiVo Player\nExec=" + player.string() +
                      " --play %f\n");
        WriteText(fHome / "config/mimeapps.list",
                  "[Default Applications]\nvideo/x-tivo=tivo-player.desktop\n");
        Save("XDG_DATA_HOME", (fHome / "data").string());
        Save("XDG_CONFIG_HOME", (fHome / "config").string());
    }
    ~StandInTiVoPlayer()
    {
        // Runs before the members are destroyed, so the environment stops pointing into fHome
        // before that folder object goes. Empty text stands for a variable that was not set, which
        // is removed again.
        for (const auto& [name, value] : fSaved)
            value.empty() ? ::unsetenv(name.c_str()) : ::setenv(name.c_str(), value.c_str(), 1);
    }
    fs::path Log() const { return fHome / "arguments.txt"; }
    std::string WaitForArguments() const
    {
        // The player is a separate process and may still be starting. The wait ends after 1000
        // rounds of 20 ms, about 20 seconds, and then gives an empty string, so that the
        // comparison fails instead of hanging.
        for (int i = 0; i < 1000 && !fs::exists(Log()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return fs::exists(Log()) ? ReadText(Log()) : std::string();
    }

private:
    void Save(const char* name, const std::string& value)
    {
        // The old value is copied before setenv, which may overwrite the storage that getenv's
        // pointer leads to.
        const char* old = std::getenv(name);
        fSaved.emplace_back(name, old ? old : "");
        ::setenv(name, value.c_str(), 1);
    }
    TempFolder fHome;
    std::vector<std::pair<std::string, std::string>> fSaved;
};

// One string keeps the calls and their order. "closed" has no space after it, so a second close
// would read "closedclosed" and fail the comparison.
class Lifecycle : public CMediaPreview::CMediaPreviewOwner {
public:
    void MediaPreviewWillShow(CMediaPreview*) override { steps += "show "; }
    void MediaPreviewDidStartPlaying(uint32_t flags, CMediaPreview*) override
    {
        steps += "play" + std::to_string(flags) + " ";
    }
    void MediaPreviewDidClose(CMediaPreview*) override { steps += "closed"; }
    std::string steps;
};

TEST(PreviewLauncher, ATiVoRecordingGoesToTheDesktopsTiVoPlayerAndNothingIsInstalled)
{
    TempFolder work;
    const fs::path recording = work / "Harbour Lights.TiVo";
    // The explicit length 6 keeps the zero byte and the 4 after it; built from the literal alone,
    // the string would stop after "TiVo". With the 100 zeros the file has 106 bytes.
    WriteText(recording, std::string("TiVo\0\x04", 6) + std::string(100, '\0'));
    {
        // Without a player no recording is taken.
        EXPECT_FALSE(CTiVoFileFilter().FileAcceptedNoInfo(TFSSpec::FromPOSIXPath(recording.string())));
    }
    StandInTiVoPlayer player;
    ASSERT_TRUE(CTiVoFileFilter::GetTiVoPlayer().IsValid());
    EXPECT_EQ(CTiVoFileFilter::GetTiVoPlayer().name, "TiVo Player");
    Lifecycle owner;
    std::unique_ptr<CMediaPreview> preview =
        CMediaPreview::CreatePreviewWithOwnerForFile(&owner, TFSSpec::FromPOSIXPath(recording.string()));
    ASSERT_NE(dynamic_cast<CTiVoMediaPreview*>(preview.get()), nullptr);
    preview->DoShow(QRect(), QRect());
    // All the steps are there when DoShow returns, yet the player's process may still be running,
    // so its arguments are waited for separately.
    EXPECT_EQ(owner.steps, "show play12 closed");
    EXPECT_EQ(player.WaitForArguments(), "--play\n" + recording.string() + "\n");

    // The recorder's own player cannot be installed here, and a failed install marks nothing.
    EXPECT_EQ(ErrorOf([] { UTiVoSupport::Install(); }), kErrUnimplemented);
    EXPECT_FALSE(UTiVoSupport::IsInstalled());
    UTiVoSupport::ValidateInstallation();
    EXPECT_FALSE(UTiVoSupport::IsInstalled());
}

}  // namespace
