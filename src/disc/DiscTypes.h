#pragma once

#include <cstdint>

class CDisc;

// Disc types as documents and project files store them.
enum : int16_t {
    kDiscTypeAudio = 1,
    kDiscTypeCDROM = 2,
    kDiscTypeData = 13,
    kDiscTypeVideo = 18,
    kDiscTypeBinCue = 19,
    kDiscTypeDVDAlbum = 20,
    kDiscTypeDVDFromVideoTS = 21,
    kDiscTypeCopyDisc = 22,
    kDiscTypeCopyImage = 23,
    kDiscTypeCopyFolder = 24,
    kDiscTypeCopyDiscToDevice = 26,
    kDiscTypeCopyImageToDevice = 27,
    kDiscTypeCopyFolderToDevice = 28,
    kDiscTypeImageMerge = 29,
    kDiscTypeVideoDVD = 30,
    kDiscTypeCopyTitles = 31,
    kDiscTypeCompilation = 32,
    kDiscTypeBatchToDevice = 33,
    kDiscTypeExportToDevice = 34,
    kDiscTypePhoto = 35,
};

// The string list of the names new discs get, by disc type.
constexpr int32_t kDiscNamesList = 215;
// Names and descriptions of the merged, photo and data discs: 1 merged disc, 2 photo disc, 3 a photo
// disc without pictures, 4 data disc.
constexpr int32_t kDiscKindNamesList = 8216;

// Kinds of table of contents.
enum : int16_t { kTOCTypeAudio = 0, kTOCTypeData = 1, kTOCTypeVideo = 3 };

// The per-disc options, carried from the old disc to the new one when the document's disc type changes.
struct tDiscOptions {
    bool writeCDText = false;
    bool useHQAudio = false;
    bool forceCloseDisc = false;
    bool verifyAfterWriting = false;
    int32_t numCopies = 1;
    int32_t diskImageOptions = 0;

    bool operator==(const tDiscOptions&) const = default;
};

// A disc's reference to a second disc (the source of a copy, the other half of a set). It owns nothing.
class CDiscReference {
public:
    explicit CDiscReference(CDisc* disc = nullptr) : fDisc(disc) {}
    virtual ~CDiscReference() = default;
    CDisc* GetDisc() const { return fDisc; }

private:
    CDisc* fDisc = nullptr;
};

// The number of sectors a medium may have left over before a disc must be closed anyway.
constexpr int64_t kCloseDiscSpareSectors = 11702;
// The most tracks a disc may have and stay open.
constexpr int16_t kMaxTracksForOpenDisc = 98;

// True when the system time zone's present offset from GMT lies between -4 and +3 hours.
bool Europe();
