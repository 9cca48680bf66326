#pragma once

#include "disc/CTrackData.h"

#include <cstdint>

// A Mac volume copied as a track. The product never creates one; it keeps the options the volume dialog
// edits and says that it cannot be written here.
class CDataHFSVolume : public CTrackData {
public:
    int16_t GetTypeCode() const override { return kTrackDataHFSVolume; }

    uint8_t GetOptimizeOption() const { return fOptimize; }
    void SetOptimizeOption(uint8_t optimize) { fOptimize = optimize; }
    uint8_t GetDontCopyFreeSpace() const { return fDontCopyFreeSpace; }
    void SetDontCopyFreeSpace(uint8_t dont) { fDontCopyFreeSpace = dont; }
    uint8_t GetBootable() const { return fBootable; }
    // kErrParam unless the volume can be bootable.
    void SetBootable(uint8_t bootable);
    uint8_t GetCanBeBootable() const { return fCanBeBootable; }
    void SetCanBeBootable(uint8_t can);
    const TCFString& GetAutoStartFile() const { return fAutoStart; }
    void SetAutoStartFile(const TCFString& name) { fAutoStart = name; }

    // Copying a Mac volume is not available: kErrUnimplemented.
    void PrepareToWrite(CProgressIndicator* progress) override;

    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;

private:
    uint8_t fOptimize = 0;
    uint8_t fDontCopyFreeSpace = 0;
    uint8_t fBootable = 0;
    uint8_t fCanBeBootable = 0;
    TCFString fAutoStart;
};

// A Mode 2 image track (raw XA sectors from a file). The product never creates one; it keeps its file and
// block size, and refuses to be written.
class CDataXAImage : public CTrackData {
public:
    int16_t GetTypeCode() const override { return kTrackDataXAImage; }
    int32_t GetSectorSize() override { return fBlockSize; }
    uint8_t GetMode() override { return 2; }
    void SetBlockSize(int32_t size) { fBlockSize = size; }
    // The file's whole blocks; 0 without a file.
    int64_t GetNumSectors() override;
    // The title, else the file's name.
    void GetDescription(TCFString& title, TCFString& detail, TCFString* more) override;

    // Takes the file as the track's source; a null file asks the user: kErrUnimplemented until the window
    // layer provides it.
    void UseFSSpec(const TFSSpec* file, void* which) override;
    bool GetFSSpec(TFSSpec& file) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    // The window layer's questions: false (nothing chosen) and kErrUnimplemented until it exists.
    bool AskChooseAnyFile(TFSSpec& file);
    int32_t DoBlockSizeDLOG();
    void PrepareToWrite(CProgressIndicator* progress) override;

    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;

private:
    TFSSpec fFile;
    bool fHasFile = false;
    int64_t fBytes = 0;
    int32_t fBlockSize = 2336;
};
