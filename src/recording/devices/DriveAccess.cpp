/*
 * Passes the device layer's drive queries on to the platform's discovery and turns what it reports
 * into plain tDriveRecord values. Listing, finding and opening keep no state here. Watching does:
 * one monitor, guarded by a lock, is made by StartWatching and polled by DrivesChanged, which
 * answers false until a start has succeeded.
 */
#include "recording/devices/DriveAccess.h"

#include "platform/Errors.h"
#include "platform/scsi/Discovery.h"
#include "platform/scsi/Transport.h"

#include <mutex>

namespace {

tDriveRecord RecordOf(const platform::scsi::DriveInfo& info)
{
    tDriveRecord record;
    record.fRef = info.ref;
    record.fNode = info.node;
    record.fVendor = info.vendor;
    record.fModel = info.model;
    record.fRevision = info.revision;
    record.fBus = info.bus;
    record.fSimulated = info.simulated;
    return record;
}

std::mutex sWatchLock;
std::unique_ptr<platform::scsi::HotPlugMonitor> sMonitor;

}  // namespace

int32_t DriveAccess::List(std::vector<tDriveRecord>& drives)
{
    std::vector<platform::scsi::DriveInfo> infos;
    const int32_t error = platform::scsi::ListDrives(infos);
    if (error != kNoErr)
        return error;
    // Cleared only once the listing has succeeded, so a failed call leaves the caller's records as
    // they were.
    drives.clear();
    for (const auto& info : infos)
        drives.push_back(RecordOf(info));
    return kNoErr;
}

int32_t DriveAccess::Find(uint32_t ref, tDriveRecord& drive)
{
    platform::scsi::DriveInfo info;
    const int32_t error = platform::scsi::FindDrive(ref, info);
    if (error == kNoErr)
        drive = RecordOf(info);
    return error;
}

int32_t DriveAccess::Open(uint32_t ref, bool exclusive, std::unique_ptr<platform::scsi::Transport>& transport)
{
    return platform::scsi::OpenDevice(ref, exclusive, transport);
}

int32_t DriveAccess::StartWatching()
{
    std::lock_guard hold(sWatchLock);
    if (sMonitor)
        return kNoErr;
    auto monitor = std::make_unique<platform::scsi::HotPlugMonitor>();
    const int32_t error = monitor->Start();
    if (error != kNoErr)
        return error;
    // Kept only after Start has succeeded: a failed start leaves sMonitor null, and the next call
    // tries again.
    sMonitor = std::move(monitor);
    return kNoErr;
}

bool DriveAccess::DrivesChanged()
{
    std::lock_guard hold(sWatchLock);
    if (!sMonitor)
        return false;
    // A changed medium does not count, since the set of drives stays the same.
    for (const auto& event : sMonitor->Read())
        if (event.kind != platform::scsi::DriveEvent::Kind::kMediumChanged)
            return true;
    return false;
}
