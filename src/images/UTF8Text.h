#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// UTF-8 text cut to at most `limit` bytes between characters, so that no reader sees half a character.
inline std::string CutUTF8(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t cut = limit;
    while (cut > 0 && (uint8_t(text[cut]) & 0xC0) == 0x80)
        --cut;
    return text.substr(0, cut);
}
