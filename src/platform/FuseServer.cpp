#define FUSE_USE_VERSION 31

#include "platform/FuseServer.h"

#include "platform/StopSignals.h"

#include "platform/Errors.h"

#include <fuse3/fuse.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace platform {
namespace {

constexpr double kCacheSeconds = 3600;  // nothing on a read-only image changes under the kernel

// What the callbacks serve: the tree and the files the kernel has open, by number.
struct Served {
    VolumeTree* tree = nullptr;
    time_t mounted = 0;
    std::mutex lock;
    std::map<uint64_t, std::unique_ptr<VolumeFile>> files;
    uint64_t nextFile = 1;
};

Served& Current()
{
    return *static_cast<Served*>(fuse_get_context()->private_data);
}

int Errno(int32_t error)
{
    switch (error) {
    case kErrFileNotFound:
    case kErrFolderNotFound: return -ENOENT;
    case kErrNotAFile: return -EISDIR;
    case kErrNotEnoughMemory: return -ENOMEM;
    default: return -EIO;
    }
}

// The number the kernel knows an item by: the volume's own, else one drawn from the path, kept clear of
// the volume's numbers (which are small) by its top bit.
ino_t ItemNumber(const VolumeItem& item, const char* path)
{
    if (item.fileNumber)
        return ino_t(item.fileNumber);
    return ino_t(std::hash<std::string_view>()(path) | (uint64_t(1) << 63));
}

void Describe(const VolumeItem& item, const char* path, time_t fallback, struct stat& info)
{
    std::memset(&info, 0, sizeof info);
    // A read-only volume never says it can be written; the set-id bits mean nothing on it. Its items
    // are served as the user's own, who cannot change their modes, so the user can always read them.
    const mode_t readable = item.folder ? 0500 : 0400;
    const mode_t permissions = item.permissions ? mode_t((item.permissions & 0555) | readable)
                               : item.folder    ? 0555
                                                : 0444;
    info.st_mode = item.folder ? (S_IFDIR | permissions)
                   : item.link ? (S_IFLNK | 0777)
                               : (S_IFREG | permissions);
    info.st_nlink = item.linkCount ? item.linkCount : item.folder ? 2 : 1;
    info.st_ino = ItemNumber(item, path);
    info.st_size = item.folder ? 0 : item.link ? off_t(item.linkTarget.size()) : item.size;
    info.st_blksize = 2048;
    info.st_blocks = item.link ? 0 : (info.st_size + 511) / 512;
    info.st_uid = ::getuid();
    info.st_gid = ::getgid();
    const time_t when = item.modified ? time_t(*item.modified) : fallback;
    info.st_mtim.tv_sec = info.st_ctim.tv_sec = info.st_atim.tv_sec = when;
}

void* Init(struct fuse_conn_info*, struct fuse_config* config)
{
    config->kernel_cache = 1;
    config->use_ino = 1;
    config->entry_timeout = config->attr_timeout = config->negative_timeout = kCacheSeconds;
    return fuse_get_context()->private_data;
}

int GetAttr(const char* path, struct stat* info, struct fuse_file_info*)
{
    Served& served = Current();
    VolumeItem item;
    if (const int32_t error = served.tree->Find(path, item))
        return Errno(error);
    Describe(item, path, served.mounted, *info);
    return 0;
}

int ReadLink(const char* path, char* buffer, size_t size)
{
    Served& served = Current();
    VolumeItem item;
    if (const int32_t error = served.tree->Find(path, item))
        return Errno(error);
    if (!item.link)
        return -EINVAL;
    if (size == 0)
        return -EINVAL;
    // The library wants the target ended by NUL, cut to fit.
    const size_t count = std::min(item.linkTarget.size(), size - 1);
    std::memcpy(buffer, item.linkTarget.data(), count);
    buffer[count] = '\0';
    return 0;
}

int ReadDir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
            enum fuse_readdir_flags)
{
    Served& served = Current();
    std::vector<VolumeItem> items;
    if (const int32_t error = served.tree->List(path, items))
        return Errno(error);
    fill(buffer, ".", nullptr, 0, fuse_fill_dir_flags(0));
    fill(buffer, "..", nullptr, 0, fuse_fill_dir_flags(0));
    for (const VolumeItem& item : items) {
        struct stat info;
        const std::string child =
            (std::string_view(path) == "/" ? std::string() : std::string(path)) + "/" + item.name;
        Describe(item, child.c_str(), served.mounted, info);
        if (fill(buffer, item.name.c_str(), &info, 0, fuse_fill_dir_flags(0)))
            break;
    }
    return 0;
}

int Open(const char* path, struct fuse_file_info* info)
{
    if ((info->flags & O_ACCMODE) != O_RDONLY)
        return -EROFS;
    Served& served = Current();
    std::unique_ptr<VolumeFile> file;
    if (const int32_t error = served.tree->Open(path, file))
        return Errno(error);
    std::lock_guard hold(served.lock);
    info->fh = served.nextFile++;
    info->keep_cache = 1;
    served.files.emplace(info->fh, std::move(file));
    return 0;
}

int Read(const char*, char* buffer, size_t size, off_t offset, struct fuse_file_info* info)
{
    Served& served = Current();
    VolumeFile* file = nullptr;
    {
        std::lock_guard hold(served.lock);
        const auto found = served.files.find(info->fh);
        if (found == served.files.end())
            return -EBADF;
        file = found->second.get();
    }
    size_t done = 0;
    if (const int32_t error = file->Read(offset, {reinterpret_cast<uint8_t*>(buffer), size}, done))
        return Errno(error);
    return int(done);
}

