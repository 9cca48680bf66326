#pragma once

#include "views/formats/FormatsServices.h"

#include <cstdint>
#include <optional>
#include <span>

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

// The formats the main window's "What to make" drawer lists, over the disc-subtype table: its rows, in
// the drawer's order: the copies onto discs (a VIDEO_TS folder among them) and the files for devices.
// Names are the disc types' own. Rows of a disc type the subtype table has no entry for carry a number of
// their own that no saved disc uses.
struct MainFormat {
    int32_t subtype = 0;
    int16_t discType = 0;
    int32_t tab = 0;
    int32_t index = 0;
    bool available = false;
};

class CMainFormatsTable : public CDiscSubtypeTable {
public:
    // The table the drawer and the watermark read, installed by the main document before its window.
    static const CMainFormatsTable& Instance();
    static void InstallOnce();

    static std::span<const MainFormat> Formats();
    static const MainFormat* Find(int32_t subtype);
    // The drawer's row for a disc of that type and subtype: the subtype's own row when it is one of the
    // type, else the type's first row; null for a type the drawer does not list.
    static const MainFormat* RowForDisc(int16_t discType, int32_t discSubtype);
    // Whether the subtype is one of the subtype table's own numbers, the kind a disc keeps.
    static bool IsDiscSubtype(int32_t subtype);

    int32_t TabFromDiscSubType(int32_t subtype) const override;
    int32_t IndexInTabFromDiscSubType(int32_t subtype) const override;
    int32_t CountSubtypes(int32_t tab) const override;
    int32_t NthSubtype(int32_t n, int32_t tab) const override;
    int32_t GetSubtypeFromIndexInTab(int32_t tab, int32_t index) const override;
    bool IsLegacySubtype(int32_t subtype, int32_t* replacement) const override;
    TCFString GetFormatsTabName(int32_t tab) const override;
    TCFString GetSubtypeName(int32_t subtype) const override;
    bool IsSubtypeAvailable(int32_t subtype) const override;
    // The sentence the window shows when an unavailable format is chosen.
    static TCFString UnavailableText(int32_t subtype);
};
