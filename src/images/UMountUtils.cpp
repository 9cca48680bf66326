/*
 * Turns volume reference numbers into device names and back, and mounts, unmounts and ejects by
 * them under locks that the program keeps in memory. DeviceNameOf makes the name for both
 * directions, so a name got from a volume is the one BSDNameToVRefNum compares with. Image volumes
 * go through UImageMounter or platform::UnmountFuse, block devices through the platform's disk
 * calls. The locks and the pool of remembered names share one mutex in Shared().
 */
#include "images/UMountUtils.h"

#include "images/UImageMounter.h"
#include "platform/Disks.h"
#include "platform/Errors.h"
#include "platform/Files.h"
#include "platform/FuseServer.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>

namespace {

constexpr const char* kImageVolumeType = "fuse.quilvar";
constexpr const char* kImageVolumeISO = "fuse.quilvar-iso9660";

struct Locks {
    std::mutex lock;
    std::set<std::string> ejectLocked;  // whole disks
    std::set<std::string> mountLocked;  // partitions
    std::map<int16_t, std::string> pool;
};

Locks& Shared()
{
    static Locks locks;
    return locks;
}

bool IsImageVolume(const platform::VolumeInfo& volume)
{
    return volume.fileSystem.starts_with(kImageVolumeType);
}

// The device name of a volume: the node under /dev it comes from, or for an image mounted by the
// program the name of its mount folder.
int32_t DeviceNameOf(const platform::VolumeInfo& volume, std::string& name)
{
    name.clear();
    if (IsImageVolume(volume)) {
        // The volume sits one level inside its mount folder: "/run/m/a1/Disc" gives the folder
        // "/run/m/a1" and the name "a1".
        const std::string folder = volume.mountPoint.substr(0, volume.mountPoint.rfind('/'));
        name = folder.substr(folder.rfind('/') + 1);
        return kNoErr;
    }
    // realpath follows links such as those in /dev/disk, so a device has one name whichever link
    // it was mounted by. A source outside /dev gives no name.
    char resolved[PATH_MAX] = {};
    if (!volume.source.starts_with("/dev/") || !::realpath(volume.source.c_str(), resolved))
        return kErrParam;
    const std::string node = resolved;
    if (!node.starts_with("/dev/"))
        return kErrParam;
    name = node.substr(5);
    return kNoErr;
}

int32_t StatusOf(int16_t volume, std::string& partition)
{
    if (volume >= 0)
        return kErrParam;
    return UVolumePool::VRefNumToBSDName(volume, partition);
}

}  // namespace

int32_t UMountUtils::GetPartitionIDForVolume(int16_t volume, std::string& deviceName)
{
    deviceName.clear();
    platform::VolumeInfo info;
    if (const int32_t error = platform::GetVolume(volume, info))
        return error;
    return DeviceNameOf(info, deviceName);
}

std::string UMountUtils::WholeDiskName(const std::string& partition)
{
    // The system's own answer: a partition's folder lies inside its disk's.
    char resolved[PATH_MAX] = {};
    const std::string block = "/sys/class/block/" + partition;
    // A slash would make the name a path to some other place, so such names go to the rules below.
    // The entry is a link, and ".." after it is taken from the link's target, which leads to the
    // disk's folder.
    if (partition.find('/') == std::string::npos && platform::ItemExists(block + "/partition") &&
        ::realpath((block + "/..").c_str(), resolved)) {
        const std::string parent = resolved;
        return parent.substr(parent.rfind('/') + 1);
    }
    // Otherwise by the naming rules: "nvme0n1p2" and "mmcblk0p1" on the name before "p<n>"; disks whose
    // names end in a number have only partitions of that form; "sdb1" on "sdb".
    size_t digits = partition.size();
    while (digits > 0 && std::isdigit(static_cast<unsigned char>(partition[digits - 1])))
        --digits;
    if (digits == 0 || digits == partition.size())
        return partition;
    // "nvme0n1p2" has digits = 8, a 'p' before that and a '1' before the 'p', so the first 7
    // characters remain. The second digit test keeps "loop0" from being cut at the 'p' of its own
    // name.
    if (digits >= 2 && partition[digits - 1] == 'p' &&
        std::isdigit(static_cast<unsigned char>(partition[digits - 2])))
        return partition.substr(0, digits - 1);
    // "nvme0n1" gets here because an 'n' stands before its last number; cutting the number would
    // leave "nvme0n".
    for (const char* numbered : {"nvme", "mmcblk", "loop", "nbd", "md", "sr"})
        if (partition.starts_with(numbered))
            return partition;
    return partition.substr(0, digits);
}

int32_t UMountUtils::MountVolume(const std::string& deviceName, int16_t& volume)
{
    volume = 0;
    if (DiskIsMountLocked(deviceName))
        return kErrFileBusy;
    std::string mountPoint;
    const int32_t result = platform::MountDisk(deviceName, mountPoint);
    // Looked up whatever the mount answered, so a device that is mounted already can yield its
    // number beside an error; volume stays 0 when none is found.
    UVolumePool::BSDNameToVRefNum(deviceName, volume);
    return result;
}

