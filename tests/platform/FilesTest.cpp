/*
 * Runs the file layer against real temporary folders and checks both the codes it returns and what
 * is then on disk. Calls report failure through a returned code and give results through reference
 * arguments, so a test asserts kNoErr before it uses a result. Where it can, a test compares with
 * an outside view: stat, tail, ls and df, run through ShellOutput, or std::filesystem. Two tests
 * change environment variables of the whole process, such as TMPDIR and the XDG ones, which the
 * folder lookups read.
 */
#include "platform/Files.h"
#include "platform/Errors.h"

#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::File;
using platform::OpenMode;

// Gives the characters without a terminating zero, so Text("far away") is 8 bytes. The braces
// choose the iterator-range constructor, since the iterators cannot turn into byte values.
std::vector<uint8_t> Text(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(Files, ErrnoMapsToTheProgramsCodes)
{
    // Several errno values share one code, so a code cannot be turned back into its errno. Note
    // the pair ENOENT and ENOTDIR: a missing name gives kErrFileNotFound, a path that runs through
    // a plain file gives kErrFolderNotFound.
    const std::pair<int, int32_t> table[] = {
        {0, kNoErr},
        {ENOENT, kErrFileNotFound},
        {ENOSPC, kErrDiskFull},
        {EDQUOT, kErrDiskFull},
        {EIO, kErrIO},
        {EACCES, kErrPermission},
        {EPERM, kErrPermission},
        {EEXIST, kErrDuplicateName},
        {EROFS, kErrVolumeLocked},
        {EBUSY, kErrFileBusy},
        {ENOTEMPTY, kErrFileBusy},
        {EMFILE, kErrTooManyFiles},
        {ENFILE, kErrTooManyFiles},
        {ENOTDIR, kErrFolderNotFound},
        {ENAMETOOLONG, kErrBadName},
        {EINVAL, kErrParam},
        {ENOMEM, kErrNotEnoughMemory},
        {EISDIR, kErrNotAFile},
        {EXDEV, kErrDifferentVolumes},
        {EFBIG, kErrFileTooLarge},
        {EBADF, kErrBadFileRef},
        {ENODEV, kErrNoSuchVolume},
        {ECANCELED, kErrUserCanceled},
        {EPROTO, kErrIO},  // anything without a closer match
    };
    for (const auto& [error, code] : table)
        EXPECT_EQ(platform::ErrorFromErrno(error), code) << error;
}

TEST(Files, ReadsAndWritesPast4GBInASparseFile)
{
    const TempFolder folder;
    const std::string path = folder / "big";
    File file;
    ASSERT_EQ(file.Open(path, OpenMode::kCreate), kNoErr);
    // 5 GiB is 5368709120, above 2^32. An offset cut to 32 bits would land at 1 GiB, and the size
    // check would show it. The LL is needed because 5 << 30 does not fit an int.
    constexpr int64_t kFar = 5LL << 30;
    ASSERT_EQ(file.WriteAt(kFar, Text("far away")), kNoErr);
    int64_t size = 0;
    ASSERT_EQ(file.GetSize(size), kNoErr);
    EXPECT_EQ(size, kFar + 8);
    std::vector<uint8_t> back(8);
    ASSERT_EQ(file.ReadAllAt(kFar, back), kNoErr);
    EXPECT_EQ(back, Text("far away"));
    // A read that crosses the end gives what there is, or the end-of-file error when all is wanted.
    std::vector<uint8_t> across(16);
    size_t count = 0;
    // Only 4 of the 16 bytes wanted lie before the end. ReadAt counts that as success, so a caller
    // has to look at count.
    ASSERT_EQ(file.ReadAt(kFar + 4, across, count), kNoErr);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(file.ReadAllAt(kFar + 4, across), kErrEndOfFile);
    EXPECT_EQ(file.ReadAt(-1, across, count), kErrParam);
    ASSERT_EQ(file.Sync(), kNoErr);
    ASSERT_EQ(file.Close(), kNoErr);
    // The outside view agrees, and the hole takes no room.
    EXPECT_EQ(ShellOutput("stat -c %s " + Quoted(path)), std::to_string(kFar + 8) + "\n");
    EXPECT_EQ(ShellOutput("tail -c 8 " + Quoted(path)), "far away");
    platform::ItemInfo info;
    ASSERT_EQ(platform::GetItemInfo(path, info), kNoErr);
    // The file is over 5 GiB long, but only the blocks around the 8 written bytes should take up
    // room, so less than 1 MiB is allocated.
    EXPECT_LT(info.allocatedBytes, 1 << 20);
}

TEST(Files, FailuresAreReportedWithTheirCodes)
{
    const TempFolder folder;
    File file;
    EXPECT_EQ(file.Open(folder / "missing", OpenMode::kRead), kErrFileNotFound);
    // kCreate makes the file only, not the folders above it.
    EXPECT_EQ(file.Open(folder / "missing/inside", OpenMode::kCreate), kErrFileNotFound);
    // The system lets a folder be opened for reading, so Open has to tell folders apart itself to
    // give this code.
    EXPECT_EQ(file.Open(folder.Path(), OpenMode::kRead), kErrNotAFile);
    EXPECT_FALSE(file.IsOpen());
    WriteText(folder / "there", "x");
    // Creating never opens or empties a file that is already there.
    EXPECT_EQ(file.Open(folder / "there", OpenMode::kCreate), kErrDuplicateName);
    EXPECT_EQ(file.Open(folder / "there/inside", OpenMode::kRead), kErrFolderNotFound);
    // Common Linux file systems allow names of up to 255 bytes; 300 is over that and comes back as
    // ENAMETOOLONG.
    EXPECT_EQ(file.Open((folder / std::string(300, 'n')), OpenMode::kCreate), kErrBadName);
    std::vector<uint8_t> buffer(4);
    // None of the opens above succeeded, so the object still holds no file, and the write is
    // refused for that reason.
    EXPECT_EQ(file.WriteAt(0, buffer), kErrFileNotOpen);

    // A full disk: every write to this device fails for want of room.
    ASSERT_EQ(file.Open("/dev/full", OpenMode::kReadWrite), kNoErr);
    EXPECT_EQ(file.WriteAt(0, Text("no room")), kErrDiskFull);
    EXPECT_EQ(file.Close(), kNoErr);
    EXPECT_EQ(file.Close(), kNoErr);  // closing a closed file does nothing
}

TEST(Files, AWholeFileIsReplacedOnlyByAFinishedOne)
{
    const TempFolder folder;
    const std::string path = folder / "settings";
    ASSERT_EQ(platform::WriteFileAtomically(path, Text("first"), 0600), kNoErr);
    // The second call gives another mode as well as other text. The 640 read back below shows that
    // the new mode wins over that of the file replaced.
    ASSERT_EQ(platform::WriteFileAtomically(path, Text("second, longer"), 0640), kNoErr);
    std::vector<uint8_t> bytes;
    ASSERT_EQ(platform::ReadFile(path, bytes), kNoErr);
    EXPECT_EQ(bytes, Text("second, longer"));
    EXPECT_EQ(ShellOutput("stat -c %a " + Quoted(path)), "640\n");
    // ls -A lists names that begin with a dot too, so a hidden working file left behind would show
    // up.
    EXPECT_EQ(ShellOutput("ls -A " + Quoted(folder.Path())), "settings\n");  // nothing left aside
    EXPECT_EQ(platform::WriteFileAtomically(folder / "missing/settings", Text("x")), kErrFileNotFound);
    EXPECT_EQ(platform::ReadFile(folder / "missing", bytes), kErrFileNotFound);
    // The vector still held the settings text before the failed read, so this shows that ReadFile
    // empties its result on failure.
    EXPECT_TRUE(bytes.empty());
}

TEST(Files, LocksCurrentPathAndAllocation)
{
    const TempFolder folder;
    File first, second;
    ASSERT_EQ(first.Open(folder / "locked", OpenMode::kCreate), kNoErr);
    ASSERT_EQ(second.Open(folder / "locked", OpenMode::kReadWrite), kNoErr);
    ASSERT_EQ(first.Lock(true, false), kNoErr);
    // Both objects belong to this one process and still shut each other out, so the lock goes with
    // the open file and not with the process. A change to classic fcntl locks would break this.
    // Closing the first object releases its lock.
    EXPECT_EQ(second.Lock(true, false), kErrFileBusy);
    ASSERT_EQ(first.Close(), kNoErr);
    EXPECT_EQ(second.Lock(true, false), kNoErr);

    ASSERT_EQ(platform::RenameItem(folder / "locked", folder / "moved"), kNoErr);
    std::string path;
    // The file was renamed while second had it open, so the path has to be found from the open
    // file and not remembered from Open.
    ASSERT_EQ(second.GetCurrentPath(path), kNoErr);
    // The expected path is made canonical because the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(fs::path(path), fs::canonical(folder / "moved"));
    ASSERT_EQ(second.Allocate(1 << 20), kNoErr);
    int64_t size = 0;
    ASSERT_EQ(second.GetSize(size), kNoErr);
    // Nothing was ever written to this file: Allocate alone takes its length from 0 to 1 MiB.
    EXPECT_EQ(size, 1 << 20);
    ASSERT_EQ(platform::DeleteFile(folder / "moved"), kNoErr);
    // The file is still open but has no name any more, which is reported as an error and not as an
    // old path.
    EXPECT_EQ(second.GetCurrentPath(path), kErrFileNotFound);
}

TEST(Files, ItemsMoveAndGoWithTheirSideFiles)
{
    const TempFolder folder;
    const auto item = [&](const char* name) { return (folder / name).string(); };
    WriteText(item("a"), "A");
    WriteText(item("._a"), "side of a");
    WriteText(item("b"), "B");
    WriteText(item("._b"), "side of b");

    // The side file of an item has the same name with "._" in front. Moving a to c must therefore
    // also move ._a to ._c, or it would be left without its item.
    ASSERT_EQ(platform::RenameItemNoReplace(item("a"), item("c")), kNoErr);
    EXPECT_EQ(ReadText(item("._c")), "side of a");
    EXPECT_FALSE(fs::exists(item("._a")));
    // The refusal has to come before anything is changed: b keeps its text, and the exchange below
    // still finds both pairs whole.
    EXPECT_EQ(platform::RenameItemNoReplace(item("c"), item("b")), kErrDuplicateName);
    EXPECT_EQ(ReadText(item("b")), "B");

    ASSERT_EQ(platform::ExchangeItems(item("b"), item("c")), kNoErr);
    EXPECT_EQ(ReadText(item("b")), "A");
    EXPECT_EQ(ReadText(item("._b")), "side of a");
    EXPECT_EQ(ReadText(item("c")), "B");
    EXPECT_EQ(ReadText(item("._c")), "side of b");

    // Replacing an item drops the side file of the one replaced.
    WriteText(item("d"), "D");
    // d has no side file of its own. Had the old ._c stayed, the text "side of b" would now pass
    // for the side file of D.
    ASSERT_EQ(platform::RenameItem(item("d"), item("c")), kNoErr);
    EXPECT_EQ(ReadText(item("c")), "D");
    EXPECT_FALSE(fs::exists(item("._c")));

    ASSERT_EQ(platform::DeleteFile(item("b")), kNoErr);
    EXPECT_FALSE(fs::exists(item("._b")));
    EXPECT_EQ(platform::DeleteFile(item("b")), kErrFileNotFound);
    EXPECT_EQ(platform::RenameItem(item("b"), item("e")), kErrFileNotFound);
}

TEST(Files, FoldersAndTrees)
{
    const TempFolder folder, outside;
    WriteText(outside / "keep", "mine");
    const std::string tree = folder / "tree";
    ASSERT_EQ(platform::MakeFolders(tree + "/one/two", 0755), kNoErr);
    // MakeFolders accepts folders that exist already, so it can be repeated; MakeFolder on the
    // same path reports the duplicate.
    EXPECT_EQ(platform::MakeFolders(tree + "/one/two"), kNoErr);
    EXPECT_EQ(platform::MakeFolder(tree + "/one"), kErrDuplicateName);
    WriteText(tree + "/one/two/file", "x");
    // The link leads out of the tree to a folder with a file in it, so a deletion that followed
    // links would destroy "keep".
    fs::create_directory_symlink(outside.Path(), tree + "/one/link");
    // DeleteFolder takes only an empty folder. ENOTEMPTY shares its code with EBUSY, hence
    // kErrFileBusy.
    EXPECT_EQ(platform::DeleteFolder(tree + "/one"), kErrFileBusy);
    ASSERT_EQ(platform::DeleteTree(tree), kNoErr);
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(ReadText(outside / "keep"), "mine");  // the link went, not what it pointed to
    EXPECT_EQ(platform::DeleteTree(tree), kErrFileNotFound);
    WriteText(folder / "file", "x");
    // A plain file in the place of the folder wanted is an error, unlike a folder that is already
    // there.
    EXPECT_EQ(platform::MakeFolders(folder / "file"), kErrDuplicateName);
}

TEST(Files, ListingsNameEveryEntryOrFail)
{
    const TempFolder folder;
    WriteText(folder / "file", "x");
    WriteText(folder / "._file", "its side file");
    WriteText(folder / "._orphan", "a side file without an item");
    fs::create_directory(folder / "sub");
    fs::create_symlink("file", folder / "link");
    std::vector<platform::FolderEntry> entries;
    ASSERT_EQ(platform::ListFolder(folder.Path(), entries), kNoErr);
    // A map makes the comparison independent of the order in which the folder is read. ._file is
    // missing from the expected names because its item is listed, while ._orphan has no item and
    // so appears as a file itself. The link is reported as a link, not as the file it names.
    std::map<std::string, platform::ItemKind> kinds;
    for (const auto& entry : entries)
        kinds[entry.name] = entry.kind;
    EXPECT_EQ(kinds, (std::map<std::string, platform::ItemKind>{{"._orphan", platform::ItemKind::kFile},
                                                                {"file", platform::ItemKind::kFile},
                                                                {"link", platform::ItemKind::kLink},
                                                                {"sub", platform::ItemKind::kFolder}}));
    EXPECT_EQ(platform::ListFolder(folder / "missing", entries), kErrFileNotFound);
    // The four entries of the earlier listing must be gone, so that a caller cannot take them for
    // the contents of the missing folder.
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(platform::ListFolder(folder / "file", entries), kErrFolderNotFound);
    if (geteuid() != 0) {  // the superuser reads every folder
        fs::permissions(folder / "sub", fs::perms::none);
        EXPECT_EQ(platform::ListFolder(folder / "sub", entries), kErrPermission);
        fs::permissions(folder / "sub", fs::perms::owner_all);
    }
}

TEST(Files, TemporaryFoldersArePrivateAndUnguessable)
{
    const TempFolder parent;
    std::string first, second;
    ASSERT_EQ(platform::MakeTemporaryFolder(parent.Path(), "job-", first), kNoErr);
    ASSERT_EQ(platform::MakeTemporaryFolder(parent.Path(), "job-", second), kNoErr);
    EXPECT_NE(first, second);
    for (const std::string& made : {first, second}) {
        const std::string name = fs::path(made).filename();
        // The prefix is followed by exactly 16 letters or digits, and the mode 700 below leaves
        // the folder to its owner alone.
        EXPECT_THAT(name, testing::MatchesRegex("job-[a-z0-9A-Z]{16}"));
        EXPECT_EQ(ShellOutput("stat -c %a " + Quoted(made)), "700\n");
    }
    std::string path;
    // A slash in the prefix would place the folder somewhere other than directly in the parent, so
    // it is refused as a bad parameter.
    EXPECT_EQ(platform::MakeTemporaryFolder(parent.Path(), "a/b", path), kErrParam);
    EXPECT_EQ(platform::MakeTemporaryFolder(parent / "missing", "x", path), kErrFileNotFound);
    EXPECT_TRUE(path.empty());
}

TEST(Files, StandardFoldersFollowTheXdgRules)
{
    // The test needs HOME, XDG_CONFIG_HOME and XDG_RUNTIME_DIR to be set before it starts, as
    // their values are used without a check.
    const std::string home = std::getenv("HOME");
    std::string path;
    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kConfig, path), kNoErr);
    EXPECT_EQ(path, std::getenv("XDG_CONFIG_HOME"));
    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kRuntime, path), kNoErr);
    EXPECT_EQ(path, std::getenv("XDG_RUNTIME_DIR"));

    // Unset or relative values fall back to the folders below home; the runtime folder has none.
    setenv("XDG_CACHE_HOME", "relative/cache", 1);
    unsetenv("XDG_DATA_HOME");
    // Kept so that the variable can be set again once the missing runtime folder has been tried.
    const std::string runtime = std::getenv("XDG_RUNTIME_DIR");
    unsetenv("XDG_RUNTIME_DIR");
    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kCache, path), kNoErr);
    EXPECT_EQ(path, home + "/.cache");
    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kTrash, path), kNoErr);
    // The trash lies below the data folder, which without XDG_DATA_HOME is .local/share in the
    // home folder.
    EXPECT_EQ(path, home + "/.local/share/Trash/files");
    EXPECT_EQ(platform::GetStandardFolder(platform::StandardFolder::kRuntime, path), kErrFolderNotFound);
    setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);

    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kVideos, path), kNoErr);
    EXPECT_EQ(path, home + "/Videos");
    // Only the first entry names a folder below home. "$HOME/" is home itself, so the desktop
    // falls back to its default, and "$HOMEPictures" has no slash after the variable.
    WriteText(fs::path(std::getenv("XDG_CONFIG_HOME")) / "user-dirs.dirs",
              "# written by the desktop\nXDG_VIDEOS_DIR=\"$HOME/Filme\"\nXDG_DESKTOP_DIR=\"$HOME/\"\n"
              "XDG_PICTURES_DIR=\"$HOMEPictures\"\n");
    // The same question was answered with Videos before the file was written, so the answer must
    // not be kept from one call to the next.
    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kVideos, path), kNoErr);
    EXPECT_EQ(path, home + "/Filme");
    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kDesktop, path), kNoErr);
    EXPECT_EQ(path, home + "/Desktop");
    // Not a folder below home but a sibling of it: the line is passed over.
    ASSERT_EQ(platform::GetStandardFolder(platform::StandardFolder::kPictures, path), kNoErr);
    EXPECT_EQ(path, home + "/Pictures");
}

