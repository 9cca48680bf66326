// The FUSE server over a small tree held in memory, mounted for real, and the UDF tree of an image.
#include "platform/FuseServer.h"

#include "platform/Errors.h"
#include "platform/MountInfo.h"
#include "support/Shell.h"
#include "support/TestFiles.h"

#include <gmock/gmock.h>

#include <chrono>
#include <fcntl.h>
#include <map>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Keeps its own copy of the bytes, so an open file does not depend on its entry in the tree.
class MemoryFile : public platform::VolumeFile {
public:
    MemoryFile(const std::string& bytes, bool unreadable) : fBytes(bytes), fUnreadable(unreadable) {}
    // Reading at or past the end is no error: it returns kNoErr with a short or zero `done`. With
    // 8 bytes stored, offset 4 and room for 100, min(100, 8 - 4) gives 4. On kErrIO `done` is 0.
    int32_t Read(int64_t offset, std::span<uint8_t> into, size_t& done) override
    {
        done = 0;
        if (fUnreadable)
            return kErrIO;
        done = offset >= int64_t(fBytes.size()) ? 0 : std::min(into.size(), fBytes.size() - size_t(offset));
        // The offset is capped at the size so that the source pointer never goes beyond the end of
        // the string, even when nothing is copied.
        std::memcpy(into.data(), fBytes.data() + std::min<size_t>(size_t(offset), fBytes.size()), done);
        return kNoErr;
    }

private:
    std::string fBytes;
    bool fUnreadable = false;
};

// "/" holds "readme" and "folder/inner"; a test adds what else it needs.
class MemoryTree : public platform::VolumeTree {
public:
    // What is kept for one path. The item is what callers are told, and its size is not recomputed
    // when `bytes` changes.
    struct Stored {
        platform::VolumeItem item;
        std::string bytes;
        bool unreadable = false;  // its data, or a folder's listing, fails as a damaged image's would
    };

    MemoryTree()
    {
        Add("/", Folder(""));
        Add("/folder", Folder("folder"));
        Add("/readme", File("readme", "read me\n"));
        Add("/folder/inner", File("inner", std::string(300000, 'x')));
    }
    static Stored Folder(const std::string& name)
    {
        Stored stored;
        stored.item.name = name;
        stored.item.folder = true;
        stored.item.modified = 1000000000;
        return stored;
    }
    static Stored File(const std::string& name, const std::string& bytes)
    {
        Stored stored;
        stored.item.name = name;
        stored.item.size = int64_t(bytes.size());
        stored.item.modified = 1000000000;
        stored.bytes = bytes;
        return stored;
    }
    // Keys are full paths with a leading slash and no trailing one, and List works out parentage
    // from them alone, so the last part of the path should match item.name. An existing path is
    // replaced. Tests add everything before Serve, because the server thread reads the map without
    // a lock.
    void Add(const std::string& path, Stored stored) { fItems[path] = std::move(stored); }

    std::string VolumeName() const override { return "Memory"; }
    int32_t Find(const std::string& path, platform::VolumeItem& item) override
    {
        const auto found = fItems.find(path);
        if (found == fItems.end())
            return kErrFileNotFound;
        item = found->second.item;
        return kNoErr;
    }
    int32_t List(const std::string& path, std::vector<platform::VolumeItem>& items) override
    {
        items.clear();
        const auto found = fItems.find(path);
        if (found == fItems.end() || !found->second.item.folder)
            return kErrFolderNotFound;
        if (found->second.unreadable)
            return kErrIO;
        // The root already ends in a slash, so appending another would give "//" and match
        // nothing.
        const std::string prefix = path == "/" ? "/" : path + "/";
        // Only direct children are listed. For "/", the key "/" is no longer than the prefix and
        // drops out, "/readme" stays, and "/folder/inner" has a further slash at position 7 and
        // drops out. The whole map is searched, which is fine for a handful of items.
        for (const auto& [child, stored] : fItems)
            if (child.size() > prefix.size() && child.starts_with(prefix) &&
                child.find('/', prefix.size()) == std::string::npos)
                items.push_back(stored.item);
        return kNoErr;
    }
    // An unreadable file still opens; its error appears at the first Read, so the failure reaches
    // the reader as a failed read and not as a missing file.
    int32_t Open(const std::string& path, std::unique_ptr<platform::VolumeFile>& file) override
    {
        const auto found = fItems.find(path);
        if (found == fItems.end())
            return kErrFileNotFound;
        if (found->second.item.folder)
            return kErrNotAFile;
        file = std::make_unique<MemoryFile>(found->second.bytes, found->second.unreadable);
        return kNoErr;
    }

private:
    std::map<std::string, Stored> fItems;
};

