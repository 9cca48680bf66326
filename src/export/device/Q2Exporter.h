#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "media/convert/CVeskoExporter.h"
#include "platform/Errors.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CCFDictionary;
class CFileInfo;
class CProgressIndicator;
class CQuilvarDeviceDisc;
class ExportLauncher;
class IQ2ExportDocument;
class IQuilvarJob;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// The device a device export writes for.
using Q2ExportFormat = uint32_t;

namespace q2 {

constexpr Q2ExportFormat Code(const char (&text)[5])
{
    return uint32_t(platform::FourCharCode(text));
}

constexpr Q2ExportFormat kAppleTV = Code("ApTV");
constexpr Q2ExportFormat kIPod = Code("iPod");
constexpr Q2ExportFormat kIPhone = Code("iPhn");
constexpr Q2ExportFormat kPlayStation3 = Code("Pla3");
constexpr Q2ExportFormat kPSP = Code("PSP ");
constexpr Q2ExportFormat k3GPP = Code("3gpp");
constexpr Q2ExportFormat kDivX = Code("DivX");
constexpr Q2ExportFormat kMPEG4 = Code("mpg4");
constexpr Q2ExportFormat kH264 = Code("h264");
constexpr Q2ExportFormat kXbox360 = Code("x360");
constexpr Q2ExportFormat kBlackBerry = Code("Blak");
constexpr Q2ExportFormat kTreo = Code("Treo");
// In the order of the device menu.
constexpr Q2ExportFormat kTargets[] = {kAppleTV, kIPod,  kIPhone, kPlayStation3, kPSP,        k3GPP,
                                       kDivX,    kMPEG4, kH264,   kXbox360,      kBlackBerry, kTreo};
bool IsTarget(Q2ExportFormat format);

constexpr uint32_t kLow = Code("Low ");
constexpr uint32_t kStandard = Code("Std ");
constexpr uint32_t kMedium = Code("Med ");
constexpr uint32_t kHigh = Code("High");
constexpr uint32_t kAuto = Code("Auto");
constexpr uint32_t kFastest = Code("Fstt");
constexpr uint32_t kHandheld = Code("Hand");
constexpr uint32_t kPortable = Code("Port");
constexpr uint32_t kHomeTheater = Code("Home");
constexpr uint32_t kHighDefinition = Code("HiDf");
constexpr uint32_t kCustom = Code("Cust");

// Where a finished file goes.
constexpr uint32_t kSaveToMusicLibrary = Code("iTun");
constexpr uint32_t kSaveToMovies = Code("Movi");
constexpr uint32_t kSaveToDesktop = Code("Desk");
constexpr uint32_t kSaveToOther = Code("Othe");

// The device export's texts: list 8142 holds the device and preset names at the entries the copy
// settings' texts leave free; list 18178 holds the rest, as list 8178 holds the drive mode's texts.
constexpr int16_t kNamesList = 8142;
constexpr int16_t kMoreNamesList = 18178;

}  // namespace q2

// One preset of a device.
struct Q2ExporterSettings {
    uint32_t code = 0;
    TCFString name;
};

// One export target for devices: its presets, the one chosen, where the files go, and the settings of
// the custom preset; it makes the configured exporter of the export family for an item. Its choices are
// kept in the preferences, for the DVD titles and for recordings apart.
class Q2Exporter {
public:
    Q2Exporter(Q2ExportFormat format, bool tivo);
    ~Q2Exporter();
    Q2Exporter(const Q2Exporter&) = delete;
    Q2Exporter& operator=(const Q2Exporter&) = delete;

    // Restores the choices from the preferences and builds the presets; -50 for a format that is no
    // target.
    Q2Exporter* Init();

    Q2ExportFormat GetFormat() const { return fFormat; }
    bool IsTivo() const { return fTivo; }
    // The target's name; with `withPreset`, followed by the current preset's when there is one.
    TCFString GetName(bool withPreset) const;
    static TCFString GetTargetName(Q2ExportFormat format);

    const std::vector<Q2ExporterSettings>& GetPresets() const { return fPresets; }
    // The preset chosen, or null when the chosen code is none of the target's presets.
    const Q2ExporterSettings* GetCurrentSettings() const;
    // 1-based; 0 for none.
    int32_t GetSelectedSettingsIndex() const;
    uint32_t GetSelectedPreset() const { return fSelectedPreset; }
    void SetSelectedPreset(uint32_t preset) { fSelectedPreset = preset; }
    // Only the four known places are taken.
    void SetSaveTo(uint32_t place);
    uint32_t GetSaveTo() const { return fSaveTo; }
    const TFSSpec& GetOtherFolder() const { return fOtherFolder; }
    void SetOtherFolder(const TFSSpec& folder) { fOtherFolder = folder; }

    const VeskoExportSettingsData& GetCustomSettings() const { return fCustomSettings; }
    void SetCustomSettings(VeskoExportSettingsData settings) { fCustomSettings = std::move(settings); }

