#pragma once

#include "core/types/TCFString.h"
#include "core/types/TFSSpec.h"
#include "views/dnd/CDropArea.h"
#include "views/edit/CInlineEdit.h"
#include "views/tables/TTableView.h"

#include <QPointer>

#include <cstdint>
#include <memory>
#include <vector>

class CFileInfo;
class CThumbnailSlider;
class TMediaAssetCell;
class TMediaAssetTableStorage;
class VeskoMediaAsset;
class VeskoMediaAssetList;

// Texts and commands of the asset table.
namespace assettable {
// The video disc's share of string list 8101 (kept apart from the audio disc's texts there): files the
// table could not add.
constexpr int16_t kAddStrings = 18101;
constexpr int16_t kOneFileNotAdded = 73;     // ^0 the file's name
constexpr int16_t kSomeFilesNotAdded = 104;  // ^0 their count, ^1 their names
// String list 8117: the row limits.
constexpr int16_t kLimitStrings = 8117;
constexpr int16_t kTooManyAssets = 15;
constexpr int16_t kTooManySlides = 16;
constexpr int16_t kTooManySongs = 49;
// The hints of an empty table: list 233 holds other hints at these entries, so the video disc has
// its own list.
constexpr int16_t kEmptyTableStrings = 10233;
constexpr int16_t kEmptyMusicHint = 3;
constexpr int16_t kEmptyVideoHint = 4;
constexpr int16_t kEmptyDivXHint = 7;
constexpr int16_t kEmptyDevicesHint = 8;
// Sent up the command chain when an addition stops at a limit or a cancel: the window leaves its busy
// state.
constexpr uint32_t kCmdAdditionEnded = 24911;
// The flavours the table accepts: rows of a table, media-browser items, files and folders, music
// playlists and TV recordings.
constexpr uint32_t kFlavorMediaBrowser = flavors::kMediaBrowserItems;
constexpr uint32_t kFlavorFiles = flavors::kFiles;
constexpr uint32_t kFlavorRows = uint32_t(platform::FourCharCode("C3LL"));
constexpr uint32_t kFlavorPlaylists = uint32_t(platform::FourCharCode("itun"));
constexpr uint32_t kFlavorRecordings = uint32_t(platform::FourCharCode("KvRi"));
// The row limit of the device-files table, and what one container (slideshow, music folder) holds.
constexpr int32_t kDeviceFilesRowLimit = 1000;
constexpr int32_t kContainerItemLimit = 99;
// A container is full and put aside when it holds more than this many items.
constexpr int32_t kContainerFullAt = 98;
// Table modes.
constexpr int32_t kIconMode = 1;
constexpr int32_t kListMode = 2;
// The id of the hidden inner table of a drop into a row.
constexpr uint32_t kInnerTableSignature = uint32_t(platform::FourCharCode("Dumb"));
// Where a file of a drag belongs, by its description's picture, video and sound flags.
enum class FileKind { kNone, kPicture, kSound, kMovie };
FileKind KindOfFile(const CFileInfo& info);
}  // namespace assettable

