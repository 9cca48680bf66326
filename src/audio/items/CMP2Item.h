#pragma once

#include "audio/files/CMP2Decoder.h"
#include "audio/items/CFileItemSource.h"

#include <memory>

class CMP2File;

// An MPEG audio file of Layer I or II as a sound item's source: 16-bit stereo in the machine's byte
// order at the stream's rate (a single channel on both), decoded frame by frame through the file's
// reader. Such files carry no titles: the item is named after its file.
class CMP2Item : public CFileItemSource {
public:
    // A file shorter than the 16 KiB that show it is one, or one that does not start with frames: -208.
    explicit CMP2Item(const TFSSpec& file);
    CMP2Item(const CMP2Item& other);
    ~CMP2Item() override;

    // Whether the file starts with frames of Layer I or II, nothing but frames for its first 16 KiB.
    // Never throws.
    static bool IsValidMP2File(const TFSSpec& file, MP2Info* info);

    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CMP2Item(*this)); }

    // Always the count asked for: frames past the end are silence.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override;
    TCFString GetItemName() const override { return FileNameWithoutSuffix(); }
    // The name and the kind, with the layer.
    void GetDescription(TCFString& name, TCFString& kind) const override;

    const MP2Info& GetInfo() const { return fInfo; }

private:
    static constexpr int32_t kBytesPerFrame = 4;

    void OpenMP2File();

    MP2Info fInfo;
    std::unique_ptr<CMP2File> fReader;
    int64_t fPosition = 0;
};
