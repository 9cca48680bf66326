#pragma once

#include "dvdengine/remux/Pack.h"

#include <cstdint>
#include <span>

// The highlight information that a menu made of one still picture and a set of buttons puts in every
// navigation pack of its VOB. Buttons follow the DVD-Video layout of the PCI's button information.
namespace dvdengine::remux {

constexpr int kMaxMenuButtons = 36;
constexpr size_t kButtonRecordSize = 18;
constexpr size_t kButtonTable = 187;

struct MenuButton {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint32_t selectColours = 0;  // colour group 1: selection and action colour words
    uint32_t actionColours = 0;
};

// 1-based numbers of a button's neighbours.
struct ButtonNeighbours {
    uint8_t up = 0;
    uint8_t down = 0;
    uint8_t left = 0;
    uint8_t right = 0;
};

// The neighbours of button `index` (0-based) among `buttons`, from their 10-bit geometry.
ButtonNeighbours FindNeighbours(std::span<const MenuButton> buttons, size_t index);

// Rewrites the highlight information of one navigation pack for the buttons (at most 36 are used):
// highlight status 1 for the first pack of a menu, 2 for later ones.
void SetHiLite(MutablePack pack, std::span<const MenuButton> buttons, bool firstPack);

}  // namespace dvdengine::remux
