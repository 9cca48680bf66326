/*
 * Checks the file operations of UFSSpec and the folder walks of UDirectoryWalker against real
 * files. Most tests build a small tree in a TempFolder, run one operation and then look at the
 * disk with the standard library or shell tools, so the result is judged independently of the code
 * under test. Some calls throw their error and are wrapped in ErrorOf; others, such as
 * GetFolderContents and Walk, return it. The temporary item tests work in the real folder for such
 * items, whose layout is one subfolder per run.
 */
#include "core/types/UFSSpec.h"

#include "core/types/UDirectoryWalker.h"
#include "support/ErrorOf.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

TFSSpec SpecOf(const std::filesystem::path& path)
{
    return TFSSpec::FromPOSIXPath(path.string());
}

TEST(UFSSpec, CopiesAFolderWhole)
{
    TempFolder folder;
    WriteText(folder / "src/a.txt", "alpha");
    WriteBytes(folder / "src/deep/b.bin", RandomBytes(3 << 20));
    std::filesystem::create_symlink("a.txt", folder / "src/link");
    UFSSpec::Copy(SpecOf(folder / "src"), SpecOf(folder / "copy"), false);
    // With --no-dereference, diff compares the link itself and not the file it leads to. Status 0
    // therefore also means that the link was copied as a link.
    EXPECT_EQ(Shell("diff -r --no-dereference " + Quoted((folder / "src").string()) + " " +
                    Quoted((folder / "copy").string()))
                  .status,
              0);
    EXPECT_EQ(ErrorOf([&] { UFSSpec::Copy(SpecOf(folder / "src"), SpecOf(folder / "copy"), false); }),
              kErrDuplicateName);
    // The destination lies inside the source, so a copy would meet its own output while walking
    // the tree. It is refused with a code of its own, not as a duplicate.
    EXPECT_EQ(
        ErrorOf([&] { UFSSpec::Copy(SpecOf(folder / "src"), SpecOf(folder / "src/deep/inner"), false); }),
        kErrParam);
}

TEST(UFSSpec, ACancelledCopyLeavesNothingAndTheOldItemWhole)
{
    TempFolder folder;
    WriteBytes(folder / "big.bin", RandomBytes(4 << 20));
    WriteText(folder / "old.bin", "keep me");
    // The callback gets the bytes copied so far. Throwing once they pass 1 MiB stops this 4 MiB
    // copy partway, when there is something to clean up.
    const CopyProgress cancel = [](int64_t copied) {
        if (copied > (1 << 20))
            LException::Throw(kErrUserCanceled);
    };
    EXPECT_EQ(
        ErrorOf([&] { UFSSpec::Copy(SpecOf(folder / "big.bin"), SpecOf(folder / "old.bin"), true, cancel); }),
        kErrUserCanceled);
    // Exactly these two names means that no partial file stays behind, and the old text shows that
    // replacing it waits until the copy is complete.
    EXPECT_EQ(SortedNames(folder.Path()), (std::vector<std::string>{"big.bin", "old.bin"}));
    EXPECT_EQ(ReadText(folder / "old.bin"), "keep me");

    UFSSpec::Copy(SpecOf(folder / "big.bin"), SpecOf(folder / "old.bin"), true);
    EXPECT_EQ(ReadBytes(folder / "old.bin"), ReadBytes(folder / "big.bin"));
    EXPECT_EQ(SortedNames(folder.Path()), (std::vector<std::string>{"big.bin", "old.bin"}));
}

TEST(UFSSpec, ACopyOfASparseImageStaysSparse)
{
    TempFolder folder;
    ShellOutput("truncate -s 2G " + Quoted((folder / "sparse.img").string()));
    UFSSpec::Copy(SpecOf(folder / "sparse.img"), SpecOf(folder / "copy.img"), false);
    EXPECT_EQ(ShellOutput("stat -c %s " + Quoted((folder / "copy.img").string())), "2147483648\n");
    // The size above is the full 2 GiB, but du counts allocated blocks, which must stay under 1024
    // KiB. A copy that wrote out the zeros would need about 2 million. stol stops at the tab
    // before the file name.
    EXPECT_LT(std::stol(ShellOutput("du -k " + Quoted((folder / "copy.img").string()))), 1024);
}

TEST(UFSSpec, UniqueNames)
{
    TempFolder folder;
    WriteText(folder / "movie.mp4", "1");
    // The number goes before the extension and counts up past names already taken: [1] first, then
    // [2] once movie[1].mp4 exists.
    EXPECT_EQ(UFSSpec::MakeUniqueName(SpecOf(folder / "movie.mp4")).GetName().UTF8(), "movie[1].mp4");
    WriteText(folder / "movie[1].mp4", "2");
    EXPECT_EQ(UFSSpec::MakeUniqueName(SpecOf(folder / "movie.mp4")).GetName().UTF8(), "movie[2].mp4");
    std::filesystem::create_directory(folder / "Photos");
    const TFSSpec photos = UFSSpec::MakeUniqueName(SpecOf(folder / "Photos"));
    EXPECT_EQ(photos.GetPOSIXPath(), (folder / "Photos[1]").string());
    TFSSpec colon = SpecOf(folder / "x");
    colon.SetName(TCFString("a:b.txt"));
    // Nothing of this name exists, so no number is added, but the colon is still replaced.
    EXPECT_EQ(UFSSpec::MakeUniqueName(colon).GetName().UTF8(), "a_b.txt");
}

