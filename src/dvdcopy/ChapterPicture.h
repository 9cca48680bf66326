#pragma once

// Finds the first picture of a chapter in its packs: the VOBUs are read one by one until one holds a
// sequence header followed by an intra-coded picture, and that VOBU's video is what a decoder needs.

#include "dvdcopy/EngineNames.h"
#include "dvdengine/remux/Pack.h"

#include <cstdint>
#include <vector>

namespace dvdcopy {

class IntraVobuFinder {
public:
    // How many VOBUs are looked at, and how much video one may hold.
    static constexpr int kMaxVobus = 16;
    static constexpr size_t kMaxVideoBytes = 4u << 20;

    // S_OK once `Video` holds such a VOBU, S_FALSE while more packs are wanted, else why none will be
    // found (E_COPYPROTECTED for a scrambled pack).
    HRESULT Add(dvdengine::remux::ConstPack pack);
    // The packs ended: S_OK when the last VOBU holds such a picture.
    HRESULT Finish() const;
    const std::vector<uint8_t>& Video() const { return video; }

private:
    std::vector<uint8_t> video{};
    int vobus = 0;
    bool found = false;
};

// Whether video elementary bytes hold a sequence header and, after it, an intra-coded picture.
bool HoldsIntraPicture(const std::vector<uint8_t>& video);

}  // namespace dvdcopy
