/*
 * Shows a FileListManager's tree as a sorted, multi-column table. Three numberings meet here:
 * table rows count from 1, the pane's rows from 0, and node ids belong to the manager, with the
 * sorted view mapping rows to nodes. Cells hold no file data; they ask the pane by their index
 * whenever they draw or are clicked. Methods that change the tree change the manager first and
 * then call InvalidateSortedList, which rebuilds the rows and restores the selection. Node ids can
 * shift with such a change, so unique ids are used to recognize a node across it.
 */
#include "mainwindow/CFileListPane.h"

#include "platform/windowing/Events.h"
#include "views/tables/TTableStorage.h"

#include <QApplication>
#include <QBuffer>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int32_t kRowHeight = 20;

// The desktop style's folder or document picture, made once.
TIconRef StyleIcon(QStyle::StandardPixmap which)
{
    const QIcon icon = QApplication::style()->standardIcon(which);
    // The picture travels as PNG bytes, from which the TIconRef is built. If nothing could be
    // saved the bytes stay empty and so does the icon.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    icon.pixmap(QSize(32, 32)).save(&buffer, "PNG");
    return png.isEmpty() ? TIconRef() : TIconRef(png);
}

}  // namespace

// The table's rows are the rows of the sorted view.
class CFileListPane::Storage : public TTableStorage {
public:
    explicit Storage(CFileListPane* pane) : TTableStorage(pane), fPane(pane) {}
    int32_t GetNumItems() override { return fPane->GetNumNodeRows(); }
    // The order of the rows is the sort's: a row dropped between others moves into a folder, which the
    // pane does itself, and never to a position of its own.
    void MoveItemToIndex(STableIndex, STableIndex) override {}
    void RemoveItem(STableIndex row) override
    {
        // Table row 1 is pane row 0, hence the minus one here and the plus one wherever a cell is
        // selected.
        const int32_t node = fPane->GetNodeIDAt(row - 1);
        if (row <= 1 || node < 0)
            return;  // the top row stands for the whole list
        // The sorted view still lists the removed node until it is invalidated, so the two calls
        // belong together.
        fPane->GetManager()->RemoveNode(node, false);
        fPane->InvalidateSortedList();
    }

private:
    CFileListPane* fPane;
};

// ---- the cell

CFileListPane* CFileListCell::GetFileListPane()
{
    // Null when the cell sits in no table of this kind; the callers check for that.
    return dynamic_cast<CFileListPane*>(GetTableView());
}

TCFString CFileListCell::GetTextForColumn(uint32_t column)
{
    CFileListPane* pane = GetFileListPane();
    // A cell whose row has no node, or that has no pane, gets -1 and shows empty text.
    const int32_t node = pane != nullptr ? pane->GetNodeIDAt(GetCellIndex() - 1, false) : -1;
    return node >= 0 ? pane->GetColumnText(node, column) : TCFString();
}

TIconRef CFileListCell::GetIconForColumn(uint32_t column)
{
    CFileListPane* pane = GetFileListPane();
    const int32_t node = pane != nullptr ? pane->GetNodeIDAt(GetCellIndex() - 1, false) : -1;
    return node >= 0 && column == CFileListPane::kNameColumn ? pane->GetNodeIcon(node) : TIconRef();
}

TRGBColor CFileListCell::GetTextColor()
{
    CFileListPane* pane = GetFileListPane();
    const int32_t node = pane != nullptr ? pane->GetNodeIDAt(GetCellIndex() - 1, false) : -1;
    const QPalette palette = GetView()->palette();
    QColor color = palette.color(GetIsSelected() ? QPalette::HighlightedText : QPalette::Text);
    // Comes after the selection colour and overrides it: an invisible item stays dimmed even in a
    // selected row.
    if (node >= 0 && pane->IsDimmed(node))
        color = palette.color(QPalette::Disabled, QPalette::Text);
    return TRGBColor{float(color.redF()), float(color.greenF()), float(color.blueF()), 1.f};
}