TEST(UFSSpec, DeleteRenameAndMove)
{
    TempFolder folder;
    // The second argument decides whether a missing item is an error, the third whether a folder
    // goes together with its contents.
    EXPECT_EQ(ErrorOf([&] { UFSSpec::Delete(SpecOf(folder / "missing"), false, false); }), 0);
    EXPECT_EQ(ErrorOf([&] { UFSSpec::Delete(SpecOf(folder / "missing"), true, false); }), kErrFileNotFound);
    WriteText(folder / "full/inner.txt", "x");
    EXPECT_NE(ErrorOf([&] { UFSSpec::Delete(SpecOf(folder / "full"), true, false); }), 0);
    UFSSpec::Delete(SpecOf(folder / "full"), true, true);
    EXPECT_FALSE(std::filesystem::exists(folder / "full"));

    WriteText(folder / "a.txt", "a");
    const TFSSpec renamed = UFSSpec::Rename(SpecOf(folder / "a.txt"), TCFString("b.txt"));
    EXPECT_EQ(renamed.GetName().UTF8(), "b.txt");
    // A name containing a slash is refused, not repaired as TFSSpec::SetName does, so a rename
    // can't turn into a move.
    EXPECT_EQ(ErrorOf([&] { UFSSpec::Rename(renamed, TCFString("../x")); }), kErrBadName);
    std::filesystem::create_directory(folder / "into");
    // The destination decides what happens: an existing folder receives the item under its old
    // name, while a path that does not exist yet becomes the new name, here c.txt.
    EXPECT_EQ(UFSSpec::MoveRename(renamed, SpecOf(folder / "into")).GetPOSIXPath(),
              (folder / "into/b.txt").string());
    EXPECT_EQ(UFSSpec::MoveRename(SpecOf(folder / "into/b.txt"), SpecOf(folder / "c.txt")).GetName().UTF8(),
              "c.txt");
}

TEST(UFSSpec, CreatorAndTypeAndForks)
{
    TempFolder folder;
    const TFSSpec file = SpecOf(folder / "doc");
    UFSSpec::CreateFile(file, platform::FourCharCode("Qlvr"), platform::FourCharCode("DaZA"));
    uint32_t creator = 0;
    uint32_t type = 0;
    UFSSpec::GetCreatorAndType(file, creator, type);
    EXPECT_EQ(creator, uint32_t(platform::FourCharCode("Qlvr")));
    EXPECT_EQ(type, uint32_t(platform::FourCharCode("DaZA")));
    // A folder reports kFolderType, and a length of 0, instead of failing.
    UFSSpec::GetCreatorAndType(SpecOf(folder.Path()), creator, type);
    EXPECT_EQ(type, kFolderType);
    EXPECT_EQ(UFSSpec::GetLength(SpecOf(folder.Path()), false), 0);
    EXPECT_EQ(ErrorOf([&] { UFSSpec::CreateFile(file, 0, 0); }), kErrDuplicateName);
}

TEST(UFSSpec, TemporaryItemsArePrivateAndUnguessable)
{
    // Equal arguments must give different items. The call only chooses a name: digits follow the
    // given text, and the file does not exist yet.
    const TFSSpec first = UFSSpec::TempFileSpec(0, TCFString("x"));
    const TFSSpec second = UFSSpec::TempFileSpec(0, TCFString("x"));
    EXPECT_FALSE(first.Exists());
    EXPECT_NE(first, second);
    EXPECT_THAT(first.GetName().UTF8(), testing::MatchesRegex("x[0-9]+"));
    struct stat info {};
    ASSERT_EQ(::stat(first.FolderPath().c_str(), &info), 0);
    // Both the folder of this run and the one above it, which holds the folders of all runs, are
    // open to their owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(std::filesystem::path(first.FolderPath()).parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(UFSSpec, CleaningRemovesOnlyDeadRunsAndFollowsNoLink)
{
    const TFSSpec mine = UFSSpec::TempFileSpec(0, TCFString("Quilvar-mine"));
    WriteText(mine.GetPOSIXPath(), "in use");
    // Going up from this run's own folder gives the place where the invented runs below must lie
    // for the cleaning to find them.
    const std::filesystem::path items = std::filesystem::path(mine.FolderPath()).parent_path();
    TempFolder outside;
    WriteText(outside / "Quilvar-precious", "never");

    // A run that ended: its lock file is there and nobody holds it.
    WriteText(items / "run-dead/.lock", "");
    WriteText(items / "run-dead/Quilvar-old", "old");
    WriteText(items / "run-dead/Quilvar-dir/inside", "old");
    // The link leads to a folder whose file also starts with the prefix being cleaned. Removing
    // the dead run must delete the link and leave its target alone.
    std::filesystem::create_directory_symlink(outside.Path(), items / "run-dead/Quilvar-link");
    // A run that is still going holds its lock.
    WriteText(items / "run-live/.lock", "");
    WriteText(items / "run-live/Quilvar-busy", "busy");
    // A flock lock belongs to the open file description, so it also conflicts with a second open
    // in this same process. That lets the test play another running program.
    const int lock = ::open((items / "run-live/.lock").c_str(), O_RDWR);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);

    // The lock must still be held during this call. If it were closed earlier, run-live would look
    // like a run that had ended.
    UFSSpec::CleanTempItems(TCFString("Quilvar"));
    ::close(lock);

    EXPECT_FALSE(std::filesystem::exists(items / "run-dead"));
    EXPECT_EQ(ReadText(outside / "Quilvar-precious"), "never");
    EXPECT_TRUE(std::filesystem::exists(items / "run-live/Quilvar-busy"));
    EXPECT_EQ(ReadText(mine.GetPOSIXPath()), "in use");
    // Each name starts with an empty prefix, so one is refused instead of matching everything.
    EXPECT_EQ(ErrorOf([] { UFSSpec::CleanTempItems(TCFString()); }), kErrParam);
}

