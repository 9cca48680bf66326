#pragma once

#include "audio/items/CSoundItemSource.h"
#include "audio/items/SoundFileLayout.h"

// The entries of the kinds list that file-based sources show beside their names.
enum SoundFileItemKinds : int16_t {
    kAiffFileKind = 6,
    kSd2FileKind = 7,
    kSd2RegionKind = 8,  // each region kind is followed by "of" and the file's name
    kWaveFileKind = 10,
    kSd2SplitFileKind = 11,
    kSd2SplitRegionKind = 12,
    kRegionOfKind = 16,
    kRegionOfPairKind = 17,
    kAiffSplitFileKind = 21,
    kWaveSplitFileKind = 22,
    kAiffRegionKind = 23,
    kAiffSplitRegionKind = 24,
    kWaveRegionKind = 26,
    kWaveSplitRegionKind = 27,
};

// A source that delivers frames as its files store them, the whole of the files or one region: what
// the items of single files and of split-stereo pairs share. Each class reads its files' description
// its own way; the layout it gives is put in place whole, so that a description that cannot be read
// leaves the item as it was.
class CStoredFramesSource : public CSoundItemSource {
public:
    // Which source a class is, and what it shows as its kind.
    struct Kind {
        SoundItemType type = kAiffFileType;
        int16_t detail = kAiffFileKind;
        bool region = false;
    };

    // Frames from `position` (kCurrentPosition: where the last read ended; the start once the
    // description was read). Past the end: -50. An item whose changed files can no longer be described
    // reads nothing until they can: -43.
    int32_t Read(void* buffer, int32_t frames, int64_t position) override;
    int64_t GetFrameCount() const override { return fLayout.frameCount; }
    // A region's name; else the title, or the file's name without its suffix.
    TCFString GetItemName() const override;
    void GetDescription(TCFString& name, TCFString& detail) const override;
    CSoundItemSpec GetSoundItemSpec() const override
    {
        return CSoundItemSpec(MainFile(), fKind.region ? fIndex : 0);
    }
    // Reopens the files and reads the description again when they changed meanwhile (true then).
    bool ReopenSoundItemFiles() override;
    bool GetMarkers(std::vector<QelMarkerRec>& markers) const override;
    void UpdateSoundFileInfo() override;

    virtual TCFString GetFileName() const = 0;
    void SetRegionTitle(const TCFString& name) { fRegionName = name; }
    int32_t GetRegionIndex() const { return fIndex; }
    bool IsRegion() const { return fKind.region; }

protected:
    // `regionOf` is the kind entry that joins a region's kind to its file's name.
    CStoredFramesSource(const Kind& kind, int32_t index, int16_t regionOf);
    // The same stretch of the same files, without markers or texts.
    CStoredFramesSource(const CStoredFramesSource& other);

    // The layout the files' description gives now; `update` when they changed since.
    virtual SoundFileLayout ReadLayout(bool update) = 0;
    // `count` frames at `position`, which lie within the item.
    virtual void ReadStoredFrames(uint8_t* out, int64_t position, int32_t count) = 0;
    // Opens the files again, finding them when they were moved; true when they were.
    virtual bool ReopenFiles() = 0;
    // The file a spec names: the item's file, the left file of a pair.
    virtual TFSSpec MainFile() const = 0;
    // The name of the file shown in a region's kind.
    virtual TCFString DescribedFileName() const = 0;

    // Reads the description and puts it in place.
    void Describe(bool update);
    const SoundFileLayout& Layout() const { return fLayout; }
    void SetTitle(const TCFString& title) { fTitle = title; }
    const TCFString& Title() const { return fTitle; }

    // The modification time and type code as last seen.
    uint32_t fTimeStamp = 0;
    uint32_t fFileType = 0;

private:
    Kind fKind;
    int16_t fRegionOf = kRegionOfKind;
    int32_t fIndex = 0;
    TCFString fTitle;
    SoundFileLayout fLayout;  // its markers are the item's
    TCFString fRegionName;
    int64_t fPosition = 0;  // where the next read at the current position starts
    bool fOffline = false;  // the files changed into something no longer described
};
