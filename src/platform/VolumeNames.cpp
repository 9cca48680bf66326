#include "platform/VolumeNames.h"

#include <string_view>

namespace platform {
namespace {

constexpr std::string_view kCutMark = "\u2026";  // HORIZONTAL ELLIPSIS
// An extension longer than this is taken as part of the name when a number goes before it.
constexpr size_t kMaxExtensionBytes = 32;

}  // namespace

std::string FittedName(std::string name, size_t room)
{
    if (name.size() <= room)
        return name;
    size_t cut = room > kCutMark.size() ? room - kCutMark.size() : 0;
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name += kCutMark;
}

std::string UniqueItemName(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    if (!taken(name))
        return name;
    const size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0 && name.size() - dot <= kMaxExtensionBytes;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    for (size_t number = 2;; ++number) {
        const std::string suffix = " (" + std::to_string(number) + ")";
        std::string candidate =
            FittedName(stem, kMaxNameBytes - suffix.size() - extension.size()) + suffix + extension;
        if (!taken(candidate))
            return candidate;
    }
}

}  // namespace platform
