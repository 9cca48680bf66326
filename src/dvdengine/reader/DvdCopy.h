#pragma once

// The whole-disc copy: the source's information files held in memory, their sector addresses rewritten
// through the re-muxer's VOBU lists, and written with their backups into the target folder. VOB data
// is never touched here, and the source files are never written.

#include "dvdengine/reader/DvdCheckRecords.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace dvdengine {

struct _TAG_VOBULIST;

// One information file in memory.
class CIfo {
public:
    // False when the element cannot be opened or read whole.
    bool readFrom(IStorage* storage, const char* name);
    // False when the file cannot be made or the write is short; an existing file is then unchanged.
    bool writeTo(const char* path) const;

    // Bytes used; at most the bytes read.
    int32_t length = 0;
    std::vector<uint8_t> bytes;
    CString fileName;
};

struct CDvdIfoTitleSet {
    CIfo ifo;
    int64_t menuSectors = 0;
    int64_t titleSectors = 0;
    int64_t newMenuSectors = 0;
    int64_t newTitleSectors = 0;
};

// The copy handle.
struct CDvdIfo {
    CIfo vmg;
    int64_t vmgMenuSectors = 0;
    int64_t newVmgMenuSectors = 0;
    int32_t vtsCount = 0;
    std::vector<CDvdIfoTitleSet> titleSets;
    DvdCheckDisc* disc = nullptr;
    TComPtr<IStorage> storage;
    // A caller's table of title-set lengths (101 entries), or null.
    const int32_t* titleSetStarts = nullptr;
};

// Translates the 4-byte address at `field` through the list from `cursor`: an end address above 0 is
// looked up as the start after it. Returns the entry found, or null (the field is then unchanged).
_TAG_VOBULIST* _DVDVR_ChangeAdr(_TAG_VOBULIST* cursor, std::span<uint8_t> field, bool isEnd);

// Rewrite a title set's information file for its copied title VOBs or menu VOB. Every cell address
// must be in the list: S_OK, E_FAIL for an address the list does not map or a table that does not fit
// the file. `delta` receives the new last sector of the title set minus the old one.
HRESULT PatchVTSI(std::span<uint8_t> bytes, int64_t ifoSectors, _TAG_VOBULIST* list, int64_t newTitleSectors,
                  int64_t newMenuSectors, int32_t* delta);
HRESULT PatchVTSM(std::span<uint8_t> bytes, int64_t ifoSectors, _TAG_VOBULIST* list, int64_t titleSectors,
                  int64_t newMenuSectors, int32_t* delta);
// The video manager's length and its titles' start sectors from the title sets' lengths (`lengths[0]`
// the video manager's own). 1, or 0 without a title search table; E_FAIL when a table does not fit.
HRESULT PatchVMGI(std::span<uint8_t> bytes, int64_t ifoSectors, const int32_t* lengths, int32_t vtsCount);
// Disables, in every title program chain of the title set, the audio and sub-picture entries whose
// stream numbers the masks do not select (bit n: stream n), so that no player offers a removed track.
HRESULT RemoveStreams(std::span<uint8_t> bytes, uint32_t audioMask, uint32_t subpictureMask);
// Which packs carry each audio stream number of a title set's information file: the pack id of the
// entry's coding mode and the number its control gives (0 where no entry names the stream). Authoring
// tools may number every entry 0, so the stream number is the one the entry stands for, not the one it
// holds. E_FAIL when a table does not fit the file.
HRESULT AudioPackIds(std::span<const uint8_t> bytes, std::array<uint8_t, 8>& ids);

}  // namespace dvdengine
