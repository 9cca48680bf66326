#pragma once

#include "platform/scsi/Discovery.h"

#include <array>
#include <cstdint>

// The recording layer's reference to a device, as its stored records keep it: four bytes that hold the
// drive's 32-bit DriveRef, most significant first. All zeros names no device.
using DeviceRef = std::array<uint8_t, 4>;

namespace platform::scsi {

constexpr DeviceRef MakeDeviceRef(DriveRef ref)
{
    return {uint8_t(ref >> 24), uint8_t(ref >> 16), uint8_t(ref >> 8), uint8_t(ref)};
}

constexpr DriveRef DriveRefOf(const DeviceRef& device)
{
    return (DriveRef(device[0]) << 24) | (DriveRef(device[1]) << 16) | (DriveRef(device[2]) << 8) | device[3];
}

}  // namespace platform::scsi
