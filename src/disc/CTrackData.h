#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "recording/RecordableDisc.h"

#include <cstdint>

class CVeskoSaver;

// The codes under which a project file stores the kind of a track's data (UTrackData::CreateTrackData).
enum : int16_t {
    kTrackDataNone = 0,
    kTrackDataISO9660 = 1,
    kTrackDataHFSVolume = 2,
    kTrackDataImage = 3,
    kTrackDataFilesNFolders = 4,
    kTrackDataXAImage = 5,
    kTrackDataUDF = 6,
    kTrackDataSound = 7,
    kTrackDataAudioDiscSegment = 8,
    kTrackDataMediaAssetList = 20,
    kTrackDataMergeMacDiskWithISO = 21,
};

// The source of one track's sectors: files and folders built into a volume, an image file, a volume.
// The base holds what every kind shares; a kind that has no sectors of its own answers 0 for its size.
class CTrackData : public CRecordableTrackData {
public:
    CTrackData() = default;
    CTrackData(const CTrackData&) = delete;
    CTrackData& operator=(const CTrackData&) = delete;
    ~CTrackData() override = default;

    // The code the project file stores for this kind.
    virtual int16_t GetTypeCode() const { return kTrackDataNone; }

    // ---- size and sectors
    // Exact once PrepareToWrite has run.
    int64_t GetNumSectors() override { return 0; }
    int32_t GetSectorSize() override { return 2048; }
    // Reads `count` sectors from track sector `first`; throws on failure, never making data up. The base
    // has no sectors and fails with kErrUnimplemented.
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;

    // ---- writing
    void PrepareToWrite(CProgressIndicator* progress) override;
    virtual void PrepareToCheckSpeed(CProgressIndicator* /*progress*/) {}
    // Whether the data must be copied to a hard-disk cache before writing (false unless a kind asks).
    bool RequiresHardDiskCache() override { return fRequiresHardDiskCache; }
    void SetRequiresHardDiskCache(bool cache) { fRequiresHardDiskCache = cache; }

    // ---- files
    // Adds or uses a file or folder; a null file asks the user, which needs the window layer: the base
    // answers kErrUnimplemented.
    virtual void UseFSSpec(const TFSSpec* file, void* which);
    // True when the data reads that file.
    bool RequiresFSSpec(const TFSSpec& /*file*/) override { return false; }
    // The file the data reads; false when it has none.
    virtual bool GetFSSpec(TFSSpec& /*file*/) { return false; }
    virtual void SaveImageFileConfiguration(CVeskoSaver& /*saver*/) {}

    // ---- description
    virtual void GetDescription(TCFString& title, TCFString& detail, TCFString* more);
    virtual void CacheDescription() {}
    virtual TCFString GetTitle() { return fTitle; }
    virtual void SetTrackTitle(const TCFString* title);
    // CD-Text of the track: 0 title, 1 performer; empty when none.
    virtual TCFString GetCDTextInfo(int32_t item);
    virtual void SetCDTextInfo(int32_t item, const TCFString& text);
    // Non-zero for data read from an audio CD.
    virtual uint32_t GetDiscID() { return 0; }

    // ---- pauses, in sectors (150 = two seconds)
    int32_t GetTrackPause() override { return fPause; }
    virtual void SetTrackPause(int32_t sectors) { fPause = sectors; }
    virtual void SplitPauses(int32_t pregap, int32_t postgap);
    // Sectors of silence before and after the sound, from the track's offsets; data without sound
    // ignores them.
    virtual void SetOffsets(uint16_t /*start*/, uint16_t /*end*/) {}
    int32_t GetPostgap() const { return fPostgap; }

    // ---- state
    // Whether the data changed since it was saved.
    // Kinds that count their edits themselves answer from their counts.
    virtual bool WasChanged() const { return fChanged; }
    void SetChanged(bool changed) { fChanged = changed; }
    virtual void RestoreChangedFlag(bool changed) { fChanged = changed; }
    // Cleared when the source is not present; a cleared flag disables disc-at-once.
    bool IsAvailable() const { return fAvailable; }
    void SetAvailable(bool available) { fAvailable = available; }

    // ---- project file: the track's configuration record under id `id`; Open answers whether it found
    // a usable record.
    virtual void Save(CVeskoSaver& saver, int16_t id);
    virtual bool Open(CVeskoSaver& saver, int16_t id);

protected:
    bool fChanged = false;
    bool fRequiresHardDiskCache = false;
    bool fAvailable = true;
    int32_t fPause = 0;
    int32_t fPostgap = 0;
    TCFString fTitle;
    TCFString fCDText[2];
};