    ExportLauncher* GetExportLauncher() const { return fLauncher; }
    void SetExportLauncher(ExportLauncher* launcher) { fLauncher = launcher; }
    bool GetShowNotifications() const { return fShowNotifications; }
    void SetShowNotifications(bool show) { fShowNotifications = show; }

    // What the last export made: its files, in order, and those the application meant to take them
    // (the media player, a launcher the user chose) could not be handed.
    struct Outcome {
        std::vector<TFSSpec> written;
        std::vector<TFSSpec> notHandedOver;
    };
    const Outcome& GetLastOutcome() const { return fOutcome; }

    // The export format that the target and preset come to for this item, and the settings that go
    // with it (empty: the format's defaults).
    struct Choice {
        VeskoExportFormat format = 0;
        VeskoExportSettingsData settings;
    };
    Choice ChooseExport(VeskoMediaAsset* asset) const;
    // A new exporter for the item under the chosen preset. 'nilP' for an item without a file
    // description; -50 for a format that is no target.
    std::unique_ptr<CVeskoExporter> CreateExporter(VeskoMediaAsset* asset) const;
    // The default settings of the export format for the item with these values put in: sizes in pixels,
    // frame rate in frames a second, bit rates in bits a second. A rate or a channel count below 1
    // keeps the default's. Empty when the format has no default settings.
    static VeskoExportSettingsData CreateOverrideSettings(VeskoMediaAsset* asset, VeskoExportFormat format,
                                                          int32_t width, int32_t height, double frameRate,
                                                          int32_t keyFrameRate, int32_t videoBitRate,
                                                          int32_t sampleRate, int32_t audioBitRate,
                                                          int32_t channels);

    void SaveToDictionary(CCFDictionary& dictionary) const;
    // -50 for a format that is no target. Without a dictionary the defaults hold.
    void RestoreFromDictionary(const CCFDictionary* dictionary, Q2ExportFormat format);
    void SaveToPrefs() const;
    void RestoreFromPrefs();

    // 0 for empty settings, else their CRC-32.
    static uint32_t GetSettingsHash(const VeskoExportSettingsData& settings);

    // A stand-in item for estimates and for the settings dialog when there is no real one: an hour of
    // a 640 x 480 picture, made once into the converted-items folder. Null when it cannot be made.
    static VeskoMediaAsset* GetDummyAsset();
    // The length of an item: its end less its start, or the file's length less the start.
    static int64_t AssetDuration(VeskoMediaAsset& asset);

    // What the export of an item will give: the output description, its length (90 kHz), size (bytes)
    // and data rate (bits a second). A null item stands for the stand-in; 'nilP' for an item without a
    // file description. Without an exporter the estimates take 1 Mbit/s.
    void FillDstInfoForSummary(VeskoMediaAsset* asset, VeskoDestInfo& dest, int64_t& duration, int64_t& size,
                               int32_t& rate) const;
    // Two lines: the video, then the sound.
    TCFString GetSummaryForAsset(VeskoMediaAsset* asset, int64_t& duration, int64_t& size,
                                 int32_t& rate) const;
    // The first item's lines, the count of items when asked, and the estimates of them all.
    TCFString GetSummaryForAssetList(VeskoMediaAssetList& list, bool withCount, int64_t& duration,
                                     int64_t& size) const;
    // "Duration 1:30:00, about 1.35 GB (250 KB a second)"; the length alone for a size of 0.
    static TCFString BuildEstimationString(int64_t duration, int64_t size, int32_t rate);

    // Where the notices of finished and failed exports go: the desktop's notifications in the program,
    // nowhere until one is set.
    using Notifier = std::function<void(const TCFString& title, const TCFString& text)>;
    static void SetNotifier(Notifier notifier);

    // The summary of a list, recomputed only when the preset, the custom settings, the kind of source or
    // the list's items changed since this target's last one. Each target keeps its own record of what it
    // last saw, so that one target's look at a change leaves it a change for the others.
    TCFString GetCachedSummaryForAssetList(VeskoMediaAssetList& list, bool withCount, int64_t& duration,
                                           int64_t& size);
    // `source` is 1 for a device disc, 2 for an item list; `contentChanged` says whether the source
    // changed since this target last looked at it.
    bool NeedsSummaryRefresh(int32_t source, bool contentChanged);
    // Whether the list's items are others than at this target's last look; the look is kept.
    bool HasAssetListChanged(VeskoMediaAssetList& list);
    const TCFString& GetLastSummary() const { return fSummary; }

