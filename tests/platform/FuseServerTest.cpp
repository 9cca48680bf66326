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

class MemoryFile : public platform::VolumeFile {
public:
    explicit MemoryFile(const std::string& bytes) : fBytes(bytes) {}
    int32_t Read(int64_t offset, std::span<uint8_t> into, size_t& done) override
    {
        done = offset >= int64_t(fBytes.size()) ? 0 : std::min(into.size(), fBytes.size() - size_t(offset));
        std::memcpy(into.data(), fBytes.data() + std::min<size_t>(size_t(offset), fBytes.size()), done);
        return kNoErr;
    }

private:
    std::string fBytes;
};

// "/" holds "readme" and "folder/inner".
class MemoryTree : public platform::VolumeTree {
public:
    std::string VolumeName() const override { return "Memory"; }
    int32_t Find(const std::string& path, platform::VolumeItem& item) override
    {
        if (path == "/" || path == "/folder") {
            item = platform::VolumeItem();
            item.name = path == "/" ? "" : "folder";
            item.folder = true;
            item.modified = 1000000000;
            return kNoErr;
        }
        const auto found = fFiles.find(path);
        if (found == fFiles.end())
            return kErrFileNotFound;
        item = platform::VolumeItem();
        item.name = path.substr(path.rfind('/') + 1);
        item.size = int64_t(found->second.size());
        item.modified = 1000000000;
        return kNoErr;
    }
    int32_t List(const std::string& path, std::vector<platform::VolumeItem>& items) override
    {
        items.clear();
        platform::VolumeItem item;
        if (path == "/") {
            for (const char* child : {"/readme", "/folder"})
                if (Find(child, item) == kNoErr)
                    items.push_back(item);
            return kNoErr;
        }
        if (path == "/folder") {
            Find("/folder/inner", item);
            items.push_back(item);
            return kNoErr;
        }
        return kErrFolderNotFound;
    }
    int32_t Open(const std::string& path, std::unique_ptr<platform::VolumeFile>& file) override
    {
        const auto found = fFiles.find(path);
        if (found == fFiles.end())
            return path == "/folder" ? kErrNotAFile : kErrFileNotFound;
        file = std::make_unique<MemoryFile>(found->second);
        return kNoErr;
    }

private:
    std::map<std::string, std::string> fFiles = {{"/readme", "read me\n"},
                                                 {"/folder/inner", std::string(300000, 'x')}};
};

bool IsMounted(const std::string& point)
{
    std::vector<platform::MountEntry> table;
    platform::ReadMountInfo(table);
    for (const auto& mount : table)
        if (mount.mountPoint == point)
            return true;
    return false;
}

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
        if (::access("/dev/fuse", R_OK | W_OK) != 0)
            GTEST_SKIP() << "this machine offers no /dev/fuse to mount with";
        fs::create_directories(fTemp / "point");
        fPoint = fs::canonical(fTemp / "point").string();
    }

    // Serves the tree in the foreground on a thread of its own, as the helper does in the background.
    void Serve(platform::ServeOptions options)
    {
        options.background = false;
        options.subtype = "quilvar-test";
        fServer = std::thread([this, options] {
            std::string message;
            fResult = platform::ServeVolume(fTree, fPoint, options, message);
        });
        ASSERT_TRUE(Eventually([this] { return IsMounted(fPoint); }));
    }
    void TearDown() override
    {
        if (fServer.joinable()) {
            platform::UnmountFuse(fPoint);
            fServer.join();
        }
    }

    TempFolder fTemp;
    std::string fPoint;
    MemoryTree fTree;
    std::thread fServer;
    int32_t fResult = -1;
};

TEST_F(FuseServer, ServesTheTreeReadOnlyAndEndsWhenUnmounted)
{
    Serve({});
    EXPECT_EQ(ReadText(fPoint + "/readme"), "read me\n");
    EXPECT_EQ(ReadText(fPoint + "/folder/inner"), std::string(300000, 'x'));
    EXPECT_EQ(ShellOutput("cd " + Quoted(fPoint) + " && find . | sort"),
              ".\n./folder\n./folder/inner\n./readme\n");
    EXPECT_EQ(::open((fPoint + "/readme").c_str(), O_WRONLY), -1);
    EXPECT_EQ(errno, EROFS);
    EXPECT_EQ(::mkdir((fPoint + "/new").c_str(), 0755), -1);
    EXPECT_EQ(ShellOutput("stat -c %s:%Y " + Quoted(fPoint + "/readme")), "8:1000000000\n");
    ASSERT_EQ(platform::UnmountFuse(fPoint, false), kNoErr);
    fServer.join();
    EXPECT_EQ(fResult, kNoErr);
    EXPECT_FALSE(IsMounted(fPoint));
}

TEST_F(FuseServer, ABusyVolumeIsOnlyUnmountedLazily)
{
    Serve({});
    {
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
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);
    platform::ServeOptions options;
    options.watchDescriptor = pipe[0];
    Serve(options);
    EXPECT_EQ(ReadText(fPoint + "/readme"), "read me\n");
    ::close(pipe[1]);  // what the end of the starting program does
    EXPECT_TRUE(Eventually([this] { return !IsMounted(fPoint); }));
    fServer.join();
    ::close(pipe[0]);
    EXPECT_EQ(fResult, kNoErr);
}

TEST(UdfVolume, AnImageWithoutAUdfVolumeIsRefusedAndOneWithItIsRead)
{
    const TempFolder temp;
    WriteText(temp / "source" / "Folder" / "file.txt", "udf text\n");
    ShellOutput("genisoimage -quiet -udf -V UDF -o " + Quoted(temp / "udf.iso") + " " +
                Quoted(temp / "source"));
    ShellOutput("genisoimage -quiet -o " + Quoted(temp / "plain.iso") + " " + Quoted(temp / "source"));

    class FileSource : public platform::ByteSource {
    public:
        explicit FileSource(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
        int64_t Length() const override { return int64_t(fBytes.size()); }
        int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
        {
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
    ASSERT_EQ(file->Read(4, buffer, done), kNoErr);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + long(done)), "text\n");
}

}  // namespace
