#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

// A merged track reads as ISO 9660 everywhere and as a Mac volume on a Mac: the ISO image's sectors come
// first, the Mac disk image's follow, and an Apple partition map pointing at the Mac volume replaces the
// user data of the first sectors (the system area ISO 9660 leaves free before sector 16).
namespace UHybridMerge {

constexpr int32_t kMapSectorSize = 2048;
constexpr int32_t kMaxMapSectors = 16;
constexpr size_t kMapBufferSize = kMapSectorSize * kMaxMapSectors;

struct tMergeMap {
    std::vector<uint8_t> buffer;  // kMapBufferSize bytes
    int32_t mapSectors = 0;       // leading track sectors that receive map data (1 to 16)
};

// Builds the map from the Mac image's first 32,768 bytes. An existing map (block 0 starts with "ER")
// is shifted by the ISO part's length; a bare volume gets a new map with one HFS partition spanning it.
// kErrParam for a map that needs more than 16 sectors, a map with a block size that is not a multiple of
// 512 up to 32,768 or whose entries lie outside the bytes read, a bare image carrying a PC boot
// signature, or an ISO part shorter than the map.
int32_t BuildMergeMap(std::span<const uint8_t> macStart, int64_t isoSectors, int64_t macSectors,
                      tMergeMap& map);

// Where the map's user data starts inside a sector of `sectorSize` bytes.
int32_t UserDataOffset(int32_t sectorSize, uint8_t isoMode);

// Reads `count` sectors of one source from `first` into the bytes given.
using SectorReader = std::function<int32_t(int64_t first, int64_t count, std::span<uint8_t> out)>;

// Fills `count` track sectors from `first` (each `sectorSize` bytes) into `out`: ISO part first, Mac part
// after it, with the map laid over the leading sectors.
int32_t ReadMergedSectors(const tMergeMap& map, int64_t isoSectors, int32_t sectorSize, uint8_t isoMode,
                          const SectorReader& iso, const SectorReader& mac, int64_t first, int64_t count,
                          std::span<uint8_t> out);

// What a file offered as one of the two sources holds. Found by looking at the file; never throws.
struct tMergeSourceKind {
    bool readable = false;
    bool iso = false;  // an ISO 9660 volume
    bool mac = false;  // an HFS, HFS+ or UFS volume
    bool pc = false;   // a PC boot sector, which leaves no room for our map
    // Both at once: a hybrid already, which gains nothing from a merge.
    bool IsHybrid() const { return iso && mac; }
};
tMergeSourceKind ClassifySource(const std::filesystem::path& image);

// Writes the merged image of two image files of 2,048-byte sectors. The output is written aside and
// renamed into place: on any failure no file is left and an existing one is untouched. kErrParam when
// either source is not a whole number of sectors or is empty; kErrOutputIsInput when the output is one
// of the sources by any name.
int32_t WriteMergedImage(const std::filesystem::path& isoImage, const std::filesystem::path& macImage,
                         const std::filesystem::path& output);

}  // namespace UHybridMerge
