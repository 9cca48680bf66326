/*
 * Keeps one installed release function and calls it with a drive's GUID string, for a single
 * device or for the drives that DriveAccess lists.
 */
#include "recording/devices/DriveHolders.h"

#include "recording/devices/DriveAccess.h"
#include "recording/devices/UDevices.h"

#include <atomic>
#include <vector>

namespace {
std::atomic<DriveHolders::ReleaseFunction> sRelease{nullptr};
}

DriveHolders::ReleaseFunction DriveHolders::Install(ReleaseFunction release)
{
    return sRelease.exchange(release);
}

void DriveHolders::ReleaseDrive(const DeviceRef& device, bool unmount)
{
    // Loaded once, so the function tested for null is the one called even if Install swaps it
    // meanwhile.
    const ReleaseFunction release = sRelease.load();
    if (release == nullptr)
        return;
    const TCFString guid = UDevices::GetGUIDString(device);
    if (!guid.IsEmpty())
        release(guid, unmount);
}

void DriveHolders::ReleaseAllDrives()
{
    if (sRelease.load() == nullptr)
        return;
    std::vector<tDriveRecord> drives;
    // A failed listing releases nothing and is not reported.
    if (DriveAccess::List(drives) != 0)
        return;
    for (const tDriveRecord& drive : drives)
        ReleaseDrive(UDevices::MakeDeviceRef(drive.fRef), false);
}
