/*
 * Keeps the list of devices that can record and owns the recorder in use, which the rest of the
 * program reaches through gRecorder. Init picks the drive layer and fills the list;
 * FindDefaultRecorder chooses from that list without scanning, so a scan has to come first.
 * FindRecorder rescans and replaces the current recorder only if it has gone.
 */
#include "recording/URecorder.h"
#include "recording/Installed.h"

#include "core/prefs/CVeskoPrefs.h"
#include "recording/CRecorder.h"
#include "recording/DriveRecorders.h"
#include "recording/devices/DriveHolders.h"

#include <algorithm>

namespace {

IDriveRecorders* sDrives = nullptr;
std::unique_ptr<CRecorder> sCurrent;
// Written only by MakeCurrent, so a recorder passed straight to SetCurrentRecorder does not change
// it.
DeviceRef sCurrentDevice{};
std::vector<DeviceRef> sDevices;

bool IsRecorderDevice(const DeviceRef& device)
{
    int32_t id = 0;
    return sDrives && sDrives->GetDriveID(device, id);
}

void Scan()
{
    // Cleared before the test, so that without a drive layer the list ends up empty rather than
    // stale.
    sDevices.clear();
    if (!sDrives)
        return;
    for (const DeviceRef& device : sDrives->ScanDevices())
        if (IsRecorderDevice(device))
            sDevices.push_back(device);
}

void MakeCurrent(const DeviceRef& device)
{
    int32_t id = 0;
    if (sDrives && sDrives->GetDriveID(device, id)) {
        URecorder::SetCurrentRecorder(sDrives->CreateRecorder(device, id));
        sCurrentDevice = device;
    }
}

}  // namespace

IDriveRecorders* URecorder::SetDriveRecorders(IDriveRecorders* drives)
{
    return ExchangeInstalled(sDrives, drives);
}

void URecorder::Init()
{
    // Drive recorders installed before Init are kept.
    if (!sDrives)
        sDrives = &MMCDriveRecorders();
    Scan();
}

void URecorder::FindDefaultRecorder()
{
    if (sDevices.empty()) {
        SetCurrentRecorder(nullptr);
        return;
    }
    DeviceRef chosen = sDevices.front();
    if (gPrefs) {
        // The stored writer counts only if the last scan found it; otherwise the first device
        // stays chosen.
        const DeviceRef stored = gPrefs->GetRecord().defaultWriter;
        if (std::find(sDevices.begin(), sDevices.end(), stored) != sDevices.end())
            chosen = stored;
    }
    MakeCurrent(chosen);
}

void URecorder::FindRecorder()
{
    // False as well when gRecorder points to a recorder that is not owned here.
    const bool hadCurrent = gRecorder && gRecorder == sCurrent.get();
    const DeviceRef current = sCurrentDevice;
    DriveHolders::ReleaseAllDrives();
    Scan();
    // A recorder that is no drive (one shared over the network, an image file) is not what a scan of the
    // buses finds or loses: the user chose it, and it stays chosen.
    if (hadCurrent && gRecorder->IsVirtual())
        return;
    if (hadCurrent && std::find(sDevices.begin(), sDevices.end(), current) != sDevices.end())
        return;
    FindDefaultRecorder();
}

bool URecorder::GetDriveID(const DeviceRef& device, void* /*reserved*/, int32_t* id)
{
    int32_t found = 0;
    if (!sDrives || !sDrives->GetDriveID(device, found))
        return false;
    if (id)
        *id = found;
    return true;
}

std::unique_ptr<CRecorder> URecorder::CreateRecorder(const DeviceRef& device, int32_t id)
{
    return sDrives ? sDrives->CreateRecorder(device, id) : nullptr;
}

void URecorder::SetCurrentRecorder(std::unique_ptr<CRecorder> recorder)
{
    // gRecorder is cleared before the assignment below deletes the old recorder, so it never
    // points to a deleted one. A gRecorder set from elsewhere survives a null argument.
    if (gRecorder == sCurrent.get())
        gRecorder = nullptr;
    sCurrent = std::move(recorder);
    if (sCurrent)
        gRecorder = sCurrent.get();
}

const std::vector<DeviceRef>& URecorder::GetRecorderDevices()
{
    // A reference to the live list: the next scan changes it under the caller.
    return sDevices;
}
