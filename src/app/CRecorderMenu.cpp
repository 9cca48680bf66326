#include "app/CRecorderMenu.h"

#include "core/LException.h"
#include "platform/Errors.h"
#include "recording/CRecorder.h"
#include "recording/URecorder.h"
#include "recording/devices/UDevices.h"

#include <algorithm>

namespace {

// The menu's own texts: its header, the item for no recorder and the one for a typed address.
constexpr int16_t kHeaderList = 8117;
constexpr int16_t kHeaderIndex = 12;
constexpr int16_t kRecorderTexts = 8101;
constexpr int16_t kNoRecorderIndex = 14;
constexpr int16_t kAddressIndex = 86;

bool IsCurrentDevice(const DeviceRef& device)
{
    return gRecorder && !gRecorder->IsVirtual() && UDevices::SameDevice(gRecorder->GetDeviceRef(), device);
}

TCFString DeviceName(const DeviceRef& device, int32_t id)
{
    if (IsCurrentDevice(device))
        return gRecorder->GetName();
    if (auto recorder = URecorder::CreateRecorder(device, id))
        return recorder->GetName();
    return TCFString("Recorder");
}

}  // namespace

CRecorderMenu::CRecorderMenu(bool withHeader, int* selected)
{
    if (selected)
        *selected = 0;
    if (withHeader) {
        fItems.push_back({TCFString(kHeaderList, kHeaderIndex), false, false});
        fItems.push_back({TCFString(), true, false});
        fHeader = 2;
    }
    const std::vector<DeviceRef>& devices = URecorder::GetRecorderDevices();
    fDeviceCount = devices.size();
    std::vector<QString> names;
    for (size_t i = 0; i < devices.size(); ++i) {
        int32_t id = 0;
        if (!URecorder::GetDriveID(devices[i], nullptr, &id))
            continue;
        // Two drives of one model would read alike; the later ones carry their place in the list.
        QString name = DeviceName(devices[i], id).Ref();
        const int sameBefore = int(std::count(names.begin(), names.end(), name));
        names.push_back(name);
        if (sameBefore > 0)
            name += QStringLiteral(" (%1)").arg(sameBefore + 1);
        fItems.push_back({TCFString(name), false, true});
        fLocalDevices.push_back(i);
        if (selected && IsCurrentDevice(devices[i]))
            *selected = CountItems();
    }
    // Recorders shared over the network are a later addition: with no local recorder the list says
    // that there is none, and the address item stays, disabled, for where it will go.
    if (fLocalDevices.empty())
        fItems.push_back({TCFString(kRecorderTexts, kNoRecorderIndex), false, false});
    fItems.push_back({TCFString(), true, false});
    fItems.push_back({TCFString(kRecorderTexts, kAddressIndex), false, false});
}

int CRecorderMenu::LocalIndex(int item) const
{
    const int local = item - fHeader - 1;
    return local >= 0 && local < int(fLocalDevices.size()) ? local : -1;
}

bool CRecorderMenu::IsMenuStale() const
{
    return URecorder::GetRecorderDevices().size() != fDeviceCount;
}

bool CRecorderMenu::IsThisTheCurrentRecorder(int item) const
{
    if (IsMenuStale() || !gRecorder)
        return false;
    const int local = LocalIndex(item);
    return local >= 0 && IsCurrentDevice(URecorder::GetRecorderDevices()[fLocalDevices[size_t(local)]]);
}

std::unique_ptr<CRecorder> CRecorderMenu::CreateRecorderForItem(int item) const
{
    if (IsMenuStale())
        return nullptr;
    if (item == AddressItem())
        throw LException(kErrUnimplemented,
                         TCFString("Recorders shared over the network are not available."));
    const int local = LocalIndex(item);
    if (local < 0)
        return nullptr;
    const DeviceRef& device = URecorder::GetRecorderDevices()[fLocalDevices[size_t(local)]];
    int32_t id = 0;
    if (!URecorder::GetDriveID(device, nullptr, &id))
        return nullptr;
    return URecorder::CreateRecorder(device, id);
}
