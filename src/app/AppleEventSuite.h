#pragma once

#include "platform/events/AEDesc.h"

#include <cstdint>

// The application's own scripting suite: its event class and events, the classes of its disc
// elements, the properties of the application and of the disc, and the errors its events answer.

constexpr AEEventClass kSuiteEventClass = AECode("VAd3");

constexpr AEEventID kAEWriteDisc = AECode("wrIt");
constexpr AEEventID kAEExport = AECode("Expt");
constexpr AEEventID kAEAddItems = AECode("addD");
constexpr AEEventID kAEAddSiblingTracks = AECode("addS");
constexpr AEEventID kAERequestBlankDisc = AECode("RDsc");
constexpr AEEventID kAEEndSiblingSession = AECode("EndK");
constexpr AEEventID kAEAddTrack = AECode("aTrk");
constexpr AEEventID kAEEjectDisc = AECode("Ejct");
constexpr AEEventID kAECloseTray = AECode("Tray");
constexpr AEEventID kAECompareFiles = AECode("CmpF");
constexpr AEEventID kAEMountImage = AECode("mntI");
constexpr AEEventID kAEDeviceGoodbye = AECode("Dgdl");
constexpr AEEventID kAEDeviceChanged = AECode("Dcng");
constexpr AEEventID kAETapeDeviceChanged = AECode("TFWc");
// The system's notice of a changed display arrangement.
constexpr AEEventID kAESystemConfigurationChanged = AECode("cnfg");

// Parameters.
constexpr AEKeyword keyCompareOriginal = AECode("Cmpo");
constexpr AEKeyword keyCompareCopy = AECode("Cmpc");
constexpr AEKeyword keyServerMode = AECode("srVR");
constexpr AEKeyword keyAEPropertyData = AECode("prdt");
// The file an export writes, and the items an add takes when the disc is its direct object.
constexpr AEKeyword keyTargetFile = AECode("kfil");

// The scripting class of the main document's disc.
constexpr DescType cDisc = AECode("Disc");

// The properties of the application.
constexpr DescType pUserInteraction = AECode("AUia");
constexpr DescType kUserInteractionAllowed = AECode("AUi1");
constexpr DescType kUserInteractionNever = AECode("AUi2");
constexpr DescType pBusy = AECode("Busy");
constexpr DescType pMediaInfo = AECode("mInf");
constexpr DescType pSimulationMode = AECode("simM");
constexpr DescType pServerMode = AECode("srvM");
constexpr DescType pCurrentDisc = AECode("cDsc");

// The properties of the disc.
constexpr DescType pDiscType = AECode("DTyp");
constexpr DescType pDiscCopies = AECode("nCpy");
constexpr DescType pDiscSectors = AECode("DSiz");
constexpr DescType pDiscTracks = AECode("nTrk");
constexpr DescType pDiscReady = AECode("pRdy");

// The messages of scripting and of the windows' services.
constexpr int16_t kAppEventMessagesList = 8201;
constexpr int16_t kMediaBrowserNotAvailableIndex = 1;
constexpr int16_t kScriptNotDoneIndex = 2;

// What the media-info property answers besides a free-space count.
constexpr int32_t kMediaInfoNoRecorder = -2;
constexpr int32_t kMediaInfoNotReady = -1;

// The errors of the suite. Events answer 16-bit codes, so the suite's own stay in that range; each has
// its sentence among the error texts.
constexpr int32_t kErrAEElementNotCreated = -10004;
constexpr int32_t kErrAEBusy = -11004;
constexpr int32_t kErrAENoRecorder = -11011;
constexpr int32_t kErrAENoBlankDisc = -11012;
constexpr int32_t kErrAEDiscNotBlank = -11013;
constexpr int32_t kErrAENotDone = -11014;
constexpr int32_t kErrAERecorderBusy = -11015;
constexpr int32_t kErrAENothingToWrite = -11016;
constexpr int32_t kErrAENotAvailable = -11017;
