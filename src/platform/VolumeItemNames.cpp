#include "platform/VolumeItemNames.h"

#include <string_view>
#include <utility>

namespace platform {
namespace {

// What stands for a character that a Linux name cannot hold.
struct StandIn {
    char32_t from;
    char32_t to;
};
constexpr char32_t kUnpairedSurrogate = 0xD800;  // stands for every half of a pair found alone
constexpr StandIn kStandIns[] = {
    {U'/', U'\u2215'},                // division slash
    {U'\0', U'\u2400'},               // symbol for null
    {kUnpairedSurrogate, U'\uFFFD'},  // replacement character
};
// What stands for a whole name that would be a path step of its own.
constexpr std::pair<std::string_view, std::string_view> kStandInNames[] = {
    {"", "\uFFFD"},
    {".", "\u2024"},   // one dot leader
    {"..", "\u2025"},  // two dot leader
};

char32_t Shown(char32_t c)
{
    const char32_t key = c >= 0xD800 && c <= 0xDFFF ? kUnpairedSurrogate : c;
    for (const StandIn& each : kStandIns)
        if (each.from == key)
            return each.to;
    return c;
}

void AppendUTF8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// The longest name a Linux folder holds, in bytes; a longer one is cut between characters and ends in
// an ellipsis, so that it can still be looked up.
constexpr size_t kMaxNameBytes = 255;
constexpr std::string_view kCutMark = "\u2026";

std::string Fitted(std::string name, size_t room = kMaxNameBytes)
{
    if (name.size() <= room)
        return name;
    size_t cut = room - kCutMark.size();
    while (cut > 0 && (uint8_t(name[cut]) & 0xC0) == 0x80)
        --cut;
    name.resize(cut);
    return name += kCutMark;
}

std::string WholeName(std::string name)
{
    for (const auto& [whole, standIn] : kStandInNames)
        if (name == whole)
            return std::string(standIn);
    return Fitted(std::move(name));
}

}  // namespace

std::string ItemNameFromUTF16(std::span<const char16_t> units)
{
    std::string name;
    for (size_t at = 0; at < units.size(); ++at) {
        char32_t c = units[at];
        if (c >= 0xD800 && c <= 0xDBFF && at + 1 < units.size() && units[at + 1] >= 0xDC00 &&
            units[at + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(units[at + 1]) - 0xDC00);
            ++at;
        }
        AppendUTF8(name, Shown(c));
    }
    return WholeName(std::move(name));
}

std::string ItemNameFromLatin1(std::span<const uint8_t> bytes)
{
    std::string name;
    for (const uint8_t c : bytes)
        AppendUTF8(name, Shown(c));
    return WholeName(std::move(name));
}

std::string UniqueItemName(const std::string& name, const std::function<bool(const std::string&)>& taken)
{
    std::string unique = name;
    for (int n = 2; taken(unique); ++n) {
        const std::string suffix = " (" + std::to_string(n) + ")";
        unique = Fitted(name, kMaxNameBytes - suffix.size()) + suffix;
    }
    return unique;
}

}  // namespace platform
