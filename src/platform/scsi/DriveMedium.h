#pragma once

#include "platform/ImageVolume.h"

#include <cstdint>
#include <memory>
#include <string>

// The disc in a drive that the system does not mount (an iSCSI unit has no block device here, a
// simulated drive none at all), read through the drive's commands as an image of the disc: its 2,048-byte
// sectors from 0 to the capacity the drive reports. The image readers and the mount helper read it as
// they read an image file, so that a sector the drive cannot read fails their reads as it fails the drive's.
namespace platform::scsi {

// Whether `node` names such a drive.
bool IsUnmountedDrive(const std::string& node);

// kErrNoSuchDrive when the drive cannot be reached, kErrNoMedium when it holds no readable disc.
int32_t OpenDriveMedium(const std::string& node, std::unique_ptr<ByteSource>& medium);

}  // namespace platform::scsi
