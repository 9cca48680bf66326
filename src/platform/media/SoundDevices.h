#pragma once

// The sound output devices of the machine. Each device gets a small number for the life of the process
// (1, 2, ... in the order they were first seen), so that a choice can be held as a number and stored by
// its persistent text id.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::media {

struct SoundOutputDevice {
    uint32_t id = 0;
    std::string uid;   // stays the same across runs
    std::string name;  // for people
};

// The devices that play sound, in the system's order; none without a sound service.
std::vector<SoundOutputDevice> SoundOutputDevices();
// The id of the system's default output device; 0 when there is none.
uint32_t DefaultSoundOutputDevice();

enum class SoundDeviceChange { kDeviceList, kDefaultDevice };

// Calls `changed` when devices come or go, and when the default device changes, until destroyed. Made and
// destroyed on the main thread; null where no application object runs the event loop.
class SoundDeviceWatch {
public:
    virtual ~SoundDeviceWatch() = default;
};
std::unique_ptr<SoundDeviceWatch> WatchSoundOutputDevices(std::function<void(SoundDeviceChange)> changed);

}  // namespace platform::media
