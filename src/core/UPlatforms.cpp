/*
 * Registers the byte-order converters for string lists and preferences, and passes resource
 * look-ups straight to UResFiles, whose results depend on Initialize having run before the first
 * load.
 */
#include "core/UPlatforms.h"

#include "core/prefs/PrefRecord.h"
#include "core/types/CResFile.h"
#include "core/types/Utilities.h"

namespace UPlatforms {

void Initialize()
{
    RegisterUnicodeStringListFlipper();
    RegisterPrefFlipper();
}

std::optional<std::vector<uint8_t>> GetResource(platform::ResType type, int16_t id)
{
    return UResFiles::GetResource(type, id);
}

std::optional<std::vector<uint8_t>> Get1Resource(platform::ResType type, int16_t id)
{
    return UResFiles::Get1Resource(type, id);
}

std::optional<std::vector<uint8_t>> Get1IndResource(platform::ResType type, int16_t index)
{
    return UResFiles::Get1IndResource(type, index);
}

}  // namespace UPlatforms
