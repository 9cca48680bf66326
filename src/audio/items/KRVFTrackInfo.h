#pragma once

#include "audio/items/KRVFSavedInfo.h"

#include <cstdint>

// One side of a crossfade on the mixer's timeline, whose 0 is the first frame of the first item's trimmed
// material.
struct KRVFTrackInfo {
    KDuration windowStart;  // where the item's material begins
    KDuration windowEnd;    // and ends
    KDuration fadeStart;    // the fade-out of the first item, the fade-in of the second
    KDuration fadeEnd;
    KGainArray gains;
    double curve = 0;
    uint8_t outgoing = 0;  // 1 for the first item
    uint8_t circular = 0;  // the fade has the circular shape
};
