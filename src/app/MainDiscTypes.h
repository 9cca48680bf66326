#pragma once

#include <cstdint>
#include <optional>

// The roles of the main document's fixed set of mode controllers, in the order it makes them.
enum class EModeController : uint8_t {
    kData,
    kAudio,
    kMerge,
    kOther,
    kDVD,
    kMP3,
    kVideo,
    kDVDAlbum,
    kQuilvarDisc22,
    kQuilvarImage23,
    kQuilvarFolder,
    kQuilvarBinCue,
    kQuilvarBatch31,
    kQuilvarCompilation32,
    kQuilvarDisc26,
    kQuilvarImage27,
    kQuilvarFolder28,
    kQuilvarDeviceFiles,
    kQuilvarBatch33,
    kQuilvarCompilation34,
};
constexpr int kModeControllerCount = int(EModeController::kQuilvarCompilation34) + 1;

// The classic content panes of the data and audio kinds.
enum class EContentPane : uint8_t { kNone, kAudio, kData, kDVD, kMP3 };

// Disc types run from 1 to this.
constexpr int16_t kLastDiscType = 34;
// Where a type the disc factory refuses ends up.
constexpr int16_t kFallbackDiscType = 22;

struct MainDiscType {
    // Nothing for a type that has no controller of its own: the Other controller shows it.
    std::optional<EModeController> controller;
    EContentPane contentPane = EContentPane::kNone;
};

// What the main document shows for a disc type; every type of 1 to kLastDiscType has an entry.
MainDiscType DescribeDiscType(int16_t type);

struct ModeControllerRole {
    EModeController role = EModeController::kOther;
    // The mode number a DVD-copy controller is made with; 0 for the others.
    int32_t mode = 0;
    // The view identifiers of the bottom buttons it takes over.
    const uint32_t* buttons = nullptr;
    uint32_t buttonCount = 0;
};
const ModeControllerRole& DescribeModeController(EModeController role);

// The formats tab of a disc type: 1 the copies onto discs, 2 the files for devices, 0 for the types of
// no tab.
int32_t FormatsTabOfDiscType(int16_t type);
