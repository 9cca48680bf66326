#pragma once

#include "authoring/ifo/VMGI.h"
#include "authoring/ifo/VTSI.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CISOBuilder;
class CISODir;

// A cell of the volume and its sectors, counted from the first sector of VIDEO_TS.IFO. `cell` lives in
// the editor that listed it and is valid until its next Specify or Clear.
struct DVDCellInfo {
    DVDUnitNS::C_PBI* cell = nullptr;
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
    // 0 for the manager's menus, 2n for the menus of title set n, 2n + 1 for its titles.
    int32_t domain = 0;
};

// A run of cells that follow each other, counted from the title set's title VOBs; `duration` in 90 kHz
// ticks.
struct VTSCellBounds {
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
    uint64_t duration = 0;
};

struct VTSTitleInfo {
    int32_t titleSet = 0;
    int32_t title = 0;
    std::vector<VTSCellBounds> cells;
    std::vector<int32_t> audioStreams;
};

// The sector of an IFO and of its BUP in an image, as read and with a cell's seamless-playback flag
// cleared.
struct IFOPatchInfo {
    int32_t ifoSector = -1;
    int32_t bupSector = -1;
    std::array<uint8_t, 2048> unpatched{};
    std::array<uint8_t, 2048> patched{};
};

// Where the information files of one volume are read and written: a VIDEO_TS folder, an ISO image, or a
// volume that a builder lays out. Title set 0 is the video manager.
class IfoFileSource {
public:
    virtual ~IfoFileSource() = default;
    // The file's length; `startSector` is its first sector in the volume, -1 where that has no meaning.
    virtual int64_t GetLength(int32_t titleSet, bool bup, int32_t& startSector) = 0;
    virtual void ReadAt(int32_t titleSet, bool bup, void* buffer, int32_t length, int64_t offset) = 0;
    virtual void WriteAt(int32_t titleSet, bool bup, const void* buffer, int32_t length, int64_t offset) = 0;
};

// Reads the navigation files of a DVD-Video volume into the unit tree, lists its cells and titles,
// finds cells near a sector and writes one changed cell entry back into an IFO and its BUP.
class CIfoEdit {
public:
    static constexpr int32_t kMaxTitleSets = 99;
    static constexpr int64_t kMaxIfoLength = 1048576;

    CIfoEdit();
    ~CIfoEdit();
    CIfoEdit(const CIfoEdit&) = delete;
    CIfoEdit& operator=(const CIfoEdit&) = delete;

    // A file inside a VIDEO_TS folder (a name ending in .IFO, .BUP or .VOB in any case), else an ISO
    // image. On failure the editor is left empty and the failure rethrown.
    void Specify(const TFSSpec& file);
    // The volume being laid out; `directory` is the builder's VIDEO_TS directory.
    void Specify(CISOBuilder* builder, CISODir* directory);
    // Any other source of the files (the builder's volume goes through this too).
    void Specify(std::unique_ptr<IfoFileSource> source);
    void Clear();

    uint32_t GetNumSectors() const { return fEndSector; }
    int32_t GetNumTitleSets() const { return fNumTitleSets; }
    const std::vector<DVDCellInfo>& GetCells() const { return fCells; }
    DVDUnitNS::VMGI* GetVMGI() const { return fVMGI.get(); }
    DVDUnitNS::VTSI* GetVTSI(int32_t titleSet) const;
    uint32_t GetTitleSetStart(int32_t titleSet) const;

    bool GetIndVTSTitleInfo(int32_t index, VTSTitleInfo& info) const;
    bool FindCellForSector(uint32_t sector, DVDCellInfo& cell) const;
    bool FindNextCellForSector(uint32_t sector, uint8_t nonSeamlessOnly, DVDCellInfo& cell) const;
    bool FindPreviousCellForSector(uint32_t sector, uint8_t nonSeamlessOnly, DVDCellInfo& cell) const;
    bool FindNextAlignedCellForSector(uint32_t volumeOffset, uint32_t sector, uint8_t nonSeamlessOnly,
                                      DVDCellInfo& cell) const;

    // Returns 0 with the patch filled; throws -50 for a folder source or IFO and BUP that differ.
    int32_t GetPatchInfo(const DVDCellInfo& cell, IFOPatchInfo& patch);
    // Writes the cell's 24 bytes into its IFO and its BUP at the place it was read from; throws -50 and
    // writes neither when the BUP holds other bytes there than the IFO.
    void FlushCell(DVDUnitNS::C_PBI* cell);

    // True when the file is a DVD-Video image of 2048-byte sectors (ISO 9660 and UDF); `ifoSector` is
    // the image sector of VIDEO_TS.IFO. Never throws.
    static bool IsDVDVideoImage(const TFSSpec& file, int32_t& ifoSector);

    int64_t GetIfoFileLength(int32_t titleSet, uint8_t bup, int32_t& startSector);
    void ReadIfoFile(int32_t titleSet, uint8_t bup, void* buffer, int32_t length, int64_t offset);
    void WriteIfoFile(int32_t titleSet, uint8_t bup, const void* buffer, int32_t length, int64_t offset);

    // Appends the cells of one chain; answers their number.
    static int32_t GetCellsInPGCI(DVDUnitNS::PGCI* pgci, std::vector<DVDUnitNS::C_PBI*>& cells);
    // Clears `cells`, then the cells of every chain, or of those of title `title` when it is not 0.
    static void GetCellsInPGCIT(DVDUnitNS::PGCIT* pgcit, std::vector<DVDUnitNS::C_PBI*>& cells,
                                int32_t title);
    static void GetCellsInPGCI_UT(DVDUnitNS::PGCI_UT* pgciut, std::vector<DVDUnitNS::C_PBI*>& cells);
    // The available audio streams of the first chain of title `title` (any chain when 0).
    static void GetAudioStreamNumbersInPGCIT(DVDUnitNS::PGCIT* pgcit, std::vector<int32_t>& numbers,
                                             int32_t title);

    // The name of a title set's information file or its backup (title set 0: the video manager's).
    static std::string IfoFileName(int32_t titleSet, bool bup);

    // The title set a unit belongs to: that of its VTSI root, else 0.
    static int32_t TitleSetOf(const DVDUnitNS::DVDUnit* unit);

private:
    void ReadIfos();
    void CollectCellInfos();
    void CollectTitleInfos();
    std::vector<uint8_t> ReadWholeIfo(int32_t titleSet, const char* identifier);
    IfoFileSource& Source();

    std::unique_ptr<IfoFileSource> fSource;
    std::array<uint32_t, kMaxTitleSets> fTitleSetStarts{};
    std::unique_ptr<DVDUnitNS::VMGI> fVMGI;
    std::array<std::unique_ptr<DVDUnitNS::VTSI>, kMaxTitleSets> fVTSI;
    int32_t fNumTitleSets = 0;
    std::vector<DVDCellInfo> fCells;
    uint32_t fEndSector = 0;
    std::vector<VTSTitleInfo> fTitles;
};

// The navigation file of a DVD-Video item: a VIDEO_TS.IFO or VIDEO_TS.BUP file itself, the one inside a
// folder, or the one in the VIDEO_TS folder of a volume's root. False when there is none.
bool GetIfoSpec(const TFSSpec& item, TFSSpec& ifo);
