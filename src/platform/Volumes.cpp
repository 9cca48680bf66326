#include "platform/Files.h"

#include "platform/Errors.h"
#include "platform/MountInfo.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string_view>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform {
namespace {

using Mount = MountEntry;

constexpr const char* kImageVolumeType = "fuse.quilvar";
constexpr const char* kImageVolumeSource = "quilvar:";

// File systems of the kernel's own state, and the memory-backed ones under the system folders.
bool IsPseudo(const Mount& mount)
{
    static const std::set<std::string> kPseudo = {
        "proc",       "sysfs",     "cgroup",     "cgroup2",         "devpts",      "mqueue",
        "debugfs",    "tracefs",   "securityfs", "pstore",          "bpf",         "configfs",
        "fusectl",    "hugetlbfs", "autofs",     "binfmt_misc",     "devtmpfs",    "efivarfs",
        "rpc_pipefs", "nsfs",      "selinuxfs",  "fuse.gvfsd-fuse", "fuse.portal", "ramfs"};
    if (kPseudo.count(mount.fileSystem))
        return true;
    const std::string_view point = mount.mountPoint;
    for (const std::string_view system : {"/dev", "/proc", "/sys", "/run"})
        if (point.starts_with(system) && (point.size() == system.size() || point[system.size()] == '/'))
            return mount.fileSystem == "tmpfs" || mount.fileSystem == "squashfs";
    return false;
}

bool IsRemote(const std::string& fileSystem)
{
    static const std::set<std::string> kRemote = {"nfs",       "nfs4",       "cifs",  "smb3",
                                                  "smbfs",     "afs",        "9p",    "ceph",
                                                  "glusterfs", "fuse.sshfs", "davfs", "fuse.davfs2"};
    return kRemote.count(fileSystem) > 0;
}

// File systems whose files stop short of 4 GB.
bool LacksLargeFiles(const std::string& fileSystem)
{
    static const std::set<std::string> kSmall = {"vfat", "msdos", "fat", "umsdos", "hfs", "iso9660"};
    return kSmall.count(fileSystem) > 0;
}

// The current table, shared rather than copied; empty when it cannot be read.
std::shared_ptr<const std::vector<Mount>> ReadMounts(int32_t& result)
{
    auto mounts = CurrentMountInfo(result);
    return mounts ? mounts : std::make_shared<const std::vector<Mount>>();
}

// Reference numbers by device: given out in the order the devices are first seen, never reused, so a
// number means the same volume for as long as the program runs. The system gives a device number out
// again once its file system is unmounted, so a volume's number is retired when it goes.
class VolumeNumbers {
public:
    int16_t For(uint64_t device)
    {
        std::lock_guard hold(fLock);
        const auto found = fByDevice.find(device);
        if (found != fByDevice.end())
            return found->second;
        if (fNext == INT16_MIN)
            return 0;
        const int16_t number = fNext--;
        fByDevice.emplace(device, number);
        return number;
    }

    void Retire(int16_t number)
    {
        std::lock_guard hold(fLock);
        std::erase_if(fByDevice, [number](const auto& entry) { return entry.second == number; });
    }

    std::optional<uint64_t> DeviceOf(int16_t number)
    {
        std::lock_guard hold(fLock);
        for (const auto& [device, known] : fByDevice)
            if (known == number)
                return device;
        return std::nullopt;
    }

private:
    std::mutex fLock;
    std::map<uint64_t, int16_t> fByDevice;
    int16_t fNext = -1;
};

VolumeNumbers& Numbers()
{
    static VolumeNumbers numbers;
    return numbers;
}

// The label of the device a volume comes from, from the links the system keeps for labelled devices.
std::string LabelOf(const std::string& source)
{
    if (!source.starts_with("/dev/"))
        return {};
    char resolved[PATH_MAX] = {};
    if (!::realpath(source.c_str(), resolved))
        return {};
    std::vector<FolderEntry> labels;
    if (ListFolder("/dev/disk/by-label", labels) != kNoErr)
        return {};
    for (const FolderEntry& label : labels) {
        char target[PATH_MAX] = {};
        if (::realpath(("/dev/disk/by-label/" + label.name).c_str(), target) &&
            std::string(target) == resolved)
            return DecodeMountField(label.name);
    }
    return {};
}

std::string NameOf(const Mount& mount)
{
    // The image mount helper gives its volume's own name as the mount's source.
    if (mount.fileSystem.starts_with(kImageVolumeType) && mount.source.starts_with(kImageVolumeSource))
        if (std::string name = mount.source.substr(std::strlen(kImageVolumeSource)); !name.empty())
            return name;
    if (std::string label = LabelOf(mount.source); !label.empty())
        return label;
    if (mount.mountPoint != "/")
        return mount.mountPoint.substr(mount.mountPoint.rfind('/') + 1);
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0 && host[0])
        return host;
    return "/";
}

