#pragma once

#include "core/types/CCollaborator.h"
#include "core/types/CFTypes.h"
#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "media/convert/CChapterMarkersImporter.h"
#include "media/convert/CClosedCaptionImporter.h"
#include "media/convert/IMediaConverterAsset.h"
#include "media/convert/settings/TMediaSettings.h"

#include <QImage>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

class CFileInfo;
class CITunesMetaData;
class CMediaConverter;
class CProgressIndicator;
class VirtualFileContents;
class TMediaAssetCell;

// The kinds of asset, as a project stores them under "asset type".
enum MediaAssetType : int32_t {
    kMediaAssetVideo = 1,
    kMediaAssetMPEG = 2,
    kMediaAssetPicture = 3,
    kMediaAssetSlideshow = 4,
    kMediaAssetCamcorder = 5,
    kMediaAssetStillCamera = 6,
    kMediaAssetSoundFile = 7,
    kMediaAssetMusicFolder = 8,
};

// Broadcast by an asset to the lists that hold it when anything a project keeps of it changed.
constexpr int32_t kMediaAssetChanged = platform::FourCharCode("Ass!");
// The most virtual files one asset hands to the disc builder.
constexpr int32_t kMaxVirtualFiles = 13;
// Pass-through codes: not looked at yet, cannot be passed through; the rest name a disc kind.
constexpr int32_t kPassThruUnknown = 0;
constexpr int32_t kPassThruImpossible = 1;
constexpr int32_t kPassThruVCDPAL = 2;
constexpr int32_t kPassThruVCDNTSC = 3;
constexpr int32_t kPassThruSVCDPAL = 4;
constexpr int32_t kPassThruSVCDNTSC = 5;

// Keys of an asset's dictionary in a project.
namespace MediaAssetKeys {
inline constexpr char kAssetType[] = "asset type";
inline constexpr char kFile[] = "file";
inline constexpr char kAudioFile[] = "audio file";
inline constexpr char kAudioStreamIndex[] = "audio stream index";
inline constexpr char kStartTime[] = "start time";
inline constexpr char kEndTime[] = "end time";
inline constexpr char kDescriptions[] = "descriptions";
inline constexpr char kDescriptionsEdited[] = "descriptions edited";
inline constexpr char kPreviewTime[] = "preview time";
// The items of a slideshow or a music folder.
inline constexpr char kAssetList[] = "asset list";
}  // namespace MediaAssetKeys

// The export settings a DivX disc keeps with an asset: the exporter's bytes, which only it reads.
using DivXSettings = std::vector<uint8_t>;

// Texts of the asset table's summary line.
constexpr int16_t kAssetSummaryDivXList = 8127;
constexpr int16_t kAssetSummaryDivXIndex = 32;  // a DivX disc's line for an asset
// A DivX disc's line for an item it leaves off (a slideshow, a music folder, a song), and why.
constexpr int16_t kAssetSummaryNotOnDivXIndex = 61;
constexpr int16_t kAssetSummaryList = 8142;
constexpr int16_t kAssetSummaryNoFormats = 20;  // the device table's line for an asset without formats
constexpr int16_t kAssetSummaryFormat = 34;     // ^0 the video formats, ^1 the audio formats

// While set, no asset broadcasts its changes: a project being re-created is not a project being edited.
extern bool gMediaAssetListState;

// One item of a video disc project: a movie, an MPEG file, a picture, a slideshow, a sound file or a
// music folder. It keeps the source file, the time range, the three texts the asset table and the disc
// menus show, the encoding settings and the files the encoder made, and saves itself as a dictionary of
// the project. Positions and description indexes are 1-based.
class VeskoMediaAsset : public CCollaborator, public IMediaConverterAsset {
public:
    VeskoMediaAsset();
    ~VeskoMediaAsset() override;
    VeskoMediaAsset(const VeskoMediaAsset&) = delete;
    VeskoMediaAsset& operator=(const VeskoMediaAsset&) = delete;

    // The asset a saved dictionary describes, or null when it cannot be made (unknown kind, file gone);
    // `failure`, when given, gets why: -43 when its file is gone, another code when the entry is damaged.
    static std::unique_ptr<VeskoMediaAsset> CreateFromDictionary(CFDictionaryRef dictionary,
                                                                 int32_t* failure = nullptr);

    // Life and storage.
    virtual std::unique_ptr<VeskoMediaAsset> Duplicate() const;
    virtual void InitializeWithFileInfo(CFileInfo& info) = 0;
    virtual void InitializeWithDictionary(CFDictionaryRef dictionary);
    virtual void Save(CFMutableDictionaryRef dictionary) const;

