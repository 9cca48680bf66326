#pragma once

#include "core/prefs/CPreferences.h"
#include "core/prefs/PrefRecord.h"
#include "core/prefs/VeskoPrefsKeys.h"
#include "core/types/CCFDictionary.h"
#include "core/types/TFSSpec.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class CResFile;

// The application's settings: one object per run, reached through gPrefs. The named settings live only in
// the preference domain and are read when asked for, so a value set anywhere is seen everywhere at once;
// their getters never fail and give the default for a missing or unreadable value. The older settings
// are fields of a record in the preferences resource file, read once when the object is made and
// written by SaveToDisk.
//
// The sharing password is kept in the keyring, never in the domain or a file. Without a keyring it
// reads as empty and cannot be set.
class CVeskoPrefs : public CPreferences {
public:
    // What the settings need of the layers above them. The application installs its own; until then the
    // neighbours are absent: nothing listens to the changes, no encoder, drive or screen is known, and the
    // dialog and the default converted-items folder answer kErrUnimplemented.
    class Services {
    public:
        virtual ~Services() = default;
        virtual bool IsAC3EncoderAvailable() { return false; }
        // The main window's notification of changed interface settings.
        virtual void UpdateGUI(int32_t /*flags*/) {}
        virtual void SendCommandToEachBurnDocument(int32_t /*command*/) {}
        // The audio quantizer's class-wide dithering switch.
        virtual void SetDitheringActive(bool /*active*/) {}
        // The sharing hub.
        virtual void SetTindrelwaveEnabledPref(bool /*enabled*/) {}
        virtual void SetPasswordPref(const TCFString& /*password*/) {}
        virtual void SetPasswordRequiredPref(bool /*required*/) {}
        virtual int32_t GetDefaultConvertedItemsFolder(int16_t volume, TFSSpec& folder);
        // The device of the drive that the CD driver pool finds for an identification.
        virtual bool FindDeviceOfDriver(const tCDDriverIdentification& /*driver*/, DeviceRef& /*device*/)
        {
            return false;
        }
        // The identification of a device's driver.
        virtual bool GetDriverIdentification(const DeviceRef& /*device*/, tCDDriverIdentification& /*driver*/)
        {
            return false;
        }
        // The main screen's area for windows, or the whole desktop.
        virtual bool GetUsableScreenArea(Rect& /*area*/) { return false; }
        virtual int32_t DoPrefDialog();
    };

    // With `initialize`, the defaults and then what the preferences resource file holds.
    explicit CVeskoPrefs(bool initialize);
    virtual ~CVeskoPrefs();
    CVeskoPrefs(const CVeskoPrefs&) = delete;
    CVeskoPrefs& operator=(const CVeskoPrefs&) = delete;
    void IVeskoPrefs();

    // Installed once at start-up; not owned. Null restores the absent neighbours.
    static void SetServices(Services* services);
    static Services& GetServices();

