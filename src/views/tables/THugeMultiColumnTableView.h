#pragma once

#include "views/attachments/HIViewTooltipAttachment.h"
#include "views/tables/TMultiColumnTableView.h"
#include "views/tables/TMultiColumnTableViewCell.h"

#include <vector>

// The multi-column table for very long lists: it keeps only as many cell views as fill the visible
// area plus one and hands them to other rows as it scrolls. It does its own scrolling (the view stays
// the size of the visible area and keeps a scroll position) and holds the selection itself, one flag
// per row, so that questions about the selection answer for rows out of sight too. All rows are as
// high as the first cell view.
class THugeMultiColumnTableView : public TMultiColumnTableView {
public:
    explicit THugeMultiColumnTableView(QWidget* view, bool dragAndDrop = true);
    ~THugeMultiColumnTableView() override;

    virtual float GetSumOfCellHeights();
    virtual float GetCellHeight(STableIndex row);
    virtual int32_t NumberOfCellsRequired();
    virtual void AssignCellsToNewPositions();
    virtual void FillVisibleTableWithCells();
    virtual void SelectAllItems(bool on);
    virtual void SelectItemAtIndex(STableIndex row, bool on);
    virtual void PreserveSelection() {}
    virtual void RestoreSelection() {}
    virtual void BuildSelection();
    virtual void ClearSelection();

    void BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after) override;
    CGSize GetScrollableImageSize() override;
    CGPoint GetScrollPosition() override { return fScrollPosition; }
    void ScrollTo(CGPoint position) override;
    void ScrollToBottom() override;
    void ScrollToTop() override;
    void ScrollIntoView() override;
    void BindToScroller() override;
    void UpdateTable() override;
    void CreateCellForStorage(STableIndex row) override;
    // The storage's notices of single rows: the flags follow the rows, and the few views are placed
    // again; a row out of sight has no view to update.
    void UpdateCell(STableIndex row) override;
    void InsertCell(STableIndex row) override;
    void RemoveCell(STableIndex row, STableIndex lastRow) override;
    void RemoveAllCells(bool notify) override;
    void UpdateTableViewFrame() override {}
    TTableViewCell* GetFirstCell() override;
    TTableViewCell* GetNextCell(TTableViewCell* cell) override;
    TTableViewCell* GetCell(STableIndex row) override;
    void TableChanged() override;
    void ScrollToIndex(STableIndex row) override;
    void AddCellDragFlavors(CDragTask& task, STableIndex row) override;
    void SelectCell(STableIndex row, bool extend, bool notify) override;
    void SelectCells(STableIndex first, int32_t count, bool extend, bool notify) override;
    void DeselectCell(STableIndex row, bool notify) override;
    void DeselectAll(bool notify) override;
    bool HaveSelection() override { return fSelectedCount > 0; }
    int32_t GetNumSelectedCells() override { return fSelectedCount; }
    STableIndex GetFirstSelectedIndex() override { return GetNextSelectedIndex(0); }
    STableIndex GetLastSelectedIndex() override;
    STableIndex GetNextSelectedIndex(STableIndex row) override;
    bool CellIsSelected(STableIndex row) override;
    void BuildSelectionList(TTableRowList& rows) override;

    // The number of cell views the table holds now.
    int32_t CountCellViews();

private:
    float RowHeight();
    void PlaceCellsAgain();

    CGPoint fScrollPosition{0, 0};
    std::vector<bool> fSelection;
    int32_t fSelectedCount = 0;
};

// The cell base of huge tables. The cell keeps no selection of its own: a subclass that shows one
// answers GetIsSelected from the table's CellIsSelected.
class THugeMultiColumnTableViewCell : public TMultiColumnTableViewCell {
public:
    explicit THugeMultiColumnTableViewCell(QWidget* view) : TMultiColumnTableViewCell(view) {}
    bool GetIsSelected() override { return false; }
    void SetIsSelected(bool) override { Invalidate(); }
};
