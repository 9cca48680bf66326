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

    // Gives a domain (title set 0: the video manager's menus) the VOBU list and attributes of what was
    // written for it, and points its cells at the copies.
    void SetAssets(uint32_t titleSet, bool menu, const CVOBUExt* list, const CDVDATR* attributes);
    // Without bytes: refreshes play times (and with `pack` keeps only the streams in use) and lays the
    // file out, returning its sectors. With bytes: clears and builds the image of `sectors`.
    void CreateIFO(uint32_t titleSet, std::vector<uint8_t>* bytes, uint32_t& sectors, bool pack);
    void UpdateLBN(uint32_t titleSet, uint32_t ifoStart, uint32_t menuStart, uint32_t menuSize,
                   uint32_t titleStart, uint32_t titleSize, uint32_t backupStart);
    // Writes the placed sectors into a built image of `sectors` sectors.
    void PatchLBN(uint32_t titleSet, std::span<uint8_t> image, uint32_t sectors);
};

}  // namespace dvdengine
