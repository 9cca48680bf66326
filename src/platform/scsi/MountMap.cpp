/*
 * Decides whether a device node is in use by reducing both the node and the mounts to whole-device
 * numbers and comparing them. IsNodeMounted turns the node into a block device number, widens that
 * to the whole device, then filters the mount table with it. Nothing is cached: sysfs and the
 * table are read anew on each call.
 */
#include "platform/scsi/MountMap.h"

#include "platform/Errors.h"

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace platform::scsi {

uint64_t SystemWholeDevice(uint64_t device)
{
    const std::string base =
        "/sys/dev/block/" + std::to_string(major(device)) + ":" + std::to_string(minor(device));
    struct stat info {};
    if (::stat((base + "/partition").c_str(), &info) != 0)
        return device;
    // The kernel follows the /sys/dev/block link before it applies "..", so this opens the parent
    // disk's file: for partition 8:1 it reads "8:0".
    std::ifstream parent(base + "/../dev");
    std::string numbers;
    unsigned parentMajor = 0, parentMinor = 0;
    if (!std::getline(parent, numbers) ||
        std::sscanf(numbers.c_str(), "%u:%u", &parentMajor, &parentMinor) != 2)
        return device;
    return makedev(parentMajor, parentMinor);
}

std::vector<MountEntry> MountsOfDevice(const std::vector<MountEntry>& mounts, uint64_t device,
                                       const WholeDeviceOf& wholeDevice)
{
    std::vector<MountEntry> found;
    // Zero stands for no device, so it must match nothing, even an entry whose own number is 0.
    if (device == 0)
        return found;
    for (const auto& mount : mounts)
        if (mount.device == device || wholeDevice(mount.device) == device)
            found.push_back(mount);
    return found;
}

uint64_t DeviceNumberOfNode(const std::string& node)
{
    struct stat info {};
    if (::stat(node.c_str(), &info) != 0)
        return 0;
    if (S_ISBLK(info.st_mode))
        return info.st_rdev;
    if (!S_ISCHR(info.st_mode))
        return 0;
    // A generic node (/dev/sg1) stands for the block device of the same SCSI device, if it has one.
    const std::filesystem::path blocks = "/sys/dev/char/" + std::to_string(major(info.st_rdev)) + ":" +
                                         std::to_string(minor(info.st_rdev)) + "/device/block";
    std::error_code error;
    // A missing directory sets `error` and yields an empty loop, so the result is 0.
    for (const auto& block : std::filesystem::directory_iterator(blocks, error)) {
        std::ifstream numbers(block.path() / "dev");
        unsigned blockMajor = 0, blockMinor = 0;
        char colon = 0;
        if (numbers >> blockMajor >> colon >> blockMinor && colon == ':')
            return makedev(blockMajor, blockMinor);
    }
    return 0;
}

bool IsNodeMounted(const std::string& node)
{
    const uint64_t device = DeviceNumberOfNode(node);
    if (device == 0)
        return false;
    std::vector<MountEntry> mounts;
    // When the table cannot be read, nothing proves the device free: count it as mounted.
    if (ReadMountInfo(mounts) != kNoErr)
        return true;
    // Widening first makes a partition's node count as mounted when only a sibling partition is.
    return !MountsOfDevice(mounts, SystemWholeDevice(device)).empty();
}

}  // namespace platform::scsi
