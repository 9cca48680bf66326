#pragma once

#include "audio/items/CStoredFramesSource.h"
#include "core/types/AliasRecord.h"

#include <memory>
#include <optional>

class CBigFile;

// A source that reads its frames as they are stored in one AIFF, WAVE or Sound Designer II file, the
// whole of it or one region. The classes differ in how they read the file's description.
class CSimpleSoundItem : public CStoredFramesSource {
public:
    ~CSimpleSoundItem() override;

    TCFString GetSourceArtist() const override { return fArtist; }
    TCFString GetSourceTitle() const override { return Title(); }
    TCFString GetSourceAlbum() const override { return fAlbum; }
    bool RequiresFSSpec(const TFSSpec& file) const override;
    uint32_t GetTimeStamp() const override;
    int64_t GetFileLength() const override;
    void CloseSoundItemFiles() override;

    TCFString GetFileName() const override;

protected:
    // Opens the file and reads its texts; the description is read by the class's constructor, by
    // `describe` unless the class reads it otherwise.
    CSimpleSoundItem(const Kind& kind, DescribeSoundFile describe, const TFSSpec& file, int32_t index);
    // The same file opened anew.
    CSimpleSoundItem(const CSimpleSoundItem& other);

    // The whole file or the region, as `describe` reads the file.
    SoundFileLayout ReadLayout(bool update) override;
    void ReadStoredFrames(uint8_t* out, int64_t position, int32_t count) override;
    bool ReopenFiles() override;
    TFSSpec MainFile() const override;
    TCFString DescribedFileName() const override { return GetFileName().RemoveSuffix(); }
    CBigFile& File() const { return *fFile; }

private:
    DescribeSoundFile fDescribe = nullptr;
    std::unique_ptr<CBigFile> fFile;
    int32_t fFileID = 0;
    std::optional<FileStamp> fFileStamp;  // the file's size and date when it was closed
    TCFString fArtist;
    TCFString fAlbum;
};

// A number with one decimal, as gain displays show it: tenths rounded half to even, "-0.5", "12.3", "0.0".
TCFString DoubleToString00x0(double value);
