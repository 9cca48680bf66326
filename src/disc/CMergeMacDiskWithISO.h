#pragma once

#include "disc/CTrackData.h"

#include <memory>

class CDataImage;
class CMergedImageTrackData;

// The track of a merged disc: an ISO 9660 image and a Mac disk image (HFS, HFS+ or UFS) read as one
// track, the ISO image's sectors first, with an Apple partition map pointing at the Mac volume laid over
// the start. Nothing is copied ahead of writing: the sectors are assembled as the recorder pulls them.
class CMergeMacDiskWithISO : public CTrackData {
public:
    CMergeMacDiskWithISO();
    ~CMergeMacDiskWithISO() override;

    int16_t GetTypeCode() const override { return kTrackDataMergeMacDiskWithISO; }

    // `which` not null chooses the Mac image, null the ISO image. A file that is not a usable image
    // throws and empties that source; no file empties it.
    void UseFSSpec(const TFSSpec* file, void* which) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    int64_t GetNumSectors() override;
    int32_t GetSectorSize() override;
    uint8_t GetMode() override;
    // Name "Mac/ISO"; the detail is the ISO image's.
    void GetDescription(TCFString& name, TCFString& detail, TCFString* more) override;

    // Builds the partition map from the Mac image; kErrParam for a Mac image we cannot merge (a map
    // needing more than 16 sectors, a PC-formatted image) and kErrFileNotOpen for a missing source.
    void PrepareToWrite(CProgressIndicator* progress) override;
    void PrepareToCheckSpeed(CProgressIndicator* progress) override;
    void DoneWriting() override;
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;

    // The Mac image under record id + 1000, the ISO image under id + 2000.
    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;
    void SaveImageFileConfiguration(CVeskoSaver& saver) override;

    void GetMacDescription(TCFString& name, TCFString& detail, TCFString* more);
    void GetISODescription(TCFString& name, TCFString& detail, TCFString* more);
    // The size of both images together, in words.
    void GetTotalSize(TCFString& text);
    void RestoreImagesChangedFlag(bool changed);
    bool GetMacFSSpec(TFSSpec& file);
    bool GetISOFSSpec(TFSSpec& file);

    CDataImage& MacImage() const { return *fMac; }
    CDataImage& ISOImage() const { return *fISO; }
    // Leading track sectors that carry the map; 0 outside a write.
    int32_t GetMapSectorCount() const;

private:
    std::unique_ptr<CDataImage> fMac;
    std::unique_ptr<CDataImage> fISO;
    std::unique_ptr<CMergedImageTrackData> fMerged;
};
