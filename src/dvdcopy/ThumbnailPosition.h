#pragma once

// Where in a title's video a thumbnail picture is taken from, and the title set's VOB files read as the
// one run of sectors that the cells' sector numbers count in. A set larger than 1 GB is split into
// VTS_nn_1.VOB, VTS_nn_2.VOB and so on; a cell's sector may lie in any of them.

#include "platform/media/MediaFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace dvdcopy {

constexpr int64_t kSectorBytes = 2048;

// The title VOBs of one title set, read as one file.
class CTitleSetVobs : public platform::media::MediaInput {
public:
    // VTS_nn_1.VOB and those after it up to the first missing one (names found case-blind) in the
    // VIDEO_TS folder. kErrFileNotFound without a first one; the error of opening one otherwise.
    static int32_t Open(const std::string& videoTS, int32_t titleSet, std::unique_ptr<CTitleSetVobs>& vobs);
    ~CTitleSetVobs() override;

    // Up to into.size() bytes at `offset`: how many were read (fewer at the end), or a negative error.
    int64_t ReadAt(int64_t offset, std::span<uint8_t> into);
    size_t FileCount() const { return fFiles.size(); }

    int64_t Read(std::span<uint8_t> into) override;
    int32_t Seek(int64_t offset) override;
    int64_t Length() const override { return fLength; }

private:
    struct Piece {
        int descriptor = -1;
        int64_t start = 0;  // of the piece within the set
        int64_t length = 0;
    };
    CTitleSetVobs() = default;

    std::vector<Piece> fFiles;
    int64_t fLength = 0;
    int64_t fPosition = 0;
};

// A sector range of a title's cell within its title set's VOBs.
struct ThumbnailCell {
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
};

// Reads the 2,048 bytes of one sector; false when they cannot all be read.
using SectorReader = std::function<bool(uint32_t sector, std::span<uint8_t> pack)>;

// The byte offset of the picture a title's thumbnail shows. Each cell's first navigation pack is looked
// at: its second valid forward search entry (240, 120, 60 ... VOBUs ahead) gives the cell's position,
// and the last cell that gives one wins. Without one, the position steps from the longest cell's start
// over at most 10 VOBUs, never reaching its middle. 0 without cells. Reads at most one sector a cell and
// 10 more.
int64_t FindThumbnailPosition(std::span<const ThumbnailCell> cells, const SectorReader& read);

// Cells that follow each other without a gap, as one range each.
std::vector<ThumbnailCell> MergedCells(std::vector<ThumbnailCell> cells);

// The thumbnail of a title (1-based) of the VIDEO_TS folder, read from whichever VOB files of its title
// set hold it: kNoErr and a picture that fits 320 x 240 with its shape kept; kErrFileNotFound without
// VIDEO_TS.IFO or the title set's VOBs, kErrParam for a title the disc does not have, or the media
// facade's code when no picture comes out.
int32_t MakeTitleThumbnail(const std::string& videoTS, int32_t title, QImage& picture);

}  // namespace dvdcopy