TEST(UFSSpec, ListingsAndExpansion)
{
    TempFolder folder;
    WriteText(folder / "A", "a");
    WriteText(folder / "F/B", "b");
    WriteText(folder / "F/.hidden", "h");
    std::filesystem::create_directory(folder / "F/G");
    std::vector<TFSSpec> list{SpecOf(folder / "A"), SpecOf(folder / "F")};
    // The file A stays as it is and the folder F is replaced by what it holds. Of its three items
    // only B appears; .hidden and the subfolder G are left out.
    UFSSpec::ExpandFolderContents(list, 1, false);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].GetName().UTF8(), "A");
    EXPECT_EQ(list[1].GetName().UTF8(), "B");

    std::vector<TFSSpec> contents;
    EXPECT_EQ(UFSSpec::GetFolderContents(SpecOf(folder / "F"), contents, false), 0);
    // Unlike the expansion, the plain listing includes the hidden file and the subfolder: B,
    // .hidden and G.
    EXPECT_EQ(contents.size(), 3u);
    EXPECT_EQ(UFSSpec::GetFolderContents(SpecOf(folder / "none"), contents, false), kErrFileNotFound);
}

TEST(UDirectoryWalker, SizesAndStops)
{
    TempFolder folder;
    WriteBytes(folder / "top/a", RandomBytes(100));
    WriteBytes(folder / "top/sub/b", RandomBytes(50));
    DirectorySizeFunctor sizes;
    EXPECT_EQ(UDirectoryWalker::Walk(SpecOf(folder / "top"), &sizes), 0);
    EXPECT_EQ(sizes.totalBytes, 150);
    EXPECT_EQ(sizes.fileCount, 2u);
    // Only sub is counted: the folder the walk starts from is not part of its own total. The bytes
    // are 100 + 50.
    EXPECT_EQ(sizes.folderCount, 1u);

    struct StopAtThird : FSObjectFunctor {
        StopAtThird() : FSObjectFunctor(0) {}
        // Returning true ends the walk. With 25 files present, a count of exactly 3 shows that no
        // further item was handed over after that.
        bool ObjectFound(const FSRef&, const FSCatalogInfo*) override { return ++calls == 3; }
        int calls = 0;
    } stop;
    for (int i = 0; i < 25; ++i)
        WriteText(folder / "many" / std::to_string(i), "");
    UDirectoryWalker::Walk(SpecOf(folder / "many"), &stop);
    EXPECT_EQ(stop.calls, 3);
}

TEST(UDirectoryWalker, AliasChainsEndAfterTenLinks)
{
    TempFolder folder;
    WriteText(folder / "target", "t");
    std::filesystem::create_symlink("target", folder / "link0");
    // Each link points to the one before, so link3 reaches target in 4 steps and link11 needs 12,
    // which is over the limit of ten.
    for (int i = 1; i <= 11; ++i)
        std::filesystem::create_symlink("link" + std::to_string(i - 1),
                                        folder / ("link" + std::to_string(i)));
    bool isFolder = true;
    bool wasAliased = false;
    TFSSpec short_ = SpecOf(folder / "link3");
    EXPECT_EQ(ResolveAliasFileMountOption(&short_, true, &isFolder, &wasAliased, false), 0);
    EXPECT_TRUE(wasAliased);
    EXPECT_EQ(short_.GetName().UTF8(), "target");
    TFSSpec chain = SpecOf(folder / "link11");
    EXPECT_EQ(ResolveAliasFileMountOption(&chain, true, &isFolder, &wasAliased, false), kErrFileNotFound);
    // On failure the caller's spec keeps naming the link it started with, not some link halfway
    // along the chain.
    EXPECT_EQ(chain.GetName().UTF8(), "link11");
    TFSSpec plain = SpecOf(folder / "target");
    EXPECT_EQ(ResolveAliasFileMountOption(&plain, true, &isFolder, &wasAliased, false), 0);
    EXPECT_FALSE(wasAliased);
}

}  // namespace
