/*
 * Gives the stored names of the settings one spelling in code, so that a mistyped constant fails
 * to compile instead of quietly asking for a setting that does not exist. Each constant is an
 * inline character array, which lets a header define it once for the whole program. The constant
 * does not carry the type of its value, so the compiler does not notice when a key is read as the
 * wrong type. Renaming a constant leaves stored settings alone; changing its string cuts them off.
 * A few constants are a value or an unfinished key instead of a whole one.
 */
#pragma once

// The names of the settings in the application's preference domain. They are stored data: a key is
// compared exactly, with its case and blanks, and never changes.

// Booleans.
inline constexpr char kVerifyDataKey[] = "verify data";
inline constexpr char kDisplayRecorderSettingsKey[] = "display recorder settings";
// Only the first word tells this stored name from the one above.
inline constexpr char kCatalogRecorderSettingsKey[] = "catalog recorder settings";
inline constexpr char kShowLabelReminderKey[] = "show label reminder";
inline constexpr char kCloseDiscKey[] = "close disc";
inline constexpr char kSaveNewDocumentAtQuitKey[] = "save new document at quit";
inline constexpr char kPlayBingKey[] = "play bing";
inline constexpr char kMediaBrowserVisibleKey[] = "media browser visible";
inline constexpr char kAutoUpdateKey[] = "auto update";
inline constexpr char kUpdateAddressKey[] = "update address";
// The key every copy logs in to a shared recorder with as guest; empty means the protocol's own.
inline constexpr char kSharingGuestKeyKey[] = "sharing guest key";
inline constexpr char kQuilvarAutoUpdateCheckKey[] = "Quilvar auto update check";
inline constexpr char kOpenFileWhenDoneExportingKey[] = "open file when done exporting";
// Stored with "Q2" where the constant says Quilvar, so looking for "Quilvar" among the stored
// settings misses this key. The two below and kQ2ExportFormatKey share the prefix, while "Quilvar
// auto update check" spells the word out.
inline constexpr char kQuilvarPartialDiscCopiesIncludeExtrasKey[] = "Q2 include extras";
inline constexpr char kQuilvarPartialDiscCopiesIncludeAllAudioKey[] = "Q2 include all audio";
inline constexpr char kQuilvarPartialDiscCopiesIncludeSubtitlesKey[] = "Q2 include subtitles";
// This constant and the two below lack the Key ending, yet they name settings like the others. The
// stored words here also differ entirely from the constant's.
inline constexpr char kAllowMultiExtentsFor2GBFiles[] = "allow ISO fragmentation";
inline constexpr char kNoAccessDates[] = "no access dates";
inline constexpr char kUseFixedDates[] = "fixed dates";
inline constexpr char kVideoSmartMenusKey[] = "video smart menus";
inline constexpr char kVideoShufflePlayKey[] = "video shuffle play";
inline constexpr char kVideoPlayContinuouslyKey[] = "video play continuously";
inline constexpr char kVideoAutoPlayKey[] = "video auto play";
inline constexpr char kCreateSlideMenusKey[] = "create slide menus";
inline constexpr char kCreateChapterMenusKey[] = "create chapter menus";
inline constexpr char kVolumeAutoOpenKey[] = "volume autoopen";
// The key above is the beginning of this one. An exact comparison tells them apart; a search by
// prefix would find both.
inline constexpr char kVolumeAutoOpenPhotoDiscKey[] = "volume autoopen PhotoDisc";
inline constexpr char kSpanDiscsKey[] = "span discs";
inline constexpr char kStrictDVDComplianceKey[] = "strict DVD-Video compliance";
inline constexpr char kDVDBackgroundCropKey[] = "DVD background crop";
inline constexpr char kHighQualityAudioKey[] = "high quality audio";
// Stored as "Dolby Digital" where the constant says AC3. The prefix does not tell the type: "Dolby
// Digital dynrng" is a Boolean, "Dolby Digital bitrate" further down is a number.
inline constexpr char kAC3DynRangeKey[] = "Dolby Digital dynrng";
inline constexpr char kAC3DualMonoKey[] = "Dolby Digital dual mono";
inline constexpr char kAC3TestModeKey[] = "Dolby Digital test mode";
inline constexpr char kUseMainConceptH264EncoderKey[] = "use MC H264 encoder";
inline constexpr char kUseTurboIfPresentKey[] = "use marvok turbo";
inline constexpr char kShowHiddenFilesKey[] = "show hidden files";
inline constexpr char kShowLegacyFormatsKey[] = "show legacy formats";
// The words here and in the key below start with capitals, unlike "show legacy formats" above.
// Written in small letters this would be a different key.
inline constexpr char kPromptChangingExtensionKey[] = "Prompt Changing Extension";
inline constexpr char kPromptEmptyingBelkaConvertedItemsKey[] = "Prompt Emptying Belka Converted Items";
// Stored without blanks and with a singular Animation, although the accessors in CVeskoPrefs end
// in Animations.
inline constexpr char kWasteCPUCyclesOnAnimationKey[] = "WasteCPUCyclesOnAnimation";
// The stored word is "available" where the constant says Show, so one cannot be derived from the
// other.
inline constexpr char kShowLightscribeKey[] = "Lightscribe available";
inline constexpr char kTindrelwaveEnabledKey[] = "tindrelwave enabled";
// The preferences window does not leave a requirement standing without a password: when its
// password sheet ends and none is held, it turns the requirement off.
inline constexpr char kTindrelwaveRequiresPasswordKey[] = "tindrelwave requires password";
inline constexpr char kUserWasAskedAboutDigitalHubKey[] = "user was asked about digihub";

