/*
 * Keeps replacement buffers in the order they were added and finds them by linear search.
 */
#include "authoring/themes/CPSExternalLayerList.h"

void CPSExternalLayerList::AddLayerData(ARGBBuffer data, int16_t layerIndex)
{
    fEntries.push_back(Entry{std::move(data), layerIndex});
}

// A later AddLayerData can reallocate the vector and invalidate this pointer.
const ARGBBuffer* CPSExternalLayerList::GetLayerData(int16_t layerIndex) const
{
    for (const Entry& entry : fEntries)
        if (entry.layerIndex == layerIndex)
            return &entry.data;
    return nullptr;
}