// The table of an asset list: the video disc window's tables, the slideshow and music-folder editors'
// tables, and the hidden inner table of a drop into a slideshow or music-folder row. It chooses each
// row's cell, decides where a drag lands, turns lists of files into assets (loose pictures become
// slideshows, loose songs music folders), names new containers, draws the hint of an empty table,
// carries the thumbnail slider of icon cells and stores in-place edits of the cells' texts.
class TMediaAssetTable : public TTableView, public CInlineEditClient {
public:
    static constexpr const char* kClassID = "com.belka.vesko.TMediaAssetTable";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Vesk")),
                                              uint32_t(platform::FourCharCode("MATb"))};
    static constexpr bool kDragFlag = true;

    TMediaAssetTable(QWidget* view, bool dragAndDrop);
    ~TMediaAssetTable() override;

    // Configuration.
    void SetIsSlideshowTable(bool slideshow);
    void SetIsMusicFolderTable(bool musicFolder);
    void SetIsMusicDiscTable(bool musicDisc) { fIsMusicDiscTable = musicDisc; }
    void SetIsDivXDiscTable(bool divX);
    void SetIsQuilvar2DevicesTable(bool devices);
    void SetTableMode(int32_t mode);
    bool IsSlideshowTable() const { return fIsSlideshowTable; }
    bool IsMusicFolderTable() const { return fIsMusicFolderTable; }
    bool IsMusicDiscTable() const { return fIsMusicDiscTable; }
    bool IsDivXDiscTable() const { return fIsDivXDiscTable; }
    bool IsQuilvar2DevicesTable() const { return fIsDevicesTable; }
    int32_t GetTableMode() const { return fTableMode; }
    void SetOwnerAsset(VeskoMediaAsset* asset) { fOwnerAsset = asset; }
    VeskoMediaAsset* GetOwnerAsset() const { return fOwnerAsset; }
    // The storage as an asset storage; 'nilP' when the table has another or none.
    TMediaAssetTableStorage& GetAssetStorage() const;

    // Rows.
    VeskoMediaAsset* GetCellData(STableIndex row) const;
    CHIView CreateNewCellForData(STableIndex row) override;

    // Adding files at a 1-based row (-1 the end); see the definition for the rules. On a limit
    // `files` is emptied; -128 when the user cancels.
    void DoAddTFSSpecList(std::vector<TFSSpec>& files, int32_t position, int32_t maxCount, TCFString* name,
                          uint8_t sort, TCFString* listTitle, bool intoCell);
    virtual void DropInsideCell(TMediaAssetCell* cell, std::vector<TFSSpec>& files, int32_t position,
                                int32_t limit, TCFString* name, uint8_t sort, TCFString* listTitle);
    virtual void NameNumberedListAsset(VeskoMediaAsset* asset);

    // The thumbnail slider of icon cells.
    void BuildThumbnailSlider(TMediaAssetCell* cell);
    bool DestroyThumbnailSlider();
    TMediaAssetCell* GetSliderCell() const { return fSliderCell; }
    CThumbnailSlider* GetThumbnailSlider() const { return fSlider.get(); }
    // The window's mouse-down watcher while the slider is shown: a click that misses the slider
    // removes it. Always passes the click on (eventNotHandledErr).
    OSStatus HandleWindowHit(const CGPoint& windowMouse);

    // The row into which the current drag would drop, or null.
    TMediaAssetCell* GetDropTargetCell() const;

    // In-place editing of the cells' texts.
    OSStatus CommitInlineEditData(TCFString& text, const SInlineRefCon* refCon, bool interactive) override;
    bool AllowInlineEdit(const SInlineRefCon* refCon) override;

    // The toolkit's operations.
    OSStatus ProcessCommand(const HICommandExtended& command) override;
    OSStatus SendTableEvent(uint32_t code, STableIndex row) override;
    void InitializeSelf(TCarbonEvent& event) override;
    void DrawDragInsertionMark(const QRegion& region, CGContext* context, int32_t index) override;
    bool DragIsAcceptable(const DragRef& drag) override;
    void TrackInsertionPoint(const DragRef& drag) override;
    bool ScrollingViewDragLeave(const DragRef& drag) override;
    OSStatus HandleClick(TCarbonEvent& event) override;
    OSStatus DoDrag(STableIndex row, TCarbonEvent& event) override;
    int32_t FindInsertionPosition(const DragRef& drag) override;
    void DrawEmptyTable(const QRegion& region, CGContext* context, const TRect& rect) override;
    bool GetEraseBackground() override;
    OSStatus DragReceive(const DragRef& drag) override;
    bool DragLeave(const DragRef& drag) override;
    void DoCellDragReceive(const DragRef& drag, STableIndex row) override;
    void DropData(const std::shared_ptr<CDropData>& data) override;

    // The hint an empty table shows.
    TCFString GetEmptyTableHint() const;
    // The position a drag at `tablePoint` (table coordinates) gives, as FindInsertionPosition decides;
    // sets or clears the drop-target cell.
    int32_t InsertionPositionAt(const CGPoint& tablePoint);

private:
    class WindowHitWatcher;
    struct AddPass;

    void AddGroup(AddPass& pass, std::vector<TFSSpec>& group);
    void AddPictureSource(AddPass& pass, const TFSSpec& file);
    bool AllowedByKindFilter(const CFileInfo& info, int32_t targetRow) const;
    bool FileRefusedInEditor(const CFileInfo& info) const;
    TMediaAssetCell* SongCellAt(int32_t row) const;
    void GiveSongPicture(TMediaAssetCell* song, CFileInfo& info);
    void RedrawSuperview();
    void SetDropTargetCell(TMediaAssetCell* cell);

    bool fIsSlideshowTable = false;
    bool fIsMusicFolderTable = false;
    bool fIsMusicDiscTable = false;
    bool fIsDivXDiscTable = false;
    bool fIsDevicesTable = false;
    std::unique_ptr<CThumbnailSlider> fSlider;
    TMediaAssetCell* fSliderCell = nullptr;
    bool fClickedCellWasSelected = false;
    int32_t fTableMode = assettable::kIconMode;
    DragRef fLastDrag;
    bool fLastDragAcceptable = false;
    QPointer<QWidget> fDropTargetCell;
    QPointer<QWidget> fPendingSliderCell;  // a single click on its picture waits for the double-click time
    bool fInternalSlideshowDrag = false;
    bool fDropPending = false;  // dropped: its data comes after the drag has left
    bool fDragging = false;
    VeskoMediaAsset* fOwnerAsset = nullptr;
    std::unique_ptr<WindowHitWatcher> fWindowHitWatcher;
};

// At most every 30 ticks: lets the system run and throws -128 when the user asked to cancel.
void CheckForCancel();
// The tick count in seconds.
double GetTimeInSeconds();
