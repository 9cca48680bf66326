#pragma once

#include "platform/MountInfo.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Which mounted volumes come from which block device, from the kernel's table of this process's mounts.
// It decides whether a drive may be written: a device of which the whole or any partition is mounted
// is never written.
namespace platform::scsi {

using platform::MountEntry;
using platform::ParseMountInfo;
using platform::ReadMountInfo;

// The whole device of a partition's device number, or the number itself for a whole device.
using WholeDeviceOf = std::function<uint64_t(uint64_t device)>;
// Through sysfs: a partition's parent in /sys/dev/block.
uint64_t SystemWholeDevice(uint64_t device);

// The mounts of a device and of any of its partitions, in table order.
std::vector<MountEntry> MountsOfDevice(const std::vector<MountEntry>& mounts, uint64_t device,
                                       const WholeDeviceOf& wholeDevice = SystemWholeDevice);
// True when the device node (or any partition of its device) is mounted now. A node that does not
// exist is not mounted.
bool IsNodeMounted(const std::string& node);
// The device number of a block device node, or of the block device behind a SCSI generic node; 0 when
// there is none.
uint64_t DeviceNumberOfNode(const std::string& node);

}  // namespace platform::scsi