// Reads the mount table afresh on each call and compares the text exactly, so `point` must be
// spelled as the table spells it.
bool IsMounted(const std::string& point)
{
    std::vector<platform::MountEntry> table;
    platform::ReadMountInfo(table);
    for (const auto& mount : table)
        if (mount.mountPoint == point)
            return true;
    return false;
}

// Polls every 20 ms for up to 400 rounds, about 8 seconds, and asks once more at the end. A
// condition that already holds costs no sleep.
template <class Condition>
bool Eventually(Condition condition)
{
    for (int waited = 0; waited < 8000 && !condition(); waited += 20)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
}

class FuseServer : public testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here keeps the test body from running; TearDown still runs, and finds no thread
        // to join.
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
        fs::create_directories(fTemp / "point");
        // The mount table holds resolved paths, so a temporary folder reached through a symbolic
        // link would never match in IsMounted.
        fPoint = fs::canonical(fTemp / "point").string();
    }

    // Serves the tree in the foreground on a thread of its own, as the helper does in the background.
    void Serve(platform::ServeOptions options)
    {
        // In the foreground ServeVolume returns only when the mount has ended, so joining the
        // thread waits for the end of the service and makes its result available.
        options.background = false;
        options.subtype = "quilvar-test";
        // The options are captured by value because the thread outlives this call.
        fServer = std::thread([this, options] {
            std::string message;
            fResult = platform::ServeVolume(fTree, fPoint, options, message);
        });
        // Without this wait a test could read the empty folder underneath before the volume covers
        // it.
        ASSERT_TRUE(Eventually([this] { return IsMounted(fPoint); }));
    }
    void TearDown() override
    {
        // A test that has already joined the server leaves nothing to do. Otherwise the unmount
        // has to come first, since it is what makes ServeVolume return; joining before it would
        // wait forever.
        if (fServer.joinable()) {
            platform::UnmountFuse(fPoint);
            fServer.join();
        }
    }

    TempFolder fTemp;
    std::string fPoint;
    MemoryTree fTree;
    std::thread fServer;
    // Written by the server thread, so read it only after the join; it stays -1 until ServeVolume
    // returns.
    int32_t fResult = -1;
};

TEST_F(FuseServer, ServesTheTreeReadOnlyAndEndsWhenUnmounted)
{
    Serve({});
    EXPECT_EQ(ReadText(fPoint + "/readme"), "read me\n");
    EXPECT_EQ(ReadText(fPoint + "/folder/inner"), std::string(300000, 'x'));
    // Sorted because the order of a folder listing is not promised.
    EXPECT_EQ(ShellOutput("cd " + Quoted(fPoint) + " && find . | sort"),
              ".\n./folder\n./folder/inner\n./readme\n");
    EXPECT_EQ(::open((fPoint + "/readme").c_str(), O_WRONLY), -1);
    // EROFS says that the whole file system is read-only, where EACCES would only speak of the
    // file's permissions.
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::mkdir((fPoint + "/new").c_str(), 0755), -1);
    EXPECT_EQ(ShellOutput("stat -c %s:%Y " + Quoted(fPoint + "/readme")), "8:1000000000\n");
    // With `false` the unmount is refused while anything is in use; the shells above have ended,
    // so nothing holds the volume now.
    ASSERT_EQ(platform::UnmountFuse(fPoint, false), kNoErr);
    fServer.join();
    EXPECT_EQ(fResult, kNoErr);
    EXPECT_FALSE(IsMounted(fPoint));
}