int32_t Describe(const Mount& mount, VolumeInfo& volume)
{
    volume = VolumeInfo();
    struct statvfs sizes = {};
    if (::statvfs(mount.mountPoint.c_str(), &sizes) != 0)
        return ErrorFromErrno(errno);
    volume.refNum = Numbers().For(mount.device);
    volume.device = mount.device;
    volume.mountPoint = mount.mountPoint;
    volume.source = mount.source;
    volume.fileSystem = mount.fileSystem;
    volume.name = NameOf(mount);
    volume.readOnly = mount.readOnly || (sizes.f_flag & ST_RDONLY);
    const uint64_t unit = sizes.f_frsize ? sizes.f_frsize : sizes.f_bsize;
    volume.totalBytes = uint64_t(sizes.f_blocks) * unit;
    volume.freeBytes = uint64_t(sizes.f_bavail) * unit;
    volume.blockSize = uint32_t(sizes.f_bsize);
    volume.freeNodes = sizes.f_favail;
    volume.remote = IsRemote(mount.fileSystem);
    volume.largeFiles = !LacksLargeFiles(mount.fileSystem);
    return kNoErr;
}

// The mount that stands for each device: the one of its whole file system when there is one, else the
// first. Bind mounts of the same file system are one volume.
std::vector<const Mount*> Volumes(const std::vector<Mount>& mounts)
{
    std::vector<const Mount*> chosen;
    std::map<uint64_t, size_t> byDevice;
    for (const Mount& mount : mounts) {
        if (IsPseudo(mount))
            continue;
        const auto found = byDevice.find(mount.device);
        if (found == byDevice.end()) {
            byDevice.emplace(mount.device, chosen.size());
            chosen.push_back(&mount);
        } else if (chosen[found->second]->root != "/" && mount.root == "/") {
            chosen[found->second] = &mount;
        }
    }
    return chosen;
}

}  // namespace

int32_t ListVolumes(std::vector<VolumeInfo>& volumes)
{
    volumes.clear();
    int32_t result = kNoErr;
    const auto table = ReadMounts(result);
    const std::vector<Mount>& mounts = *table;
    if (result)
        return result;
    for (const Mount* mount : Volumes(mounts)) {
        VolumeInfo volume;
        // A volume that cannot be asked (a server gone away, a mount point this user cannot see) is not
        // offered; the others still are.
        if (Describe(*mount, volume) == kNoErr)
            volumes.push_back(std::move(volume));
    }
    return kNoErr;
}

namespace {

int32_t VolumeOf(const std::string& path, const struct stat& item, const std::vector<Mount>& mounts,
                 VolumeInfo& volume)
{
    // The innermost mount of that device wins: a later line of the table lies on top of an earlier one.
    const Mount* found = nullptr;
    for (const Mount& mount : mounts)
        if (mount.device == item.st_dev && (!found || found->root != "/" || mount.root == "/"))
            found = &mount;
    if (!found) {
        // Some file systems (subvolumes, overlays) give their items a device of their own; the longest
        // mount point that contains the path is the volume then.
        char resolved[PATH_MAX] = {};
        if (!::realpath(path.c_str(), resolved))
            return ErrorFromErrno(errno);
        const std::string full = resolved;
        for (const Mount& mount : mounts) {
            const std::string& point = mount.mountPoint;
            const bool inside = full == point || point == "/" || full.starts_with(point + "/");
            if (inside && (!found || point.size() >= found->mountPoint.size()))
                found = &mount;
        }
    }
    if (!found)
        return kErrNoSuchVolume;
    return Describe(*found, volume);
}

}  // namespace

int32_t GetVolumeOf(const std::string& path, VolumeInfo& volume)
{
    volume = VolumeInfo();
    struct stat item = {};
    if (::stat(path.c_str(), &item) != 0)
        return ErrorFromErrno(errno);
    int32_t result = kNoErr;
    const auto table = ReadMounts(result);
    const std::vector<Mount>& mounts = *table;
    if (result)
        return result;
    return VolumeOf(path, item, mounts, volume);
}

int32_t GetVolumeOf(const std::string& path, const std::vector<MountEntry>& mounts, VolumeInfo& volume)
{
    volume = VolumeInfo();
    struct stat item = {};
    if (::stat(path.c_str(), &item) != 0)
        return ErrorFromErrno(errno);
    return VolumeOf(path, item, mounts, volume);
}

void RetireVolumeNumber(int16_t refNum)
{
    Numbers().Retire(refNum);
}

int32_t GetVolume(int16_t refNum, VolumeInfo& volume)
{
    volume = VolumeInfo();
    const auto device = Numbers().DeviceOf(refNum);
    if (!device)
        return kErrNoSuchVolume;
    int32_t result = kNoErr;
    const auto table = ReadMounts(result);
    const std::vector<Mount>& mounts = *table;
    if (result)
        return result;
    for (const Mount* mount : Volumes(mounts))
        if (mount->device == *device)
            return Describe(*mount, volume);
    // A volume found through a path may be one that the list leaves out.
    for (const Mount& mount : mounts)
        if (mount.device == *device)
            return Describe(mount, volume);
    return kErrNoSuchVolume;
}

int32_t SyncVolume(const std::string& path)
{
    File handle = File::Adopt(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!handle.IsOpen())
        return ErrorFromErrno(errno);
    if (::syncfs(handle.Descriptor()) != 0)
        return ErrorFromErrno(errno);
    return handle.Close();
}

}  // namespace platform