OSStatus CFileListCell::CellDoubleClicked(TCarbonEvent&)
{
    if (CFileListPane* pane = GetFileListPane())
        pane->DoDblClick(GetCellIndex() - 1);
    return noErr;
}

// ---- the pane

void CFileListCell::DrawColumnOfCell(const QRegion& region, CGContext* context,
                                     const CColumnDescriptor& column)
{
    CFileListPane* pane = GetFileListPane();
    const int32_t node = pane != nullptr ? pane->GetNodeIDAt(GetCellIndex() - 1, false) : -1;
    const TRect bounds = Bounds();
    // The strip of this column within the row: an offset of 200 and a width of 80 cover x from 200
    // to 280 past the cell's left edge, at full row height.
    const TRect area(bounds.MinX() + float(column.offset), bounds.MinY(), float(column.width),
                     bounds.Height());
    // The pane gets the first chance to draw. When it returns false, or there is no node or
    // context, the standard text and icon drawing takes over.
    if (node < 0 || context == nullptr ||
        !pane->DrawColumnOfNode(node, column, context->Painter(), area, GetIsSelected()))
        TMultiColumnTableViewCell::DrawColumnOfCell(region, context, column);
}

int16_t CFileListCell::HitTest(const CGPoint& where)
{
    // The base class's own parts win, so the pane is asked only about places the base class does
    // not claim.
    if (const int16_t part = TMultiColumnTableViewCell::HitTest(where); part != 0)
        return part;
    CFileListPane* pane = GetFileListPane();
    return pane != nullptr ? pane->HitTestRow(GetCellIndex() - 1, where) : 0;
}

OSStatus CFileListCell::ControlHit(int16_t part, uint32_t modifiers)
{
    // The disclosure part stays with the base class; the other parts belong to the pane, which
    // knows what lies in its rows.
    if (part == kDisclosurePart)
        return TMultiColumnTableViewCell::ControlHit(part, modifiers);
    CFileListPane* pane = GetFileListPane();
    // Part 0 is no hit. Reporting it as not handled leaves the event to others.
    if (pane == nullptr || part == 0)
        return eventNotHandledErr;
    pane->RowPartClicked(GetCellIndex() - 1, part);
    return noErr;
}

CFileListPane::CFileListPane(QWidget* view, bool dragAndDrop) : TMultiColumnTableView(view, dragAndDrop)
{
    SetRowHeight(kRowHeight);
}

CFileListPane::~CFileListPane()
{
    // The cells ask the manager while they go.
    SetTableStorage(nullptr, false);
}

void CFileListPane::SetManager(std::unique_ptr<FileListManager> manager)
{
    // The order matters: the storage goes first because its cells ask the manager, then the sorted
    // view built on the old manager, and the manager last.
    SetTableStorage(nullptr, false);
    fSorted.reset();
    fManager = std::move(manager);
    // A null manager is allowed and leaves the pane empty: it then counts no rows, and each row or
    // node lookup gives -1.
    if (!fManager)
        return;
    fSorted = std::make_unique<CFileListSortedView>(*fManager);
    SetTableStorage(new Storage(this), true);
    InvalidateSortedList();
}

int32_t CFileListPane::GetNumNodeRows()
{
    return fSorted ? int32_t(fSorted->Entries().size()) : 0;
}

int32_t CFileListPane::GetNodeIDAt(int32_t row, bool check)
{
    return fSorted ? fSorted->GetNodeIDAt(row, check) : -1;
}

int32_t CFileListPane::GetIndexForNodeID(int32_t node, bool check)
{
    return fSorted ? fSorted->GetIndexForNodeID(node, check) : -1;
}

