#pragma once

#include "audio/items/KDuration.h"

#include <array>
#include <cstddef>
#include <cstdint>

// One linear gain per channel, channels 0 to 15; 1.0 leaves a channel as it is.
struct KGainArray {
    static constexpr int kChannels = 16;

    KGainArray() { gains.fill(1.0); }

    double& operator[](int channel) { return gains[size_t(channel)]; }
    double operator[](int channel) const { return gains[size_t(channel)]; }
    bool operator==(const KGainArray&) const = default;

    std::array<double, kChannels> gains{};
};

// The fades of an item: the fade-in counted from the start of the item's trimmed material, the fade-out
// from its end. The defaults are no fade at all: the fade-in ends where the item starts and the fade-out
// begins where it ends.
struct KRVFSavedInfo {
    KDuration fadeInStart{-KDuration::kTicksPerSecond};
    KDuration fadeInEnd{};
    KDuration fadeOutStart{};
    KDuration fadeOutEnd{KDuration::kTicksPerSecond};
    double fadeInCurve = 1.0;
    double fadeOutCurve = 1.0;
    uint8_t fadeInMarker = 0;  // travels with the fade-in; the mixer does not use it
    uint8_t fadeInCircular = 0;
    uint8_t fadeOutMarker = 0;  // travels with the fade-out; the mixer does not use it
    uint8_t fadeOutCircular = 0;
    std::array<uint8_t, 32> reserved{};

    // The fields of one of the two fades.
    struct Fade {
        KDuration KRVFSavedInfo::*start;
        KDuration KRVFSavedInfo::*end;
        double KRVFSavedInfo::*curve;
        uint8_t KRVFSavedInfo::*marker;
        uint8_t KRVFSavedInfo::*circular;
    };
    static constexpr Fade kFadeIn{&KRVFSavedInfo::fadeInStart, &KRVFSavedInfo::fadeInEnd,
                                  &KRVFSavedInfo::fadeInCurve, &KRVFSavedInfo::fadeInMarker,
                                  &KRVFSavedInfo::fadeInCircular};
    static constexpr Fade kFadeOut{&KRVFSavedInfo::fadeOutStart, &KRVFSavedInfo::fadeOutEnd,
                                   &KRVFSavedInfo::fadeOutCurve, &KRVFSavedInfo::fadeOutMarker,
                                   &KRVFSavedInfo::fadeOutCircular};

    // Takes that fade of the other record: its bounds, curve and both flags.
    void CopyFade(const Fade& fade, const KRVFSavedInfo& other)
    {
        this->*fade.start = other.*fade.start;
        this->*fade.end = other.*fade.end;
        this->*fade.curve = other.*fade.curve;
        this->*fade.marker = other.*fade.marker;
        this->*fade.circular = other.*fade.circular;
    }

    bool operator==(const KRVFSavedInfo&) const = default;
};
