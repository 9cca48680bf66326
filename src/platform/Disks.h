#pragma once

#include <cstdint>
#include <string>

// Block devices the desktop's disk service mounts for the user: mounting, unmounting and ejecting a
// device given its name under /dev ("sdb1", "sr0"). The tool runs as an argument vector, never a
// shell line; without the service the calls answer kErrUnimplemented.
namespace platform {

int32_t MountDisk(const std::string& deviceName, std::string& mountPoint);
int32_t UnmountDisk(const std::string& deviceName);
// Unmounts every partition of the whole disk and ejects the medium.
int32_t EjectDisk(const std::string& wholeDiskName);

// Attaches an image file as a loop device of the service ("loop0") and detaches it again.
int32_t AttachDiskImage(const std::string& imagePath, std::string& deviceName);
int32_t DetachDiskImage(const std::string& deviceName);

}  // namespace platform
