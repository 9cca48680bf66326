/*
 * Adapts the device list and the MMC drive class to the interface through which recorders are
 * found and made.
 */
#include "recording/DriveRecorders.h"

#include "recording/devices/CMMCDrive.h"
#include "recording/devices/UDeviceList.h"

namespace {

class CMMCDriveRecorders : public IDriveRecorders {
public:
    std::vector<DeviceRef> ScanDevices() override
    {
        std::vector<DeviceRef> devices;
        // A failed scan gives an empty list, the same answer as a machine without drives.
        if (UDeviceList::Scan(nullptr, kScanAll) != 0)
            return devices;
        for (int32_t n = 0; n < UDeviceList::NumDevices(); ++n)
            if (const CDeviceInfo* info = UDeviceList::NthDevicePtr(n))
                devices.push_back(info->fDevice);
        return devices;
    }
    // Every drive discovery finds is optical; whether it writes is the recorder's to answer.
    bool GetDriveID(const DeviceRef& device, int32_t& id) override
    {
        const CDeviceInfo* info = UDeviceList::FindDevice(device);
        if (!info)
            return false;
        // The bus serves as the id; CreateRecorder ignores it and works from the device alone.
        id = info->fBus;
        return true;
    }
    std::unique_ptr<CRecorder> CreateRecorder(const DeviceRef& device, int32_t /*id*/) override
    {
        return CMMCDrive::Create(device);
    }
};

}  // namespace

IDriveRecorders& MMCDriveRecorders()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static CMMCDriveRecorders recorders;
    return recorders;
}