    // Whether the item is a folder that is there, as a place files can go to.
    static bool IsUsableFolder(const TFSSpec& folder);
    // The folder given when it is one, else the place chosen to save to; the Desktop when that is gone.
    TFSSpec ChooseOutputFolder(const TFSSpec* folder) const;
    // The 1-based places of the items that can be exported, appended to `indexes` when given; their
    // count.
    static int32_t GetAssetsToExtract(VeskoMediaAssetList* list, std::vector<int32_t>* indexes);
    // In milliseconds of the items, with a thirtieth more for a recording that is converted first.
    static int64_t GetMaxProgressForAssetList(VeskoMediaAssetList& list, const std::vector<int32_t>& indexes);
    // Exports every item that can be exported, into a file of its own in the output folder. The items
    // go one after the other; a failure ends the run with the files of the earlier items kept, the
    // failing item's file not made and a notice posted (not for a cancel).
    void ExportMediaAssetList(VeskoMediaAssetList& list, CProgressIndicator* progress, const TFSSpec* folder);
    void ExportMediaAssetListWithMaxProgress(VeskoMediaAssetList& list, CProgressIndicator* progress,
                                             const TFSSpec* folder, int64_t progressBase,
                                             int64_t progressTotal, const std::vector<int32_t>& indexes);
    // A TV recording of MPEG-4 or H.264 video copied into an MP4 or AVI file of the converted items;
    // that file. -50 for an item that is no such recording.
    static TFSSpec ConvertMPEG4TS(CProgressIndicator* progress, int64_t progressBase, int64_t progressShare,
                                  VeskoMediaAsset& asset);
    // Exports the document's video files into the place chosen to save to. -50 for a document without
    // video files.
    void DoExport(IQ2ExportDocument& document, CProgressIndicator* progress);
    // Exports the chosen titles of each job, with one progress for them all. A job with nothing to
    // export is reported and left out; the others are exported.
    void DoExportQuilvarItems(const std::vector<IQuilvarJob*>& jobs, CProgressIndicator* progress);
    // Appends an item for each title the job chose: its cells of the title set's VOB files, its length
    // and its chosen sound. 'nilP' when the job's disc is no device disc.
    static void BuildAssetListForQuilvarItem(IQuilvarJob& job, VeskoMediaAssetList& list);
    // A copy of the description of a VOB file, probed once for all the titles of its folder.
    static std::unique_ptr<CFileInfo> NewFileInfoFromCache(const TFSSpec& file);
    static void ClearFileInfoCache();
    // How many probes the cache made, for tests.
    static int32_t GetFileInfoCacheProbes();

    // The summary of a job's titles, with their count.
    TCFString GetSummaryForQuilvarItem(IQuilvarJob& job, int64_t& duration, int64_t& size) const;
    // The summary of the document's first job, or of its video files; kept until the preset, the
    // settings, the kind of source or the source change. The device disc takes the estimated size.
    TCFString GetSummaryForQuilvarDoc(IQ2ExportDocument& document, int64_t& duration, int64_t& size);
    bool NeedsSummaryRefresh(IQ2ExportDocument& document);
    // Whether the disc's job or chosen titles are others than at this target's last look; the look is
    // kept.
    bool HasDeviceDiscChanged(CQuilvarDeviceDisc& disc);

    // Exports files with a target made for the purpose: its defaults, into `folder` or the Desktop.
    static void ExportFilesToFormat(Q2ExportFormat format, bool tivo, const std::vector<TFSSpec>& files,
                                    CProgressIndicator* progress, const TFSSpec* folder);

    // The presets of a target in menu order: codes and their names' places.
    struct PresetName {
        uint32_t code;
        int16_t list;
        int16_t index;
        int16_t prefixList = 0;  // a text put before the name, for the BlackBerry's presets
        int16_t prefixIndex = 0;
    };
    static std::vector<PresetName> PresetsOf(Q2ExportFormat format);

private:
    Q2ExportFormat fFormat;
    bool fTivo;
    uint32_t fSelectedPreset = 0;
    uint32_t fSaveTo = 0;
    TFSSpec fOtherFolder;
    VeskoExportSettingsData fCustomSettings;
    std::vector<Q2ExporterSettings> fPresets;
    ExportLauncher* fLauncher = nullptr;
    bool fShowNotifications = true;
    Outcome fOutcome;
    // What the last summary was made of, and the summary.
    int32_t fLastSource = 0;
    uint32_t fLastPreset = 0;
    uint32_t fLastHash = 0;
    std::vector<const VeskoMediaAsset*> fLastAssets;
    struct DiscLook;
    std::shared_ptr<DiscLook> fLastDisc;
    TCFString fSummary;
    int64_t fSummaryDuration = 0;
    int64_t fSummarySize = 0;
};

// Sets an exporter's notification switch, or its launcher, for as long as the guard lives.
class StQ2ExporterSetShowGrowlNotifications {
public:
    StQ2ExporterSetShowGrowlNotifications(Q2Exporter* exporter, bool show);
    ~StQ2ExporterSetShowGrowlNotifications();

private:
    Q2Exporter* fExporter;
    bool fSaved;
};

class StQ2ExporterSetExportLauncher {
public:
    StQ2ExporterSetExportLauncher(Q2Exporter* exporter, ExportLauncher* launcher);
    ~StQ2ExporterSetExportLauncher();

private:
    Q2Exporter* fExporter;
    ExportLauncher* fSaved;
};

// The device's resolution choice for the guard's life.
class StIPodResolutionChanger {
public:
    explicit StIPodResolutionChanger(int32_t resolution);
    ~StIPodResolutionChanger();

private:
    int32_t fSaved;
};
