// What the tests of the item editors share: files a user would add, made by outside tools, and the
// answering of an editor sheet that runs modally once it is on screen.
#pragma once

#include "media/convert/probe/CFileInfo.h"
#include "support/Shell.h"
#include "support/ui/XDisplay.h"
#include "videodisc/UVeskoMediaAsset.h"
#include "videodisc/VeskoMediaAsset.h"
#include "views/dialogs/CNibDialog.h"

#include <QDir>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace editors {

namespace fs = std::filesystem;

// A grainy movie of `seconds` with `audioStreams` sound tracks, each a tone of its own so that the
// tracks differ: an MPEG-2 program stream for a ".vob" or ".mpg" name, else a QuickTime movie with
// MPEG-4 video and AAC sound.
inline void MakeMovie(const fs::path& file, int seconds, int audioStreams)
{
    std::string inputs = "-f lavfi -i testsrc2=size=352x240:rate=30000/1001 ";
    std::string maps = "-map 0:v ";
    for (int stream = 0; stream < audioStreams; ++stream) {
        inputs += "-f lavfi -i sine=frequency=" + std::to_string(220 + 110 * stream) + ":sample_rate=48000 ";
        maps += "-map " + std::to_string(stream + 1) + ":a ";
    }
    const bool programStream = file.extension() == ".vob" || file.extension() == ".mpg";
    const std::string codecs = programStream ? " -c:v mpeg2video -b:v 2M -c:a mp2 -b:a 128k -f vob "
                                             : " -c:v mpeg4 -q:v 4 -c:a aac -b:a 96k -f mov ";
    ShellOutput("ffmpeg -v error -y " + inputs + maps + "-vf noise=alls=18:allf=t -t " +
                std::to_string(seconds) + codecs + Quoted(file.string()));
}

// A photograph-like picture (ImageMagick's plasma with grain).
inline void MakePicture(const fs::path& file, int seed, const std::string& size = "400x300")
{
    ShellOutput("convert -size " + size + " -seed " + std::to_string(seed) +
                " plasma:fractal -attenuate 0.5 +noise Gaussian " + Quoted(file.string()));
}

// A song of pink noise and a tone, tagged with its title; with a cover seed, an MP3 also carries a cover
// picture of its own in its tags.
inline void MakeSong(const fs::path& file, int seconds, const std::string& title, int coverSeed = 0)
{
    std::string cover;
    std::string maps;
    if (coverSeed > 0) {
        const fs::path picture = fs::path(file).replace_extension(".cover.jpg");
        MakePicture(picture, coverSeed, "300x300");
        cover = " -i " + Quoted(picture.string());
        maps = " -map [sound] -map 2 -c:v mjpeg -disposition:v attached_pic -id3v2_version 3";
    }
    ShellOutput(
        "ffmpeg -v error -y -f lavfi -i anoisesrc=color=pink:amplitude=0.2:sample_rate=44100 -f lavfi -i "
        "sine=frequency=440:sample_rate=44100" +
        cover + " -filter_complex amix=inputs=2" + (coverSeed > 0 ? "[sound]" : "") + maps + " -ac 2 -t " +
        std::to_string(seconds) + " -metadata title=" + Quoted(title) + " " + Quoted(file.string()));
}

// The item a file makes when it is added to a video disc.
inline std::unique_ptr<VeskoMediaAsset> AssetOf(const fs::path& file)
{
    CFileInfo info(TFSSpec::FromPOSIXPath(file.string()));
    return UVeskoMediaAsset::CreateMediaAsset(info, false);
}

// A picture of the window into the folder that EDITORS_SHOTS names, when it is set.
inline void Shot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("EDITORS_SHOTS");
    if (!folder.isEmpty())
        widget->grab().save(QDir(folder).filePath(name + ".png"));
}

// A real click into the middle of a view of the sheet.
inline void Click(CNibDialog& window, const THIViewID& id)
{
    QWidget* view = window.FindHIView(id, true).Get();
    xdisplay::ClickAt(view, view->width() / 2, view->height() / 2);
    RunEventsFor(150);
}

// Once `current` answers a sheet, shown (and, on a display, settled): `answer` runs from the event loop
// of the sheet's modal run.
inline void WhenUp(std::function<CNibDialogDirector*()> current, std::function<void(CNibDialog&)> answer)
{
    auto* poll = new std::function<void()>;
    *poll = [current, answer, poll] {
        CNibDialogDirector* sheet = current();
        if (sheet == nullptr || sheet->GetNibDialog() == nullptr ||
            !sheet->GetNibDialog()->GetMacWindow()->isVisible() ||
            (OnX() && !xdisplay::WaitUntilSettled(sheet->GetNibDialog()->GetMacWindow()))) {
            QTimer::singleShot(30, *poll);
            return;
        }
        answer(*sheet->GetNibDialog());
        delete poll;
    };
    QTimer::singleShot(30, *poll);
}

}  // namespace editors
