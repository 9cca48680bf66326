#pragma once

#include "core/BitIO.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"

#include <array>
#include <cstdint>
#include <vector>

class CMediaInformation;
namespace dvdutils {
class PackSource;
}

// One cell of a title (the title descriptions call cells chapters). Sectors count from the first sector
// of the title's video objects; times are 90 kHz ticks.
struct CDVDChapterInfo {
    uint32_t firstSector = 0;
    uint32_t lastSector = 0;
    uint32_t lastVOBUSector = 0;  // where the cell's last VOBU starts
    uint32_t startPTM = 0;
    uint32_t duration = 0;
    uint32_t stillTime = 0;  // seconds at the end of the cell, 255 for ever
    uint32_t vobCellId = 0;  // VOB id in the high 16 bits, cell id in the low 16
};

struct CDVDAudioStream {
    uint8_t coding = 0;          // 0 AC-3, 2 MPEG-1 audio, 4 linear PCM
    uint8_t channels = 0;        // channels - 1
    uint8_t sampleRateCode = 0;  // 0 48 kHz, 1 96 kHz
    uint8_t quantization = 0;    // 0 16 bits, 1 20, 2 24
    uint16_t language = 0;       // two ISO 639-1 letters, 0 when unknown
};

// The description of one encoded title, or of the menu video objects (title number 100), from which the
// information files are built.
class CDVDTitleInfo {
public:
    static constexpr int32_t kMenuTitleNumber = 100;
    static constexpr size_t kMaxAudioStreams = 8;

    void Set(const CDVDTitleInfo& other) { *this = other; }
    void Clear() { *this = CDVDTitleInfo(); }

    // The number of chapters as the chains count them.
    int32_t ChapterCount() const { return int32_t(chapters.size()); }
    bool IsPAL() const { return frameRate <= 25.0; }

    int32_t width = 720;
    int32_t height = 480;
    int32_t spare = 0;
    int32_t mpegVersion = 2;
    int32_t audioStreamCount = 0;
    std::array<CDVDAudioStream, kMaxAudioStreams> audioStreams{};
    int32_t titleNumber = 0;
    uint8_t hasSubpicture = 0;
    uint8_t singleVOBUCells = 0;
    uint8_t hasSongMenu = 0;  // the title has menu pages of its own items
    uint8_t widescreen = 0;
    int32_t hasClosedCaptions = 0;
    int32_t menuItemCount = 0;  // songs or slides; 0 for a plain movie
    double frameRate = 29.97;
    uint32_t duration = 0;
    uint32_t sectorCount = 0;
    // The title after this one (1-based); anything outside 1 ... titles returns to the first menu page.
    int32_t nextTitle = 0;
    int32_t linkTarget2 = 0;
    int32_t linkTarget3 = 0;
    // The manager menu chain that the title set's menu jumps to; outside 1 ... titles the first page.
    int32_t menuReturnTitle = 0;
    TFSSpec vobFile;
    int32_t vobIdCount = 0;
    std::vector<CDVDChapterInfo> chapters;
    std::vector<uint32_t> vobuSectors;
    std::vector<uint32_t> vobuTimes;  // one more than vobuSectors: the end time last
    TCFString name;
    TCFString text2;
    TCFString text3;
};

struct UDVDTitleInfo {
    // From the VOBU records of an encoded program stream. -50 for an empty table or records whose
    // times do not add up; 'nilP' without memory for the table.
    static void SetInfoFromMediaInformation(const CMediaInformation& info, CDVDTitleInfo& title);
    // By walking a VOB whose every VOBU starts with a navigation pack. -50 for a length that is not whole
    // sectors, a missing navigation pack, an end address that leaves the file, or streams it cannot name.
    static void SetInfoFromVobFile(const TFSSpec& vob, CDVDTitleInfo& title);
    static void SetInfoFromVob(dvdutils::PackSource& vob, CDVDTitleInfo& title);
};

// Whether the bits at the reader's position begin a plausible AC-3 sync frame; `channels` its channels.
bool IsValidAC3Header(BitIO& io, uint32_t& channels);