TEST(Files, LargeTemporaryDataNeverGoesToMemory)
{
    std::string path;
    ASSERT_EQ(platform::GetLargeTemporaryFolder(path), kNoErr);
    EXPECT_FALSE(path.empty());
    // A temporary folder held in memory is passed over.
    if (platform::IsMemoryBacked("/dev/shm")) {
        // Set only when /dev/shm really is held in memory; elsewhere it could be a proper choice.
        setenv("TMPDIR", "/dev/shm", 1);
        ASSERT_EQ(platform::GetLargeTemporaryFolder(path), kNoErr);
        EXPECT_NE(path, "/dev/shm");
        unsetenv("TMPDIR");
    }
    const std::string type = ShellOutput("stat -f -c %T " + Quoted(path));
    std::string cache;
    platform::GetStandardFolder(platform::StandardFolder::kCache, cache);
    // The cache folder is excepted, so it may be the answer whatever file system it is on. Any
    // other answer must not be on tmpfs or ramfs.
    if (path != cache) {
        EXPECT_THAT(type, testing::Not(testing::AnyOf("tmpfs\n", "ramfs\n")));
    }
    const TempFolder disk;
    setenv("TMPDIR", disk.Path().c_str(), 1);
    // The system's temporary folder may itself be in memory, in which case TMPDIR would rightly be
    // passed over and there is nothing to compare.
    if (!platform::IsMemoryBacked(disk.Path())) {
        ASSERT_EQ(platform::GetLargeTemporaryFolder(path), kNoErr);
        EXPECT_EQ(path, disk.Path());
    }
    unsetenv("TMPDIR");
}