    // Source.
    virtual void SetAudioStreamIndex(int32_t index);
    virtual int32_t GetAudioStreamIndex() const;
    virtual uint32_t GetVideoFormat() const;
    virtual uint32_t GetAudioFormat() const;
    virtual void SetFileInfo(const CFileInfo* info);
    virtual void SetAudioFileInfo(const CFileInfo* info);
    const CFileInfo* GetFileInfo() const { return fFileInfo; }
    CFileInfo* GetFileInfo() { return fFileInfo; }
    // The separate audio file's description when there is one, else the file's (may be null).
    const CFileInfo* GetAudioFileInfo() const;
    CFileInfo* GetAudioFileInfo();
    bool IsMPEG4TS(uint32_t* codec) const;

    // Encoding.
    virtual bool VideoNeedsReEncoding(const TMediaSettingsVideo& settings) const;
    virtual bool AudioNeedsReEncoding(const TMediaSettingsAudio& settings) const;
    virtual int32_t GetPrepareProgress();
    virtual void PrepareEncoding(CProgressIndicator* progress, int32_t progressStart, const TCFString& text,
                                 VeskoMediaAsset* related);
    virtual void DoneEncoding();
    virtual void SetMediaConverter(std::unique_ptr<CMediaConverter> converter);
    virtual CMediaConverter* GetMediaConverter() const;
    virtual void SetVideoSettings(const TMediaSettingsVideo& settings);
    virtual TMediaSettingsVideo GetVideoSettings() const;
    virtual void SetAudioSettings(const TMediaSettingsAudio& settings);
    virtual TMediaSettingsAudio GetAudioSettings() const;
    virtual void VerifyEncodedVideoAndAudio();
    virtual bool GetEncodedVideoValid() const;
    virtual bool GetEncodedAudioValid() const;
    virtual void SetEncodedVideoSpec(const TFSSpec& file);
    virtual TFSSpec GetEncodedVideoSpec() const;
    virtual void SetEncodedAudioSpec(const TFSSpec& file);
    virtual TFSSpec GetEncodedAudioSpec() const;
    virtual void SetEncodedNVISpec(const TFSSpec& file);
    virtual TFSSpec GetEncodedNVISpec() const;
    virtual void SetEncodedNVDSpec(const TFSSpec& file);
    virtual TFSSpec GetEncodedNVDSpec() const;
    virtual bool CanBePassedThru(const TMediaSettingsSystem& settings, int64_t* size) const;
    virtual int32_t GetPassThruFormat(int64_t* size) const;
    void SetPassThruFormat(int32_t code, int64_t size);
    // DivX export settings kept with the asset (null: none). Kinds that keep none ignore them.
    virtual void SetDivXSettings(const DivXSettings* settings);
    virtual const DivXSettings* GetDivXSettings() const { return nullptr; }
    virtual void SetForceReEncoding(bool force);
    virtual bool GetForceReEncoding() const;

    // Size and time range (90 kHz ticks from the file's start; an end of 0 is the file's end).
    virtual int64_t GetEstimatedSize(TMediaSettingsSystem& settings) = 0;
    virtual int32_t GetDurationSeconds() = 0;
    virtual void SetFinalByteSize(int64_t size);
    virtual int64_t GetFinalByteSize() const;
    virtual void SetStartTime90000(int64_t time);
    virtual void SetEndTime90000(int64_t time);
    virtual int64_t GetStartTime90000() const;
    virtual int64_t GetEndTime90000() const;

    // Kind.
    int32_t GetAssetType() const { return fAssetType; }
    void SetAssetType(int32_t type) { fAssetType = type; }
    virtual bool IsMovieAsset() const;
    virtual bool IsVideoAsset() const { return fAssetType == kMediaAssetVideo; }
    virtual bool IsMPEGAsset() const { return fAssetType == kMediaAssetMPEG; }
    virtual bool IsPictureAsset() const { return fAssetType == kMediaAssetPicture; }
    virtual bool IsSlideShowAsset() const { return fAssetType == kMediaAssetSlideshow; }
    bool IsSoundFileAsset() const override { return fAssetType == kMediaAssetSoundFile; }
    virtual bool IsMusicFolderAsset() const { return fAssetType == kMediaAssetMusicFolder; }
    virtual bool IsCamcorderAsset() const { return fAssetType == kMediaAssetCamcorder; }
    virtual bool IsStillCameraAsset() const { return fAssetType == kMediaAssetStillCamera; }
    virtual bool IsKavriAsset() const { return false; }
    virtual bool IsTivoAsset() const;
    void SetIsPreviewAsset(bool preview) { fIsPreviewAsset = preview; }
    bool IsPreviewAsset() const override { return fIsPreviewAsset; }
    virtual bool HasNonGenericPreview() const { return true; }
    virtual bool CanExportAsset() const;