int32_t CFileListPane::GetCellDepth(int32_t row)
{
    const int32_t node = GetNodeIDAt(row, false);
    if (node < 0 || !fManager)
        return 0;
    // Levels are counted from the folder being shown. With a Depth of 2, a node of level 5 is
    // indented by 2 and one of level 3 by 0; the clamp keeps the top row from going negative.
    return std::max(0, fManager->GetNodeLevel(node) - fManager->Depth() - 1);
}

// Brings the table in line with the manager after any change. It must run after the change, while
// the sorted view still holds the old rows, since the selection is read through them.
void CFileListPane::InvalidateSortedList()
{
    if (!fSorted)
        return;
    // The selection lives in the cells, which are made anew: it is kept by the nodes' unique ids.
    std::vector<int32_t> selected;
    for (int32_t row : GetSelectedRows()) {
        const int32_t node = GetNodeIDAt(row, false);
        // The old rows may name nodes that are gone by now. If the last of 10 nodes was removed,
        // id 9 is out of range and must not be looked up.
        if (node >= 0 && node < fManager->GetNumVisibleNodes())
            selected.push_back(fManager->GetUniqueID(node));
    }
    fSorted->Invalidate();
    UpdateTable();
    // Every new row is compared by unique id, so a node is found again wherever the sort has put
    // it. A node that no longer has a row drops out of the selection.
    for (int32_t row = 0; row < GetNumNodeRows(); ++row)
        if (std::find(selected.begin(), selected.end(), fManager->GetUniqueID(GetNodeIDAt(row, false))) !=
            selected.end())
            SelectCell(row + 1, true, false);
    // Comes last, so that it finds the new rows with their selection back in place.
    RowsRebuilt();
}

// Converts the table's selection to rows counted from 0: table rows 1 and 4 come back as 0 and 3.
std::vector<int32_t> CFileListPane::GetSelectedRows()
{
    TTableRowList rows;
    BuildSelectionList(rows);
    std::vector<int32_t> result;
    for (STableIndex row : rows)
        result.push_back(row - 1);
    return result;
}

std::vector<int32_t> CFileListPane::SelectedNodesFromLast()
{
    std::vector<int32_t> nodes;
    // A row without a node adds -1, so callers test each id before using it. Nodes 2, 7 and 5 come
    // back as 7, 5, 2.
    for (int32_t row : GetSelectedRows())
        nodes.push_back(GetNodeIDAt(row));
    // From the last node up, so that what changes below a node leaves the nodes above it where they are.
    std::sort(nodes.rbegin(), nodes.rend());
    return nodes;
}

void CFileListPane::SelectRow(int32_t row, bool extend)
{
    // A row outside the list is ignored and leaves the selection as it was.
    if (row >= 0 && row < GetNumNodeRows())
        SelectCell(row + 1, extend, true);
}

void CFileListPane::SelectNodes(const std::vector<int32_t>& nodes)
{
    // Replaces the old selection. Nodes without a row, such as those in a closed folder, are
    // skipped, and one change event is sent after the loop instead of one per node.
    DeselectAll(false);
    for (int32_t node : nodes) {
        const int32_t row = GetIndexForNodeID(node, true);
        if (row >= 0)
            SelectCell(row + 1, true, false);
    }
    SendTableEvent(tableevents::kSelectionChanged, 0);
    ScrollToSelection();
}

void CFileListPane::SetSortFunction(SortFunction compare)
{
    // The function lives in the sorted view, which SetManager makes anew, so it has to be set
    // after the manager and again after each change of manager. The reversed order follows the
    // same rule.
    if (fSorted)
        fSorted->SetSortFunction(std::move(compare));
    InvalidateSortedList();
}

void CFileListPane::SetSortOrderReversed(bool reversed)
{
    if (fSorted)
        fSorted->SetSortOrderReversed(reversed);
    InvalidateSortedList();
}

void CFileListPane::RefreshHierarchy()
{
    if (!fManager)
        return;
    fManager->RefreshHierarchy(0);
    InvalidateSortedList();
}