TEST(Files, VolumesAgreeWithDf)
{
    const TempFolder folder;
    platform::VolumeInfo volume;
    ASSERT_EQ(platform::GetVolumeOf(folder.Path(), volume), kNoErr);
    EXPECT_NE(volume.refNum, 0);
    // -B1 makes df count in single bytes, and tail -1 drops its heading line. The line break at
    // the end stays, which is why one is added to the texts compared below.
    const auto df = [&](const char* field) {
        return ShellOutput("df -B1 --output=" + std::string(field) + " " + Quoted(folder.Path()) +
                           " | tail -1");
    };
    EXPECT_EQ(volume.mountPoint + "\n", df("target"));
    EXPECT_EQ(volume.fileSystem + "\n", df("fstype"));
    // std::stoull skips the spaces df may put in front and stops at the line break.
    const uint64_t total = std::stoull(df("size"));
    EXPECT_EQ(volume.totalBytes, total);
    EXPECT_GT(volume.blockSize, 0u);

    // The number stays the same and finds the volume again; the list holds it.
    platform::VolumeInfo again;
    ASSERT_EQ(platform::GetVolume(volume.refNum, again), kNoErr);
    EXPECT_EQ(again.refNum, volume.refNum);
    EXPECT_EQ(again.mountPoint, volume.mountPoint);
    std::vector<platform::VolumeInfo> volumes;
    ASSERT_EQ(platform::ListVolumes(volumes), kNoErr);
    EXPECT_FALSE(volumes.empty());
    // File systems without storage behind them, such as proc and sysfs, are left out of the list,
    // and a listed volume never has the number 0.
    for (const auto& listed : volumes) {
        EXPECT_NE(listed.refNum, 0);
        EXPECT_NE(listed.fileSystem, "proc");
        EXPECT_NE(listed.fileSystem, "sysfs");
    }
    EXPECT_EQ(platform::GetVolume(12345, again), kErrNoSuchVolume);
    EXPECT_EQ(platform::GetVolumeOf(folder / "missing", again), kErrFileNotFound);
    EXPECT_EQ(platform::SyncVolume(folder.Path()), kNoErr);
}

}  // namespace
