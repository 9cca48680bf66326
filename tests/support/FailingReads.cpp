/*
 * Serves a real folder over FUSE from a thread of this process and makes reads that touch a chosen
 * byte range fail. The constructor starts that thread and waits until the mount shows in the
 * kernel's table. A request then reaches MirrorTree, which maps its path onto the real folder, and
 * reads go on to the FailingFile made at open, which carries the ranges for its own name. Failed
 * reads are counted in one atomic in the tree, raised while serving and read by the test. The
 * destructor unmounts, then joins.
 */
#include "support/FailingReads.h"

#include "platform/Errors.h"
#include "platform/FuseServer.h"
#include "platform/MountInfo.h"
#include "support/TestFiles.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class FailingFile : public platform::VolumeFile {
public:
    FailingFile(int descriptor, std::vector<std::pair<int64_t, int64_t>> failing,
                std::atomic<int64_t>& failed)
        : fDescriptor(descriptor), fFailing(std::move(failing)), fFailed(failed)
    {
    }
    ~FailingFile() override { ::close(fDescriptor); }

    int32_t Read(int64_t offset, std::span<uint8_t> into, size_t& done) override
    {
        done = 0;
        const int64_t end = offset + int64_t(into.size());
        // Both spans are half-open, so touching ends do not count: with a range at 4096 of length
        // 2048, a read of 4096 bytes from 0 passes and one of 4097 fails.
        for (const auto& [from, length] : fFailing)
            if (offset < from + length && from < end) {
                ++fFailed;
                return kErrIO;
            }
        // pread may return fewer bytes than asked, so it is called until the span is full; at the
        // file's end `done` stays short and the result is still kNoErr.
        while (done < into.size()) {
            const ssize_t got =
                ::pread(fDescriptor, into.data() + done, into.size() - done, offset + int64_t(done));
            if (got < 0)
                return kErrIO;
            if (got == 0)
                break;
            done += size_t(got);
        }
        return kNoErr;
    }

private:
    int fDescriptor;
    std::vector<std::pair<int64_t, int64_t>> fFailing;
    // Refers to the tree's fFailed, so the tree must outlive its open files.
    std::atomic<int64_t>& fFailed;
};

// The real folder's tree, item for item.
class MirrorTree : public platform::VolumeTree {
public:
    MirrorTree(fs::path root, std::vector<FailingReads::Range> failing)
        : fRoot(std::move(root)), fFailing(std::move(failing))
    {
    }

    std::string VolumeName() const override { return fRoot.filename().string(); }
    int32_t Find(const std::string& path, platform::VolumeItem& item) override
    {
        return Describe(Real(path), item);
    }
    int32_t List(const std::string& path, std::vector<platform::VolumeItem>& items) override
    {
        items.clear();
        std::error_code error;
        fs::directory_iterator entries(Real(path), error);
        if (error)
            return kErrFolderNotFound;
        for (const auto& entry : entries) {
            platform::VolumeItem item;
            if (Describe(entry.path(), item) == kNoErr)
                items.push_back(item);
        }
        return kNoErr;
    }
    int32_t Open(const std::string& path, std::unique_ptr<platform::VolumeFile>& file) override
    {
        const fs::path real = Real(path);
        if (fs::is_directory(real))
            return kErrNotAFile;
        const int descriptor = ::open(real.c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            return kErrFileNotFound;
        // Range::file has no leading slash, so the path loses its own before they are compared.
        const std::string relative = path.substr(1);
        std::vector<std::pair<int64_t, int64_t>> ranges;
        for (const auto& range : fFailing)
            if (range.file == relative)
                ranges.emplace_back(range.offset, range.length);
        file = std::make_unique<FailingFile>(descriptor, std::move(ranges), fFailed);
        return kNoErr;
    }

    std::atomic<int64_t> fFailed{0};

private:
    // The slash is dropped because joining an absolute path would discard fRoot and reach the
    // system's own root.
    fs::path Real(const std::string& path) const { return path == "/" ? fRoot : fRoot / path.substr(1); }
    static int32_t Describe(const fs::path& real, platform::VolumeItem& item)
    {
        struct stat status {};
        // lstat describes a link itself, not what it points to.
        if (::lstat(real.c_str(), &status) != 0)
            return kErrFileNotFound;
        item = {};
        item.name = real.filename().string();
        item.folder = S_ISDIR(status.st_mode);
        item.size = item.folder ? 0 : int64_t(status.st_size);
        item.modified = int64_t(status.st_mtime);
        item.permissions = status.st_mode & 07777;
        return kNoErr;
    }

    fs::path fRoot;
    std::vector<FailingReads::Range> fFailing;
};

bool IsMounted(const fs::path& point)
{
    std::vector<platform::MountEntry> table;
    platform::ReadMountInfo(table);
    for (const auto& mount : table)
        if (mount.mountPoint == point.string())
            return true;
    return false;
}

}  // namespace

struct FailingReads::Served {
    Served(const fs::path& folder, std::vector<Range> failing)
        : tree(fs::canonical(folder), std::move(failing))
    {
    }
    TempFolder temp;
    MirrorTree tree;
    std::thread server;
    std::atomic<bool> ended{false};
};

bool FailingReads::Available()
{
    return ::access("/dev/fuse", R_OK | W_OK) == 0;
}

FailingReads::FailingReads(const fs::path& folder, std::vector<Range> failing)
    : fServed(std::make_unique<Served>(folder, std::move(failing)))
{
    fs::create_directories(fServed->temp / "point");
    // IsMounted compares text with the kernel's table, which has links resolved; an unresolved
    // path would keep the wait below going.
    fPoint = fs::canonical(fServed->temp / "point");
    Served& served = *fServed;
    const std::string point = fPoint.string();
    served.server = std::thread([&served, point] {
        platform::ServeOptions options;
        options.background = false;
        options.subtype = "quilvar-test";
        std::string message;
        platform::ServeVolume(served.tree, point, options, message);
        served.ended = true;
    });
    // The mount is up once the kernel's table has it, or never when serving has already ended.
    while (!IsMounted(fPoint) && !served.ended)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (served.ended) {
        // A throwing constructor does not run its own destructor, and destroying a thread still
        // joinable would end the program, so it is joined first.
        served.server.join();
        throw std::runtime_error("the failing folder could not be mounted at " + point);
    }
}

FailingReads::~FailingReads()
{
    // Unmounting comes first: nothing else here ends the serving, so join would otherwise keep
    // waiting for it.
    platform::UnmountFuse(fPoint.string());
    fServed->server.join();
}

int64_t FailingReads::FailedReads() const
{
    return fServed->tree.fFailed;
}