bool CFileListPane::SelectionIsContainer()
{
    const std::vector<int32_t> rows = GetSelectedRows();
    if (rows.empty() || !fManager)
        return false;
    // Every selected row has to qualify. A bundle counts as a container while it is open and as a
    // plain file while it is closed, so one closed bundle makes the answer false.
    for (int32_t row : rows) {
        const int32_t node = GetNodeIDAt(row);
        if (node < 0 || !fManager->IsContainer(node) || (fManager->IsBundle(node) && !fManager->IsOpen(node)))
            return false;
    }
    return true;
}

void CFileListPane::OpenSelection(bool deep, bool bundlesToo)
{
    if (!fManager)
        return;
    // The ids are collected before the first node opens. Working from the last one up keeps them
    // valid: opening node 7 adds nodes after it and leaves 5 and 2 in place. The rows are rebuilt
    // once, after the loop.
    for (int32_t node : SelectedNodesFromLast())
        if (node >= 0 && fManager->IsContainer(node) && !fManager->IsOpen(node) &&
            (bundlesToo || !fManager->IsBundle(node)))
            fManager->OpenNode(node, deep, bundlesToo);
    InvalidateSortedList();
}

void CFileListPane::CloseSelection(bool deep)
{
    if (!fManager)
        return;
    // Files and folders already closed are passed over, so a mixed selection is fine.
    for (int32_t node : SelectedNodesFromLast())
        if (node >= 0 && fManager->IsContainer(node) && fManager->IsOpen(node))
            fManager->CloseNode(node, deep);
    InvalidateSortedList();
}

void CFileListPane::OpenNode(int32_t node, bool deep)
{
    if (!fManager || node < 0)
        return;
    // The last argument keeps bundles closed, also when opening deep; OpenSelection is the way to
    // open them.
    fManager->OpenNode(node, deep, false);
    InvalidateSortedList();
}

void CFileListPane::CloseNode(int32_t node, bool deep)
{
    if (!fManager || node < 0)
        return;
    fManager->CloseNode(node, deep);
    InvalidateSortedList();
}

void CFileListPane::GotoLevel(int16_t level)
{
    if (!fManager)
        return;
    fManager->GotoLevel(level);
    InvalidateSortedList();
}

void CFileListPane::DoClear()
{
    if (!fManager)
        return;
    // Collected before DeselectAll, which empties the selection this list is made from.
    const std::vector<int32_t> nodes = SelectedNodesFromLast();
    DeselectAll(false);
    // The top node stays.
    for (int32_t node : nodes) {
        if (node <= 0 && GetIndexForNodeID(node, false) == 0)
            continue;
        // Tested anew for each node, because earlier removals shorten the list, and a row without
        // a node gives -1.
        if (node < 0 || node >= fManager->GetNumVisibleNodes())
            continue;
        // Closing an open folder first takes its contents out of the visible nodes, so that the
        // removal concerns a single one.
        if (fManager->IsContainer(node) && fManager->IsOpen(node))
            fManager->CloseNode(node, false);
        fManager->RemoveNode(node, false);
    }
    fManager->RefreshHierarchy(0);
    InvalidateSortedList();
    // The selected items are gone, so listeners hear of it once, after the table matches the
    // manager again.
    SendTableEvent(tableevents::kSelectionChanged, 0);
    if (GetNumNodeRows() == 0)
        ScrollToTop();
}

