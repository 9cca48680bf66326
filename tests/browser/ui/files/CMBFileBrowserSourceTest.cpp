// The file browser's source over real folders: its lists are the folder and its parents up to the
// mount point that stat reports, its items what ls shows, and it follows the disc as files come and go.
#include "browser/ui/files/CMBFileBrowserSource.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TFSSpec Spec(const fs::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.push_back(line);
    return lines;
}

std::vector<std::string> ItemPaths(CMBFileBrowserSource& source)
{
    std::vector<std::string> paths;
    for (long i = 0; i < source.GetNumItems(0); ++i)
        paths.push_back(source.GetItemFSSpec(source.GetItemID(0, STableIndex(i))).GetPOSIXPath());
    return paths;
}

// Runs the event loop until `done` holds, for at most `milliseconds`.
template <class Condition>
bool RunUntil(Condition done, int milliseconds)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return done();
}

void Count(Int64, void* data)
{
    ++*static_cast<int*>(data);
}

class FileBrowserSource : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(fFolder / "Holiday" / "Beach");
        for (const char* name : {"clip 10.mpg", "clip 9.mpg", "Notes.txt", ".hidden"})
            WriteText(fFolder / "Holiday" / name, "x");
        fs::create_symlink(fFolder / "Holiday" / "Notes.txt", fFolder / "Holiday" / "Link to notes");
    }
    TempFolder fFolder;
};

}  // namespace

TEST_F(FileBrowserSource, ListsRunUpToTheMountPointAndItemsAreTheVisibleContents)
{
    const fs::path holiday = fFolder / "Holiday";
    CMBFileBrowserSource source(Spec(holiday));
    EXPECT_EQ(source.SourceType(), kMediaSourceFileBrowser);

    // The folder, each parent, the mount point that stat names, then the computer level.
    const fs::path mount = Lines(ShellOutput("stat -c %m " + Quoted(holiday.string()))).at(0);
    std::vector<std::string> expected;
    for (fs::path at = holiday;; at = at.parent_path()) {
        expected.push_back(at.string());
        if (at == mount || at == at.parent_path())
            break;
    }
    std::vector<std::string> lists;
    for (long i = 0; i + 1 < source.GetNumLists(false); ++i)
        lists.push_back(source.GetListFSSpec(source.GetListID(i, false)).GetPOSIXPath());
    EXPECT_EQ(lists, expected);
    const Int64 computer = source.GetListID(source.GetNumLists(false) - 1, false);
    EXPECT_EQ(computer, 0);
    EXPECT_FALSE(source.GetListFSSpec(computer).IsValid());
    EXPECT_FALSE(source.GetListTitle(computer).IsEmpty());
    EXPECT_EQ(source.GetListID(source.GetNumLists(false), false), -1);
    EXPECT_EQ(source.GetListTitle(source.GetListID(0, false)).UTF8(), "Holiday");

    // What ls shows without its hidden entries, in the order a person reads numbered names; the link is
    // there as itself.
    std::vector<std::string> shown;
    for (const std::string& name : Lines(ShellOutput("ls -1 " + Quoted(holiday.string()))))
        shown.push_back((holiday / name).string());
    std::vector<std::string> items = ItemPaths(source);
    EXPECT_EQ(items.size(), 5u);
    EXPECT_EQ(items[0], (holiday / "Beach").string());
    EXPECT_EQ(fs::path(items[1]).filename(), "clip 9.mpg");
    EXPECT_EQ(fs::path(items[2]).filename(), "clip 10.mpg");
    std::sort(items.begin(), items.end());
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(items, shown);

    const Int64 link = source.GetItemID(0, STableIndex(3));
    EXPECT_EQ(source.GetItemTitle(link).UTF8(), "Link to notes");
    TFSSpec exported;
    EXPECT_EQ(source.ExportToFile(link, exported, nullptr), kNoErr);
    EXPECT_EQ(exported.GetPOSIXPath(), (holiday / "Link to notes").string());
    EXPECT_FALSE(source.ItemIsList(source.GetItemID(0, STableIndex(0))));
    EXPECT_EQ(source.GetSpotlightParameter().UTF8(), "path:" + holiday.string());
    EXPECT_FALSE(source.IsNetworksFolder());
}

