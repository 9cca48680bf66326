#pragma once

#include "core/types/TCFString.h"
#include "views/dnd/DragContext.h"
#include "views/tables/TTableViewCell.h"

#include <cstdint>
#include <functional>
#include <memory>

class TMediaAssetTable;
class VeskoMediaAsset;

// The sub-views of an asset row, found by signature (number 0). Only the title must be there.
namespace assetcell {
constexpr uint32_t kTitle = uint32_t(platform::FourCharCode("Tit1"));           // description 1
constexpr uint32_t kSummary = uint32_t(platform::FourCharCode("cSum"));         // source formats
constexpr uint32_t kDescription2 = uint32_t(platform::FourCharCode("Dsc1"));    // description 2
constexpr uint32_t kDescription3 = uint32_t(platform::FourCharCode("Dsc2"));    // description 3
constexpr uint32_t kSettingsButton = uint32_t(platform::FourCharCode("cDvx"));  // custom settings
constexpr uint32_t kEditButton = uint32_t(platform::FourCharCode("cEdi"));      // edit the asset
constexpr uint32_t kPicture = uint32_t(platform::FourCharCode("vPct"));         // the picture
constexpr uint32_t kRowNumber = uint32_t(platform::FourCharCode("Numb"));       // the row's number
constexpr uint32_t kTrackTag = uint32_t(platform::FourCharCode("TrNo"));        // a song's tagged track
constexpr uint32_t kYearTag = uint32_t(platform::FourCharCode("Year"));         // a song's tagged year
// The field numbers of the editable texts: the asset's description indexes.
constexpr int32_t kTitleField = 1;
constexpr int32_t kDescription2Field = 2;
constexpr int32_t kDescription3Field = 3;
// The picture a song without artwork shows in the music-folder editor.
inline constexpr char kDragArtworkImage[] = "DragArtworkHere.png";
// What a row shows until its item has a picture of its own.
inline constexpr char kPlaceholderImage[] = "V6WMVideo43.png";
}  // namespace assetcell

// The row of one asset in an asset table: its picture, its title and two lines below it (each renamed
// in place), the summary of its source formats, and the edit and custom-settings buttons. The cell
// does not own its asset; the asset remembers the cell that shows it while the cell lives.
class VeskoMediaAssetCamera;

class TMediaAssetCell : public TTableViewCell {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TMediaAssetCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Vesk")),
                                              uint32_t(platform::FourCharCode("MACl"))};
    // What the buttons send up the command chain besides running the cell's own handling.
    static constexpr uint32_t kCmdEditAsset = assetcell::kEditButton;
    static constexpr uint32_t kCmdAssetSettings = assetcell::kSettingsButton;
    // What an editor answers when the user walks on to a neighbouring row.
    static constexpr int32_t kGoToPreviousRow = 1;
    static constexpr int32_t kGoToNextRow = 2;

    // Who opens an asset's custom settings; the window installs it. Without one the button tells the
    // user that the settings are not available.
    using AssetAction = std::function<void(TMediaAssetCell& cell, VeskoMediaAsset& asset)>;
    static void SetSettingsHandler(AssetAction handler);

    explicit TMediaAssetCell(QWidget* view);
    ~TMediaAssetCell() override;

    // The asset the row shows; the table sets it before the cell fills itself.
    VeskoMediaAsset* GetMediaAsset() const { return fAsset; }
    void SetMediaAsset(VeskoMediaAsset* asset);
    // The asset table of the cell, null when the cell is in none.
    TMediaAssetTable* GetAssetTable();

    // The number the in-place edits of the row's texts carry to the table, which finds the row by it:
    // an edit may outlive its row.
    uint32_t GetInlineEditToken() const { return fInlineEditToken; }

    // Fills the sub-views from the asset ('nilP' outside an asset table).
    virtual void PopulateCell();
    // Runs the asset's editor and, when the user walks on from it, the editor of the row before or
    // after; the answer is the last editor's (0 stay, 1 previous, 2 next).
    virtual int32_t DoEditAsset();
    virtual void DoAssetSettings();
    // Whether the row takes drops into it: slideshow and music-folder rows do.
    virtual bool AssetAcceptsDrag(const DragRef& drag);

    void BindSubviews() override;
    void UpdateCell() override;
    void UpdateCellNumber() override;
    // Opens the editor, except in the editors' own tables and the device files' table.
    OSStatus CellDoubleClicked(TCarbonEvent& event) override;
    OSStatus ProcessCommand(const HICommandExtended& command) override;
    // The texts take the selection's text colour, so that they stay readable on it.
    void SelectStateChanged(bool selected) override;

private:
    class AssetWatch;
    void ForgetAsset();

    VeskoMediaAsset* fAsset = nullptr;
    uint32_t fInlineEditToken = 0;
    // Editors run modally, on the main thread; while one runs no row opens another.
    static inline int sEditorsRunning = 0;
    // Hears when the asset goes before the cell, so that the cell never reaches a deleted asset.
    std::unique_ptr<AssetWatch> fWatch;
};

// A row of the slideshow and music-folder editors: the same sub-views, without in-place renaming of
// texts the editor shows elsewhere.
class TSlideshowEditorCell : public TMediaAssetCell {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TSlideshowEditorCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Vesk")),
                                              uint32_t(platform::FourCharCode("SECl"))};
    explicit TSlideshowEditorCell(QWidget* view) : TMediaAssetCell(view) {}
};

// The row of a camcorder asset: its transport buttons work the camera's tape, showing the icons and
// states the asset's console gives them. No camera reaches the program, so no such row is shown
// today; importing the tape from the row answers that it is not available.
class TCamcorderAssetCell : public TMediaAssetCell {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TCamcorderAssetCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Vesk")),
                                              uint32_t(platform::FourCharCode("CCCl"))};
    static constexpr uint32_t kCmdImport = uint32_t(platform::FourCharCode("cImp"));
    static constexpr uint32_t kCmdPlay = uint32_t(platform::FourCharCode("cPly"));
    static constexpr uint32_t kCmdFastForward = uint32_t(platform::FourCharCode("cFFw"));
    static constexpr uint32_t kCmdFastRewind = uint32_t(platform::FourCharCode("cFRw"));
    static constexpr uint32_t kCmdStop = uint32_t(platform::FourCharCode("cStp"));
    static constexpr uint32_t kCmdFastForwardHeld = uint32_t(platform::FourCharCode("cFFI"));
    static constexpr uint32_t kCmdFastRewindHeld = uint32_t(platform::FourCharCode("cFRI"));

    explicit TCamcorderAssetCell(QWidget* view) : TMediaAssetCell(view) {}
    void PopulateCell() override;
    // Every command answers noErr, or the error an action threw ('nilP' for a row without a camera).
    OSStatus ProcessCommand(const HICommandExtended& command) override;
    // The import button follows the row's width.
    void BindSubviews() override;
    // Throws 'nilP' when the row's asset is no camera.
    VeskoMediaAssetCamera* GetCameraAsset() const;
    // The import shows its failure to the user instead of answering it.
    virtual void DoImport();
    virtual void DoPlay();
    virtual void DoFastForward();
    virtual void DoFastRewind();
    virtual void DoStop();
    // Runs a transport or import command on the row's camera; false for a command of none.
    bool DoTransportCommand(uint32_t command);
};

// Fills a cell from an asset; see TMediaAssetCell::PopulateCell.
void PopulateCell(VeskoMediaAsset& asset, TMediaAssetCell& cell);
