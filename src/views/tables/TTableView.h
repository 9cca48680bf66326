#pragma once

#include "core/types/TCFString.h"
#include "views/scroll/TScrollingView.h"
#include "views/tables/STableIndex.h"

#include <QPoint>
#include <QPointer>

#include <chrono>
#include <memory>
#include <vector>

class CDragTask;
class TTableStorage;
class TTableViewCell;

// Table events, sent as commands from the table's view up to the window. 'TbVA' holds the table's view
// (find the table with GetTViewFromControl), 'TbVB' the row when there is one.
namespace tableevents {
constexpr uint32_t kSelectionChanged = uint32_t(platform::FourCharCode("TbV0"));
constexpr uint32_t kDoubleClicked = uint32_t(platform::FourCharCode("TbV1"));
constexpr uint32_t kContentsChanged = uint32_t(platform::FourCharCode("TbV2"));
constexpr uint32_t kReordered = uint32_t(platform::FourCharCode("TbV3"));
constexpr uint32_t kParamTable = uint32_t(platform::FourCharCode("TbVA"));
constexpr uint32_t kTypeTable = uint32_t(platform::FourCharCode("TbVC"));
constexpr uint32_t kParamRow = uint32_t(platform::FourCharCode("TbVB"));
constexpr uint32_t kTypeRow = uint32_t(platform::FourCharCode("TbVD"));
}  // namespace tableevents

// The single-column table: one row per item of a storage, one cell view per row, stacked from the
// top inside a scrolling view. It owns selection (none, one or many rows, Shift ranges and Command
// toggles), keyboard navigation, type-ahead, clicks and double clicks, the contextual click, the
// background and empty state, dragging rows out, drops between rows and reordering by drag. Each table
// is a subclass that makes the cells of its rows.
//
// Every loop over rows goes through GetFirstCell and GetNextCell, and every selection question is
// answered from the cells of all rows through them, so a subclass that keeps cells only for some rows
// changes them all at once and must answer for the rows out of sight too.
class TTableView : public TScrollingView {
public:
    enum eAllowedSelections : int32_t { kNoSelection = 0, kSingleSelection = 1, kMultipleSelection = 2 };

    static constexpr uint32_t kCellSignature = uint32_t(platform::FourCharCode("C3LL"));
    static constexpr int16_t kPartTable = 172;
    static constexpr int16_t kPartOutside = 173;
    static constexpr uint64_t kTypeAheadPauseMicroseconds = 1'500'000;
    static constexpr float kEmptyWatermarkAlpha = 0.6f;
    static constexpr float kFilledWatermarkAlpha = 0.2f;
    static constexpr float kInsertionMarkHeight = 2;

    explicit TTableView(QWidget* view, bool dragAndDrop = true);
    ~TTableView() override;

    // Model and cells.
    virtual void UpdateTable();
    virtual void UpdateCell(STableIndex row);
    virtual void RemoveCell(STableIndex row, STableIndex lastRow);
    virtual void InsertCell(STableIndex row);
    virtual void RemoveAllCells(bool notify);
    virtual void CreateCellForStorage(STableIndex row);
    virtual void CreateCellsForStorage(bool notify);
    virtual void UpdateTableViewFrame();
    virtual CHIView CreateNewCellForData(STableIndex row) = 0;
    virtual void SetTableStorage(TTableStorage* storage, bool owns);
    TTableStorage* GetTableStorage() const { return fStorage; }
    virtual TTableViewCell* GetFirstCell();
    virtual TTableViewCell* GetNextCell(TTableViewCell* cell);
    virtual TTableViewCell* GetCell(STableIndex row);
    virtual void TableChanged();
    virtual void ScrollToIndex(STableIndex row);
    virtual void ScrollToSelection();
    virtual float ScrollBarWidth();
    virtual OSStatus HandleClick(TCarbonEvent& event);
    virtual OSStatus CellDoubleClicked(STableIndex row, TCarbonEvent& event);
    virtual TTableViewCell* FindHitCell(const CGPoint& where);
    virtual bool CellIsVisible(TTableViewCell& cell);

