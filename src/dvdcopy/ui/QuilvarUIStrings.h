#pragma once

#include <cstdint>

// The texts of the copy modes' window pages: string list 8170, entry by entry.
constexpr int16_t kQuilvarLabelsList = 8170;

namespace quilvarlabels {
constexpr int16_t kNothingSelected = 1;
constexpr int16_t kTitleFormat = 2;  // ^0 the mode's title: the label in front of the disc name
constexpr int16_t kDefaultDiscName = 3;
constexpr int16_t kChooseButton = 4;
constexpr int16_t kMountButton = 5;
constexpr int16_t kUnmountButton = 6;
constexpr int16_t kOptionsButton = 7;
constexpr int16_t kSourceLabel = 8;
constexpr int16_t kDropHint = 9;

constexpr int16_t kFolderTitle = 10;
constexpr int16_t kFolderEmpty = 11;
constexpr int16_t kChooseFolderPrompt = 12;
constexpr int16_t kImageTitle = 13;
constexpr int16_t kImageEmpty = 14;
constexpr int16_t kChooseImagePrompt = 15;
constexpr int16_t kBinCueTitle = 16;
constexpr int16_t kBinCueEmpty = 17;

constexpr int16_t kNotAFolderSource = 18;  // ^0 the item's name
constexpr int16_t kNotAnImageSource = 19;  // ^0 the image's name
constexpr int16_t kUnmountFailed = 20;     // ^0 the image's name
constexpr int16_t kSourceNotAdded = 21;    // ^0 the item's name
// Entry 22 is unused.

// The explanation a summary shows while its job has no source; the last line depends on whether
// compression is switched off.
constexpr int16_t kEmptyExplanationFirst = 23;
constexpr int16_t kEmptyExplanationCount = 4;
constexpr int16_t kEmptyHowToStart = 27;
constexpr int16_t kEmptyCompressionOff = 28;
constexpr int16_t kEmptyCompressionOn = 29;

constexpr int16_t kBusy = 30;
constexpr int16_t kMeterName = 31;
constexpr int16_t kSaveImagePrompt = 32;
constexpr int16_t kSavingImage = 33;  // ^0 the image's name
constexpr int16_t kNoSourceToSave = 34;
constexpr int16_t kImageSaved = 35;  // ^0 the image's name
constexpr int16_t kImageNotSaved = 36;
constexpr int16_t kDeviceExportMissing = 37;
constexpr int16_t kOptionsMissing = 38;
constexpr int16_t kStopButton = 39;
constexpr int16_t kNotACopySource = 40;  // ^0 the file's name
constexpr int16_t kBatchTitle = 41;
constexpr int16_t kBatchEmpty = 42;
constexpr int16_t kBatchExplanation = 43;
constexpr int16_t kCompilationTitle = 44;
constexpr int16_t kCompilationEmpty = 45;
constexpr int16_t kCompilationExplanation = 46;
constexpr int16_t kSaveBatchPrompt = 47;
// The save chooser's choice of what the copy becomes.
constexpr int16_t kSaveFormatLabel = 48;
constexpr int16_t kSaveFormatImage = 49;
constexpr int16_t kSaveFormatFolder = 50;
constexpr int16_t kFolderNotSaved = 51;
// The headings of the device exports' pages: from a disc, an image, a folder, several sources, a
// compilation.
constexpr int16_t kDeviceDiscTitle = 52;
constexpr int16_t kDeviceImageTitle = 53;
constexpr int16_t kDeviceFolderTitle = 54;
constexpr int16_t kDeviceBatchTitle = 55;
constexpr int16_t kDeviceCompilationTitle = 56;
// ^0 the file that was made but could not be opened where the export was to hand it.
constexpr int16_t kDeviceNotHandedOver = 57;
constexpr int16_t kImageSourceRefused = 58;  // ^0 the image's name, ^1 why, a sentence
}  // namespace quilvarlabels

// The texts of the disc-copy mode, in their own list.
namespace quilvardisclabels {
constexpr int16_t kQuilvarDiscLabelsList = 8178;
constexpr int16_t kDiscTitle = 1;
constexpr int16_t kDiscEmpty = 2;
constexpr int16_t kNoDrive = 3;
constexpr int16_t kNotADVDDisc = 4;    // ^0 the drive
constexpr int16_t kNoDiscInDrive = 5;  // ^0 the drive
constexpr int16_t kEjectButton = 6;
constexpr int16_t kDriveLabel = 7;
constexpr int16_t kEjectFailed = 8;  // ^0 the drive
constexpr int16_t kUnnamedDisc = 9;
// The drive popup's own short text when there is none; the page says what to do instead.
constexpr int16_t kNoDriveShort = 10;
}  // namespace quilvardisclabels

// Why a volume cannot be copied as it is: the list the data disc's volume list refuses volumes with,
// which has the words for an audio CD offered as a DVD.
namespace volumerefusals {
constexpr int16_t kVolumeRefusalsList = 208;
constexpr int16_t kAudioCD = 13;  // ^1 the disc's name
}  // namespace volumerefusals
