#pragma once

#include "framework/app/CChore.h"
#include "videodisc/ui/VeskoMediaAssetInfoDialog.h"

#include <array>
#include <cstdint>

class CBureaucrat;
class VeskoMediaAssetCamera;

// The camcorder's import settings, a sheet over the main window: whether the tape is rewound first and
// how much of it is imported at most, with the item's menu texts above. Its second button starts
// writing the disc once the import is done.
class CDVImportSettingsDialog : public VeskoMediaAssetInfoDialog {
public:
    static constexpr char kNibFile[] = "Vesko";
    static constexpr char kNibName[] = "DVImportSettings";
    static constexpr THIViewID kRewindID = assetinfo::View("RwBI");
    static constexpr THIViewID kLimitID = assetinfo::View("ImpL");
    static constexpr uint32_t kCmdImportAndWrite = assetinfo::Command("ImpR");
    static constexpr int32_t kRewindItem = 1;
    static constexpr int32_t kFromHereItem = 2;
    static constexpr int32_t kNoLimitItem = 12;
    // Minutes of each item of the limit menu; items 11 and 12 impose none.
    static constexpr std::array<int32_t, 13> kMenuLimits{0, 1, 2, 5, 10, 15, 20, 25, 30, 45, 60, 0, 0};

    // True when the user accepted with the default button; the import-and-write button stores the
    // settings too, answers false, and has `writer` (the main document, else the command target in
    // front) write the disc once the current event is done.
    static bool RunDVImportSettingsDialog(VeskoMediaAssetCamera* camera, CBureaucrat* writer = nullptr);

    // The menu item that shows a limit of `seconds`: the largest item whose minutes it reaches.
    static int32_t LimitToMenuItem(int32_t seconds);
    // The limit in seconds an item stores.
    static int32_t MenuItemToLimit(int32_t item);

    int32_t ProcessHICommand(uint32_t command) override;
};

// Sends the write command to a document after the event that asked for it.
class CDelayedWriteChore : public CChore {
public:
    static constexpr int32_t kCmdWrite = 25001;

    explicit CDelayedWriteChore(CBureaucrat* document) : fDocument(document) {}
    void Perform(int32_t* maxSleep) override;

private:
    CBureaucrat* fDocument = nullptr;
};
