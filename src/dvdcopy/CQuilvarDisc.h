#pragma once

// The disc objects of the copy. CQuilvarDisc is a copy written to a DVD or, through the image
// recorder, to a disc image: it picks the target size from the recorder and its medium, runs the
// transcoder into a temporary folder when the source does not fit as it is, and lays the VIDEO_TS folder
// out as a UDF bridge volume. CQuilvarDeviceDisc carries a device export's job and titles.

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "disc/CDVDDisc.h"
#include "disc/CTrackData.h"
#include "dvdcopy/CQuilvarCache.h"
#include "platform/scsi/TDriver.h"

#include <cstdint>
#include <memory>

class CISOBuilder;
class CProgressIndicator;

// Results of the disc objects.
constexpr int32_t kErrNoUsableDVDMedium = -1111111;
// The share of the source's video below which the window promises no fit before the engine has
// measured the shrink; the write itself goes as far as the engine's measure allows.
extern double gMaxVideoCompressionRatio;
// Whether `target` sectors are too few for a copy of `source` sectors, `audio` of them sound, beside
// `fixed` sectors that do not shrink either: the video would have to keep less than that share.
bool BelowStrongestShrink(int64_t target, int64_t fixed, int64_t audio, int64_t source);

// Messages of the copy's list that the disc posts.
constexpr int16_t kMessageScratchUnreadable = 94;
constexpr int16_t kMessageNoUsableMedium = 127;
constexpr int16_t kMessageResultTooLarge = 170;
constexpr int16_t kMessageDiscSizeUnknown = 171;
// ^0 an item beside VIDEO_TS, from the source's folder; ^1 why the copy cannot hold it, one of the reasons
// after it (the first with ^0 the system's words).
constexpr int16_t kMessageContentLeftOut = 185;
constexpr int16_t kMessageContentUnreadable = 186;
constexpr int16_t kMessageContentDanglingLink = 187;
constexpr int16_t kMessageContentLinkLoop = 188;
constexpr int16_t kMessageContentSpecialFile = 189;
constexpr int16_t kMessageContentNotPlaced = 190;
constexpr int16_t kMessageContentNotUTF8 = 191;
constexpr int16_t kMessageDefaultDiscName = 100;  // of the disc-names list

// Image sizes the copy offers.
constexpr int64_t kUncompressedImageBytes = 4096000000000;
constexpr int64_t kTwoLayerImageBytes = 8437760000;
constexpr int64_t kTwoLayerPrecacheThreshold = 4679520256;
constexpr int64_t kTwoLayerDVDMinusRCapSectors = 3670016;
// The room the temporary folder offers beyond the video's.
constexpr int64_t kTempFolderMarginBytes = 157286400;
// What several sources need beyond their sizes.
constexpr int32_t kCompilationOverheadSectors = 25000;

class CQuilvarBaseDisc {
public:
    explicit CQuilvarBaseDisc(bool deviceExport) : fDetails(deviceExport) {}
    virtual ~CQuilvarBaseDisc() = default;

    virtual void SetQuilvarDetails(const CQuilvarDetails& details, QuilvarAnalyzer* analyzer);
    virtual void SetCachedDriver(const TDriver& driver) = 0;
    virtual int32_t CountDVDROMContentSectors(const TFSSpec&) { return 0; }
    virtual TCFString GetQuilvarDiscName() { return TCFString(); }
    virtual void SetQuilvarDiscName(const TCFString&) {}
    virtual TCFString DetermineDiscNameVirtual(const TFSSpec& source);

    const CQuilvarDetails& GetQuilvarDetails() const { return fDetails; }

    static constexpr int32_t kMaxDiscNameLength = 31;
    // Upper-case letters and digits, "_" for anything else, at most 31; "DVD_VIDEO" for a name without
    // letters or digits, or of digits and hyphens only.
    static TCFString FilterDiscName(const TCFString& name);
    // The name of the source, or of the folder that holds it when it is the VIDEO_TS folder.
    static TCFString DetermineDiscName(const TFSSpec& source);

protected:
    CQuilvarDetails fDetails;
};

// Stands in the disc's track list until a build: it reports the sources' size and has no sectors.
class CQuilvarTempTrackData : public CTrackData {
public:
    int64_t GetNumSectors() override { return fSize / 2048; }
    int32_t GetSectorSize() override { return 2048; }
    void UseFSSpec(const TFSSpec*, void*) override {}
    bool RequiresFSSpec(const TFSSpec&) override { return false; }
    void SetSize(int64_t bytes) { fSize = bytes; }

private:
    int64_t fSize = 0;
};

class CQuilvarDisc : public CDVDDisc, public CQuilvarBaseDisc {
public:
    explicit CQuilvarDisc(int32_t discType);
    ~CQuilvarDisc() override;

    void SetQuilvarDetails(const CQuilvarDetails& details, QuilvarAnalyzer* analyzer) override;
    // Builds the copy at once when the source disc sits in the recorder itself; true when it did.
    bool PrecacheTime(CProgressIndicator* progress) override;
    bool ReadsFromDrive(const DeviceRef& device) override;
    void SetCachedDriver(const TDriver& driver) override { fSourceDrive = driver; }
    TCFString GetQuilvarDiscName() override { return GetDiscName(); }
    void SetQuilvarDiscName(const TCFString& name) override { SetDiscName(FilterDiscName(name)); }
    TCFString DetermineDiscNameVirtual(const TFSSpec& source) override;
    int32_t CountDVDROMContentSectors(const TFSSpec& source) override;
    // The sectors of the copy's volume that are not VIDEO_TS's files, the DVD-ROM content among them
    // when the job takes it: what no shrink makes smaller, and what a target gives the video less of.
    int32_t CountFixedSectors();

