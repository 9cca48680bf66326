#pragma once

#include "audio/items/CSimpleSoundItem.h"

#include <string>

class CBigFile;

// A whole RIFF WAVE file as a sound item's source.
class CWaveFile : public CSimpleSoundItem {
public:
    // One cue point, with what the associated-data list says of it.
    struct WaveMarker {
        uint32_t identifier = 0;
        uint32_t purpose = 0;  // 'rgn ' makes the cue point a region
        uint32_t position = 0;
        uint32_t length = 0;
        std::string label;  // at most 31 bytes
    };

    // No RIFF WAVE file at all: 2; a WAVE file this source cannot use: -208.
    explicit CWaveFile(const TFSSpec& file);
    CWaveFile(const CWaveFile& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CWaveFile(*this)); }

    // Describes a WAVE file open for reading: where its frames lie and how they are stored, its regions
    // and its markers (cue points). False for a file too short or damaged or in a format this source does
    // not read; 2 is thrown for a file that is no RIFF WAVE file, and read errors pass.
    static bool GetWaveInfo(CBigFile* file, QelWaveInfo& info, std::vector<QelRegionRec>& regions,
                            std::vector<QelMarkerRec>& markers);
    // The first cue point with that identifier, or -1.
    static int LookupWaveMarker(const std::vector<WaveMarker>& markers, uint32_t identifier);
    // ".wav", in any case.
    static bool HasWaveSuffix(const TCFString& name);

    static constexpr int32_t kErrNotRiffWave = 2;

protected:
    CWaveFile(const Kind& kind, const TFSSpec& file, int32_t index)
        : CSimpleSoundItem(kind, &GetWaveInfo, file, index)
    {
    }
};

// One region of a WAVE file, by its place in the file's region list.
class CWaveRegion : public CWaveFile {
public:
    // No such region: -208.
    CWaveRegion(const TFSSpec& file, int32_t regionIndex);
    CWaveRegion(const CWaveRegion& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CWaveRegion(*this)); }
};
