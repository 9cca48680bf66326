#pragma once

#include "audio/items/CSimpleSoundItem.h"

#include <string>

class CBigFile;

// A whole AIFF or AIFF-C file, or raw CD audio named ".cdda", as a sound item's source.
class CAiffFile : public CSimpleSoundItem {
public:
    // One entry of a 'MARK' chunk.
    struct Marker {
        int16_t id = 0;
        uint32_t position = 0;
        std::string name;  // as stored, in the application's text encoding
    };

    // A file that is none of these: -208.
    explicit CAiffFile(const TFSSpec& file);
    CAiffFile(const CAiffFile& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CAiffFile(*this)); }

    // Describes an AIFF, AIFF-C or raw CD-audio file open for reading: where its frames lie and how they
    // are stored, its regions and its markers. False for any other file, and for a damaged one; read
    // errors are thrown. Only the chunk headers and the small chunks are read.
    static bool GetAIFFInfo(CBigFile* file, QelAIFFInfo& info, std::vector<QelRegionRec>& regions,
                            std::vector<QelMarkerRec>& markers);
    // Regions from a recording program's peak-region data, bounded by markers, which are then taken out
    // of the marker list. Region 0 is left for the whole file. False, and no regions, for data that does
    // not parse or names a marker that is missing, or a region that ends before it starts.
    static bool ExtractPeakRegions(const char* data, long length, std::vector<Marker>& markers,
                                   std::vector<QelRegionRec>& regions);
    // The first marker with that id, or -1.
    static int LookupMarker(const std::vector<Marker>& markers, int16_t id);
    // ".aif", ".aiff", ".aifc" or ".cdda", in any case.
    static bool HasAiffSuffix(const TCFString& name);

protected:
    CAiffFile(const Kind& kind, const TFSSpec& file, int32_t index)
        : CSimpleSoundItem(kind, &GetAIFFInfo, file, index)
    {
    }
};

// One region of an AIFF file, by its place in the file's region list.
class CAiffRegion : public CAiffFile {
public:
    // No such region: -208.
    CAiffRegion(const TFSSpec& file, int32_t regionIndex);
    CAiffRegion(const CAiffRegion& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CAiffRegion(*this)); }
};
