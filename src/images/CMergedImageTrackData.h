#pragma once

#include "images/UHybridMerge.h"
#include "recording/RecordableDisc.h"

#include <memory>

// The track of a merged disc, assembled while the recorder pulls it: the ISO image's sectors, then the
// Mac image's, with the partition map laid over the first ones. Nothing is copied ahead of writing.
// Both sources must deliver sectors of one size and mode.
class CMergedImageTrackData : public CRecordableTrackData {
public:
    CMergedImageTrackData(std::unique_ptr<CRecordableTrackData> iso,
                          std::unique_ptr<CRecordableTrackData> mac);

    int64_t GetNumSectors() override;
    int32_t GetSectorSize() override { return fISO->GetSectorSize(); }
    uint8_t GetMode() override { return fISO->GetMode(); }
    bool RequiresFSSpec(const TFSSpec& file) override;

    // Builds the map from the Mac image; LException kErrParam for a map we cannot merge (see
    // UHybridMerge::BuildMergeMap) or sources of different sector forms.
    void PrepareToWrite(CProgressIndicator* progress) override;
    void DoneWriting() override;
    // Before PrepareToWrite: kErrParam.
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;

    int32_t GetMapSectorCount() const { return fMap.mapSectors; }

private:
    std::unique_ptr<CRecordableTrackData> fISO;
    std::unique_ptr<CRecordableTrackData> fMac;
    UHybridMerge::tMergeMap fMap;
    int64_t fISOSectors = 0;
};
