// The movie folders: a Movies folder tree made on disk with movies that ffmpeg writes, read into lists
// and items by the rules of what is listed, noticed again when the folders change, and handed out as
// the files themselves.
#include "browser/ui/folders/CMediaBrowserMovieFolderSource.h"

#include "browser/ui/sources/MediaBrowserTexts.h"
#include "core/LException.h"
#include "core/threads/EventRecord.h"
#include "core/threads/LPeriodical.h"
#include "platform/MainLoop.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QStandardPaths>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Runs the main loop, with its repeaters, until `done` or the time is up.
bool ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds most)
{
    const auto end = std::chrono::steady_clock::now() + most;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        platform::WaitForEvents(20);
        LPeriodical::DevoteTimeToRepeaters(MakeCurrentEvent());
    }
    return true;
}

void MakeMovie(const fs::path& file, const std::string& size = "320x240")
{
    fs::create_directories(file.parent_path());
    ShellOutput("ffmpeg -v error -y -f lavfi -i " +
                Quoted("testsrc2=size=" + size + ":rate=25:duration=2,noise=alls=14:allf=t") +
                " -c:v mpeg2video " + Quoted(file.string()));
}

struct Told {
    int count = 0;
    static void Hear(Int64, void* data) { ++static_cast<Told*>(data)->count; }
};

class MovieFolders : public testing::Test {
protected:
    void SetUp() override
    {
        fMovies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation).toStdString();
        fs::remove_all(fMovies);
        fs::create_directories(fMovies);
        static const fs::path made = [] {
            static TempFolder keep;
            MakeMovie(keep / "movie.mpg");
            return keep / "movie.mpg";
        }();
        fMovie = made;
    }
    void TearDown() override { fs::remove_all(fMovies); }

    void Place(const fs::path& relative) const
    {
        fs::create_directories((fMovies / relative).parent_path());
        fs::copy_file(fMovie, fMovies / relative, fs::copy_options::overwrite_existing);
    }

    // The titles of a list's items, in order.
    static std::vector<std::string> Titles(CFolderSource& source, Int64 list)
    {
        std::vector<std::string> titles;
        for (long i = 0; i < source.GetNumItems(list); ++i)
            titles.push_back(source.GetItemTitle(source.GetItemID(list, STableIndex(i))).UTF8());
        return titles;
    }

    static Int64 ListTitled(CFolderSource& source, const std::string& title)
    {
        for (long i = 0; i < source.GetNumLists(false); ++i)
            if (source.GetListTitle(source.GetListID(i, false)).UTF8() == title)
                return source.GetListID(i, false);
        return -1;
    }

    fs::path fMovies;
    fs::path fMovie;
};

// Counts the reads of its tree; it may go before the first one runs.
class CountingSource : public CFolderSource {
public:
    CountingSource(const TFSSpec& root, int* checks) : CFolderSource(root, 2), fChecks(checks) {}
    void CheckForUpdate() override
    {
        ++*fChecks;
        CFolderSource::CheckForUpdate();
    }
    TIconRef GetSourceIcon() override { return {}; }
    TCFString GetSourceName() override { return TCFString("Counting"); }

private:
    int* fChecks;
};

}  // namespace

