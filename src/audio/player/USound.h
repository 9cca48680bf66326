#pragma once

#include "platform/media/SoundDevices.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LBroadcaster;

// Broadcast: the output device to use changed; the parameter points at its 32-bit id (0: the default).
constexpr int32_t kMsgSoundDeviceChanged = 0x73436867;  // 'sChg'
// Broadcast without a parameter: devices came or went.
constexpr int32_t kMsgSoundDeviceListChanged = 0x7343684C;  // 'sChL'
// The listener's two kinds of hardware change.
constexpr uint32_t kPropertyDeviceList = 0x64657623;     // 'dev#'
constexpr uint32_t kPropertyDefaultOutput = 0x644F7574;  // 'dOut'

// The program's choice of sound output device, and the devices offered for it.
struct USound {
    // One entry of an output-device pop-up: devices carry their id and persistent UID; other entries
    // (such as "the system's default" at the top) carry id 0 and are left alone.
    struct MenuItem {
        std::string name;
        uint32_t deviceId = 0;
        std::string uid;
    };
    using Menu = std::vector<MenuItem>;

    // What the devices are; the platform's by default, another for tests.
    class DeviceSystem {
    public:
        virtual ~DeviceSystem() = default;
        virtual std::vector<platform::media::SoundOutputDevice> OutputDevices();
        virtual uint32_t DefaultOutputDevice();
    };
    // Not owned; null goes back to the platform's.
    static void SetDeviceSystem(DeviceSystem* system);

    // Where the messages go: the application's broadcaster once it installs it (not owned), before that
    // one of the sound code's own.
    static void SetBroadcaster(LBroadcaster* broadcaster);
    static LBroadcaster& GetBroadcaster();

    // The chosen device; 0 follows the system's default. The default of every new player.
    static uint32_t sDeviceID;

    static bool HasSoundManager3() { return true; }
    // Stores the id and broadcasts 'sChg' with it.
    static void SetDefaultSoundDevice(uint32_t id);
    // The device stored in the preferences (by its UID) becomes the chosen one; one that is gone
    // leaves the system's default. Answers the id.
    static uint32_t RestoreDeviceFromPreferences();
    // Stores the device's UID in the preferences (empty for 0) and makes it the chosen one.
    static void ChooseDevice(uint32_t id);

    // Adds (true) or removes (false) the watch for device changes. Without an event loop to watch from
    // nothing is watched.
    static void RegisterForAudioDeviceListChangeNotifications(bool add);
    static int32_t AudioHardwarePropertyListener(uint32_t property, void* data);

    // One item per output device, its name shown as it is.
    static void AppendAudioOutputDeviceListToMenu(Menu& menu);
    static void RemoveAudioOutputDeviceListFromMenu(Menu& menu);
    // Items count from 1, as a menu's do; 0 and empty for an item that is no device or is not there.
    static uint32_t GetDeviceIDForItemOfMenu(const Menu& menu, size_t item);
    static std::string GetDeviceUIDForItemOfMenu(const Menu& menu, size_t item);
    // The first item with that UID; 0 when none.
    static size_t GetIndexOfDeviceMenuItemWithUID(const Menu& menu, const std::string& uid);

    // Empty for 0 and for a device that is not there.
    static std::string GetUIDForDeviceID(uint32_t id);
    // 0 when no output device has that UID.
    static uint32_t GetAudioDeviceIDFromUID(const std::string& uid);

    // A UID is kept to this many bytes, its terminating NUL included.
    static constexpr size_t kMostUIDBytes = 256;
};