    // ---- The record of the preferences resource file ----
    virtual bool UseTextMarkers();
    virtual bool UseNumericMarkers();
    virtual bool GetNewIndicesWriteToDisc();
    virtual void SetNewIndicesWriteToDisc(bool write);
    virtual void SetUseTextMarkers(bool use);
    virtual void SetUseNumericMarkers(bool use);
    virtual int16_t GetMarkerSetting();
    virtual void SetMarkerSetting(int16_t setting);
    virtual int32_t GetDefaultPause();
    virtual void SetDefaultPause(int32_t frames);
    virtual int16_t GetPreviewEndSeconds();
    virtual void SetPreviewEndSeconds(int16_t seconds);
    virtual int16_t GetPreviewStartSeconds();
    virtual void SetPreviewStartSeconds(int16_t seconds);
    virtual void SetSoundOutDeviceGUID(const TCFString& uid);
    virtual TCFString GetSoundOutDeviceGUID();
    virtual int16_t GetDiscType();
    virtual void SetDiscType(int16_t type);
    virtual bool GetPreferDAO();
    virtual void SetPreferDAO(bool prefer);
    virtual bool GetEnableZivaProof();
    virtual void SetEnableZivaProof(bool enable);
    virtual bool GetDitherAudio();
    virtual void SetDitherAudio(bool dither);
    virtual bool GetWriteCDText();
    virtual void SetWriteCDText(bool write);
    virtual bool GetDisableQuilvarCompression();
    virtual void SetDisableQuilvarCompression(bool disable);
    virtual bool GetShowTattoMenuItem();
    virtual void SetShowTattoMenuItem(bool show);
    virtual bool GetLightscribeMenuItem();
    virtual void SetLightscribeMenuItem(bool show);
    virtual int16_t GetFadeSetting();
    virtual void SetFadeSetting(int16_t setting);
    virtual int16_t GetStartupAction();
    virtual void SetStartupAction(int16_t action);
    virtual int32_t GetFramesPerSecond();
    virtual void SetFramesPerSecond(int16_t frames);
    virtual DeviceRef GetDefaultWriter();
    virtual void SetDefaultWriter(const DeviceRef& device);
    virtual void SetISODefaults(const tISOBuilderConfiguration& defaults);
    virtual void GetISODefaults(tISOBuilderConfiguration& defaults);
    virtual uint8_t GetDefaultFileSystemType();
    virtual void SetDefaultFileSystemType(uint8_t type);
    // Whether a window with that content rectangle would have its title bar on screen.
    virtual bool GetXfadeRect(Rect& rect);
    virtual void SetXfadeRect(const Rect& rect);
    virtual int32_t GetQuickFadeTime();
    virtual void SetQuickFadeTime(int32_t time);
    virtual void SetDefaults();
    // Throws the failure when `throwErrors` is set, else keeps quiet; a failure never stops a later save.
    virtual void SaveToDisk(bool throwErrors);
    virtual void SaveToDiskSelf();
    virtual void ResolveDiskCacheAlias();
    virtual void ReadFromDisk();
    virtual void ReadFromDiskSelf();
    virtual int32_t GetRamCacheSize();
    virtual int16_t GetDiskCacheVolume();
    virtual void SetLeftVolume(uint16_t volume);
    virtual void SetRightVolume(uint16_t volume);
    virtual uint16_t GetLeftVolume();
    virtual uint16_t GetRightVolume();
    // A copy of the Video CD exporter's settings; none while there are none.
    virtual std::optional<std::vector<uint8_t>> GetVCDExporterSettings();
    // A null block is ignored.
    virtual void SetVCDExporterSettings(const std::vector<uint8_t>* settings);
    virtual tCDDriverIdentification& GetPreferredDAEDriver();
    virtual void SetPreferredDAEDriver(const tCDDriverIdentification& driver);
    // Answers the alias error when the reference cannot be made into an alias.
    virtual int32_t SetBrowserSpec(const FSSpec& spec);
    virtual bool GetBrowserSpec(FSSpec* spec);
    virtual void SetLabelFolderSpec(const TFSSpec& folder);
    virtual bool GetLabelFolderSpec(TFSSpec* folder);
    virtual int32_t DoPrefDialog();
    // The folder of the preferences, made when missing.
    virtual bool GetPrefsFolder(int16_t* volume, int32_t* folder);
    // False the first time in a user account, true ever after.
    virtual bool UserHasBeenAskedAboutDigitalHub();

    bool GetShowAdvancedMasteringOptions();
    void SetShowAdvancedMasteringOptions(bool show);
    int16_t GetQuilvarScratchDisk() { return fScratchVolume; }
    void SetQuilvarScratchDisk(int16_t volume) { fScratchVolume = volume; }
    const tVeskoPrefsRecord& GetRecord() const { return fRecord; }
    // Replaces the whole record, as the dialog of the older settings does on OK; SaveToDisk writes it.
    void SetRecord(const tVeskoPrefsRecord& record) { fRecord = record; }

