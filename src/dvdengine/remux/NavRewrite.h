#pragma once

#include "dvdengine/remux/VobuList.h"

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>

// Makes every address in a VOBU's navigation pack true for the new sector layout.
namespace dvdengine::remux {

// Source sectors that audio sync entries point at, and the output sectors they got.
class SyncHistory {
public:
    // A target whose pack was numbered already comes with its output sector.
    void Add(uint32_t sourceSector, std::optional<uint32_t> outputSector = std::nullopt);
    // Numbering a pack: an entry of this source sector learns its output sector.
    void Learn(uint32_t sourceSector, uint32_t outputSector);
    // One ageing pass; entries older than 256 passes go.
    void Age();
    std::optional<uint32_t> Find(uint32_t sourceSector) const;
    size_t Size() const { return fEntries.size(); }

private:
    static constexpr uint64_t kPassesKept = 256;
    struct Entry {
        uint32_t output = UINT32_MAX;
        uint64_t added = 0;  // the pass of its last Add
    };
    std::map<uint32_t, Entry> fEntries;  // by source sector
    // The pass and sector of every Add, oldest first, which are all that an ageing pass looks at: every
    // entry aged at every pass walked the whole map once a VOBU on the reading thread.
    std::deque<std::pair<uint64_t, uint32_t>> fAdded;
    uint64_t fPass = 0;
};

struct NavRewriteContext {
    bool singleAngle = true;
    std::array<bool, nav::kAngles> angleSelected{};
    std::array<bool, nav::kSubPictureStreams> subPictureSelected{};
    const SyncHistory* history = nullptr;
};

// Rewrites the navigation pack `pack` of `vobu`, whose pack list holds the numbered output packs and
// whose neighbours in the list are the VOBUs (and the end marker) around it.
void UpdateNAVPack(MutablePack pack, const _TAG_VOBULIST& vobu, const NavRewriteContext& context);

}  // namespace dvdengine::remux