// Makes a folder, leaves it open and selected, and returns its node id, or -1 without a manager.
int32_t CFileListPane::NewFolder()
{
    if (!fManager)
        return -1;
    const std::vector<int32_t> rows = GetSelectedRows();
    // Stays -1 in an empty list. Otherwise one selected row puts the new folder beside it, in its
    // parent, and the clamp turns a missing parent into the top node 0. With no selection or
    // several rows, the top node is used.
    int32_t container = -1;
    if (GetNumNodeRows() > 0) {
        // The top node has to be open, or the new folder would get no row to select.
        if (!fManager->IsOpen(0))
            fManager->OpenNode(0, false, false);
        container = rows.size() == 1 ? std::max(0, fManager->FindParentNode(GetNodeIDAt(rows.front()))) : 0;
    }
    // Passed in as the container and read afterwards as the new node.
    int32_t made = container;
    fManager->NewContainerNode(made, TCFString());
    InvalidateSortedList();
    if (made >= 0) {
        SelectNodes({made});
        // Opening rebuilds the rows and may renumber the nodes, so the unique id is noted first
        // and the loop below looks up the node id that now goes with it.
        const int32_t uniqueID = fManager->GetUniqueID(made);
        OpenNode(made, false);
        for (int32_t row = 0; row < GetNumNodeRows(); ++row)
            if (fManager->GetUniqueID(GetNodeIDAt(row, false)) == uniqueID)
                made = GetNodeIDAt(row, false);
        SelectNodes({made});
    }
    return made;
}

TCFString CFileListPane::GetColumnText(int32_t node, uint32_t column)
{
    // Just the name column has text here; other column ids give an empty string.
    return column == kNameColumn && fManager ? fManager->GetNodeName(node) : TCFString();
}

TIconRef CFileListPane::GetNodeIcon(int32_t node)
{
    // Made at the first call and shared by all panes. The style comes from QApplication, which
    // must exist by then.
    static const TIconRef folder = StyleIcon(QStyle::SP_DirIcon);
    static const TIconRef file = StyleIcon(QStyle::SP_FileIcon);
    return fManager && fManager->IsContainer(node) ? folder : file;
}

bool CFileListPane::IsDimmed(int32_t node)
{
    return fManager && fManager->IsInvisible(node);
}

void CFileListPane::DoDblClick(int32_t row)
{
    // Files and bundles do nothing here; other containers become the folder the list shows.
    const int32_t node = GetNodeIDAt(row);
    if (!fManager || node < 0 || !fManager->IsContainer(node) || fManager->IsBundle(node))
        return;
    // The selected rows belong to the level being left, so they are deselected before the manager
    // descends.
    DeselectAll(true);
    fManager->DescendIntoNode(node);
    InvalidateSortedList();
}

CHIView CFileListPane::CreateNewCellForData(STableIndex)
{
    // The row number is not needed: the cell finds its node through its own index when it draws.
    const TRect frame(0, 0, Frame().Width(), float(GetRowHeight()));
    return CreateTView<CFileListCell>(&frame, nullptr);
}

bool CFileListPane::IndexIsContainer(STableIndex row)
{
    const int32_t node = GetNodeIDAt(row - 1, false);
    // A bundle is reported as a plain row here, whether open or closed, unlike in
    // SelectionIsContainer.
    return fManager && node >= 0 && fManager->IsContainer(node) && !fManager->IsBundle(node);
}

int32_t CFileListPane::IndexContainedAtDepth(STableIndex row)
{
    return GetCellDepth(row - 1);
}

bool CFileListPane::IndexIsOpen(STableIndex row)
{
    const int32_t node = GetNodeIDAt(row - 1, false);
    return fManager && node >= 0 && fManager->IsOpen(node);
}

void CFileListPane::ToggleDisclosureAtIndex(STableIndex row, uint32_t modifiers)
{
    const int32_t node = GetNodeIDAt(row - 1);
    if (!fManager || node < 0)
        return;
    // The Option key extends the toggle to the folders inside.
    const bool deep = (modifiers & optionKey) != 0;
    if (fManager->IsOpen(node))
        CloseNode(node, deep);
    else
        OpenNode(node, deep);
}

void CFileListPane::RebuildTable(bool)
{
    // Goes through the sorted view, so a rebuild asked of the table also keeps the selection by
    // unique id.
    InvalidateSortedList();
}

void CFileListPane::SelectionDraggedToTrash()
{
    // Takes the items out of the list just as Clear does, with the top node staying.
    DoClear();
}