    // ---- Named settings: Booleans ----
    bool GetVerifyData() { return Boolean(kVerifyDataKey, true); }
    void SetVerifyData(bool value) { SaveNamedBoolean(value, kVerifyDataKey); }
    bool GetDisplayRecorderSettings() { return Boolean(kDisplayRecorderSettingsKey, true); }
    void SetDisplayRecorderSettings(bool value) { SaveNamedBoolean(value, kDisplayRecorderSettingsKey); }
    bool GetCatalogRecorderSettings() { return Boolean(kCatalogRecorderSettingsKey, true); }
    void SetCatalogRecorderSettings(bool value) { SaveNamedBoolean(value, kCatalogRecorderSettingsKey); }
    bool GetShowLabelReminder() { return Boolean(kShowLabelReminderKey, true); }
    void SetShowLabelReminder(bool value) { SaveNamedBoolean(value, kShowLabelReminderKey); }
    bool GetCloseDisc() { return Boolean(kCloseDiscKey, true); }
    void SetCloseDisc(bool value) { SaveNamedBoolean(value, kCloseDiscKey); }
    bool GetAlwaysSaveAtQuit() { return Boolean(kSaveNewDocumentAtQuitKey, true); }
    void SetAlwaysSaveAtQuit(bool value) { SaveNamedBoolean(value, kSaveNewDocumentAtQuitKey); }
    bool GetPlayBing() { return Boolean(kPlayBingKey, true); }
    void SetPlayBing(bool value) { SaveNamedBoolean(value, kPlayBingKey); }
    bool GetMediaBrowserVisible() { return Boolean(kMediaBrowserVisibleKey, true); }
    void SetMediaBrowserVisible(bool value) { SaveNamedBoolean(value, kMediaBrowserVisibleKey); }
    // An update check is on by default only where there is an address to ask.
    static bool UpdateAddressIsSet();
    bool GetAutoUpdate() { return Boolean(kAutoUpdateKey, UpdateAddressIsSet()); }
    void SetAutoUpdate(bool value) { SaveNamedBoolean(value, kAutoUpdateKey); }
    bool GetQuilvarAutoUpdateCheck() { return Boolean(kQuilvarAutoUpdateCheckKey, UpdateAddressIsSet()); }
    void SetQuilvarAutoUpdateCheck(bool value) { SaveNamedBoolean(value, kQuilvarAutoUpdateCheckKey); }
    bool GetOpenFileWhenDoneExporting() { return Boolean(kOpenFileWhenDoneExportingKey, true); }
    void SetOpenFileWhenDoneExporting(bool value) { SaveNamedBoolean(value, kOpenFileWhenDoneExportingKey); }
    bool GetQuilvarPartialDiscCopiesIncludeExtras()
    {
        return Boolean(kQuilvarPartialDiscCopiesIncludeExtrasKey, true);
    }
    void SetQuilvarPartialDiscCopiesIncludeExtras(bool value)
    {
        SaveNamedBoolean(value, kQuilvarPartialDiscCopiesIncludeExtrasKey);
    }
    bool GetQuilvarPartialDiscCopiesIncludeAllAudio()
    {
        return Boolean(kQuilvarPartialDiscCopiesIncludeAllAudioKey, true);
    }
    void SetQuilvarPartialDiscCopiesIncludeAllAudio(bool value)
    {
        SaveNamedBoolean(value, kQuilvarPartialDiscCopiesIncludeAllAudioKey);
    }
    bool GetQuilvarPartialDiscCopiesIncludeSubtitles()
    {
        return Boolean(kQuilvarPartialDiscCopiesIncludeSubtitlesKey, true);
    }
    void SetQuilvarPartialDiscCopiesIncludeSubtitles(bool value)
    {
        SaveNamedBoolean(value, kQuilvarPartialDiscCopiesIncludeSubtitlesKey);
    }
    bool GetBuildSettingUseMultiExtentsFor2GBFiles() { return Boolean(kAllowMultiExtentsFor2GBFiles, true); }
    bool GetBuildSettingNoAccessDates() { return Boolean(kNoAccessDates, false); }
    bool GetBuildSettingUseFixedDates() { return Boolean(kUseFixedDates, false); }
    bool GetVideoSmartMenus() { return Boolean(kVideoSmartMenusKey, true); }
    void SetVideoSmartMenus(bool value) { SaveNamedBoolean(value, kVideoSmartMenusKey); }
    bool GetVideoShufflePlay() { return Boolean(kVideoShufflePlayKey, true); }
    void SetVideoShufflePlay(bool value) { SaveNamedBoolean(value, kVideoShufflePlayKey); }
    bool GetVideoPlayContinuously() { return Boolean(kVideoPlayContinuouslyKey, true); }
    void SetVideoPlayContinuously(bool value) { SaveNamedBoolean(value, kVideoPlayContinuouslyKey); }
    bool GetVideoAutoPlay() { return Boolean(kVideoAutoPlayKey, false); }
    void SetVideoAutoPlay(bool value) { SaveNamedBoolean(value, kVideoAutoPlayKey); }
    bool GetCreateSlideMenus() { return Boolean(kCreateSlideMenusKey, true); }
    void SetCreateSlideMenus(bool value) { SaveNamedBoolean(value, kCreateSlideMenusKey); }
    bool GetCreateChapterMenus() { return Boolean(kCreateChapterMenusKey, false); }
    void SetCreateChapterMenus(bool value) { SaveNamedBoolean(value, kCreateChapterMenusKey); }
    bool GetVolumeAutoOpen() { return Boolean(kVolumeAutoOpenKey, false); }
    void SetVolumeAutoOpen(bool value) { SaveNamedBoolean(value, kVolumeAutoOpenKey); }
    bool GetVolumeAutoOpenForPhotoDisc() { return Boolean(kVolumeAutoOpenPhotoDiscKey, true); }
    void SetVolumeAutoOpenForPhotoDisc(bool value) { SaveNamedBoolean(value, kVolumeAutoOpenPhotoDiscKey); }
    bool GetSpanDiscs() { return Boolean(kSpanDiscsKey, false); }
    void SetSpanDiscs(bool value) { SaveNamedBoolean(value, kSpanDiscsKey); }
    bool GetStrictDVDCompliance() { return Boolean(kStrictDVDComplianceKey, false); }
    void SetStrictDVDCompliance(bool value) { SaveNamedBoolean(value, kStrictDVDComplianceKey); }
    bool GetDVDBackgroundCrop() { return Boolean(kDVDBackgroundCropKey, true); }
    void SetDVDBackgroundCrop(bool value) { SaveNamedBoolean(value, kDVDBackgroundCropKey); }
    bool GetUseHighQualityAudio() { return Boolean(kHighQualityAudioKey, false); }
    void SetUseHighQualityAudio(bool value) { SaveNamedBoolean(value, kHighQualityAudioKey); }
    bool GetAC3DynRng() { return Boolean(kAC3DynRangeKey, false); }
    void SetAC3DynRng(bool value) { SaveNamedBoolean(value, kAC3DynRangeKey); }
    bool GetAC3DualMono() { return Boolean(kAC3DualMonoKey, false); }
    void SetAC3DualMono(bool value) { SaveNamedBoolean(value, kAC3DualMonoKey); }
    bool GetAC3TestMode() { return Boolean(kAC3TestModeKey, false); }
    void SetAC3TestMode(bool value) { SaveNamedBoolean(value, kAC3TestModeKey); }
    bool GetUseMainConceptH264Encoder() { return Boolean(kUseMainConceptH264EncoderKey, false); }
    void SetUseMainConceptH264Encoder(bool value) { SaveNamedBoolean(value, kUseMainConceptH264EncoderKey); }
    // On by default, except where the application's text encoding is Japanese.
    bool GetUseTurboIfPresent();
    void SetUseTurboIfPresent(bool value) { SaveNamedBoolean(value, kUseTurboIfPresentKey); }
    bool GetShowHiddenFiles() { return Boolean(kShowHiddenFilesKey, false); }
    void SetShowHiddenFiles(bool value) { SetBooleanAndUpdate(kShowHiddenFilesKey, value, 16); }
    bool GetShowLegacyFormats() { return Boolean(kShowLegacyFormatsKey, false); }
    void SetShowLegacyFormats(bool value) { SetBooleanAndUpdate(kShowLegacyFormatsKey, value, 1); }
    bool GetPromptChangingExtension() { return Boolean(kPromptChangingExtensionKey, true); }
    void SetPromptChangingExtension(bool value)
    {
        SetBooleanAndUpdate(kPromptChangingExtensionKey, value, 64);
    }
    bool GetPromptEmptyingBelkaConvertedItems()
    {
        return Boolean(kPromptEmptyingBelkaConvertedItemsKey, false);
    }
    void SetPromptEmptyingBelkaConvertedItems(bool value)
    {
        SetBooleanAndUpdate(kPromptEmptyingBelkaConvertedItemsKey, value, 64);
    }
    bool GetWasteCPUCyclesOnAnimations() { return Boolean(kWasteCPUCyclesOnAnimationKey, true); }
    // Written to disk at once.
    void SetWasteCPUCyclesOnAnimations(bool value);
    bool GetTindrelwaveEnabled() { return Boolean(kTindrelwaveEnabledKey, false); }
    void SetTindrelwaveEnabled(bool value);
    bool GetTindrelwaveRequiresPassword() { return Boolean(kTindrelwaveRequiresPasswordKey, false); }
    void SetTindrelwaveRequiresPassword(bool value);