// What an image's volume records of an item is what the kernel is told: links stay links, modes are
// kept without their write bits, the names of one file share its number, and what cannot be read fails
// with EIO rather than reading as empty.
TEST_F(FuseServer, ServesLinksModesFileNumbersAndReadErrors)
{
    MemoryTree::Stored link = MemoryTree::File("link", "");
    link.item.link = true;
    link.item.linkTarget = "folder/inner";
    fTree.Add("/link", link);
    MemoryTree::Stored absolute = link;
    absolute.item.name = "absolute";
    // The target need not exist: it has to come back from readlink unchanged.
    absolute.item.linkTarget = "/nowhere/at all";
    fTree.Add("/absolute", absolute);
    for (const char* path : {"/shared", "/folder/shared again"}) {
        // The name is what follows the last slash: "/folder/shared again" gives "shared again".
        MemoryTree::Stored shared = MemoryTree::File(
            std::string(path).substr(std::string(path).rfind('/') + 1), "one file, two names\n");
        // Set-user-ID plus rwxr-x--x. Below, stat must show 551: the leading 4 is dropped, and 7
        // loses its write bit to become 5.
        shared.item.permissions = 04751;
        shared.item.fileNumber = 77;
        shared.item.linkCount = 2;
        fTree.Add(path, shared);
    }
    MemoryTree::Stored locked = MemoryTree::File("locked", "locked\n");
    // Write-only for the owner. Dropping the write bit alone would leave mode 0, so the expected
    // 400 means that the owner is given read permission.
    locked.item.permissions = 0200;
    fTree.Add("/locked", locked);
    MemoryTree::Stored cut = MemoryTree::File("cut", std::string(5000, 'c'));
    cut.unreadable = true;
    fTree.Add("/cut", cut);
    MemoryTree::Stored broken = MemoryTree::Folder("broken");
    broken.unreadable = true;
    fTree.Add("/broken", broken);
    Serve({});

    EXPECT_EQ(ShellOutput("readlink " + Quoted(fPoint + "/link") + " " + Quoted(fPoint + "/absolute")),
              "folder/inner\n/nowhere/at all\n");
    // 12 is the length of "folder/inner". The item's own size is 0, so the size of a link comes
    // from its target.
    EXPECT_EQ(ShellOutput("stat -c '%F %s' " + Quoted(fPoint + "/link")), "symbolic link 12\n");
    EXPECT_EQ(ReadText(fPoint + "/link"), std::string(300000, 'x'));  // followed by the kernel
    EXPECT_EQ(ShellOutput("stat -c '%a %h %i' " + Quoted(fPoint + "/shared") + " " +
                          Quoted(fPoint + "/folder/shared again")),
              "551 2 77\n551 2 77\n");
    // These two record no permissions, so this checks the defaults for a file and a folder.
    EXPECT_EQ(ShellOutput("stat -c '%a' " + Quoted(fPoint + "/readme") + " " + Quoted(fPoint + "/folder")),
              "444\n555\n");
    EXPECT_EQ(ShellOutput("stat -c '%a' " + Quoted(fPoint + "/locked")), "400\n");
    EXPECT_EQ(ReadText(fPoint + "/locked"), "locked\n");
    // Items without a number of their own still differ from each other.
    EXPECT_NE(ShellOutput("stat -c %i " + Quoted(fPoint + "/readme")),
              ShellOutput("stat -c %i " + Quoted(fPoint + "/folder/inner")));
    // The order of the redirections matters: errors go to the captured output first, then only the
    // data is sent to /dev/null.
    const ShellResult read = Shell("cat " + Quoted(fPoint + "/cut") + " 2>&1 >/dev/null");
    EXPECT_NE(read.status, 0);
    EXPECT_THAT(read.output, testing::HasSubstr("Input/output error"));
    const ShellResult listed = Shell("ls " + Quoted(fPoint + "/broken") + " 2>&1");
    EXPECT_NE(listed.status, 0);
    EXPECT_THAT(listed.output, testing::HasSubstr("Input/output error"));
    // A copy of the volume says it is not whole.
    EXPECT_NE(Shell("cp -a " + Quoted(fPoint) + " " + Quoted(fTemp / "copy") + " 2>/dev/null").status, 0);
    // cp goes on after the items it cannot read, and -a copies a link as a link.
    EXPECT_EQ(ShellOutput("readlink " + Quoted(fTemp / "copy" / "link")), "folder/inner\n");
}