int Release(const char*, struct fuse_file_info* info)
{
    Served& served = Current();
    std::lock_guard hold(served.lock);
    served.files.erase(info->fh);
    return 0;
}

int StatFS(const char*, struct statvfs* info)
{
    std::memset(info, 0, sizeof *info);
    info->f_bsize = info->f_frsize = 2048;
    info->f_namemax = 255;
    info->f_flag = ST_RDONLY;
    return 0;
}

fuse_operations Operations()
{
    fuse_operations operations{};
    operations.init = Init;
    operations.getattr = GetAttr;
    operations.readlink = ReadLink;
    operations.readdir = ReadDir;
    operations.open = Open;
    operations.read = Read;
    operations.release = Release;
    operations.statfs = StatFS;
    return operations;
}

// Unmounts the volume once the starting program's end of the pipe closes, or returns when told to stop.
class ParentWatch {
public:
    ParentWatch(int descriptor, std::string mountPoint) : fMountPoint(std::move(mountPoint))
    {
        if (descriptor < 0 || ::pipe2(fStop, O_CLOEXEC) != 0)
            return;
        fThread = std::thread([this, descriptor] { Watch(descriptor); });
    }
    ~ParentWatch()
    {
        if (!fThread.joinable())
            return;
        const char stop = 0;
        [[maybe_unused]] const ssize_t written = ::write(fStop[1], &stop, 1);
        fThread.join();
        ::close(fStop[0]);
        ::close(fStop[1]);
    }
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

private:
    void Watch(int descriptor)
    {
        for (;;) {
            pollfd watched[2] = {{descriptor, POLLIN, 0}, {fStop[0], POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR)
                    continue;
                return;
            }
            if (watched[1].revents)
                return;
            char byte = 0;
            if (watched[0].revents & (POLLHUP | POLLERR | POLLNVAL) || ::read(descriptor, &byte, 1) <= 0) {
                UnmountFuse(fMountPoint);
                return;
            }
        }
    }

    std::string fMountPoint;
    int fStop[2] = {-1, -1};
    std::thread fThread;
};

struct FuseArgs {
    fuse_args args = FUSE_ARGS_INIT(0, nullptr);
    ~FuseArgs() { fuse_opt_free_args(&args); }
};

// Option values go to the library's option parser, which splits at commas.
std::string OptionValue(const std::string& text)
{
    std::string value;
    for (char c : text)
        if (c != ',' && c != '\\' && c >= 0x20)
            value += c;
    return value;
}

}  // namespace

int32_t ServeVolume(VolumeTree& tree, const std::string& mountPoint, const ServeOptions& options,
                    std::string& message)
{
    Served served;
    served.tree = &tree;
    served.mounted = ::time(nullptr);
    FuseArgs args;
    const std::string mountOptions = "ro,default_permissions,fsname=" + OptionValue(options.fileSystemName) +
                                     ",subtype=" + OptionValue(options.subtype);
    for (const char* arg : {"quilvar-mount", "-o", mountOptions.c_str()})
        fuse_opt_add_arg(&args.args, arg);
    const fuse_operations operations = Operations();
    struct fuse* fuse = fuse_new(&args.args, &operations, sizeof operations, &served);
    if (!fuse) {
        message = "the FUSE library could not be set up";
        return kErrIO;
    }
    if (fuse_mount(fuse, mountPoint.c_str()) != 0) {
        fuse_destroy(fuse);
        message = "cannot mount at " + mountPoint + " (is /dev/fuse there and fusermount3 installed?)";
        return kErrPermission;
    }
    if (fuse_daemonize(options.background ? 0 : 1) != 0) {
        fuse_unmount(fuse);
        fuse_destroy(fuse);
        message = "cannot go on in the background";
        return kErrIO;
    }
    int32_t result = kNoErr;
    {
        ParentWatch watch(options.watchDescriptor, mountPoint);
        fuse_set_signal_handlers(fuse_get_session(fuse));
        // A stop signal ends the loop with its number: the volume is unmounted as for any end.
        const int ended = fuse_loop(fuse);
        if (ended > 0)
            NoteStopSignal(ended);
        else if (ended < 0)
            result = kErrIO;
        fuse_remove_signal_handlers(fuse_get_session(fuse));
    }
    fuse_unmount(fuse);
    fuse_destroy(fuse);
    return result;
}

int32_t UnmountFuse(const std::string& mountPoint, bool lazy)
{
    const char* tool = ::access("/usr/bin/fusermount3", X_OK) == 0 ? "/usr/bin/fusermount3" : "fusermount3";
    // An absolute path cannot be taken for an option.
    if (!mountPoint.starts_with('/'))
        return kErrParam;
    const char* argv[] = {
        "fusermount3", "-u", "-q", lazy ? "-z" : mountPoint.c_str(), lazy ? mountPoint.c_str() : nullptr,
        nullptr};
    // Right after the last files of a volume are closed the kernel may still be handing the helper
    // their release, and the volume reads as busy for a moment: a plain unmount is asked again for up
    // to two seconds before it counts as busy.
    constexpr int kAttempts = 20;
    for (int attempt = 1;; ++attempt) {
        pid_t child = 0;
        if (::posix_spawnp(&child, tool, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            return kErrUnimplemented;
        int status = 0;
        while (::waitpid(child, &status, 0) < 0)
            if (errno != EINTR)
                return kErrIO;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0)
            return kNoErr;
        if (lazy || attempt == kAttempts)
            return kErrFileBusy;
        ::usleep(100 * 1000);
    }
}

}  // namespace platform