    // ---- 32-bit numbers ----
    int32_t GetCDWriteSpeed() { return SInt32(kCDWriteSpeedKey, 63); }
    void SetCDWriteSpeed(int32_t value) { SaveNamedSInt32(value, kCDWriteSpeedKey); }
    int32_t GetDVDWriteSpeed() { return SInt32(kDVDWriteSpeedKey, 63); }
    void SetDVDWriteSpeed(int32_t value) { SaveNamedSInt32(value, kDVDWriteSpeedKey); }
    int32_t GetBDWriteSpeed() { return SInt32(kBDWriteSpeedKey, 63); }
    void SetBDWriteSpeed(int32_t value) { SaveNamedSInt32(value, kBDWriteSpeedKey); }
    int32_t GetAfterWriteOption() { return SInt32(kAfterWriteOptionKey, 3); }
    void SetAfterWriteOption(int32_t value) { SaveNamedSInt32(value, kAfterWriteOptionKey); }
    int32_t GetAudioFormat();
    void SetAudioFormat(int32_t value) { SaveNamedSInt32(value, kAudioFormatKey); }
    // The format in force: the override while one is set, else the stored choice.
    int32_t GetVideoFormat();
    // The user's own choice; while an override is set it is stored but not in force.
    void SetVideoFormat(int32_t value) { SaveNamedSInt32(value, kVideoFormatKey); }
    // A mode that always makes one format (the DVD album) sets it in memory only, so that the stored
    // choice survives a quit while the mode is on; nothing clears it.
    void SetVideoFormatOverride(std::optional<int32_t> format) { fVideoFormatOverride = format; }
    std::optional<int32_t> GetVideoFormatOverride() const { return fVideoFormatOverride; }
    int32_t GetTVFormat();
    void SetTVFormat(int32_t value) { SaveNamedSInt32(value, kTVFormatKey); }
    int32_t GetDVDVideoBitrate() { return SInt32(kDVDVideoBitrateKey, 0); }
    int32_t GetEncoderQuality() { return SInt32(kEncoderQualityKey, 1); }
    void SetEncoderQuality(int32_t value) { SaveNamedSInt32(value, kEncoderQualityKey); }
    void GetVideoFilterNoiseBits(int32_t& yBits, int32_t& uvBits);
    int32_t GetFillIndicatorType() { return SInt32(kFillIndicatorTypeKey, 1); }
    void SetFillIndicatorType(int32_t value) { SaveNamedSInt32(value, kFillIndicatorTypeKey); }
    int32_t GetFillIndicatorDVDType();
    void SetFillIndicatorDVDType(int32_t value) { SaveNamedSInt32(value, kFillIndicatorDVDTypeKey); }
    int32_t GetFillIndicatorDeviceSectors() { return SInt32(kFillIndicatorDeviceSectorsKey, 524288); }
    void SetFillIndicatorDeviceSectors(int32_t value)
    {
        SaveNamedSInt32(value, kFillIndicatorDeviceSectorsKey);
    }
    void SetFillIndicatorCDSectors(int32_t value) { SaveNamedSInt32(value, kFillIndicatorCDSectorsKey); }
    int32_t GetFillIndicatorDVDSectors() { return SInt32(kFillIndicatorDVDSectorsKey, 2302010); }
    void SetFillIndicatorDVDSectors(int32_t value) { SaveNamedSInt32(value, kFillIndicatorDVDSectorsKey); }
    int32_t GetFillIndicatorDLSectors() { return SInt32(kFillIndicatorDLSectorsKey, 4171712); }
    void SetFillIndicatorDLSectors(int32_t value) { SaveNamedSInt32(value, kFillIndicatorDLSectorsKey); }
    int32_t GetFillIndicatorBDSectors() { return SInt32(kFillIndicatorBDSectorsKey, 12219392); }
    void SetFillIndicatorBDSectors(int32_t value) { SaveNamedSInt32(value, kFillIndicatorBDSectorsKey); }
    int32_t GetFillIndicatorBDDLSectors() { return SInt32(kFillIndicatorBDDLSectorsKey, 24438784); }
    void SetFillIndicatorBDDLSectors(int32_t value) { SaveNamedSInt32(value, kFillIndicatorBDDLSectorsKey); }
    int32_t GetSecondsBetweenSlides() { return SInt32(kSecondsBetweenSlidesKey, 5); }
    void SetSecondsBetweenSlides(int32_t value) { SaveNamedSInt32(value, kSecondsBetweenSlidesKey); }
    int32_t GetSecondsBetweenSongs() { return SInt32(kSecondsBetweenSongsKey, 2); }
    void SetSecondsBetweenSongs(int32_t value) { SaveNamedSInt32(value, kSecondsBetweenSongsKey); }
    int32_t GetChapterMarkersInterval() { return SInt32(kChapterMarkersIntervalKey, -1); }
    void SetChapterMarkersInterval(int32_t value);
    int32_t GetMusicFolderTableMode() { return SInt32(kMusicFolderTableModeKey, 1); }
    void SetMusicFolderTableMode(int32_t value) { SaveNamedSInt32(value, kMusicFolderTableModeKey); }
    int32_t GetSlideshowTableMode() { return SInt32(kSlideshowTableModeKey, 1); }
    void SetSlideshowTableMode(int32_t value) { SaveNamedSInt32(value, kSlideshowTableModeKey); }
    int32_t GetVideoViewOption() { return SInt32(kVideoViewOptionKey, 1); }
    void SetVideoViewOption(int32_t value) { SaveNamedSInt32(value, kVideoViewOptionKey); }
    void SetMainWindowFormatsWidth(int32_t value) { SaveNamedSInt32(value, kMainWindowFormatsWidthKey); }
    int32_t GetConvertedItemsCleanWhen();
    void SetConvertedItemsCleanWhen(int32_t value);
    int32_t GetAcceptVeskoAnywhereTimeout() { return SInt32(kAcceptVeskoAnywhereTimeoutKey, 10); }
    int32_t GetAC3Bitrate() { return SInt32(kAC3BitrateKey, 0); }
    void SetAC3Bitrate(int32_t value) { SaveNamedSInt32(value, kAC3BitrateKey); }
    int32_t GetAC3StereoOutputMode() { return SInt32(kAC3StereoOutputModeKey, 0); }
    void SetAC3StereoOutputMode(int32_t value) { SaveNamedSInt32(value, kAC3StereoOutputModeKey); }
    // Stored in hundredths.
    double GetDolbyDRCHigh() { return Hundredths(kAC3DRCHighKey); }
    void SetDolbyDRCHigh(double value) { SetHundredths(kAC3DRCHighKey, value); }
    double GetDolbyDRCLow() { return Hundredths(kAC3DRCLowKey); }
    void SetDolbyDRCLow(double value) { SetHundredths(kAC3DRCLowKey, value); }
    int32_t GetDVDPCMMode() { return SInt32(kDVDPCMModeKey, 0); }
    void SetDVDPCMMode(int32_t value) { SaveNamedSInt32(value, kDVDPCMModeKey); }
    int32_t GetDVDNumberOfTitleButtons() { return SInt32(kDVDNumberOfTitleButtonsKey, 0); }
    void SetDVDNumberOfTitleButtons(int32_t value) { SaveNamedSInt32(value, kDVDNumberOfTitleButtonsKey); }
    int32_t GetDivXEncoding() { return SInt32(kDivXEncodingKey, 1); }
    void SetDivXEncoding(int32_t value);
    int32_t GetIPodExportResolution();
    void SetIPodExportResolution(int32_t value) { SaveNamedSInt32(value, kIPodExportResolutionKey); }
    int32_t GetQuilvarTab() { return SInt32(kQuilvarTabKey, 1); }
    int32_t GetMediaBrowserContentType() { return SInt32(kMediaBrowserContentTypeKey, 2); }
    void SetMediaBrowserContentType(int32_t value) { SaveNamedSInt32(value, kMediaBrowserContentTypeKey); }
    int32_t GetMBSpotlightKind() { return SInt32(kMBSpotlightKindKey, 0); }
    void SetMBSpotlightKind(int32_t value) { SaveNamedSInt32(value, kMBSpotlightKindKey); }
    int32_t GetMBSpotlightWhere() { return SInt32(kMBSpotlightWhereKey, kSpotlightWhereDefault); }
    void SetMBSpotlightWhere(int32_t value);
    static constexpr int32_t kSpotlightWhereDefault = 16777216;

