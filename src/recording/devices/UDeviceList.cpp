/*
 * Keeps the list of drives found by the last successful scan and answers lookups by index or
 * device reference from it. Scan builds a new list from DriveAccess and swaps it in under the lock
 * that the lookups also take. DevicesChanged only reports arrivals and departures; the list stays
 * as it is until Scan runs again.
 */
#include "recording/devices/UDeviceList.h"

#include "platform/Errors.h"
#include "recording/devices/DriveAccess.h"
#include "recording/devices/UDevices.h"

#include <mutex>
#include <vector>

namespace {

std::mutex sLock;
std::vector<CDeviceInfo> sDevices;

}  // namespace

std::string CDeviceInfo::Name() const
{
    if (fVendor.empty())
        return fProduct;
    return fProduct.empty() ? fVendor : fVendor + " " + fProduct;
}

void CDeviceInfo::Name(unsigned char* buffer) const
{
    const std::string name = Name();
    // A Pascal string: a length byte, then at most 255 characters and no terminator, so the buffer
    // needs up to 256 bytes.
    const size_t length = std::min<size_t>(name.size(), 255);
    buffer[0] = uint8_t(length);
    std::copy_n(name.begin(), length, buffer + 1);
}

int32_t UDeviceList::Scan(CDeviceScanner* /*scanner*/, UDevScanModes /*mode*/)
{
    std::vector<tDriveRecord> drives;
    const int32_t error = DriveAccess::List(drives);
    if (error != kNoErr)
        return error;
    std::vector<CDeviceInfo> devices;
    for (const tDriveRecord& drive : drives) {
        CDeviceInfo info;
        info.fDevice = UDevices::MakeDeviceRef(drive.fRef);
        info.fNode = drive.fNode;
        info.fVendor = drive.fVendor;
        info.fProduct = drive.fModel;
        info.fRevision = drive.fRevision;
        info.fBus = drive.fBus;
        info.fSimulated = drive.fSimulated;
        devices.push_back(std::move(info));
    }
    // Locked only for the swap, so lookups do not wait while the drives are listed; a failed
    // listing has returned before this and leaves the old list in place.
    std::lock_guard hold(sLock);
    sDevices = std::move(devices);
    return kNoErr;
}

int32_t UDeviceList::NumDevices()
{
    std::lock_guard hold(sLock);
    return int32_t(sDevices.size());
}

const CDeviceInfo* UDeviceList::NthDevicePtr(int32_t n)
{
    // Entries stay where they are until the next scan, which the main thread runs.
    std::lock_guard hold(sLock);
    if (n < 0 || size_t(n) >= sDevices.size())
        return nullptr;
    return &sDevices[size_t(n)];
}

const CDeviceInfo* UDeviceList::FindDevice(const DeviceRef& device)
{
    std::lock_guard hold(sLock);
    for (const CDeviceInfo& info : sDevices)
        if (info.fDevice == device)
            return &info;
    // Also the answer for a drive that arrived after the last scan.
    return nullptr;
}

bool UDeviceList::DevicesChanged()
{
    return DriveAccess::DrivesChanged();
}
