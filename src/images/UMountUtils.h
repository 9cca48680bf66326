#pragma once

#include <cstdint>
#include <string>

// Mounted volumes and the devices under them. A device name is the name of a block device under /dev
// ("sdb1"; the whole disk "sdb"), or, for an image that the program mounted, the mount's own name.
class UMountUtils {
public:
    static constexpr uint32_t kEjectLocked = 1u << 0;  // of the whole disk
    static constexpr uint32_t kMountLocked = 1u << 1;  // of the partition

    static int32_t GetPartitionIDForVolume(int16_t volume, std::string& deviceName);
    // The whole disk of a partition ("sdb" of "sdb1", "nvme0n1" of "nvme0n1p2").
    static std::string WholeDiskName(const std::string& partition);
    static int32_t MountVolume(const std::string& deviceName, int16_t& volume);
    // Unmounts that one partition and remembers its name in the volume pool.
    static int32_t UnmountVolume(int16_t volume, std::string& deviceName);
    // Unmounts and ejects the whole disk that holds the volume (an image's volume: the image).
    static int32_t EjectVolume(int16_t volume);
    static int32_t EjectDevice(const std::string& deviceName);
    // The program's own locks; kErrParam for a reference number that is not negative.
    static int32_t GetVolumeStatus(int16_t volume, uint32_t& status);
    static int32_t SetVolumeStatus(int16_t volume, uint32_t status);
    // Whether the program holds a lock on that disk or partition (ejecting or mounting then waits).
    static bool DiskIsLocked(const std::string& wholeDiskName);
    static bool DiskIsMountLocked(const std::string& partitionName);
};

// Finds a volume again after it was unmounted and mounted anew under another reference number.
class UVolumePool {
public:
    static int32_t VRefNumToBSDName(int16_t volume, std::string& deviceName);
    // kErrNoSuchVolume and 0 when nothing mounted comes from that device.
    static int32_t BSDNameToVRefNum(const std::string& deviceName, int16_t& volume);
    static void CacheVRefNum(int16_t volume);
    static void UpdateVRefNum(int16_t& volume);
};

// An ISO 9660 volume, mounted by the system or by the program's helper.
bool IsISOVolume(int16_t volume);