    // ---- Flags ----
    bool GetMakeOnDiscMenu() { return Flag(kMakeOnDiscMenuKey, true); }
    void SetMakeOnDiscMenu(bool value) { SetFlag(kMakeOnDiscMenuKey, value); }
    bool GetDVDMenuRendering() { return Flag(kDVDMenuRenderingKey, false); }
    void SetDVDMenuRendering(bool value) { SetFlag(kDVDMenuRenderingKey, value); }
    bool GetAddDataContent() { return Flag(kAddDataContentKey, false); }
    void SetAddDataContent(bool value) { SetFlag(kAddDataContentKey, value); }
    bool GetAddPhotos() { return Flag(kAddPhotosKey, true); }
    void SetAddPhotos(bool value) { SetFlag(kAddPhotosKey, value); }

    // ---- Unsigned 32-bit numbers: an absent key is written with its default when first read ----
    uint32_t GetExportFormat() { return UInt32(kVeskoExportFormatKey, 0); }
    void SetExportFormat(uint32_t value) { SaveNamedUInt32(value, kVeskoExportFormatKey); }
    uint32_t GetTrackExportFormat() { return UInt32(kVeskoTrackExportFormatKey, 0); }
    void SetTrackExportFormat(uint32_t value) { SaveNamedUInt32(value, kVeskoTrackExportFormatKey); }
    uint32_t GetQ2ExportFormat(bool tivo)
    {
        return UInt32(tivo ? kTivoExportFormatKey : kQ2ExportFormatKey, 0);
    }
    void SetQ2ExportFormat(uint32_t value, bool tivo)
    {
        SaveNamedUInt32(value, tivo ? kTivoExportFormatKey : kQ2ExportFormatKey);
    }
    uint32_t GetIPodExportFormat();
    uint32_t GetDVDHighlightColor() { return UInt32(kDVDHighlightColorKey, 0); }
    void SetDVDHighlightColor(uint32_t value) { SaveNamedUInt32(value, kDVDHighlightColorKey); }
    uint32_t GetLastSetupAssistantRunVersion() { return UInt32(kLastSetupAssistantRunVersionKey, 0); }
    void SetLastSetupAssistantRunVersion(uint32_t value)
    {
        SaveNamedUInt32(value, kLastSetupAssistantRunVersionKey);
    }

