#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

// Names as disc volumes store them, made into names a Linux folder can hold: UTF-8, with each character
// that no such name may hold (or that stands for no character) shown by a visible stand-in, so that the
// item stays reachable instead of being dropped.
namespace platform {

struct NameStandIn {
    uint32_t stored = 0;
    uint32_t shown = 0;
};

// Any UTF-16 surrogate that is not half of a pair is looked up as this one.
constexpr uint32_t kLoneSurrogate = 0xD800;

constexpr std::array<NameStandIn, 3> kNameStandIns = {{
    {'/', 0x2215},             // DIVISION SLASH
    {0, 0x2400},               // SYMBOL FOR NULL
    {kLoneSurrogate, 0xFFFD},  // REPLACEMENT CHARACTER
}};

inline void AppendUTF8(std::string& text, uint32_t code)
{
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xC0 | (code >> 6));
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += char(0xE0 | (code >> 12));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else {
        text += char(0xF0 | (code >> 18));
        text += char(0x80 | ((code >> 12) & 0x3F));
        text += char(0x80 | ((code >> 6) & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
}

// One character of a stored name, through the stand-ins.
inline void AppendNameCharacter(std::string& name, uint32_t code)
{
    const uint32_t key = code >= 0xD800 && code < 0xE000 ? kLoneSurrogate : code;
    for (const NameStandIn& standIn : kNameStandIns)
        if (standIn.stored == key) {
            AppendUTF8(name, standIn.shown);
            return;
        }
    AppendUTF8(name, code > 0x10FFFF ? 0xFFFD : code);
}

// Big-endian UTF-16 (UCS-2 being the part of it without pairs): each pair of surrogates is one character.
inline std::string NameFromUTF16BE(std::span<const uint8_t> bytes)
{
    std::string name;
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        uint32_t code = uint32_t(bytes[i]) << 8 | bytes[i + 1];
        if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size()) {
            const uint32_t low = uint32_t(bytes[i + 2]) << 8 | bytes[i + 3];
            if (low >= 0xDC00 && low < 0xE000) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        AppendNameCharacter(name, code);
    }
    return name;
}

inline bool IsUTF8(std::span<const uint8_t> bytes)
{
    for (size_t i = 0; i < bytes.size();) {
        const uint8_t lead = bytes[i];
        const size_t length = lead < 0x80           ? 1
                              : (lead >> 5) == 0x6  ? 2
                              : (lead >> 4) == 0xE  ? 3
                              : (lead >> 3) == 0x1E ? 4
                                                    : 0;
        if (length == 0 || i + length > bytes.size())
            return false;
        for (size_t k = 1; k < length; ++k)
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
        i += length;
    }
    return true;
}

// Eight-bit names: UTF-8 when they are that, else each byte as Latin 1.
inline std::string NameFromBytes(std::span<const uint8_t> bytes)
{
    std::string name;
    if (IsUTF8(bytes)) {
        for (const uint8_t byte : bytes)
            if (byte == '/' || byte == 0)
                AppendNameCharacter(name, byte);
            else
                name += char(byte);
        return name;
    }
    for (const uint8_t byte : bytes)
        AppendNameCharacter(name, byte);
    return name;
}

}  // namespace platform
