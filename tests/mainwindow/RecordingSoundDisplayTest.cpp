// Recordings added to a project give their sound in a progress window of its own: it names the recording
// being extracted, and a real click on Stop ends the run with the rest of the list as it was and nothing
// half written. Runs in a child of this program under Xvfb and openbox of its own; run on its own,
// without a display, it skips.
#include "core/types/TFSSpec.h"
#include "framework/app/CApplication.h"
#include "framework/controls/CButton.h"
#include "mainwindow/CProgressDLOG.h"
#include "mainwindow/URecordingSound.h"
#include "media/convert/UMediaConvertedItems.h"
#include "support/Shell.h"
#include "support/TestFiles.h"
#include "support/streams/RecordingWriter.h"
#include "support/ui/XDisplay.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using namespace xdisplay;

// The progress window on screen, found among the application's windows by its title.
QWidget* ExtractionWindow()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() &&
            window->windowTitle() == QStringLiteral("Extracting the Sound of Recordings"))
            return window;
    return nullptr;
}

}  // namespace

TEST(OnRecordingSoundDisplay, AClickOnStopLeavesTheRestOfTheList)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("RECORDING_SOUND_DISPLAY");
    CApplication app;
    app.InitializeApp();
    TempFolder folder;
    const fs::path converted = folder.Path() / "converted";
    fs::create_directories(converted);
    UMediaConvertedItems::SetFolder(converted.string());

    // Thirty-two long radio recordings (links to one), so that the run lasts long enough for a person to stop
    // it.
    const fs::path first = folder.Path() / "Concert 0.ts";
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 -t 2400 -c:a mp2 -b:a 128k "
        "-f mpegts " +
        Quoted(first.string()));
    WriteBytes(fs::path(first).replace_extension(".kavrii"), IndexOfRecording(ReadBytes(first), 0x100));
    std::vector<TFSSpec> files;
    for (int i = 0; i < 32; ++i) {
        const fs::path recording = folder.Path() / ("Concert " + std::to_string(i) + ".ts");
        if (i > 0) {
            fs::create_hard_link(first, recording);
            fs::create_hard_link(fs::path(first).replace_extension(".kavrii"),
                                 fs::path(recording).replace_extension(".kavrii"));
        }
        files.push_back(TFSSpec::FromPOSIXPath(recording.string()));
    }
    const std::vector<TFSSpec> before = files;

    bool clicked = false;
    std::string shownText;
    // The status line of the window, once it tells of a recording.
    const auto statusOf = [](QWidget* window) {
        for (QWidget* child : window->findChildren<QWidget*>())
            if (child->property("text").toString().startsWith(QStringLiteral("Extracting the sound of")))
                return child->property("text").toString().toStdString();
        return std::string();
    };
    // Looks now and then, without holding up the run, and stops it once it has gone on to the second
    // recording.
    QTimer watcher;
    watcher.setInterval(100);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QWidget* window = ExtractionWindow();
        if (window == nullptr || clicked || statusOf(window).empty() ||
            statusOf(window).find("“Concert 0”") != std::string::npos)
            return;
        clicked = true;
        watcher.stop();
        WaitUntilSettled(window);
        Screenshot("recording-sound.png");
        shownText = statusOf(window);
        for (QWidget* child : window->findChildren<QWidget*>())
            if (child->isVisible() && child->property("text").toString() == QStringLiteral("Stop")) {
                ClickMiddle(child);
                break;
            }
    });
    watcher.start();
    URecordingSound::ExtractFromRecordings(files, false);

    ASSERT_TRUE(clicked);
    EXPECT_EQ(shownText.rfind("Extracting the sound of “Concert ", 0), 0u) << shownText;
    EXPECT_EQ(ExtractionWindow(), nullptr);
    // Stopped on the way: some recordings became their sound, whole, and the rest are as they were.
    size_t extracted = 0;
    while (extracted < files.size() && files[extracted].GetPOSIXPath() != before[extracted].GetPOSIXPath())
        ++extracted;
    EXPECT_GE(extracted, 1u);
    EXPECT_LT(extracted, files.size());
    for (size_t i = extracted; i < files.size(); ++i)
        EXPECT_EQ(files[i].GetPOSIXPath(), before[i].GetPOSIXPath()) << i;
    // Each file extracted is the whole MPEG audio stream, as ffmpeg copies it out.
    const fs::path copied = folder.Path() / "copied.mp2";
    ShellOutput("ffmpeg -v error -i " + Quoted(first.string()) + " -map 0:a -c copy -f mp2 " +
                Quoted(copied.string()));
    std::vector<std::string> whole;
    for (size_t i = 0; i < extracted; ++i) {
        EXPECT_EQ(fs::path(files[i].GetPOSIXPath()).parent_path(), converted);
        EXPECT_EQ(fs::file_size(files[i].GetPOSIXPath()), fs::file_size(copied)) << files[i].GetPOSIXPath();
        whole.push_back(fs::path(files[i].GetPOSIXPath()).filename().string());
    }
    std::sort(whole.begin(), whole.end());
    EXPECT_EQ(SortedNames(converted), whole);
}

TEST(RecordingSoundDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnRecordingSoundDisplay.*", "RECORDING_SOUND_DISPLAY", 2970,
                   {"Xvfb", "openbox", "xdotool"});
}
