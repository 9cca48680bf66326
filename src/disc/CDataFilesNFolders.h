#pragma once

#include "disc/CTrackData.h"

#include <functional>
#include <memory>
#include <vector>

class CISOBuilder;
class CISODir;

// Track data of a volume built from files and folders. It holds its builder; PrepareToWrite lays the
// volume out, after which GetNumSectors is exact, and the volume streams through the builder.
class CDataFilesNFolders : public CTrackData {
public:
    // The file system of the volume: the builder's file-system type (0 ISO 9660, else an HFS kind).
    explicit CDataFilesNFolders(int16_t fileSystem = 0);
    ~CDataFilesNFolders() override;

    int16_t GetTypeCode() const override { return kTrackDataFilesNFolders; }

    CISOBuilder* GetBuilder() const { return fBuilder.get(); }
    CBuilder* GetVolumeBuilder() override;
    int64_t GetLayerBreak() override;

    int64_t GetNumSectors() override;
    int32_t GetSectorSize() override { return 2048; }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    void PrepareToWrite(CProgressIndicator* progress) override;
    void PrepareToWriteAgain(CProgressIndicator* progress) override;
    void DoneWriting() override;

    // Adds a file or folder (with its contents) to the volume's root. A null file asks the user, which
    // the window layer provides: kErrUnimplemented until then. Throws the builder's result code.
    void UseFSSpec(const TFSSpec* file, void* which) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    void GetDescription(TCFString& title, TCFString& detail, TCFString* more) override;

    bool IsHybrid() const;
    void SetIsHybrid(bool hybrid);
    bool IsPhotoDisc() const;
    void SetIsPhotoDisc(bool photo);

    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;

protected:
    explicit CDataFilesNFolders(std::unique_ptr<CISOBuilder> builder);

    std::unique_ptr<CISOBuilder> fBuilder;
    bool fHybrid = false;
    bool fPhotoDisc = false;
    uint32_t fPreparedWriteCount = 0;
    bool fPrepared = false;
};

// An ISO 9660 (with Joliet) volume of files and folders.
class CDataISO9660 : public CDataFilesNFolders {
public:
    CDataISO9660();
    int16_t GetTypeCode() const override { return kTrackDataISO9660; }
    // The window layer's dialog that edits the volume's builder: 0 when the user ended it with OK, 1 when
    // cancelled. Without one installed, DoSelectDLOG answers kErrUnimplemented.
    using SelectDialog = std::function<int32_t(CISOBuilder& builder)>;
    static void SetSelectDialog(SelectDialog dialog);
    int32_t DoSelectDLOG();
    void UseFSSpec(const TFSSpec* file, void* which) override;
};

// A UDF 1.02 volume with an ISO 9660 bridge over the same extents; on a DVD-Video disc the VIDEO_TS folder
// lies where its IFOs say.
class CDataUDF : public CDataFilesNFolders {
public:
    CDataUDF();
    int16_t GetTypeCode() const override { return kTrackDataUDF; }
    // The sectors of the medium's first layer (0 for a single-layer medium), for the layer break of a
    // DVD-Video volume. Without one set, PrepareToWrite takes it from the current recorder's medium.
    void SetLayer0Capacity(int64_t sectors) { fLayer0Capacity = sectors; }
    // The first layer of a medium of that type (an EMediaType) for a volume of `sectors`: 0 when the
    // volume fits on one layer or the medium has one.
    static int64_t Layer0CapacityFor(uint8_t mediaType, int64_t sectors);
    void PrepareToWrite(CProgressIndicator* progress) override;

private:
    int64_t fLayer0Capacity = 0;
};
