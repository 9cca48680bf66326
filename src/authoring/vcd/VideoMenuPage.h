#pragma once

#include <cstdint>

// The page of a menu that holds one item, for a layout of `perPage` buttons and `total` items.
struct VideoMenuPage {
    int32_t first = 0;
    int32_t last = 0;
    bool backward = false;
    bool forward = false;
};
VideoMenuPage VideoMenuPageOfItem(int32_t item, int32_t perPage, int32_t total);
