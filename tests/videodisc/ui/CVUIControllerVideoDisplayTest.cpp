/*
 * Drives the video disc window with real input on an X display. One test drags files onto the
 * window and counts what they turn into, and the other opens the export panel and cancels it. Both
 * skip without an X display, so the two plain tests at the end start them in a child on Xvfb,
 * picked by a name filter. The variable given to the child must be the one its test passes to
 * UseChildDisplay.
 */
#include "VideoWindowFixture.h"

#include "platform/Errors.h"
#include "platform/windowing/Answering.h"
#include "support/TestFiles.h"
#include "support/ui/RealDrags.h"
#include "support/ui/XDisplay.h"

#include <QComboBox>
#include <QDialog>
#include <QDir>

#include <gtest/gtest.h>

using namespace videowindow;

namespace {

// A picture as a camera gives it: plasma with grain.
void MakePicture(const fs::path& file)
{
    // The seed is fixed, so each run draws from the same random sequence. Quoting matters because
    // the pictures' folder has a space in its name.
    ShellOutput("convert -size 640x480 -seed 3 plasma:fractal -attenuate 0.4 +noise Gaussian " +
                Quoted(file.string()));
}

void MakeSong(const fs::path& file, int seconds, const std::string& title)
{
    // Two channels of pink noise stand in for music, and ffmpeg picks the format from the file's
    // extension. The title is quoted for the shell because it contains a space.
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=44100 -ac 2 -t " +
        std::to_string(seconds) + " -metadata title=" + Quoted(title) + " -metadata artist=Harbour " +
        Quoted(file.string()));
}

struct Kinds {
    int movies = 0;
    int slideshows = 0;
    int musicFolders = 0;
};

}  // namespace

// Two movies, a folder of pictures and three songs dragged from a file manager onto the window become
// two movie rows, a slideshow and a music folder; a drop in the middle of the slideshow's row adds to it.
TEST_F(VideoWindow, OnVideoDisplayFilesDroppedByRealDragsBecomeMoviesASlideshowAndAMusicFolder)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("VIDEO_DISC_DISPLAY");
    const fs::path root(fFolder.path().toStdString());
    const fs::path pictures = root / "Trip Pictures";
    fs::create_directory(pictures);
    for (const char* name : {"one.jpg", "two.jpg", "three.jpg"})
        MakePicture(pictures / name);
    MakeMovie(root / "Harbour.mpg", 2);
    // The folder goes in as a single path and its pictures are not listed, so the slideshow has to
    // come from opening the folder.
    std::vector<std::string> files = {fMovie.string(), (root / "Harbour.mpg").string(), pictures.string()};
    for (int i = 1; i <= 3; ++i) {
        const fs::path song = root / ("Song " + std::to_string(i) + ".mp3");
        MakeSong(song, 2, "Song " + std::to_string(i));
        files.push_back(song.string());
    }
    fDocument->Show();
    QWidget& window = *fDocument->window->GetMacWindow();
    // The file manager's window stands for a corner of the drawer's heading.
    auto* source = new realdrag::FileSource(fDocument->root, files, QStringLiteral("Files"));
    source->setGeometry(240, 2, 60, 30);
    source->raise();
    source->show();
    RunEventsFor(300);
    QWidget* table = Table().GetView();
    realdrag::Xdo(realdrag::DragFrom(source, QPoint(30, 15), table, QPoint(table->width() / 2, 40)), 2500);

    Kinds kinds;
    for (int32_t i = 1; i <= List().GetNumItems(); ++i) {
        VeskoMediaAsset* asset = List().GetNthAsset(i);
        // Whatever is neither a slideshow nor a music folder counts as a movie. Three songs left
        // loose would therefore raise this to 5 and fail the check for 2.
        kinds.movies += asset->IsSlideShowAsset() || asset->IsMusicFolderAsset() ? 0 : 1;
        kinds.slideshows += asset->IsSlideShowAsset() ? 1 : 0;
        kinds.musicFolders += asset->IsMusicFolderAsset() ? 1 : 0;
    }
    EXPECT_EQ(kinds.movies, 2);
    EXPECT_EQ(kinds.slideshows, 1);
    EXPECT_EQ(kinds.musicFolders, 1);
    EXPECT_EQ(Table().GetNumRows(), List().GetNumItems());
    EXPECT_TRUE(fDocument->disc->WasChanged(false));
    gallery::Keep(gallery::Snapshot(window, 1.0), QStringLiteral("video-disc-dropped"), false, 1.0);
}

// The window's Export command with a movie selected: the export panel comes up in front of the window,
// as the user sees it; a cancel there writes nothing.
class PanelPhotographer : public IModalAnswerer {
public:
    // Takes over as the answerer for modal windows and remembers the one before, which the
    // destructor puts back. Copying is ruled out because the registered pointer is this very
    // object.
    PanelPhotographer() : fBefore(SetModalAnswerer(this)) {}
    ~PanelPhotographer() override { SetModalAnswerer(fBefore); }
    PanelPhotographer(const PanelPhotographer&) = delete;
    PanelPhotographer& operator=(const PanelPhotographer&) = delete;
    void Answer(QWidget& window, const ModalRequest& request) override
    {
        kinds.push_back(request.kind);
        // Results are stored here and checked by the test once the command has returned.
        settled = xdisplay::WaitUntilSettled(&window);
        RunEventsFor(300);
        format = window.findChild<QComboBox*>(QStringLiteral("Form")) != nullptr;
        xdisplay::Screenshot(QStringLiteral("video-window-export-panel.png"));
        // Cancels the panel, which lets the export command return. The cast relies on the window
        // being a QDialog.
        static_cast<QDialog&>(window).reject();
    }
    std::vector<ModalKind> kinds;
    bool settled = false;
    bool format = false;

private:
    IModalAnswerer* fBefore = nullptr;
};

TEST_F(VideoWindow, OnVideoExportDisplayTheExportCommandOpensThePanelOverTheWindow)
{
    if (!OnX())
        GTEST_SKIP() << "needs an X display";
    UseChildDisplay("VIDEO_EXPORT_DISPLAY");
    fPrefs.SetExportFormat(uint32_t(platform::FourCharCode("mpg4")));
    fDocument->Show();
    AddMovies(1);
    Table().SelectCell(1, false, false);
    ASSERT_TRUE(xdisplay::WaitUntilSettled(fDocument->window->GetMacWindow()));
    const auto before = SortedNames(fs::path(fFolder.path().toStdString()));
    // Must be in place before the command, which waits in the panel until it is answered.
    PanelPhotographer photographer;
    fDocument->controller->DoCommand(videocmd::kExport);
    // Exactly one modal window may appear, so an alert after the cancel would fail here too.
    EXPECT_EQ(photographer.kinds, (std::vector<ModalKind>{ModalKind::kSaveChooser}));
    EXPECT_TRUE(photographer.settled);
    EXPECT_TRUE(photographer.format);
    EXPECT_EQ(SortedNames(fs::path(fFolder.path().toStdString())), before);
}

TEST(VideoExportDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("VideoWindow.OnVideoExportDisplay*", "VIDEO_EXPORT_DISPLAY", 4270,
                   {"Xvfb", "openbox", "xdotool"});
}

TEST(VideoDisplay, UnderXvfbWithAWindowManager)
{
    // This filter does not match the export test, whose name goes on with "OnVideoExport", so each
    // child runs just its own test.
    RunChildOnXvfb("VideoWindow.OnVideoDisplay*", "VIDEO_DISC_DISPLAY", 4170, {"Xvfb", "openbox", "xdotool"});
}
