#pragma once

#include "disc/CTrackData.h"
#include "disc/UDiscImage.h"
#include "images/cd/CBinFile.h"

#include "core/types/CNavigationFilter.h"

#include <functional>
#include <memory>

// The chooser of a bin/cue image shows a .cue file with its data file, or a .bin or .img file with its
// cue sheet.
class CBinCueFilter : public CNavigationFilter {
public:
    bool FileAccepted(const TFSSpec& file, const FInfo& finderInfo) override;
};

// One track of a cue/bin or Nero image as the data of a Mode 2 track of a CD-ROM: its sectors are read
// from the image file and converted from the stored layout to the one the track is written with.
class CDataBinCue : public CTrackData {
public:
    CDataBinCue() = default;
    ~CDataBinCue() override;

    int16_t GetTypeCode() const override { return kTrackDataXAImage; }
    uint8_t GetMode() override { return 2; }

    // Asks the user for the image through the chooser that the window layer installs (kErrUnimplemented
    // without one); cancelling throws LException 1.
    void SelectData();
    // Answers false when the user cancels; the filter decides what the chooser offers.
    using ImageChooser = std::function<bool(TFSSpec& chosen, CNavigationFilter& filter)>;
    static void SetImageChooser(ImageChooser chooser);
    // `track` is the track number carried in the pointer; one outside the image means track 1. A file
    // that is no multi-track image throws kErrNotADiscImage and keeps the data as it was.
    void UseFSSpec(const TFSSpec* file, void* track) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    bool GetFSSpec(TFSSpec& file) override;

    int64_t GetNumSectors() override;
    int32_t GetSectorSize() override;
    // kErrParam when the stored layout cannot be written as the track's sectors.
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    void GetDescription(TCFString& name, TCFString& text, TCFString* detail) override;

    bool HasPregapData() const { return fAllowPregap && fTrack && fTrack->HasPregapData(); }
    void SetAllowPregapData(bool allow) { fAllowPregap = allow; }
    const tDiscImageDescription& Description() const { return fDescription; }

    // Nothing of it is kept in a project.
    void Save(CVeskoSaver& saver, int16_t id) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;

private:
    void DescribeTrack();

    tDiscImageDescription fDescription;
    std::unique_ptr<CBinFile> fTrack;
    TFSSpec fFile;
    bool fAllowPregap = true;
};
