/*
 * Keeps the chosen output device in sDeviceID, where 0 stands for the system's default, and tells
 * listeners about changes through a broadcaster. Choosing a device writes its UID to the
 * preferences, then sets the id and broadcasts it; restoring goes from UID back to id and sends no
 * message. Lookups and the menu ask for a fresh device list, from the installed DeviceSystem or
 * else the platform's. Hardware changes reach the listener function, which turns them into
 * broadcasts.
 */
#include "audio/player/USound.h"

#include "core/prefs/CPreferences.h"
#include "core/prefs/VeskoPrefsKeys.h"
#include "core/types/LBroadcaster.h"

#include <atomic>

uint32_t USound::sDeviceID = 0;

namespace {

USound::DeviceSystem gPlatformDevices;
std::atomic<USound::DeviceSystem*> gDevices{nullptr};
std::atomic<LBroadcaster*> gBroadcaster{nullptr};
std::unique_ptr<platform::media::SoundDeviceWatch> gWatch;

USound::DeviceSystem& Devices()
{
    USound::DeviceSystem* system = gDevices.load();
    return system ? *system : gPlatformDevices;
}

std::string ClippedUID(std::string uid)
{
    // One byte of the 256 stays free for the NUL, so a UID of 300 bytes is cut to 255.
    if (uid.size() > USound::kMostUIDBytes - 1)
        uid.resize(USound::kMostUIDBytes - 1);
    return uid;
}

}  // namespace

std::vector<platform::media::SoundOutputDevice> USound::DeviceSystem::OutputDevices()
{
    return platform::media::SoundOutputDevices();
}

uint32_t USound::DeviceSystem::DefaultOutputDevice()
{
    return platform::media::DefaultSoundOutputDevice();
}

void USound::SetDeviceSystem(DeviceSystem* system)
{
    gDevices = system;
}

void USound::SetBroadcaster(LBroadcaster* broadcaster)
{
    gBroadcaster = broadcaster;
}

LBroadcaster& USound::GetBroadcaster()
{
    static LBroadcaster own;
    LBroadcaster* installed = gBroadcaster.load();
    return installed ? *installed : own;
}

void USound::SetDefaultSoundDevice(uint32_t id)
{
    sDeviceID = id;
    GetBroadcaster().BroadcastMessage(kMsgSoundDeviceChanged, &sDeviceID);
}

uint32_t USound::RestoreDeviceFromPreferences()
{
    TCFString stored;
    CPreferences::RestoreNamedString(stored, kSoundOutputNameKey);
    const std::string uid = stored.UTF8();
    sDeviceID = uid.empty() ? 0 : GetAudioDeviceIDFromUID(uid);
    return sDeviceID;
}

void USound::ChooseDevice(uint32_t id)
{
    // An id that is not in the device list gives an empty UID, which the next restore reads as 0.
    CPreferences::SaveNamedString(TCFString(GetUIDForDeviceID(id)), kSoundOutputNameKey);
    SetDefaultSoundDevice(id);
}

void USound::RegisterForAudioDeviceListChangeNotifications(bool add)
{
    if (!add) {
        gWatch.reset();
        return;
    }
    // A second call with true keeps the watch already there.
    if (!gWatch)
        gWatch = platform::media::WatchSoundOutputDevices([](platform::media::SoundDeviceChange change) {
            AudioHardwarePropertyListener(change == platform::media::SoundDeviceChange::kDeviceList
                                              ? kPropertyDeviceList
                                              : kPropertyDefaultOutput,
                                          nullptr);
        });
}

int32_t USound::AudioHardwarePropertyListener(uint32_t property, void*)
{
    if (property == kPropertyDefaultOutput) {
        // A new system default matters just while 0 is chosen; a device picked by the user stays
        // in use.
        if (sDeviceID != 0)
            return 0;
        // The message carries the real id of the new default, while sDeviceID stays 0 and so keeps
        // following it. The pointer is to a local, good only until the broadcast returns.
        uint32_t device = Devices().DefaultOutputDevice();
        if (device != 0)
            GetBroadcaster().BroadcastMessage(kMsgSoundDeviceChanged, &device);
    } else if (property == kPropertyDeviceList) {
        GetBroadcaster().BroadcastMessage(kMsgSoundDeviceListChanged, nullptr);
    }
    return 0;
}

void USound::AppendAudioOutputDeviceListToMenu(Menu& menu)
{
    // Id 0 marks entries that are no device, and the removal below goes by that, so a device with
    // this id is left out.
    for (const platform::media::SoundOutputDevice& device : Devices().OutputDevices())
        if (!device.name.empty() && device.id != 0)
            menu.push_back({device.name, device.id, ClippedUID(device.uid)});
}

void USound::RemoveAudioOutputDeviceListFromMenu(Menu& menu)
{
    std::erase_if(menu, [](const MenuItem& item) { return item.deviceId != 0; });
}

uint32_t USound::GetDeviceIDForItemOfMenu(const Menu& menu, size_t item)
{
    // Item 1 is menu[0]; the lower bound also keeps item 0 from wrapping around in the
    // subtraction.
    return item >= 1 && item <= menu.size() ? menu[item - 1].deviceId : 0;
}

std::string USound::GetDeviceUIDForItemOfMenu(const Menu& menu, size_t item)
{
    return item >= 1 && item <= menu.size() ? menu[item - 1].uid : std::string();
}

size_t USound::GetIndexOfDeviceMenuItemWithUID(const Menu& menu, const std::string& uid)
{
    // The id is tested too, since an entry that is no device may have an empty UID and would match
    // an empty `uid`.
    for (size_t i = 0; i < menu.size(); ++i)
        if (menu[i].deviceId != 0 && menu[i].uid == uid)
            return i + 1;
    return 0;
}

std::string USound::GetUIDForDeviceID(uint32_t id)
{
    if (id == 0)
        return {};
    for (const platform::media::SoundOutputDevice& device : Devices().OutputDevices())
        if (device.id == id)
            return device.uid;
    return {};
}

uint32_t USound::GetAudioDeviceIDFromUID(const std::string& uid)
{
    if (uid.empty())
        return 0;
    for (const platform::media::SoundOutputDevice& device : Devices().OutputDevices())
        if (device.uid == uid)
            return device.id;
    return 0;
}
