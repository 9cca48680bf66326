#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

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

// Reads the first bytes of file `index` (at most `length`); fewer when the file is shorter.
using ReadFile = std::function<std::vector<uint8_t>(size_t index, size_t length)>;

// The placements in disc order: VIDEO_TS.IFO, .VOB, .BUP, then per title set its IFO, menu VOB, title
// VOBs and BUP. Files the IFOs do not place are not listed. Fails with -50 when VIDEO_TS.IFO is missing
// or damaged, when a title set is missing, and when a file does not fit where the IFOs put it.
std::vector<Placement> Plan(const std::vector<FileInfo>& files, const ReadFile& read);

// The sectors from VIDEO_TS.IFO to the end of the last placed file.
uint64_t SpanSectors(const std::vector<FileInfo>& files, const std::vector<Placement>& plan);

}  // namespace UDVDVideoLayout
