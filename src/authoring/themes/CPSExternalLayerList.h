#pragma once

#include "authoring/themes/ARGBBuffer.h"

#include <cstdint>
#include <vector>

// Pixels that a menu supplies in place of a layer's own (a movie thumbnail in a picture frame), filed
// by layer index for one drawing.
class CPSExternalLayerList {
public:
    CPSExternalLayerList() = default;

    void AddLayerData(ARGBBuffer data, int16_t layerIndex);
    // The first buffer filed for the index, or null; it stays with the list.
    const ARGBBuffer* GetLayerData(int16_t layerIndex) const;

private:
    struct Entry {
        ARGBBuffer data;
        int16_t layerIndex = 0;
    };
    std::vector<Entry> fEntries;
};