    // Dragging out, over and in.
    virtual OSStatus DoDrag(STableIndex row, TCarbonEvent& event);
    virtual void GetDragRegion(CDragTask& task);
    virtual void GetCellDragRegion(QRegion& region, TTableViewCell& cell);
    virtual uint32_t GetCellDragItemRef(TTableViewCell& cell);
    virtual void AddDragFlavors(CDragTask& task);
    virtual void AddCellDragFlavors(CDragTask& task, STableIndex row);
    virtual void GetDragImage(CDragTask& task);
    int32_t FindInsertionPosition(const DragRef& drag) override;
    virtual bool DragEnterCell(const DragRef& drag, STableIndex row);
    virtual bool DragWithinCell(const DragRef& drag, STableIndex row);
    virtual bool DragLeaveCell(const DragRef& drag, STableIndex row);
    virtual void DoCellDragReceive(const DragRef& drag, STableIndex row);
    // Moves the listed rows, in order, to the gap `index`; answers the row where the first ends. A list
    // out of order or a row at the gap throws -50; moves already made stay made.
    virtual STableIndex MoveItemsToIndex(TTableStorage* storage, const TTableRowList& rows,
                                         STableIndex index);
    void TimedAutoscroll(CGPoint globalMouse, double seconds) override;

    // Drawing.
    virtual void DrawTableBackground(const QRegion& region, CGContext* context, const TRect& rect);
    virtual void DrawEmptyTable(const QRegion&, CGContext*, const TRect&) {}
    virtual OSStatus SendTableEvent(uint32_t code, STableIndex row);
    virtual bool GetUseAlternateBackgroundShading() { return fUseAlternateShading; }
    virtual void SetUseAlternateBackgroundShading(bool shade);
    virtual bool GetEraseBackground() { return fEraseBackground; }
    virtual void SetEraseBackground(bool erase);

    // Selection.
    virtual int32_t GetNumRows();
    virtual eAllowedSelections GetAllowedSelections() { return fAllowedSelections; }
    virtual void SetAllowedSelections(eAllowedSelections mode);
    virtual void SelectCell(STableIndex row, bool extend, bool notify);
    virtual void SelectCells(STableIndex first, int32_t count, bool extend, bool notify);
    virtual void SelectAll(bool extend);
    virtual void DeselectCell(STableIndex row, bool notify);
    virtual void DeselectAll(bool notify);
    virtual bool HaveSelection();
    virtual int32_t GetNumSelectedCells();
    virtual TTableViewCell* GetFirstSelectedCell();
    virtual STableIndex GetFirstSelectedIndex();
    virtual TTableViewCell* GetLastSelectedCell();
    virtual STableIndex GetLastSelectedIndex();
    virtual STableIndex GetNextSelectedIndex(STableIndex row);
    virtual bool CellIsSelected(STableIndex row);
    virtual void BuildSelectionList(TTableRowList& rows);
    virtual void MoveSelection(STableIndex index);
    virtual void SelectionDraggedToTrash();
    virtual void NavigateSelection(int32_t delta);
    virtual void ExtendSelection(int32_t delta);
    virtual void ExtendSelectionTo(STableIndex row);

    // Hierarchy, for tables that show a tree.
    virtual bool IndexIsContainer(STableIndex) { return false; }
    virtual int32_t IndexContainedAtDepth(STableIndex) { return 0; }
    virtual bool IndexIsOpen(STableIndex) { return false; }
    virtual void ToggleDisclosureAtIndex(STableIndex, uint32_t) {}
    virtual bool ShouldAnimateDisclosure(STableIndex) { return false; }
    virtual void TypeAheadEntered(const TCFString&) {}