TEST_F(FuseServer, ABusyVolumeIsOnlyUnmountedLazily)
{
    Serve({});
    {
        // An open descriptor is enough to keep the volume busy. It is closed before TearDown
        // unmounts.
        const int open = ::open((fPoint + "/readme").c_str(), O_RDONLY);
        ASSERT_GE(open, 0);
        EXPECT_EQ(platform::UnmountFuse(fPoint, false), kErrFileBusy);
        EXPECT_TRUE(IsMounted(fPoint));
        ::close(open);
    }
    EXPECT_EQ(platform::UnmountFuse("relative/point"), kErrParam);
}

TEST_F(FuseServer, ClosingTheStartersEndOfThePipeUnmounts)
{
    int pipe[2] = {-1, -1};
    // Close-on-exec keeps programs started meanwhile from inheriting the write end; a copy held
    // there would keep the pipe open after the close below.
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    platform::ServeOptions options;
    options.watchDescriptor = pipe[0];
    Serve(options);
    EXPECT_EQ(ReadText(fPoint + "/readme"), "read me\n");
    ::close(pipe[1]);  // what the end of the starting program does
    EXPECT_TRUE(Eventually([this] { return !IsMounted(fPoint); }));
    // The read end is closed only after the join, since the server may watch it until ServeVolume
    // returns.
    fServer.join();
    ::close(pipe[0]);
    EXPECT_EQ(fResult, kNoErr);
}

TEST(UdfVolume, AnImageWithoutAUdfVolumeIsRefusedAndOneWithItIsRead)
{
    const TempFolder temp;
    WriteText(temp / "source" / "Folder" / "file.txt", "udf text\n");
    // Both images hold the same files and differ in the -udf option, so the refusal below comes
    // from the lack of a UDF volume and not from the contents.
    ShellOutput("genisoimage -quiet -udf -V UDF -o " + Quoted(temp / "udf.iso") + " " +
                Quoted(temp / "source"));
    ShellOutput("genisoimage -quiet -o " + Quoted(temp / "plain.iso") + " " + Quoted(temp / "source"));

    class FileSource : public platform::ByteSource {
    public:
        explicit FileSource(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
        int64_t Length() const override { return int64_t(fBytes.size()); }
        int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
        {
            // All or nothing: a range that runs over the end fails instead of being shortened.
            // Subtracting from the length avoids the overflow that offset plus size could cause.
            // With 2048 bytes, 16 at offset 2040 fail because 16 > 8.
            if (offset < 0 || int64_t(into.size()) > Length() - offset)
                return kErrEndOfFile;
            std::memcpy(into.data(), fBytes.data() + offset, into.size());
            return kNoErr;
        }

    private:
        std::vector<uint8_t> fBytes;
    };
    FileSource plain(ReadBytes(temp / "plain.iso"));
    int32_t error = 0;
    EXPECT_FALSE(platform::OpenUdfVolume(plain, error));
    EXPECT_EQ(error, kErrNotADiscImage);

    FileSource udf(ReadBytes(temp / "udf.iso"));
    auto tree = platform::OpenUdfVolume(udf, error);
    ASSERT_TRUE(tree) << error;
    EXPECT_EQ(tree->VolumeName(), "UDF");
    platform::VolumeItem item;
    ASSERT_EQ(tree->Find("/Folder/file.txt", item), kNoErr);
    EXPECT_EQ(item.size, 9);
    EXPECT_EQ(tree->Find("/Folder/missing", item), kErrFileNotFound);
    std::unique_ptr<platform::VolumeFile> file;
    EXPECT_EQ(tree->Open("/Folder", file), kErrNotAFile);
    ASSERT_EQ(tree->Open("/Folder/file.txt", file), kNoErr);
    std::vector<uint8_t> buffer(100);
    size_t done = 0;
    // Offset 4 skips "udf ", and the 100-byte buffer receives the remaining 5 bytes. Running into
    // the end of the file is not an error, so `done` marks what is valid.
    ASSERT_EQ(file->Read(4, buffer, done), kNoErr);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + long(done)), "text\n");
}

}  // namespace
