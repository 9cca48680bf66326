#pragma once

#include <cstdint>
#include <functional>

// Volumes that come and go while the program runs, told to whoever listens on the main thread.
namespace platform {

enum class VolumeEvent : uint32_t { kMounted = 1, kUnmounted = 2 };
constexpr uint32_t kEventClassVolume = 0x766F6C20;  // 'vol '

using VolumeListener = std::function<void(VolumeEvent event, int16_t refNum)>;

// Returns a number that RemoveVolumeListener takes.
int32_t AddVolumeListener(VolumeListener listener);
void RemoveVolumeListener(int32_t id);
// Tells every listener on the main thread's next turn; safe from any thread.
void PostVolumeEvent(VolumeEvent event, int16_t refNum);

}  // namespace platform
