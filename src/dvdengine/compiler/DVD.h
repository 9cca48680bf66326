#pragma once

#include "dvdengine/compiler/IFO.h"

#include <array>
#include <memory>

namespace dvdengine {

// A DVD-Video volume as an object model: the video manager and up to 99 title sets.
class CDVD {
public:
    struct Placement {
        uint32_t ifoStart = 0, ifoSize = 0, menuStart = 0, menuSize = 0, titleStart = 0, titleSize = 0,
                 backupStart = 0;
    };

    CVMGM vmgm;
    std::array<std::unique_ptr<CVTSI>, 100> vts{};  // title set n at n
    uint32_t titleSetsInUse = 0;
    std::array<Placement, 100> placement{};

    void Import(IStorage* storage, bool tolerateMissingVMG);
    uint32_t GetTitleCount() const { return static_cast<uint32_t>(vmgm.titleSearch.titles.size()); }
    // The title set of title `title` (1-based), 0 when out of range.
    uint32_t GetVTS(uint32_t title, uint32_t* titleInSet) const;
    CVTSI* GetVTSI(uint32_t n) const { return n >= 1 && n <= 99 ? vts[n].get() : nullptr; }
    CVTSI* CreateVTS();

    void GetAttributes(CDVDATR& out, uint32_t row, bool menu) const;
    std::unique_ptr<CPGCI_LU> ExtractTitle(uint32_t title, CDVDATR& attributes, bool all,
                                           uint16_t parentalKey) const;
    // The title's VOBUs as a new list of clones; the chains' cells are re-pointed to the clones.
    CVOBUExt* GetTitleVobuList(CPGCI_LU* pgcs, uint32_t title, BulkAlloc& alloc) const;
};

}  // namespace dvdengine