    // Table.
    virtual bool CanAcceptMediaBrowserSubAssets() const { return false; }
    virtual bool AssetAcceptsDrag() const;
    virtual bool AssetSupportsThumbnailSlider() const { return false; }
    virtual bool ShouldShowEditButton() const { return false; }
    // Runs the item's editor, told whether rows come before and after it; the answer says where the
    // user goes next: 0 nowhere, 1 the previous row, 2 the next. The editors are windows, which this
    // library knows only through the function installed for each kind of item (kAnyAssetKind: the
    // kinds without one of their own). Without any, the item cannot be edited (kErrUnimplemented).
    using AssetEditor = int32_t (*)(VeskoMediaAsset& asset, bool hasPrevious, bool hasNext);
    static constexpr int32_t kAnyAssetKind = -1;
    static void SetAssetEditor(int32_t kind, AssetEditor editor);
    virtual int32_t DoEdit(bool hasPrevious, bool hasNext);
    // Whether the row shows the custom settings button; `title` receives its title when it does.
    virtual bool ShouldShowCustomAssetSettingsButton(TCFString* title) const;
    // The summary line of the row: the source's video and audio formats.
    virtual TCFString GetCellSummaryText() const;
    // The same for the table of device exports, which never leaves it empty.
    virtual TCFString GetQuilvarDeviceCellSummaryText() const;
    // The MP4 metadata an export of the asset carries; `tvShow` marks it a TV show.
    virtual std::unique_ptr<CITunesMetaData> GetMetaData(bool tvShow) const;
    // The DivX exporter's summary of an asset, installed by the export feature; without one a movie on
    // a DivX disc shows the general DivX line.
    using DivXSummaryProvider = TCFString (*)(const VeskoMediaAsset& asset);
    static void SetDivXSummaryProvider(DivXSummaryProvider provider);
    // The bytes of the DivX file the exporter makes of an asset, installed with the summary; without one
    // the disc's estimate takes `fallback`.
    using DivXSizeProvider = int64_t (*)(const VeskoMediaAsset& asset);
    static void SetDivXSizeProvider(DivXSizeProvider provider);
    static int64_t DivXFileSize(const VeskoMediaAsset& asset, int64_t fallback);
    void SetMediaAssetCell(TMediaAssetCell* cell) { fCell = cell; }
    TMediaAssetCell* GetMediaAssetCell() const { return fCell; }

    // Changes: 'Ass!' to the dependents unless gMediaAssetListState is set.
    virtual void AssetChanged();

    // Items: a slideshow's slides and a music folder's songs.
    virtual int32_t GetNumberOfItems() const { return 1; }
    virtual int32_t GetNumberOfSubAssets() const { return 0; }
    virtual VeskoMediaAsset* GetNthSubAsset(int32_t) const { return nullptr; }
    // Appends the names of the files of its own items that could not be found when it was read.
    virtual void GetMissingItemNames(std::vector<TCFString>&) const {}

    // Descriptions: 1 the title, 2 and 3 the lines below it; other indexes -50.
    virtual TCFString GetAssetDescription(int32_t index) const;
    virtual void SetAssetDescription(int32_t index, const TCFString& text);
    virtual void SetDefaultAssetDescription(int32_t index, const TCFString& text, bool broadcast);
    virtual TCFString GetDefaultAssetDescription(int32_t index) const;
    bool IsAssetDescriptionEdited(int32_t index) const;
    virtual void SetAssetDescriptionsToDefaults(bool broadcast);
    virtual void UpdateAssetDescriptionsToDefaults(bool broadcast);
    virtual void CopyAssetDescriptionsFromAsset(const VeskoMediaAsset* other);
    virtual void UpdateTimeDescriptionIfApplicable();

    // Preview picture.
    virtual QImage GetPreview() const;
    virtual void SetPreview(const QImage& picture, int64_t time);
    virtual void SetPreviewTime(int64_t time);
    virtual int64_t GetPreviewTime() const;
    virtual void UpdatePreview();
    virtual void ForgetPreview();

