#pragma once

#include "core/types/CCFDictionary.h"
#include "core/types/CCollaborator.h"
#include "disc/CTrackData.h"
#include "videodisc/CTrialEncodes.h"
#include "videodisc/VeskoMediaAssetList.h"
#include "videodisc/disc/CVideoDiscSettings.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class TMediaSettingsSystem;
class VeskoMediaAsset;

// Keys of the disc-content dictionary besides the settings and the list's own.
namespace DiscContentKeys {
inline constexpr char kVersion[] = "version";
inline constexpr char kNumSectors[] = "num sectors";
inline constexpr char kMaxSectors[] = "max sectors";
inline constexpr char kVideoFormat[] = "video format";
inline constexpr char kAudioFormat[] = "audio format";
}  // namespace DiscContentKeys

// What the window shows while a project's assets are read: it is told when the load starts, after
// each asset that was inserted (its 1-based row) and when the load ends, also after a failure. The
// window layer installs it; without one the list fills silently.
class IMediaAssetListLoadViewer {
public:
    virtual ~IMediaAssetListLoadViewer() = default;
    virtual void BeginLoading(VeskoMediaAssetList& list) = 0;
    virtual void AssetLoaded(VeskoMediaAssetList& list, int32_t row) = 0;
    virtual void EndLoading(VeskoMediaAssetList& list) = 0;
};

// The content of a video disc's only track while the project is edited: the project's assets, the
// estimate of the sectors they will take when encoded (and the video bit rate that makes them fit),
// and the settings the project keeps. It is never read as sectors: writing replaces the track.
class CDataMediaAssetList : public CTrackData, public CCollaborator {
public:
    static constexpr int32_t kDictionaryVersion = 1;

    CDataMediaAssetList();
    ~CDataMediaAssetList() override;

    int16_t GetTypeCode() const override { return kTrackDataMediaAssetList; }

    // ---- CTrackData
    // Probes the file (the second argument, a TFSSpec*) and appends it as an asset; -50 without one.
    void UseFSSpec(const TFSSpec* file, void* which) override;
    bool RequiresFSSpec(const TFSSpec& file) override;
    int64_t GetNumSectors() override;
    // 2048 for DVD-Video and DivX, 2352 for Video CD and Super Video CD.
    int32_t GetSectorSize() override;
    void GetDescription(TCFString& name, TCFString& detail, TCFString* extra) override;
    // -50: the content has no sectors of its own.
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override;
    bool Open(CVeskoSaver& saver, int16_t id) override;
    void Save(CVeskoSaver& saver, int16_t id) override;
    bool WasChanged() const override;
    void RestoreChangedFlag(bool changed) override;

    // ---- the content
    VeskoMediaAssetList& AssetList() { return fAssetList; }
    const VeskoMediaAssetList& AssetList() const { return fAssetList; }
    // From the video-format preference: -50 outside 1 to 4.
    static bool IsDVD();
    static bool IsDivX();
    // Estimates the sectors and stores the video bit rate that makes the assets fit. It answers at once
    // from what is known of the assets: what the encoder made of them in the trials that have ended,
    // else the disc's rate, and asks for the trials it lacks, which run on their own thread.
    void CalculateNumSectors();
    // The estimate still lacks the figure of a trial it asked for; it follows once the trial ends.
    bool IsEstimateProvisional();
    // The estimate with every trial it asks for ended, and the bit rate it fits: what a write and an
    // image save start from. Waits for the trials, the windows drawn meanwhile.
    int64_t GetFinalNumSectors();
    int32_t GetCapacity() const { return fCapacity; }
    static int64_t GetEstimatedSectorsForAsset(VeskoMediaAsset& asset);

    // ---- the project's settings
    // A project keeps its own. What the user changes in the preferences while it is open (the drawer,
    // the settings sheet) becomes the project's too; opening a project leaves the preferences alone.
    const CVideoDiscSettings& GetProjectSettings();
    // Marks the project changed when they differ.
    void SetProjectSettings(const CVideoDiscSettings& settings);

    // ---- the project's dictionary
    CCFDictionary CreateDictionary();
    // -208 for a wrong or missing version and for a missing element of "assets"; assets read before
    // the failure stay in the list. Preferences are not touched: the settings go into the project's copy.
    void OpenFromDictionary(const CCFDictionary& dictionary);

    static void SetLoadViewer(IMediaAssetListLoadViewer* viewer);

private:
    bool EstimateIsStale();
    // Takes the user's changes of the preferences since the last look.
    void FollowPreferences();

    VeskoMediaAssetList fAssetList;
    int32_t fEstimatedSectors = 0;
    int32_t fCapacity = 0;
    int32_t fListChangeCountSeen = -1;
    int64_t fTrialsEndedSeen = -1;
    bool fProvisional = false;
    // The trials whose figures the last estimate lacked.
    std::vector<CTrialEncodes::TrialID> fLackedTrials;
    int32_t fSavedChangeCount = 0;
    int32_t fMediaSettingsSeedSeen = 0;
    int32_t fVideoFormatSeen = -1;
    int32_t fAudioFormatSeen = -1;
    bool fAddPhotosSeen = false;
    bool fSettingsChanged = false;
    CVideoDiscSettings fSettings;
    CVideoDiscSettings fPrefsSeen;  // the preferences when last looked at
};

// The system settings the preferences choose for the disc: DVD-Video, Super Video CD, Video CD or DivX.
std::unique_ptr<TMediaSettingsSystem> GetCurrentSettings();
