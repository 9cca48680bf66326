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

}  // namespace platform