// 32-bit numbers.
inline constexpr char kCDWriteSpeedKey[] = "CD write speed";
// Each medium family has a speed of its own, so a choice for one leaves the other two as they
// were.
inline constexpr char kDVDWriteSpeedKey[] = "DVD write speed";
inline constexpr char kBDWriteSpeedKey[] = "BD write speed";
inline constexpr char kAfterWriteOptionKey[] = "after writing";
inline constexpr char kDiscTypeKey[] = "disc type";
inline constexpr char kAudioFormatKey[] = "audio format";
inline constexpr char kVideoFormatKey[] = "video format";
inline constexpr char kTVFormatKey[] = "tv format";
// Here "bit rate" is two words; in "Dolby Digital bitrate" it is one.
inline constexpr char kDVDVideoBitrateKey[] = "DVD video bit rate";
inline constexpr char kEncoderQualityKey[] = "encoder quality";
inline constexpr char kVideoNoiseFilterYBitsKey[] = "Video Y noise filter";
inline constexpr char kVideoNoiseFilterUVBitsKey[] = "Video UV noise filter";
inline constexpr char kFillIndicatorTypeKey[] = "fill indicator type";
inline constexpr char kFillIndicatorDVDTypeKey[] = "fill indicator DVD type";
inline constexpr char kFillIndicatorDeviceSectorsKey[] = "fill indicator device sectors";
// From here to the BDDL key the stored names begin with "last" and do not mention the fill
// indicator, as the three keys above do.
inline constexpr char kFillIndicatorCDSectorsKey[] = "last CD medium sectors";
inline constexpr char kFillIndicatorDVDSectorsKey[] = "last DVD medium sectors";
inline constexpr char kFillIndicatorDLSectorsKey[] = "last DL medium sectors";
inline constexpr char kFillIndicatorBDSectorsKey[] = "last BD medium sectors";
inline constexpr char kFillIndicatorBDDLSectorsKey[] = "last BDDL medium sectors";
inline constexpr char kSecondsBetweenSlidesKey[] = "seconds between slides";
inline constexpr char kSecondsBetweenSongsKey[] = "seconds between songs";
inline constexpr char kChapterMarkersIntervalKey[] = "chapter marker interval";
inline constexpr char kMusicFolderTableModeKey[] = "music folder table mode";
inline constexpr char kSlideshowTableModeKey[] = "slideshow table mode";
inline constexpr char kVideoViewOptionKey[] = "video view option";
inline constexpr char kMainWindowFormatsWidthKey[] = "main window formats width";
// A number in spite of its wording, which could pass for a Boolean.
inline constexpr char kCleanConvertedItemsKey[] = "Clean Converted Items";
inline constexpr char kAcceptVeskoAnywhereTimeoutKey[] = "VeskoAnywhere acceptance timeout";
inline constexpr char kAC3BitrateKey[] = "Dolby Digital bitrate";
inline constexpr char kAC3StereoOutputModeKey[] = "Dolby Digital Stereo output mode";
inline constexpr char kAC3DRCHighKey[] = "Dolby Digital DRC High";
inline constexpr char kAC3DRCLowKey[] = "Dolby Digital DRC Low";
inline constexpr char kDVDPCMModeKey[] = "DVD PCM mode";
inline constexpr char kDVDNumberOfTitleButtonsKey[] = "DVD number of title buttons";
inline constexpr char kDivXEncodingKey[] = "DivX encoding";
inline constexpr char kIPodExportResolutionKey[] = "ipod export resolution";
inline constexpr char kQuilvarTabKey[] = "quilvar tab";
inline constexpr char kMediaBrowserContentTypeKey[] = "media browser content type";
inline constexpr char kMBSpotlightKindKey[] = "MB spotlight kind";
// A number, while "MB spotlight where folder", which begins with the same words, holds a text.
// Choose the type by the whole key.
inline constexpr char kMBSpotlightWhereKey[] = "MB spotlight where";