    CTrack* CreateNewDataTrack() override;
    void PrepareToWrite(CProgressIndicator* progress) override;
    void DoneWriting() override;
    void EncodeAndBuild(CProgressIndicator* progress) override;
    // 1 when the copy can be written on the current recorder's medium, 0 when not (reported with
    // `report`).
    int32_t CheckDiscSize(bool report) override;
    void GetDataDescription(TCFString& name, TCFString& text, TCFString* extra) override;
    bool IsReadyToWrite() override { return fDetails.SourceCount() > 0; }

    // The volume of everything on the source but VIDEO_TS; `sectors`, when given, gets its size.
    CTrack* CreateBaseTrack(const TFSSpec& source, CISOBuilder*& builder, int32_t* sectors);
    CTrack* CreateUncompressedTrack(const TFSSpec& source, int32_t* baseSectors, int32_t* totalSectors);
    int32_t CountExactSectors(const TFSSpec& source);
    TFSSpec CreateTempFolder(int64_t size);
    void BuildBuilder(CProgressIndicator* progress, const CQuilvarTargetSize& target, bool precache);
    bool ShouldEncode();
    void CleanupState();
    // Whether the copy takes the files beside the source's VIDEO_TS folder.
    bool KeepsDVDROMContent() const;
    // Fails the build, naming the item, when the copy would lack one of those files.
    void CheckDVDROMContent(const TFSSpec& source);

    // Writes the built copy as the folder `destination` (its VIDEO_TS folder and whatever else the disc
    // would hold), replacing a folder there only once the new one is whole. Runs on the write thread
    // after EncodeAndBuild.
    void WriteAsFolder(const std::string& destination, CProgressIndicator& progress);
    // Why `destination` cannot receive the copy as a folder: it is, holds or lies in a source. Empty when
    // it can.
    TCFString RefuseFolderDestination(const std::string& destination) const;

    bool IsBuilt() const { return fBuilt; }
    const TFSSpec& GetTempFolder() const { return fTempFolder; }
    const CQuilvarTargetSize& GetPromptedImageSize() const { return fPromptedImageSize; }
    void SetImageSizeToReuse(const CQuilvarTargetSize& size) { fImageSizeToReuse = size; }

    // Removes the temporary folders that ended runs left behind.
    static void CleanTempItems();

private:
    struct VolumeMeasure {
        int64_t fixed = 0;  // as CountFixedSectors
        int64_t exact = 0;  // of the volume with the source's VIDEO_TS as it is
    };
    VolumeMeasure MeasureVolume();
    // The target of a build on the current recorder.
    CQuilvarTargetSize ChooseTarget();
    // The sheet's answer to the size question of an image or a pre-cache.
    CQuilvarTargetSize AskImageSize();
    // A target that the copy's video may not fit, and what does not shrink of it, in sectors.
    struct FloorRefusal {
        int64_t target = 0;
        int64_t fixed = 0;  // the volume's own
        int64_t audio = 0;
    };
    // Tells that the copy needs `converterRoom` sectors for its video beside the fixed ones, more than
    // the target holds (0: the volume alone takes the target), and ends quietly.
    [[noreturn]] void RefuseBelowFloor(int64_t converterRoom, const FloorRefusal& refusal);
    void ConvertIntoTempFolder(CProgressIndicator* progress, const CQuilvarTargetSize& room,
                               const QuilvarSettings& settings);
    void PlaceVolume(const TFSSpec& source, const TFSSpec& videoTS, int64_t targetSectors);
    bool IsTempTrackInPlace() const;

    CQuilvarDetails fLastBuild{false};
    bool fBuilt = false;
    TFSSpec fTempFolder;
    std::unique_ptr<CCDROMTrack> fTempTrackOwned;  // while the temporary track is out of the disc
    CCDROMTrack* fTempTrack = nullptr;
    CQuilvarTempTrackData* fTempTrackData = nullptr;
    TDriver fSourceDrive;
    QuilvarAnalyzer* fAnalyzer = nullptr;
    CQuilvarTargetSize fPromptedImageSize;
    CQuilvarTargetSize fImageSizeToReuse;
};

class CQuilvarDeviceDisc : public CDisc, public CQuilvarBaseDisc {
public:
    explicit CQuilvarDeviceDisc(int32_t discType);

    void SetQuilvarDetails(const CQuilvarDetails& details, QuilvarAnalyzer* analyzer) override;
    void SetCachedDriver(const TDriver&) override {}
    virtual bool HasData() const { return fSelectedTitles.Count() > 0; }
    int32_t CountDVDROMContentSectors(const TFSSpec&) override { return 0; }
    virtual void SetEstimatedSize(int64_t bytes) { fEstimatedSize = bytes; }
    TCFString GetQuilvarDiscName() override { return GetDiscName(); }
    void SetQuilvarDiscName(const TCFString& name) override { SetDiscName(name); }
    CTrack* CreateNewDataTrack() override { return nullptr; }
    int64_t CalcDiscSize(bool, bool) override { return fEstimatedSize / 2048; }

    // Entry n of the selected titles: its source, its title's number and its first audio stream
    // (0-based; 0 without audio). kErrAssertion outside the list.
    void GetTitleInfo(int n, int& disc, int& titleNumber, int& audio) const;
    const QuilvarSelectedTitleList& GetSelectedTitles() const { return fSelectedTitles; }

private:
    QuilvarSelectedTitleList fSelectedTitles;
    int64_t fEstimatedSize = 0;
};

// The disc of a DVD-copy type: a device disc for the export types, a copy for the others; null for
// other types.
CDisc* NewQuilvarDisc(int16_t discType);
// Makes the disc factory build the copy's disc kinds; the application calls it at start-up.
void InstallQuilvarDiscs();
