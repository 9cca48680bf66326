#pragma once

#include "audio/items/KDuration.h"

#include <array>

// A fade the track list offers with one click: its length and its curve, the curve as the sound item's
// fades take one (0 a straight line, above 0 slow at first, below 0 quick at first).
struct KRVFQuickFade {
    KDuration length;
    double curve = 0;

    bool operator==(const KRVFQuickFade&) const = default;

    // In the order of the fade menus, shortest first.
    static const std::array<KRVFQuickFade, 3> sStandardFadeins;
    static const std::array<KRVFQuickFade, 5> sStandardCrossfades;
    static const std::array<KRVFQuickFade, 3> sStandardFadeouts;
};