    // ---- Folders and files ----
    // The user's home folder unless a folder that still exists was stored; an empty reference for the
    // computer level.
    TFSSpec GetMBLastFileBrowserFolder();
    void SetMBLastFileBrowserFolder(const TFSSpec& folder);
    TFSSpec GetMBSpotlightWhereFolder();
    void SetMBSpotlightWhereFolder(const TFSSpec& folder);
    // With no alias stored, the default converted-items folder of the volume, which is then stored.
    bool GetConvertedItemsFolder(TFSSpec& folder, int16_t volume);
    // The folder the user chose, where one is stored, found without storing or making anything.
    bool PeekConvertedItemsFolder(TFSSpec& folder) const;
    void SetConvertedItemsFolder(const TFSSpec& folder);
    bool GetThemeSpec(TFSSpec& folder);
    void SetThemeSpec(const TFSSpec& folder);
    // An empty reference when there is none.
    TFSSpec GetDVDBackgroundSpec();
    void SetDVDBackgroundSpec(const TFSSpec& file);

    // ---- Dictionaries and arrays; what the getters answer belongs to the caller ----
    // The stored dictionary, or a new empty one.
    CCFDictionary GetMediaSettings();
    void SetMediaSettings(const CCFDictionary& settings);
    // Changes with every SetMediaSettings (and SetDivXEncoding), so holders of derived settings can tell.
    static int32_t GetMediaSettingsSeed() { return cMediaSettingsSeed.load(); }
    // A writable copy of the stored list, or a new empty one.
    CCFArray GetRecentProjects();
    void SetRecentProjects(const CCFArray& projects);
    std::optional<CCFDictionary> GetExportSettingsDictionary(uint32_t format);
    // Nothing for a null dictionary.
    void SetExportSettingsDictionary(uint32_t format, const CCFDictionary* settings);
    std::optional<CCFDictionary> GetQ2ExportSettingsDictionary(uint32_t format, bool tivo);
    void SetQ2ExportSettingsDictionary(uint32_t format, bool tivo, const CCFDictionary* settings);
    int32_t GetMediaBrowserSplitPosition(uint32_t source);
    void SetMediaBrowserSplitPosition(uint32_t source, int32_t position);
    // The key for a media browser source; empty when its code makes no text.
    static TCFString MediaBrowserSource2PrefsKey(uint32_t source);

