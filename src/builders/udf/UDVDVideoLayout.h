#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CIfoEdit;

// Where the files of a VIDEO_TS folder lie for a DVD-Video player: each at the sector that the IFOs
// declare, counted from the first sector of VIDEO_TS.IFO.
namespace UDVDVideoLayout {

struct FileInfo {
    QString name;  // compared without regard to case
    uint64_t length = 0;
};

struct Placement {
    size_t file = 0;      // index into the files given
    uint32_t offset = 0;  // sectors from VIDEO_TS.IFO
};

// The sectors of the information tables that place files.
struct TitleSetAddresses {
    uint32_t start = 0;       // of its IFO, from VIDEO_TS.IFO (the title search pointers)
    uint32_t lastSector = 0;  // of the title set, from its IFO
    uint32_t menuVobs = 0;    // from its IFO; 0 without menus
    uint32_t titleVobs = 0;
};
struct IfoAddresses {
    uint32_t lastSector = 0;  // of the video manager
    uint32_t menuVobs = 0;
    std::vector<TitleSetAddresses> titleSets;  // title set n at n - 1
};

// The addresses of an editor that has read the IFOs.
IfoAddresses AddressesOf(const CIfoEdit& edit);

// The placements in disc order: VIDEO_TS.IFO, .VOB, .BUP, then per title set its IFO, menu VOB, title
// VOBs and BUP. Files the IFOs do not place are not listed. Fails with -50 when a file the IFOs need is
// missing or does not fit where they put it.
std::vector<Placement> Plan(const std::vector<FileInfo>& files, const IfoAddresses& addresses);

// The sectors from VIDEO_TS.IFO to the end of the last placed file.
uint64_t SpanSectors(const std::vector<FileInfo>& files, const std::vector<Placement>& plan);

}  // namespace UDVDVideoLayout