TEST_F(MovieFolders, TheTreeListsFoldersToTwoLevelsWithTheirMoviesAndProjects)
{
    Place("Harbour.mpg");
    Place("Trips/Ferry.mpg");
    Place("Trips/Summer/Beach.mpg");
    Place("Trips/Summer/Deep/Buried.mpg");
    Place("Cut.iMovieProject/Media/Clip.mpg");
    Place("Player.app/Contents/Intro.mpg");
    Place(".Hidden.mpg");
    Place("video_ts/VTS_01_1.VOB");
    // The program's own converted items, and what a disc's build leaves among them.
    Place("Converted Items/Encoded.mpg");
    Place("Converted Items/DVD.tmp/VIDEO_TS/VTS_01_1.VOB");
    WriteText(fMovies / "notes.txt", "not a movie");
    const TempFolder elsewhere;
    fs::copy_file(fMovie, elsewhere / "Elsewhere.mpg");
    fs::create_symlink(elsewhere / "Elsewhere.mpg", fMovies / "Link to it.mpg");
    fs::create_symlink(elsewhere / "gone.mpg", fMovies / "Broken.mpg");

    Told told;
    std::unique_ptr<CMediaBrowserSource> made(
        CMediaBrowserSource::CreateMediaBrowserSource(kMediaSourceMovieFolders, Told::Hear, &told));
    ASSERT_TRUE(made);
    auto& source = dynamic_cast<CMediaBrowserMovieFolderSource&>(*made);
    EXPECT_EQ(source.SourceType(), kMediaSourceMovieFolders);
    EXPECT_EQ(source.GetThumbnailCreatorKey(), kThumbnailKeyMovieFolders);
    EXPECT_EQ(source.GetSourceName().UTF8(), fMovies.filename().string());
    // Nothing is read inside the constructor; the first read comes from the main loop.
    EXPECT_TRUE(source.HasPendingFirstCheck());
    EXPECT_EQ(source.GetNumLists(true), 0);
    ASSERT_TRUE(ServeUntil([&] { return told.count > 0; }, std::chrono::seconds(10)));
    EXPECT_FALSE(source.HasPendingFirstCheck());

    // The root, Trips and Summer; the list of all folders comes first. Neither the DVD folder nor the
    // program's own is a folder of movies.
    EXPECT_EQ(source.GetNumLists(false), 3);
    EXPECT_EQ(source.GetNumLists(true), 4);
    EXPECT_EQ(source.GetListID(0, true), CFolderSource::kAllFoldersID);
    EXPECT_EQ(source.GetListTitle(CFolderSource::kAllFoldersID).UTF8(), "All Folders");
    EXPECT_TRUE(source.IsListList(CFolderSource::kAllFoldersID));
    EXPECT_EQ(source.GetNumItems(CFolderSource::kAllFoldersID), 3);
    EXPECT_EQ(source.GetListID(1, true), source.GetListID(0, false));
    EXPECT_EQ(source.GetListID(-4, false), source.GetListID(0, false));
    EXPECT_EQ(source.GetListID(3, false), -1);

    // The DVD folder is one item, its disc, named after the folder that holds it.
    const Int64 root = source.GetListID(0, false);
    const std::string discName = fMovies.filename().string();
    EXPECT_EQ(Titles(source, root),
              (std::vector<std::string>{"Cut.iMovieProject", "Harbour.mpg", "Elsewhere.mpg", discName}));
    EXPECT_EQ(Titles(source, 0), Titles(source, root));
    const Int64 trips = ListTitled(source, "Trips");
    const Int64 summer = ListTitled(source, "Summer");
    EXPECT_EQ(Titles(source, trips), std::vector<std::string>{"Ferry.mpg"});
    // The last level shows its files but no folders.
    EXPECT_EQ(Titles(source, summer), std::vector<std::string>{"Beach.mpg"});
    EXPECT_EQ(ListTitled(source, "Deep"), -1);
    EXPECT_EQ(source.GetListIndent(root, false), 0);
    EXPECT_EQ(source.GetListIndent(summer, false), 2);
    EXPECT_TRUE(source.ItemIsList(trips));
    EXPECT_EQ(source.GetItemID(trips, STableIndex(1)), 0);
    EXPECT_EQ(source.GetItemID(trips, STableIndex(-1)), 0);

    // A folder named VIDEO_TS, in any case, is DVD-Video.
    EXPECT_EQ(ListTitled(source, "video_ts"), -1);
    const Int64 disc = source.GetItemID(root, STableIndex(3));
    EXPECT_TRUE(source.ItemHasVIDEO_TS(disc));
    EXPECT_EQ(source.GetVIDEO_TSForItem(disc).GetPOSIXPath(), (fMovies / "video_ts").string());
    EXPECT_FALSE(source.ItemHasVIDEO_TS(source.GetItemID(trips, STableIndex(0))));

    const std::string tip = source.GetTooltipForList(trips).UTF8();
    const auto label = [](int16_t index) {
        return TCFString::Res(mediabrowsertexts::kToolTips, index).UTF8();
    };
    EXPECT_EQ(tip,
              label(mediabrowsertexts::kTipFolder) + " Trips\n" + label(mediabrowsertexts::kTipItems) + " 1");
    EXPECT_EQ(source.GetTooltipForItem(source.GetItemID(trips, STableIndex(0))).UTF8(),
              label(mediabrowsertexts::kTipFile) + " Ferry.mpg");
}

