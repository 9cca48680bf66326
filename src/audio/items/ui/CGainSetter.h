#pragma once

#include "audio/items/KRVFSavedInfo.h"

// How the gain popup reads and writes a track's gains: entry 0 is the left channel's, entry 1 the
// right's, as linear factors. The track list implements it over the track's sound item, under the
// track's lock.
class CGainSetter {
public:
    virtual ~CGainSetter() = default;
    virtual KGainArray GetGains() const = 0;
    virtual void SetGains(const KGainArray& gains) = 0;
};