    // The toolkit's operations.
    int16_t HitTest(const CGPoint& where) override;
    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    OSStatus SetFocusPart(int16_t part, bool focusEverywhere, int16_t* outPart) override;
    OSStatus TextInput(TCarbonEvent& event) override;
    OSStatus Track(TCarbonEvent& event, int16_t* outPart) override;
    OSStatus ProcessCommand(const HICommandExtended& command) override;
    void InitializeSelf(TCarbonEvent& event) override;
    OSStatus InterceptSubviewClick(views::HICallRef call, TCarbonEvent& mouseDown) override;
    OSStatus InterceptContextualMenuClick(views::HICallRef call, TCarbonEvent& event) override;
    void DrawDragInsertionMark(const QRegion& region, CGContext* context, int32_t index) override;
    bool DragLeave(const DragRef& drag) override;
    // Keeps where the drop goes: the drop data comes once the drag has left.
    OSStatus DragReceive(const DragRef& drag) override;
    void DropData(const std::shared_ptr<CDropData>& data) override;
    void DrawScrollContainerBackground(const QRegion& region, CGContext* context, const TRect& rect) override;
    int16_t ScrollingViewHitTest(const CGPoint& where) override;
    OSStatus ScrollingViewTrack(TCarbonEvent& event, int16_t* outPart) override;

    bool GetTypeAheadEnabled() const { return fTypeAheadEnabled; }
    void SetTypeAheadEnabled(bool enabled) { fTypeAheadEnabled = enabled; }
    const TCFString& GetTypeAheadText() const { return fTypeAheadText; }
    // The table whose rows a drag of ours carries (the token of its 'C3LL' data), while that drag and
    // its drop are on; null for any other token.
    static TTableView* DraggedRowsSource(platform::DragToken token);
    // The rows flavour only when this table sent the rows.
    bool TakesFlavor(uint32_t flavour, const QMimeData& mime) const override;

protected:
    // The clock of type-ahead, in microseconds.
    virtual uint64_t Microseconds();
    // Finds the cells of the rows again by their view ids, after a subclass added or removed cell
    // views itself.
    void ReindexCellViews();
    // Takes a cell view out of the table now and deletes it when the event loop comes back, since it
    // may be the view whose event is being handled.
    static void DiscardCellView(QWidget* view);

private:
    class ClickWatcher;
    friend class ClickWatcher;
    struct PendingDrag {
        STableIndex row = 0;
        QPoint pressedAt;  // global
        bool active = false;
    };

    // The view of a row's cell; a row in range without one throws when asked to.
    QWidget* CellView(STableIndex row, bool throwIfMissing);
    OSStatus ClickOnRow(TTableViewCell* cell, CGPoint where, uint32_t modifiers, uint32_t clicks,
                        TCarbonEvent& event);
    void ClickRange(STableIndex row);
    bool MouseBeyondVisibleRows();
    void TypeAhead(uint32_t key, const TCFString& text);
    void MouseMovedWhilePressed(const QPoint& global);
    void MouseReleasedWhilePressed();
    void StartDrag();

    TTableStorage* fStorage = nullptr;
    bool fOwnsStorage = false;
    bool fInClick = false;
    bool fInCellUpdate = false;
    bool fUseAlternateShading = true;
    bool fEraseBackground = true;
    eAllowedSelections fAllowedSelections = kMultipleSelection;
    STableIndex fExtensionEnd = 0;
    bool fTypeAheadEnabled = false;
    TCFString fTypeAheadText;
    uint64_t fLastTypeAheadKey = 0;
    PendingDrag fPendingDrag;
    QPointer<QWidget> fPressedView;         // the deepest view under the last press
    std::vector<QPointer<QWidget>> fCells;  // by row, from 1
    int16_t fFocusPart = 0;
    DragRef fOutsideDrag;  // a drag of ours that left above or below the visible rows
    float fScrollRemainder = 0;
    int32_t fDropInsertion = -1;
    std::unique_ptr<ClickWatcher> fClickWatcher;
};