TEST_F(MovieFolders, AnEmptyMoviesFolderIsOneListAndAFolderThatComesBackIsWatchedAgain)
{
    CMediaBrowserMovieFolderSource source;
    source.CheckForUpdate();
    EXPECT_EQ(source.GetNumLists(true), 1);
    EXPECT_EQ(source.GetListID(0, true), source.GetListID(0, false));
    EXPECT_EQ(source.GetNumItems(source.GetListID(0, true)), 0);

    fs::create_directories(fMovies / "Trips");
    source.CheckForUpdate();
    ASSERT_EQ(source.WatchedFolders().size(), 2u);
    // Gone and made again at once: the new folder is read and watched in place of the old one.
    fs::remove(fMovies / "Trips");
    fs::create_directories(fMovies / "Trips");
    ServeUntil([] { return false; }, std::chrono::milliseconds(500));
    Place("Trips/Ferry.mpg");
    EXPECT_TRUE(ServeUntil([&] { return source.GetNumItems(ListTitled(source, "Trips")) == 1; },
                           std::chrono::seconds(30)));
}

TEST_F(MovieFolders, ItemsAreTheirOwnFilesAndUnknownIdsExportNothing)
{
    Place("Trips/Ferry.mpg");
    CMediaBrowserMovieFolderSource source;
    source.CheckForUpdate();
    const Int64 trips = source.GetListID(1, false);
    const Int64 ferry = source.GetItemID(trips, STableIndex(0));

    TFSSpec file;
    ASSERT_EQ(source.ExportToFile(ferry, file, nullptr), 0);
    EXPECT_EQ(file.GetPOSIXPath(), (fMovies / "Trips/Ferry.mpg").string());
    EXPECT_EQ(source.GetExportedFileSize(ferry), 0);
    EXPECT_EQ(source.GetItemFSSpec(ferry), file);
    ASSERT_EQ(source.ExportToFile(trips, file, nullptr), 0);
    EXPECT_EQ(file.GetPOSIXPath(), (fMovies / "Trips").string());

    const TFSSpec untouched = TFSSpec::FromPOSIXPath(fMovie.string());
    file = untouched;
    EXPECT_EQ(source.ExportToFile(CFolderSource::kAllFoldersID, file, nullptr), -1);
    EXPECT_EQ(source.ExportToFile(0x7777777712345678LL, file, nullptr), kErrFileNotFound);
    // A file gone since the folder was read is not handed out either.
    fs::remove(fMovies / "Trips/Ferry.mpg");
    EXPECT_EQ(source.ExportToFile(ferry, file, nullptr), kErrFileNotFound);
    EXPECT_EQ(file, untouched);
    EXPECT_FALSE(source.GetItemFSSpec(ferry).IsValid());
}