TEST_F(FileBrowserSource, TheComputerLevelListsTheMountedVolumes)
{
    CMBFileBrowserSource source((TFSSpec()));
    EXPECT_EQ(source.GetNumLists(false), 1);
    EXPECT_EQ(source.GetListID(0, false), 0);
    std::vector<std::string> roots = ItemPaths(source);
    EXPECT_FALSE(roots.empty());
    EXPECT_NE(std::find(roots.begin(), roots.end(), "/"), roots.end());
    // Other programs mount and unmount volumes meanwhile (the tests beside this one do): a volume gone
    // since it was listed is no fault of the list.
    // findmnt ends with 1 for a mount point that is no longer one.
    const auto stillMounted = [](const std::string& root) {
        const ShellResult found = Shell("findmnt -n -o TARGET --mountpoint " + Quoted(root) + " 2>/dev/null");
        return found.status == 0 && !found.output.empty();
    };
    for (const std::string& root : roots)
        EXPECT_TRUE(Spec(root).IsVolume() || !stillMounted(root)) << root;
}

TEST_F(FileBrowserSource, NewFilesAppearAndAGoneFolderGivesWayToItsParent)
{
    const fs::path beach = fFolder / "Holiday" / "Beach";
    auto source = std::make_unique<CMBFileBrowserSource>(Spec(beach));
    int told = 0;
    source->AddCallback(Count, &told);
    EXPECT_EQ(source->GetNumItems(0), 0);

    WriteText(beach / "waves.mpg", "x");
    EXPECT_TRUE(RunUntil([&] { return source->GetNumItems(0) == 1; }, 2000));
    EXPECT_GT(told, 0);
    EXPECT_EQ(ItemPaths(*source), std::vector<std::string>{(beach / "waves.mpg").string()});
    // One that comes within one tick of the file system's clock leaves the folder's date as it was.
    const auto beachDate = fs::last_write_time(beach);
    WriteText(beach / "sand.mpg", "x");
    fs::last_write_time(beach, beachDate);
    EXPECT_TRUE(RunUntil([&] { return source->GetNumItems(0) == 2; }, 2000));

    // A file renamed in a parent folder changes nothing shown; the shown folder going away shows its
    // parent.
    fs::rename(fFolder / "Holiday" / "Notes.txt", fFolder / "Holiday" / "Notes 2.txt");
    fs::remove_all(beach);
    EXPECT_TRUE(RunUntil(
        [&] { return source->ShownFolder().GetPOSIXPath() == (fFolder / "Holiday").string(); }, 2000));
    EXPECT_EQ(source->GetNumItems(0), 4);

    // A change told while the source goes away reaches nothing.
    WriteText(fFolder / "Holiday" / "late.mpg", "x");
    source.reset();
    RunUntil([] { return false; }, 400);
}

TEST_F(FileBrowserSource, CheckingAgainReadsAChangedFolderAndLeavesAnUnchangedOne)
{
    const fs::path holiday = fFolder / "Holiday";
    // The folder's date is set back, so that the new file surely moves it on: changes within one tick
    // of the file system's clock leave the date as it was.
    fs::last_write_time(holiday, fs::last_write_time(holiday) - std::chrono::seconds(10));
    CMBFileBrowserSource source(Spec(holiday));
    int told = 0;
    source.AddCallback(Count, &told);
    // The folders above, up to the volume's root, are compared too, and other programs write into the
    // temporary folder meanwhile: what holds is that the shown folder, unchanged, keeps its items.
    const long before = source.GetNumItems(0);
    source.CheckForUpdate();
    EXPECT_EQ(source.GetNumItems(0), before);
    told = 0;
    WriteText(holiday / "new.mpg", "x");
    source.CheckForUpdate();
    EXPECT_GE(told, 1);
    EXPECT_EQ(source.GetNumItems(0), before + 1);
    EXPECT_EQ(source.GetNumItems(0), 6);
    source.RemoveCallbacks(&told);
}
