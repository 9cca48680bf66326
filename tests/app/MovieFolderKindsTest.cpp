// The kinds of movie a user's Videos folder holds, as the program's movie layer takes them: camcorder
// and broadcast transport streams of H.264 (.mts, .m2ts, .ts) that ffmpeg writes are listed in the
// media browser's movie folders beside an MP4, each with a picture of it, and a file that only bears such a
// name is not.
#include "app/MediaEngineServices.h"
#include "browser/ui/folders/CMediaBrowserMovieFolderSource.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

void MakeMovie(const fs::path& file, const std::string& options)
{
    fs::create_directories(file.parent_path());
    ShellOutput("ffmpeg -nostdin -v error -y -f lavfi -i " +
                Quoted("testsrc2=size=318x238:rate=25:duration=2,noise=alls=16:allf=t+u") +
                " -f lavfi -i sine=frequency=440:duration=2 -shortest -pix_fmt yuv420p " + options + " " +
                Quoted(file.string()));
}

}  // namespace

TEST(MovieFolderKinds, TransportStreamsOfH264AreListedAsMovies)
{
    const fs::path movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
    fs::remove_all(movies);
    const fs::path holiday = movies / "Holiday";
    const TempFolder made;
    MakeMovie(made / "clip.mts", "-c:v libx264 -preset ultrafast -c:a ac3 -f mpegts");
    fs::create_directories(holiday);
    for (const char* name : {"clip.mts", "Harbour.m2ts", "Ferry.TS"})
        fs::copy_file(made / "clip.mts", holiday / name, fs::copy_options::overwrite_existing);
    MakeMovie(holiday / "Beach.mp4", "-c:v libx264 -preset ultrafast");
    std::ofstream(holiday / "notes.ts") << "export const trip = 'not a movie';\n";
    ASSERT_FALSE(ShellOutput("ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " +
                             Quoted((holiday / "clip.mts").string()))
                     .find("h264") == std::string::npos)
        << "ffmpeg made an H.264 transport stream";

    const StMediaEngineServices services;
    CMediaBrowserMovieFolderSource source;
    source.CheckForUpdate();
    Int64 list = -1;
    for (long i = 0; i < source.GetNumLists(false); ++i)
        if (source.GetListTitle(source.GetListID(i, false)).UTF8() == "Holiday")
            list = source.GetListID(i, false);
    ASSERT_NE(list, -1) << "the Holiday folder is a list";
    std::vector<std::string> titles;
    for (long i = 0; i < source.GetNumItems(list); ++i) {
        const Int64 item = source.GetItemID(list, STableIndex(i));
        titles.push_back(source.GetItemTitle(item).UTF8());
        // Each is shown by a picture of it, not the icon of a document.
        const TCGImage picture = source.GetItemImage(item);
        EXPECT_TRUE(picture.Get() != nullptr && !picture.Get()->isNull()) << titles.back();
    }
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"Beach.mp4", "Ferry.TS", "Harbour.m2ts", "clip.mts"}));
    fs::remove_all(movies);
}
