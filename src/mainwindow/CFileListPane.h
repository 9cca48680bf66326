#pragma once

#include "mainwindow/CFileListSortedView.h"
#include "mainwindow/FileListManager.h"
#include "views/tables/TMultiColumnTableView.h"
#include "views/tables/TMultiColumnTableViewCell.h"

#include <QPainter>

#include <cstdint>
#include <memory>
#include <vector>

class CFileListPane;

// The row view of a file list: the outline triangle, the node's icon and its name, and whatever the
// pane's other columns show, all asked of the pane by the row's node.
class CFileListCell : public TMultiColumnTableViewCell {
public:
    static constexpr const char* kClassID = "com.quilvar.CFileListCell";
    static constexpr ControlKind kControlKind{uint32_t(platform::FourCharCode("Qlvr")),
                                              uint32_t(platform::FourCharCode("FLcl"))};
    explicit CFileListCell(QWidget* view) : TMultiColumnTableViewCell(view) {}

    TCFString GetTextForColumn(uint32_t column) override;
    TIconRef GetIconForColumn(uint32_t column) override;
    TRGBColor GetTextColor() override;
    OSStatus CellDoubleClicked(TCarbonEvent& event) override;
    void DrawColumnOfCell(const QRegion& region, CGContext* context,
                          const CColumnDescriptor& column) override;
    int16_t HitTest(const CGPoint& where) override;
    OSStatus ControlHit(int16_t part, uint32_t modifiers) override;
    void UpdateCell() override { Invalidate(); }
    void UpdateCellNumber() override { Invalidate(); }

    CFileListPane* GetFileListPane();
};

// The view half of the hierarchical file list: shows the visible nodes of its FileListManager as an
// outline, one table row per node in the order of a sorted view, so every folder's shown contents follow
// it sorted among themselves and the top node stays in the first row. Rows here count from 0 (row 0 is
// the top node); the table beneath counts them from 1. The pane owns its manager.
class CFileListPane : public TMultiColumnTableView, public IFileListView {
public:
    static constexpr uint32_t kNameColumn = uint32_t(platform::FourCharCode("Name"));
    using SortFunction = CFileListSortedView::SortFunction;

    CFileListPane(QWidget* view, bool dragAndDrop);
    ~CFileListPane() override;

    // Takes the manager; the pane becomes its view. Shows its list.
    void SetManager(std::unique_ptr<FileListManager> manager);
    FileListManager* GetManager() const { return fManager.get(); }

    // ---- rows and nodes
    // The node of a row, -1 outside the rows. With `check` the sorted view is rebuilt first when the
    // number of visible nodes changed.
    int32_t GetNodeIDAt(int32_t row, bool check = true);
    // The row of a node, -1 when it has none.
    int32_t GetIndexForNodeID(int32_t node, bool check = true);
    int32_t GetNumNodeRows();
    // Rebuilds the sorted view and the rows; the selection is kept by node.
    void InvalidateSortedList();
    // The indent of a row's node below the current top.
    int32_t GetCellDepth(int32_t row);

    // ---- selection, by row
    std::vector<int32_t> GetSelectedRows();
    // The selected rows' nodes, highest first.
    std::vector<int32_t> SelectedNodesFromLast();
    void SelectRow(int32_t row, bool extend);
    void SelectNodes(const std::vector<int32_t>& nodes);

    // ---- sorting
    virtual void SetSortFunction(SortFunction compare);
    virtual void SetSortOrderReversed(bool reversed);
    bool GetSortOrderReversed() const { return fSorted ? fSorted->GetSortOrderReversed() : false; }

    // ---- the outline
    virtual void RefreshHierarchy();
    // False for an empty selection; true when every selected node is a container that is not a closed
    // package.
    virtual bool SelectionIsContainer();
    virtual void OpenSelection(bool deep, bool bundlesToo);
    virtual void CloseSelection(bool deep);
    virtual void OpenNode(int32_t node, bool deep);
    virtual void CloseNode(int32_t node, bool deep);
    virtual void GotoLevel(int16_t level);
    // Removes the selected nodes from the model.
    virtual void DoClear();
    // A new folder beside the single selected node, else in the top node; selected once made. Answers its
    // node, negative when none was made.
    virtual int32_t NewFolder();
    void AdjustDescentListPopup() override {}

    // ---- what the rows show
    virtual TCFString GetColumnText(int32_t node, uint32_t column);
    virtual TIconRef GetNodeIcon(int32_t node);
    // Greyed for an invisible node.
    virtual bool IsDimmed(int32_t node);
    // A column the pane draws itself in a row (such as check boxes); false leaves it to the cell.
    virtual bool DrawColumnOfNode(int32_t /*node*/, const CColumnDescriptor& /*column*/,
                                  QPainter& /*painter*/, const TRect& /*area*/, bool /*selected*/)
    {
        return false;
    }
    // A part of a row under a point of the row (0 for none), and a completed click on it.
    virtual int16_t HitTestRow(int32_t /*row*/, const CGPoint& /*where*/) { return 0; }
    virtual void RowPartClicked(int32_t /*row*/, int16_t /*part*/) {}
    // A double click on a row: a folder is descended into.
    virtual void DoDblClick(int32_t row);

    // ---- the table's operations
    CHIView CreateNewCellForData(STableIndex row) override;
    bool IndexIsContainer(STableIndex row) override;
    int32_t IndexContainedAtDepth(STableIndex row) override;
    bool IndexIsOpen(STableIndex row) override;
    void ToggleDisclosureAtIndex(STableIndex row, uint32_t modifiers) override;
    void RebuildTable(bool) override;
    // Rows dragged to the waste basket are removed as the Delete key removes them.
    void SelectionDraggedToTrash() override;

protected:
    // After the rows were rebuilt.
    virtual void RowsRebuilt() {}

private:
    class Storage;
    std::unique_ptr<FileListManager> fManager;
    std::unique_ptr<CFileListSortedView> fSorted;
};