int32_t UMountUtils::UnmountVolume(int16_t volume, std::string& deviceName)
{
    if (const int32_t error = GetPartitionIDForVolume(volume, deviceName))
        return error;
    // Must come before the unmount: the name is read from the mounted volume, and UpdateVRefNum
    // needs it afterwards.
    UVolumePool::CacheVRefNum(volume);
    platform::VolumeInfo info;
    if (platform::GetVolume(volume, info) == kNoErr && IsImageVolume(info))
        return platform::UnmountFuse(info.mountPoint, false);
    return platform::UnmountDisk(deviceName);
}

int32_t UMountUtils::EjectVolume(int16_t volume)
{
    platform::VolumeInfo info;
    if (const int32_t error = platform::GetVolume(volume, info))
        return error;
    std::string deviceName;
    if (const int32_t error = DeviceNameOf(info, deviceName))
        return error;
    if (IsImageVolume(info)) {
        // The image behind the volume: its mount folder names it.
        std::vector<std::string> images;
        std::string mountPoint;
        int16_t refNum = 0;
        UImageMounter::GetAttachedImages(images);
        // EjectImage takes a path, so the attached images are searched for the one with this
        // reference number. When none has it, the volume is unmounted by its mount point.
        for (const std::string& image : images)
            if (UImageMounter::FindMountedImage(image, mountPoint, refNum) == kNoErr && refNum == volume)
                return UImageMounter::EjectImage(image);
        return platform::UnmountFuse(info.mountPoint, false);
    }
    return EjectDevice(deviceName);
}

int32_t UMountUtils::EjectDevice(const std::string& deviceName)
{
    // Eject locks are kept by whole disk, so a lock on "sdb" also refuses a call for "sdb2".
    const std::string whole = WholeDiskName(deviceName);
    if (DiskIsLocked(whole))
        return kErrFileBusy;
    return platform::EjectDisk(whole);
}

int32_t UMountUtils::GetVolumeStatus(int16_t volume, uint32_t& status)
{
    status = 0;
    std::string partition;
    if (const int32_t error = StatusOf(volume, partition))
        return error;
    if (DiskIsLocked(WholeDiskName(partition)))
        status |= kEjectLocked;
    if (DiskIsMountLocked(partition))
        status |= kMountLocked;
    return kNoErr;
}

int32_t UMountUtils::SetVolumeStatus(int16_t volume, uint32_t status)
{
    std::string partition;
    if (const int32_t error = StatusOf(volume, partition))
        return error;
    Locks& locks = Shared();
    // The mutex is not recursive, and DiskIsLocked and DiskIsMountLocked take it themselves, so
    // neither may be called while it is held.
    std::lock_guard hold(locks.lock);
    const std::string whole = WholeDiskName(partition);
    // Both locks are set to what status says: a bit left out releases its lock. The eject lock set
    // through "sdb1" holds for "sdb2" too.
    if (status & kEjectLocked)
        locks.ejectLocked.insert(whole);
    else
        locks.ejectLocked.erase(whole);
    if (status & kMountLocked)
        locks.mountLocked.insert(partition);
    else
        locks.mountLocked.erase(partition);
    return kNoErr;
}

bool UMountUtils::DiskIsLocked(const std::string& wholeDiskName)
{
    Locks& locks = Shared();
    std::lock_guard hold(locks.lock);
    return locks.ejectLocked.count(wholeDiskName) > 0;
}

bool UMountUtils::DiskIsMountLocked(const std::string& partitionName)
{
    Locks& locks = Shared();
    std::lock_guard hold(locks.lock);
    return locks.mountLocked.count(partitionName) > 0;
}

int32_t UVolumePool::VRefNumToBSDName(int16_t volume, std::string& deviceName)
{
    return UMountUtils::GetPartitionIDForVolume(volume, deviceName);
}

int32_t UVolumePool::BSDNameToVRefNum(const std::string& deviceName, int16_t& volume)
{
    volume = 0;
    std::vector<platform::VolumeInfo> volumes;
    if (const int32_t error = platform::ListVolumes(volumes))
        return error;
    // The first match wins when a device is mounted in several places; volumes without a device
    // name are passed over.
    for (const platform::VolumeInfo& info : volumes) {
        std::string name;
        if (DeviceNameOf(info, name) == kNoErr && name == deviceName) {
            volume = info.refNum;
            return kNoErr;
        }
    }
    return kErrNoSuchVolume;
}

void UVolumePool::CacheVRefNum(int16_t volume)
{
    std::string name;
    if (VRefNumToBSDName(volume, name) != kNoErr || name.empty())
        return;
    Locks& locks = Shared();
    std::lock_guard hold(locks.lock);
    locks.pool[volume] = name;
}

void UVolumePool::UpdateVRefNum(int16_t& volume)
{
    std::string name;
    {
        // The name is copied out so that the mutex is free again before the volumes are listed.
        Locks& locks = Shared();
        std::lock_guard hold(locks.lock);
        if (const auto found = locks.pool.find(volume); found != locks.pool.end())
            name = found->second;
    }
    int16_t current = 0;
    // The caller's number stays as it was when it was not cached or its device is not mounted now.
    if (!name.empty() && UVolumePool::BSDNameToVRefNum(name, current) == kNoErr)
        volume = current;
}

bool IsISOVolume(int16_t volume)
{
    platform::VolumeInfo info;
    if (platform::GetVolume(volume, info) != kNoErr)
        return false;
    return info.fileSystem == "iso9660" || info.fileSystem == kImageVolumeISO;
}