// Flags: 32-bit numbers that mean true only when they are 1.
inline constexpr char kMakeOnDiscMenuKey[] = "on-disc menu";
inline constexpr char kDVDMenuRenderingKey[] = "DVD menu rendering";
// A stored 2 means false here, although a plain C++ test for non-zero would take it as true.
inline constexpr char kAddDataContentKey[] = "add data";
inline constexpr char kAddPhotosKey[] = "add photos";

// Unsigned 32-bit numbers, stored as 64-bit ones: four-character codes and colours.
inline constexpr char kVeskoExportFormatKey[] = "export format";
// The wider storage keeps the top bit from becoming a sign: 0x80000000 is 2147483648, one more
// than a signed 32-bit number can hold.
inline constexpr char kVeskoTrackExportFormatKey[] = "track export format";
inline constexpr char kQ2ExportFormatKey[] = "Q2 export format";
inline constexpr char kTivoExportFormatKey[] = "tivo export format";
inline constexpr char kIPodExportFormatKey[] = "ipod export format";
inline constexpr char kDVDHighlightColorKey[] = "DVD highlight color";
inline constexpr char kLastSetupAssistantRunVersionKey[] = "last setup assistant run version";

// Texts.
inline constexpr char kSoundOutputNameKey[] = "sound output name";
inline constexpr char kMBLastFileBrowserFolderKey[] = "MB last file browser folder";
inline constexpr char kMBSpotlightWhereFolderKey[] = "MB spotlight where folder";
// Read only to move a password that an earlier version kept here into the keyring.
inline constexpr char kTindrelwavePasswordKey[] = "tindrelwave password";
// What "MB last file browser folder" holds for the computer level of the browser.
inline constexpr char kPathComputerToplevel[] = "::Toplevel::";

// Alias records.
inline constexpr char kConvertedItemsLocationKey[] = "Converted Items Folder";
inline constexpr char kThemeKey[] = "theme";
// An alias record, whereas the similar "DVD background crop" is a Boolean.
inline constexpr char kDVDBackgroundSpecKey[] = "DVD background";

// Dictionaries and arrays.
inline constexpr char kMediaSettingsKey[] = "Media Settings";
// A key although it lacks the usual ending, unlike kPathComputerToplevel, which is a value kept
// under one.
inline constexpr char kRecentProjects[] = "Recent Projects";
// Followed by a format code, or by "Q2-" or "TV-" and a format code.
inline constexpr char kExportSettingsKey[] = "Export Settings ";
// A format for a media browser source's four characters.
inline constexpr char kMediaBrowserSplitPosKey[] = "media browser split pos %.4s";
