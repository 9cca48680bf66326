#pragma once

#include "disc/CTrackData.h"

#include <cstdint>
#include <memory>

class CReader;

// What a look at an image file found.
struct tImageKind {
    int64_t imageSize = 0;  // bytes
    int32_t sectorSize = 2048;
    bool hasISO9660 = false;
    bool hasUDF = false;
    bool hasMac = false;  // an HFS, HFS+ or UFS volume
    uint32_t kind = 0;    // a four-character code
    TCFString volumeName;
};

// Recognises a plain image of 2,048-byte sectors holding an ISO 9660, a UDF or a Mac volume; false for
// anything else. Reads the file; never writes it.
bool DetectPlainDiscImage(const TFSSpec& file, tImageKind& kind);

// An image file as a track's source, read through an image file reader.
class CDataImage : public CTrackData {
public:
    CDataImage();
    ~CDataImage() override;

    int16_t GetTypeCode() const override { return kTrackDataImage; }

    // The image's sectors in the current sector size; 0 without a reader.
    int64_t GetNumSectors() override;
    int32_t GetSectorSize() override { return fSectorSize; }
    uint8_t GetMode() override { return fMode; }
    void SetSectorSize(int16_t size, uint8_t mode);
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    void ReadSectorRange(char* buffer, int32_t count, int32_t first);

    void PrepareToWrite(CProgressIndicator* progress) override;
    void PrepareToCheckSpeed(CProgressIndicator* /*progress*/) override {}
    void DoneWriting() override;

    // Opens the image file as the source; throws kErrNotADiscImage for a file that is not a usable image.
    // A null file asks the user (the window layer's): kErrUnimplemented until then.
    void UseFSSpec(const TFSSpec* file, void* which) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    bool GetFSSpec(TFSSpec& file) override;
    void GetDescription(TCFString& name, TCFString& detail, TCFString* more) override;
    const tImageKind& GetImageKind() const { return fKind; }

    // The 240-byte configuration record: a file-reference index and the image description.
    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;

private:
    std::unique_ptr<CReader> fReader;
    TFSSpec fFile;
    bool fHasFile = false;
    tImageKind fKind;
    int32_t fSectorSize = 2048;
    uint8_t fMode = 1;
};