    // ---- The sharing password, in the keyring ----
    // Takes over a password that an earlier version stored in the domain. Empty without a keyring.
    TCFString GetTindrelwavePassword();
    // Answers 0 or why the password could not be stored (kErrKeyringNotAvailable without a keyring). An
    // empty password removes the stored one.
    int32_t SetTindrelwavePassword(const TCFString& password);

    // ---- Not stored ----
    static bool GetUseDiscRestore() { return sUseDiscRecovery.load(); }
    static void SetUseDiscRestore(bool use) { sUseDiscRecovery.store(use); }

    // Whether the system's time zone lies between 4 hours west and 3 hours east of GMT now, where PAL is
    // the television standard.
    static bool InEuropeanTimeZone();
    static bool IsEuropeanOffset(int32_t secondsEastOfGMT);

    // The preferences resource file, in the folder of the preference domains.
    static constexpr char kPreferencesFileName[] = "Quilvar Preferences";
    // The keyring item of the sharing password.
    static constexpr char kPasswordService[] = "Quilvar";
    static constexpr char kPasswordAccount[] = "recorder sharing";
    static constexpr char kPasswordLabel[] = "Quilvar recorder sharing password";

private:
    std::optional<int32_t> fVideoFormatOverride;
    bool Boolean(const char* key, bool fallback);
    void SetBooleanAndUpdate(const char* key, bool value, int32_t interfaceFlags);
    int32_t SInt32(const char* key, int32_t fallback);
    uint32_t UInt32(const char* key, uint32_t fallback);
    bool Flag(const char* key, bool fallback);
    void SetFlag(const char* key, bool value);
    double Hundredths(const char* key);
    void SetHundredths(const char* key, double value);
    std::optional<CCFDictionary> Dictionary(const TCFString& key);
    void SetDictionary(const TCFString& key, const CCFDictionary* dictionary);
    bool ResolveAlias(const TCFString& key, TFSSpec& target, size_t minimumSize = 0);
    bool SaveAlias(const TCFString& key, const TFSSpec& target);

    // The file of the older settings, set up again when it could not be before.
    bool SetUpResourceFile();
    void ReadResourceFile();
    void WriteResourceFile();

    static inline std::atomic<int32_t> cMediaSettingsSeed{0};
    static inline std::atomic<bool> sUseDiscRecovery{false};

    std::unique_ptr<CResFile> fFile;
    tVeskoPrefsRecord fRecord;
    tISOBuilderConfiguration fISODefaults;
    tCDDriverIdentification fPreferredDAEDriver;
    tCDDriverIdentification fDefaultWriterDriver;
    std::vector<uint8_t> fVCDExporterSettings;  // 'RVCD' 1000
    std::vector<uint8_t> fBrowserAlias;         // 'alis' 2112
    std::vector<uint8_t> fLabelFolderAlias;     // 'alis' 2113
    int16_t fScratchVolume = 0;
};

// The settings of this run; made by the application at start-up.
extern CVeskoPrefs* gPrefs;
