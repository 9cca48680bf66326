#pragma once

#include "audio/items/CStoredFramesSource.h"
#include "core/types/AliasRecord.h"

#include <array>
#include <memory>
#include <optional>

class CBigFile;

// A split-stereo pair as one stereo source: two mono files of the same format, the left one's samples
// first in each frame. The classes differ in how they read the two files' descriptions.
class CSplitSoundItem : public CStoredFramesSource {
public:
    // Each read passes through a buffer of this many bytes of the item's own.
    static constexpr int32_t kScratchBytes = 4096;

    ~CSplitSoundItem() override;

    bool RequiresFSSpec(const TFSSpec& file) const override;
    // The later of the two files' modification times.
    uint32_t GetTimeStamp() const override;
    // Both files, both forks.
    int64_t GetFileLength() const override;
    void CloseSoundItemFiles() override;

    // The name the two files share, without the channel suffix and the extension.
    TCFString GetFileName() const override;
    virtual void UpdateSoundFilesInfo() { UpdateSoundFileInfo(); }
    virtual TCFString GetArtist() const { return fArtist; }

    // Interleaves two channels of `frames` samples of `sampleSize` bytes, from the last frame back (so
    // `out` may hold the left channel at its start).
    static void InterleaveBuffer2(void* out, const void* left, const void* right, int32_t frames,
                                  int32_t sampleSize);

protected:
    // Finds the pair, opens both files and reads the texts of `file`; the descriptions are read by the
    // class's constructor, by `describe` unless the class reads them otherwise. No partner, or two files
    // of different lengths: the user is told, then 1.
    CSplitSoundItem(const Kind& kind, DescribeSoundFile describe, const TFSSpec& file, int32_t index);
    // Both files opened anew.
    CSplitSoundItem(const CSplitSoundItem& other);

    // The pair or the region, as `describe` reads the two files.
    SoundFileLayout ReadLayout(bool update) override;
    void ReadStoredFrames(uint8_t* out, int64_t position, int32_t count) override;
    bool ReopenFiles() override;
    TFSSpec MainFile() const override;
    TCFString DescribedFileName() const override { return GetFileName(); }
    CBigFile& LeftFile() const { return *fLeft; }
    CBigFile& RightFile() const { return *fRight; }
    // The file the item was made from.
    const TFSSpec& GivenFile() const { return fGiven; }
    // The name that messages about a region pair show: the left file's without its last two characters.
    TCFString RegionPairName() const;

private:
    DescribeSoundFile fDescribe = nullptr;
    TFSSpec fGiven;
    std::unique_ptr<CBigFile> fLeft;
    int32_t fLeftID = 0;
    std::optional<FileStamp> fLeftStamp;  // the files' sizes and dates when they were closed
    std::unique_ptr<CBigFile> fRight;
    int32_t fRightID = 0;
    std::optional<FileStamp> fRightStamp;
    TCFString fArtist;
    std::array<uint8_t, kScratchBytes> fScratch{};
};

// A pair of mono AIFF files.
class CAiffSplitFile : public CSplitSoundItem {
public:
    explicit CAiffSplitFile(const TFSSpec& file);
    CAiffSplitFile(const CAiffSplitFile& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CAiffSplitFile(*this)); }
};

// One region of a pair of mono AIFF files, the same in both.
class CAiffSplitRegion : public CSplitSoundItem {
public:
    CAiffSplitRegion(const TFSSpec& file, int32_t regionIndex);
    CAiffSplitRegion(const CAiffSplitRegion& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CAiffSplitRegion(*this)); }
};

// A pair of mono WAVE files.
class CWaveSplitFile : public CSplitSoundItem {
public:
    explicit CWaveSplitFile(const TFSSpec& file);
    CWaveSplitFile(const CWaveSplitFile& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CWaveSplitFile(*this)); }
};

// One region of a pair of mono WAVE files, the same in both.
class CWaveSplitRegion : public CSplitSoundItem {
public:
    CWaveSplitRegion(const TFSSpec& file, int32_t regionIndex);
    CWaveSplitRegion(const CWaveSplitRegion& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CWaveSplitRegion(*this)); }
};

// A pair of mono Sound Designer II files.
class CSd2SplitFile : public CSplitSoundItem {
public:
    explicit CSd2SplitFile(const TFSSpec& file);
    CSd2SplitFile(const CSd2SplitFile& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CSd2SplitFile(*this)); }

protected:
    SoundFileLayout ReadLayout(bool update) override;
};

// One region of a pair of mono Sound Designer II files, by its id.
class CSd2SplitRegion : public CSplitSoundItem {
public:
    CSd2SplitRegion(const TFSSpec& file, int32_t regionID);
    CSd2SplitRegion(const CSd2SplitRegion& other) = default;
    TRackPtr<CRack> Dup() const override { return TRackPtr<CRack>(new CSd2SplitRegion(*this)); }

protected:
    SoundFileLayout ReadLayout(bool update) override;
};
