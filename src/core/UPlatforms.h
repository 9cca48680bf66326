#pragma once

#include "platform/Resources.h"

#include <cstdint>
#include <optional>
#include <vector>

// Start-up of the resource layer and the program's way into it.
namespace UPlatforms {

// Registers the byte-order converter of each of the program's own resource types. Run once at start-up,
// before any resource is loaded; running it again does no harm.
void Initialize();

// A resource of the open resource files (the current one first, then the older ones), in host byte
// order; nothing when it is missing.
std::optional<std::vector<uint8_t>> GetResource(platform::ResType type, int16_t id);
// The same from the current resource file alone.
std::optional<std::vector<uint8_t>> Get1Resource(platform::ResType type, int16_t id);
// The current file's resource of this type at a 1-based index.
std::optional<std::vector<uint8_t>> Get1IndResource(platform::ResType type, int16_t index);

}  // namespace UPlatforms
