#pragma once

#include "core/prefs/PrefRecord.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::scsi {
class Transport;
}

// The device layer over the drives that discovery finds. A device is named by its DeviceRef, four bytes
// holding the drive's 32-bit reference big-endian; the zero reference names no device.
//
// A device is opened for each command unless it is acquired: an acquired device keeps its transport
// open until its last release, shared or exclusive. While a device is acquired exclusively, no other
// user of the machine can open it, and a device with a mounted volume cannot be acquired exclusively.
namespace UDevices {

// The 32-bit number of a reference and back.
uint32_t RefNumber(const DeviceRef& device);
DeviceRef MakeDeviceRef(uint32_t number);

// Starts the device layer once: the first scan of the drives and, with `watchArrivals`, the watch for
// drives that arrive or leave. Later calls do nothing.
void Init(bool cacheSense, bool watchArrivals);

// 0, or the error of opening the device: kErrNoSuchDrive for an unknown reference, kErrFileBusy when
// another user holds it (or, exclusive, it has a mounted volume).
int32_t AcquireDevice(const DeviceRef& device, bool exclusive);
// Undoes one AcquireDevice of the same kind; the transport closes with the last one.
void ReleaseDevice(const DeviceRef& device, bool exclusive);
bool IsAcquired(const DeviceRef& device);

// Runs `use` with the device's transport: the acquired one, else one opened shared for the call.
// Answers the error of opening, or the result of `use`.
int32_t WithTransport(const DeviceRef& device, const std::function<int32_t(platform::scsi::Transport&)>& use);

bool SameDevice(const DeviceRef& a, const DeviceRef& b);
// The bus code of platform::scsi::BusType; 0 for an unknown device.
uint8_t GetDeviceBusType(const DeviceRef& device);
// A text that names the drive across runs of the program: its bus, vendor, product and node.
TCFString GetGUIDString(const DeviceRef& device);
// Finds the device of a GUID string among the drives seen; false when none.
bool GetDeviceRefFromGUIDString(const TCFString& guid, DeviceRef& device);
// The reference that names no device.
DeviceRef SafeInvalidDeviceRef();
bool IsValidDeviceRef(const DeviceRef& device);
// The identification text "bus:reference" as a length-prefixed string of at most `max` - 1 characters
// in `text`, which holds `max` bytes.
void MakeIDString(const DeviceRef& device, unsigned char* text, unsigned char max);

}  // namespace UDevices

// Holds a device acquired for its life; Status() tells whether the acquisition succeeded.
class StAcquireDevice {
public:
    StAcquireDevice(const DeviceRef& device, bool exclusive);
    ~StAcquireDevice();
    StAcquireDevice(const StAcquireDevice&) = delete;
    StAcquireDevice& operator=(const StAcquireDevice&) = delete;

    int32_t Status() const { return fStatus; }

private:
    DeviceRef fDevice{};
    bool fExclusive = false;
    int32_t fStatus = 0;
};

// How the device layer tells the user that a device does not answer; the window layer installs one.
class CDeviceMessenger {
public:
    virtual ~CDeviceMessenger() = default;
    // Shows entry `index` of the string list `listID`, with the error.
    virtual void ShowDeviceMessage(int16_t listID, int16_t index, int32_t error) = 0;

    static void Install(CDeviceMessenger* messenger);
    static CDeviceMessenger* Installed();
};

constexpr int16_t kDeviceMessagesListID = 8101;
constexpr int16_t kDeviceNotAnsweringIndex = 39;

// Acquires a device shared and checks that it answers INQUIRY; on failure it shows the device message
// (unless quiet) and throws the quiet cancel code 1. Releases in its destructor.
class StAcquireDeviceWithMessage {
public:
    explicit StAcquireDeviceWithMessage(const DeviceRef& device) : fDevice(device) {}
    ~StAcquireDeviceWithMessage();
    StAcquireDeviceWithMessage(const StAcquireDeviceWithMessage&) = delete;
    StAcquireDeviceWithMessage& operator=(const StAcquireDeviceWithMessage&) = delete;

    void Acquire(bool quiet);

private:
    DeviceRef fDevice{};
    bool fAcquired = false;
};