    // Virtual files the disc builder reads on demand; 'asrt' past thirteen or outside 1 ... count.
    void ClearVirtualFiles();
    int32_t AddVirtualFile(std::unique_ptr<VirtualFileContents> file);
    int32_t GetNumberOfVirtualFiles() const;
    VirtualFileContents* GetIndVirtualFile(int32_t index) const;
    // Replaces entry `index` and hands the old one back to the caller.
    std::unique_ptr<VirtualFileContents> SetIndVirtualFile(int32_t index,
                                                           std::unique_ptr<VirtualFileContents> file);

    // Texts from the file's tags (empty for kinds that read none).
    virtual TCFString GetTitle() const { return fTitle; }
    virtual TCFString GetArtist() const { return fArtist; }
    virtual TCFString GetAlbum() const { return fAlbum; }
    virtual TCFString GetComments() const { return fComments; }
    virtual TCFString GetShowTitle() const { return {}; }
    virtual TCFString GetEpisodeTitle() const { return {}; }
    virtual TCFString GetStationName() const { return {}; }

    // Samples within the time range, times relative to its start.
    void GetClosedCaptionSamples(std::vector<ClosedCaptionSample>& samples) const override;
    void GetChapterSamples(std::vector<ChapterMarkersSample>& samples) const;
    TCFString GetCaptionLabel() const { return fCaptionLabel; }

protected:
    // The fields every copy shares (Duplicate of the kinds starts from this).
    void CopyAssetFrom(const VeskoMediaAsset& other);
    void SetTags(const TCFString& title, const TCFString& artist, const TCFString& album,
                 const TCFString& comments);
    // The description of a file, probed, or null when it cannot be made.
    static std::unique_ptr<CFileInfo> MakeFileInfo(const TFSSpec& file);
    // The file's length in ticks, 0 without a file description.
    int64_t GetFileDuration() const;
    static void CheckDescriptionIndex(int32_t index);
    // "video formats / audio formats" of the source; empty without a file description.
    TCFString FormatsSummaryText() const;
    // The movie kinds' summary: on a DivX disc the exporter's, else the base's.
    TCFString MovieCellSummaryText() const;
    // For the kinds whose lines 2 and 3 count their items and time: what the user wrote, else the
    // live count and time, else the default.
    TCFString DescriptionOrLiveDefault(int32_t index, const TCFString& count, const TCFString& time) const;

    // Keeps a reference to each of the asset's files as they are now, by path.
    void KeepFileRecords() const;
    // The file's reference for the project: made now when the file is there, else the one kept when it
    // was, so that a file that went away while the project was open is saved with its id, size and date
    // and found again as any moved file; the path alone when none was kept.
    void SaveFileReference(CFMutableDictionaryRef dictionary, const char* key, const TFSSpec& file) const;

    CFileInfo* fFileInfo = nullptr;       // owned
    CFileInfo* fAudioFileInfo = nullptr;  // owned unless it is fFileInfo
    // The encoded references of the files the asset took, by path, as they were when last seen.
    mutable std::map<std::string, std::vector<uint8_t>> fFileRecords;
    int32_t fAudioStreamIndex = 0;
    std::unique_ptr<CMediaConverter> fMediaConverter;
    TMediaSettingsVideo fVideoSettings;
    TMediaSettingsAudio fAudioSettings;
    bool fEncodedVideoValid = false;
    bool fEncodedAudioValid = false;
    TFSSpec fEncodedVideoSpec;
    TFSSpec fEncodedAudioSpec;
    TFSSpec fEncodedNVISpec;
    TFSSpec fEncodedNVDSpec;
    int64_t fFinalByteSize = 0;
    int64_t fStartTime = 0;
    int64_t fEndTime = 0;
    TMediaAssetCell* fCell = nullptr;
    QImage fPreview;
    int64_t fPreviewTime = 0;
    std::array<TCFString, 3> fDefaultDescriptions;
    std::array<TCFString, 3> fDescriptions;
    std::array<bool, 3> fDescriptionsEdited{};
    std::vector<std::unique_ptr<VirtualFileContents>> fVirtualFiles;
    // Worked out on first use by the kinds that can pass through.
    mutable int32_t fPassThruFormat = kPassThruUnknown;
    mutable int64_t fPassThruSize = 0;
    bool fForceReEncoding = false;
    bool fIsPreviewAsset = false;
    TCFString fTitle;
    TCFString fArtist;
    TCFString fAlbum;
    TCFString fComments;
    std::vector<ClosedCaptionSample> fClosedCaptionSamples;
    TCFString fCaptionLabel;
    std::vector<ChapterMarkersSample> fChapterSamples;

private:
    int32_t fAssetType = kMediaAssetVideo;
    void DeleteFileInfos();
};
