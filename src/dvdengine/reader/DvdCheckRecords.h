#pragma once

// The analysed source: a DVD-Video or DVD+VR folder read from its information files into titles,
// chapters, cells and streams. The job driver owns the records and reads their fields directly; the
// lists hold exactly their counts of entries (`titleCount` is `titles.size()`, and so on), which the
// helpers below keep true.

#include "dvdengine/Com.h"
#include "dvdengine/Strings.h"

#include <cstdint>
#include <vector>

namespace dvdengine {

// The program codes of an analysis and a whole-disc copy.
constexpr HRESULT kDvdTitleSetsDoNotAnalyse = -12094;
constexpr HRESULT kDvdIfoUnreadable = -12093;
constexpr HRESULT kDvdTitleSetIfoUnreadable = -12088;
// An information file and its backup both fail their checks; the disc record names the file.
constexpr HRESULT kDvdInformationFileDamaged = -12080;

// The sector at which a DVD+VR recording's title sectors start.
constexpr int32_t kDvdPlusVrAreaStart = 16384;

struct DvdCheckStream {
    // Audio: 0-7 from the program chain's stream control; sub-picture: the 4:3 number, or the
    // wide-screen number when that is 0.
    int32_t streamNumber = 0;
    // Audio: 0x80 AC-3, 0x88 DTS, 0x90 SDDS, 0xA0 LPCM, 0xC0 MPEG, or the raw coding mode 1 or 5;
    // sub-picture: the code extension.
    int32_t format = 0;
    // Audio: channels minus 1.
    int32_t channels = 0;
    // Two letters as a 16-bit big-endian value; 0 without a language.
    int32_t language = 0;
    int32_t sizeKB = 0;

    friend bool operator==(const DvdCheckStream&, const DvdCheckStream&) = default;
};

struct DvdCheckCell {
    int32_t firstSector = 0;
    int32_t lastVobuSector = 0;
    int32_t lastSector = 0;
    double playSeconds = 0;
    // Bits 24-31: place inside an angle block; bits 8-23: VOB id - 1; bits 0-7: cell id.
    int32_t position = 0;
};

struct DvdCheckTitle {
    // The title's first title VOB; null when unnamed.
    _bstr_t name;
    // Bits 8-15: angles; bit 1: 16:9; bit 2: not NTSC.
    int32_t attributes = 0;
    int32_t recordingType2 = 0;
    // Within the title set's title VOBs; raised by 16,384 for a DVD+VR source.
    int32_t firstSector = 0;
    int32_t lastSector = 0;
    double playSeconds = 0;
    // Program chain number × 256 + the 0-based entry cell of the chapter's program.
    int32_t chapterCount = 0;
    std::vector<int32_t> chapters;
    int32_t cellCount = 0;
    std::vector<DvdCheckCell> cells;
    int32_t spareCount = 0;
    std::vector<int32_t> spareList;
    int32_t vobuCount = 0;
    std::vector<int32_t> vobuStarts;
    int32_t vtsNumber = 0;
    int32_t vtsTitleNumber = 0;
    int32_t titleIndex = 0;
    int32_t audioCount = 0;
    std::vector<DvdCheckStream> audio;
    int32_t subpictureCount = 0;
    std::vector<DvdCheckStream> subpictures;
    uint32_t palette[16] = {};
    // Bit 0: not NTSC; bit 1: 16:9.
    int32_t videoFlags = 0;
};

// Analysed through the video manager (or nothing could be opened).
constexpr int32_t kDiscKindVideoManager = 1;
// Analysed from one title set's information file alone; its sectors are relative.
constexpr int32_t kDiscKindTitleSetOnly = 3;

struct DvdCheckDisc {
    int32_t dvdPlusVr = 0;
    int32_t discKind = 0;
    DvdCheckTitle menuTitle;
    int32_t titleCount = 0;
    int32_t recordingAreaEnd = 0;
    int32_t cellIdBound = 0;
    // Title n at index n - 1.
    std::vector<DvdCheckTitle> titles;
    int32_t spareCount = 0;
    std::vector<DvdCheckTitle> spareTitles;
    // Held after a successful analysis.
    TComPtr<IStorage> storage;
    // The title sets (0: the video manager) whose .IFO failed its checks, so that its .BUP was read, as
    // players do; a copy reads and writes the same.
    std::vector<int32_t> fromBackup;
    // After kDvdInformationFileDamaged: the .IFO whose backup failed too.
    CString damagedFile;
    // A VOB that an information file needs and the source lacks: the first one found missing.
    CString missingFile;
    // A title VOB that holds less than its information file describes: the first one found cut short.
    CString shortFile;
};

// The information file of title set `titleSet` (0: the video manager) that the analysis read.
CString InformationFileName(const DvdCheckDisc& disc, int32_t titleSet);

// Releases the cells and makes n zero-filled ones (none when n ≤ 0). Returns n.
int32_t SetTitleCells(DvdCheckTitle& title, int32_t n);
// Appends n zero-filled cells (as `SetTitleCells` on a title without cells). Returns the index of the
// first new cell.
int32_t MoreTitleCells(DvdCheckTitle& title, int32_t n);
void SetTitleChapter(DvdCheckTitle& title, int32_t n);
// An empty or null text leaves the name null.
void SetTitleName(DvdCheckTitle& title, const char* text);
// Releases everything the title holds and zero-fills it.
void DeleteTitle(DvdCheckTitle& title);

}  // namespace dvdengine