TEST_F(MovieFolders, ANewFileIsListedSoonAfterItAppearsAndARenameWhenTheBrowserAsks)
{
    Place("Harbour.mpg");
    Place("Trips/Summer/Beach.mpg");
    Told told;
    CMediaBrowserMovieFolderSource source;
    source.AddCallback(Told::Hear, &told);
    ASSERT_TRUE(ServeUntil([&] { return told.count > 0; }, std::chrono::seconds(10)));
    EXPECT_EQ(source.WatchedFolders().size(), 3u);
    const Int64 summer = ListTitled(source, "Summer");

    // Written aside and moved in, as a copy does. Nothing here asks the source to look again, as the
    // browser does when it is shown: the folder's watch alone reads it and tells the browser.
    const int toldBefore = told.count;
    fs::copy_file(fMovie, fMovies / "Trips/Summer/.part");
    fs::rename(fMovies / "Trips/Summer/.part", fMovies / "Trips/Summer/Dunes.mpg");
    ASSERT_TRUE(ServeUntil([&] { return source.GetNumItems(summer) == 2; }, std::chrono::seconds(30)));
    EXPECT_GT(told.count, toldBefore);
    EXPECT_EQ(Titles(source, summer), (std::vector<std::string>{"Beach.mpg", "Dunes.mpg"}));

    // A file that comes within one tick of the file system's clock leaves the folder's date as it was;
    // the watch's notice is enough.
    const auto summerDate = fs::last_write_time(fMovies / "Trips/Summer");
    fs::copy_file(fMovie, fMovies / "Trips/Summer/Cove.mpg");
    fs::last_write_time(fMovies / "Trips/Summer", summerDate);
    ASSERT_TRUE(ServeUntil([&] { return source.GetNumItems(summer) == 3; }, std::chrono::seconds(30)));

    // Rewriting a file changes no folder: nothing is read again.
    const int before = told.count;
    {
        std::ofstream(fMovies / "Harbour.mpg", std::ios::app) << "more";
    }
    source.CheckForUpdate();
    EXPECT_EQ(told.count, before);
    // A rename is seen at the next check.
    fs::rename(fMovies / "Harbour.mpg", fMovies / "Lights.mpg");
    source.CheckForUpdate();
    EXPECT_GT(told.count, before);
    EXPECT_EQ(Titles(source, 0), std::vector<std::string>{"Lights.mpg"});
}

TEST_F(MovieFolders, ASourceThatGoesBeforeItsFirstReadIsNeverCalledAfterwards)
{
    int checks = 0;
    int keptChecks = 0;
    auto gone = std::make_unique<CountingSource>(TFSSpec::FromPOSIXPath(fMovies.string()), &checks);
    CountingSource kept(TFSSpec::FromPOSIXPath(fMovies.string()), &keptChecks);
    gone.reset();
    ASSERT_TRUE(ServeUntil([&] { return keptChecks > 0; }, std::chrono::seconds(10)));
    // The pending reads of both ran, and the one of the source that went did nothing.
    ServeUntil([] { return false; }, std::chrono::milliseconds(200));
    EXPECT_EQ(checks, 0);
    EXPECT_EQ(keptChecks, 1);
}

TEST_F(MovieFolders, APictureIsTheMoviesPreviewUnlessAWriterHoldsTheFile)
{
    MakeMovie(fMovies / "Wide.mpg", "480x270");
    CMediaBrowserMovieFolderSource source;
    source.CheckForUpdate();
    const Int64 wide = source.GetItemID(0, STableIndex(0));
    ASSERT_TRUE(source.ItemHasThumbnail(wide));
    const TCGImage picture = source.GetItemImage(wide);
    ASSERT_TRUE(picture);
    // The movie's frame in its own proportions, at most as large as the movie.
    int width = 0;
    int height = 0;
    ASSERT_EQ(std::sscanf(ShellOutput("ffprobe -v error -show_entries stream=width,height -of csv=p=0 " +
                                      Quoted((fMovies / "Wide.mpg").string()))
                              .c_str(),
                          "%d,%d", &width, &height),
              2);
    EXPECT_EQ(int64_t(picture.Width()) * height, int64_t(picture.Height()) * width);
    EXPECT_LE(int(picture.Width()), width);
    EXPECT_GT(picture.Width(), 0u);

    const int writer = ::open((fMovies / "Wide.mpg").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);
    try {
        source.GetItemImage(wide);
        ADD_FAILURE() << "a held file gave a picture";
    } catch (const LException& error) {
        EXPECT_EQ(error.GetErrorCode(), kErrOpenForWrite);
    }
    ::close(writer);
    EXPECT_TRUE(source.GetItemImage(wide));
}
