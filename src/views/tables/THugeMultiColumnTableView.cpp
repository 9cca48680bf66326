/*
 * Shows a long list through a small pool of cell views: the scroll position decides which row the
 * first view shows, and the views after it take the rows that follow. A change of size or content
 * first fills the pool and then renumbers and places the views, in that order, because new views
 * carry provisional numbers. Scrolling needs just the second step. The selection lives apart from
 * the views, in a vector of flags and a count that have to change together. Rows count from 1,
 * flags from 0.
 */
#include "views/tables/THugeMultiColumnTableView.h"

#include "framework/app/CApplication.h"
#include "views/scroll/TScrollContainerView.h"
#include "views/tables/CDragTask.h"
#include "views/tables/TTableViewCell.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int32_t kScrollLatencyMs = 1000;

}  // namespace

THugeMultiColumnTableView::THugeMultiColumnTableView(QWidget* view, bool dragAndDrop)
    : TMultiColumnTableView(view, dragAndDrop)
{
}

THugeMultiColumnTableView::~THugeMultiColumnTableView() = default;

// Geometry and cells.

float THugeMultiColumnTableView::RowHeight()
{
    if (TTableViewCell* first = GetFirstCell())
        return first->Frame().Height();
    // No cell yet: a sample row says how high rows are.
    // The sample belongs to no table, so its creation reference is given back once measured.
    CHIView sample = CreateNewCellForData(1);
    // Height 0 means no row could be measured: NumberOfCellsRequired then asks for no views, and
    // AssignCellsToNewPositions starts at row 1 instead of dividing by it.
    if (!sample)
        return 0.f;
    const float height = sample.Frame().Height();
    sample.Release();
    return height;
}

float THugeMultiColumnTableView::GetCellHeight(STableIndex)
{
    return RowHeight();
}

float THugeMultiColumnTableView::GetSumOfCellHeights()
{
    return float(GetNumRows()) * RowHeight();
}

CGSize THugeMultiColumnTableView::GetScrollableImageSize()
{
    return CGSize{Frame().Width(), GetSumOfCellHeights()};
}

int32_t THugeMultiColumnTableView::NumberOfCellsRequired()
{
    TScrollContainerView* container = GetScrollContainerView(false);
    if (container == nullptr)
        return 0;
    const float height = RowHeight();
    if (height <= 0)
        return 0;
    // The extra view is for a row cut off at the top while another is cut off at the bottom. A
    // container 100 high with rows of 20 gives 5 + 1 = 6; scrolled by 10, it shows parts of rows 1
    // to 6. A list of 4 rows gets 4.
    const int32_t needed = int32_t(std::ceil(container->Frame().Height() / height)) + 1;
    return std::min(needed, GetNumRows());
}

int32_t THugeMultiColumnTableView::CountCellViews()
{
    int32_t count = 0;
    for (CHIView view = GetCHIView().GetFirstSubview(); view; view = view.GetNextView())
        count += IsTableCell(view) ? 1 : 0;
    return count;
}

void THugeMultiColumnTableView::CreateCellForStorage(STableIndex row)
{
    CHIView view = CreateNewCellForData(row);
    auto* cell = GetTViewFromControl<TTableViewCell>(view, true);
    GetCHIView().AddSubview(view);
    view.SetHIViewID(THIViewID{kCellSignature, row});
    cell->BindSubviews();
    view.FitToEnclosure(true, false);
}

void THugeMultiColumnTableView::FillVisibleTableWithCells()
{
    const int32_t needed = NumberOfCellsRequired();
    int32_t count = 0;
    int32_t smallest = std::numeric_limits<int32_t>::max();
    int32_t largest = 1;
    for (CHIView view = GetCHIView().GetFirstSubview(); view; view = view.GetNextView()) {
        if (!IsTableCell(view))
            continue;
        const int32_t id = view.GetHIViewID().id;
        ++count;
        smallest = std::min(smallest, id);
        largest = std::max(largest, id);
    }
    // The views carry consecutive IDs after a placing, so the limit keeps the lowest ones. With
    // IDs 11 to 16 and 4 needed, the limit is 11 + 4 - 1 = 14, and 15 and 16 go.
    if (count > needed) {
        std::vector<CHIView> extra;
        for (CHIView view = GetCHIView().GetFirstSubview(); view; view = view.GetNextView())
            if (IsTableCell(view) && view.GetHIViewID().id > smallest + needed - 1)
                extra.push_back(view);
        for (CHIView& view : extra)
            DiscardCellView(view.Get());
        count -= int32_t(extra.size());
    }
    // Numbered for now: the next placing renumbers them all.
    for (int32_t i = 1; count < needed; ++i, ++count)
        CreateCellForStorage(largest + i);
}

void THugeMultiColumnTableView::AssignCellsToNewPositions()
{
    const float height = RowHeight();
    // Scrolled by 50 with rows of 20, 50 / 20 is cut to 2 and the first view gets row 3, whose top
    // lies at 2 * 20 - 50 = -10, partly above the visible area.
    STableIndex row = height > 0 ? STableIndex(fScrollPosition.y / height) + 1 : 1;
    for (CHIView view = GetCHIView().GetFirstSubview(); view; view = view.GetNextView()) {
        if (!IsTableCell(view))
            continue;
        // Views take successive rows in sibling order. GetNextCell counts on this, as it looks for
        // the next ID.
        view.SetHIViewID(THIViewID{kCellSignature, row});
        const TRect frame = view.Frame();
        view.SetFrame(TRect(0, float(row - 1) * height - fScrollPosition.y, frame.Width(), frame.Height()));
        if (auto* cell = GetTViewFromControl<TTableViewCell>(view, false))
            cell->UpdateCellNumber();
        view.Show();
        ++row;
    }
}

TTableViewCell* THugeMultiColumnTableView::GetFirstCell()
{
    for (CHIView view = GetCHIView().GetFirstSubview(); view; view = view.GetNextView())
        if (IsTableCell(view))
            return GetTViewFromControl<TTableViewCell>(view, false);
    return nullptr;
}

// Null starts at the first view. After the last view GetCell finds no view with the next ID and
// returns null, which ends the loops over the cells.
TTableViewCell* THugeMultiColumnTableView::GetNextCell(TTableViewCell* cell)
{
    return cell == nullptr ? GetFirstCell() : GetCell(cell->GetCellIndex() + 1);
}

TTableViewCell* THugeMultiColumnTableView::GetCell(STableIndex row)
{
    if (row < 1 || row > GetNumRows())
        return nullptr;
    // A few views only: the flat walk is cheaper than a search of the whole tree.
    const CHIView view = GetCHIView().FindSubviewFlat(THIViewID{kCellSignature, row}, false);
    return view ? GetTViewFromControl<TTableViewCell>(view, false) : nullptr;
}

void THugeMultiColumnTableView::AddCellDragFlavors(CDragTask& task, STableIndex row)
{
    // Token and row as decimal text with a space between, such as "7 12" for token 7 and row 12.
    const QByteArray data = QByteArray::number(qulonglong(task.Token())) + ' ' + QByteArray::number(row);
    task.AddFlavor(uint32_t(row), TTableViewCell::kCellFlavor, data, CDragTask::kFlavorSenderOnly);
}

// Scrolling.

void THugeMultiColumnTableView::ScrollTo(CGPoint position)
{
    // An unchanged position ends here, with nothing placed or redrawn, so ScrollIntoView
    // invalidates the table itself.
    if (position.y == fScrollPosition.y)
        return;
    CApplication::AnticipateSoundPlayerLatency(kScrollLatencyMs);
    fScrollPosition = position;
    // The number of views depends on the size and the row count, not on the position, so the pool
    // needs no filling here.
    AssignCellsToNewPositions();
    Invalidate();
    if (TScrollContainerView* container = GetScrollContainerView(false))
        container->ScrollingViewSizeChanged();
}

void THugeMultiColumnTableView::ScrollToTop()
{
    ScrollTo(CGPoint{0, 0});
}

void THugeMultiColumnTableView::ScrollToBottom()
{
    // A list shorter than the view stays at the top.
    ScrollTo(CGPoint{0, std::max(0.f, GetSumOfCellHeights() - Frame().Height())});
}

void THugeMultiColumnTableView::ScrollIntoView()
{
    const float height = RowHeight();
    const int32_t needed = NumberOfCellsRequired();
    // The first test holds when the whole list is shorter than the view, because otherwise needed
    // includes a view more than fits. Failing that, a position too near the end, such as 950 in a
    // list 1000 high shown 100 at a time, goes back to 900.
    if (Frame().Height() > float(needed) * height)
        ScrollToTop();
    else if (fScrollPosition.y + float(needed) * height > GetSumOfCellHeights())
        ScrollToBottom();
    Invalidate();
}

void THugeMultiColumnTableView::ScrollToIndex(STableIndex row)
{
    if (row < 1 || row > GetNumRows())
        return;
    const float height = RowHeight();
    const float top = float(row - 1) * height;
    // Moves by the least that shows the whole row. In a view 100 high with rows of 20, row 10
    // spans 180 to 200: from position 0 the table goes to 100, from 300 to 180, and at 120 it
    // stays.
    if (fScrollPosition.y > top)
        ScrollTo(CGPoint{0, top});
    else if (float(row) * height > fScrollPosition.y + Frame().Height())
        ScrollTo(CGPoint{0, float(row) * height - Frame().Height()});
}

void THugeMultiColumnTableView::BindToScroller()
{
    GetCHIView().Bind(0, 3, CHIView::Null);
}

// Size and content.

void THugeMultiColumnTableView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TTableView::BoundsChanged(attributes, before, after);
    FillVisibleTableWithCells();
    AssignCellsToNewPositions();
    TableChanged();
    Invalidate();
}

void THugeMultiColumnTableView::TableChanged()
{
    TTableView::TableChanged();
    if (TScrollContainerView* container = GetScrollContainerView(false))
        container->ScrollingViewSizeChanged();
}

void THugeMultiColumnTableView::UpdateTable()
{
    FillVisibleTableWithCells();
    // PreserveSelection has to run while the flags still exist, and RestoreSelection after
    // BuildSelection has made one flag per row, since SelectItemAtIndex ignores rows beyond the
    // flags. Both are empty in this class, so unless a subclass overrides them an update leaves
    // nothing selected.
    PreserveSelection();
    ClearSelection();
    AssignCellsToNewPositions();
    TableChanged();
    BuildSelection();
    RestoreSelection();
    Invalidate();
}

void THugeMultiColumnTableView::PlaceCellsAgain()
{
    FillVisibleTableWithCells();
    AssignCellsToNewPositions();
    TableChanged();
    Invalidate();
}

void THugeMultiColumnTableView::UpdateCell(STableIndex row)
{
    if (TTableViewCell* cell = GetCell(row)) {
        cell->UpdateCell();
        cell->UpdateCellNumber();
    }
}

void THugeMultiColumnTableView::InsertCell(STableIndex row)
{
    // One past the end is allowed, to append. The new flag is off, so the count stays: with row 2
    // selected, an insertion at 2 moves the selection to row 3.
    if (row >= 1 && row <= STableIndex(fSelection.size()) + 1)
        fSelection.insert(fSelection.begin() + (row - 1), false);
    PlaceCellsAgain();
}

void THugeMultiColumnTableView::RemoveCell(STableIndex row, STableIndex)
{
    if (row >= 1 && row <= STableIndex(fSelection.size())) {
        // The count has to drop while the flag can still be read.
        fSelectedCount -= fSelection[size_t(row - 1)] ? 1 : 0;
        fSelection.erase(fSelection.begin() + (row - 1));
    }
    PlaceCellsAgain();
}

void THugeMultiColumnTableView::RemoveAllCells(bool notify)
{
    // Collected first, so that the walk from sibling to sibling does not pass through views being
    // discarded.
    std::vector<CHIView> cells;
    for (CHIView view = GetCHIView().GetFirstSubview(); view; view = view.GetNextView())
        if (IsTableCell(view))
            cells.push_back(view);
    for (CHIView& view : cells)
        DiscardCellView(view.Get());
    BuildSelection();
    if (notify)
        TableChanged();
}

// Selection: one flag per row.

void THugeMultiColumnTableView::BuildSelection()
{
    fSelectedCount = 0;
    // A negative row count, turned into size_t, would ask for a huge vector.
    fSelection.assign(size_t(std::max(0, GetNumRows())), false);
}

void THugeMultiColumnTableView::ClearSelection()
{
    fSelectedCount = 0;
    fSelection.clear();
}

void THugeMultiColumnTableView::SelectAllItems(bool on)
{
    std::fill(fSelection.begin(), fSelection.end(), on);
    fSelectedCount = on ? int32_t(fSelection.size()) : 0;
}

void THugeMultiColumnTableView::SelectItemAtIndex(STableIndex row, bool on)
{
    // A flag that already has the value returns here; otherwise selecting a row twice would count
    // it twice.
    if (row < 1 || row > STableIndex(fSelection.size()) || fSelection[size_t(row - 1)] == on)
        return;
    fSelection[size_t(row - 1)] = on;
    fSelectedCount += on ? 1 : -1;
}

bool THugeMultiColumnTableView::CellIsSelected(STableIndex row)
{
    return row >= 1 && row <= STableIndex(fSelection.size()) && fSelection[size_t(row - 1)];
}

STableIndex THugeMultiColumnTableView::GetNextSelectedIndex(STableIndex row)
{
    if (row < 0 || fSelectedCount == 0)
        return 0;
    // The flag at index row belongs to row + 1, so the search starts just after the given row.
    // With rows 2 and 5 selected, 0 gives 2, 2 gives 5 and 5 gives 0, which means no more.
    for (size_t i = size_t(row); i < fSelection.size(); ++i)
        if (fSelection[i])
            return STableIndex(i + 1);
    return 0;
}

STableIndex THugeMultiColumnTableView::GetLastSelectedIndex()
{
    if (fSelectedCount == 0)
        return 0;
    // i runs one ahead of the index, so it is the row number, and the unsigned loop ends at 0
    // without wrapping.
    for (size_t i = fSelection.size(); i > 0; --i)
        if (fSelection[i - 1])
            return STableIndex(i);
    return 0;
}

void THugeMultiColumnTableView::BuildSelectionList(TTableRowList& rows)
{
    for (STableIndex row = GetFirstSelectedIndex(); row != 0; row = GetNextSelectedIndex(row))
        rows.push_back(row);
}

void THugeMultiColumnTableView::SelectCell(STableIndex row, bool extend, bool notify)
{
    const eAllowedSelections mode = GetAllowedSelections();
    // Single selection replaces the old row whatever extend says; multiple selection does so
    // unless extending. DeselectAll gets false so that it sends no event of its own before the one
    // below.
    if (mode == kSingleSelection || (mode == kMultipleSelection && !extend))
        DeselectAll(false);
    else if (mode != kMultipleSelection)
        return;
    SelectItemAtIndex(row, true);
    if (notify)
        SendTableEvent(tableevents::kSelectionChanged, row);
    if (TTableViewCell* cell = GetCell(row))
        cell->Invalidate();
}

void THugeMultiColumnTableView::SelectCells(STableIndex first, int32_t count, bool extend, bool notify)
{
    const eAllowedSelections mode = GetAllowedSelections();
    if (mode == kNoSelection || count <= 0)
        return;
    // Just the last row of the range ends up selected: first 3 and count 4 select row 6.
    if (mode == kSingleSelection) {
        SelectCell(first + count - 1, false, notify);
        return;
    }
    if (!extend)
        DeselectAll(false);
    for (STableIndex row = first; row < first + count; ++row)
        SelectItemAtIndex(row, true);
    if (notify)
        SendTableEvent(tableevents::kSelectionChanged, 0);
    Invalidate();
    // Walks the views in the pool, not the rows; a row out of sight has nothing to redraw.
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        cell->Invalidate();
}

void THugeMultiColumnTableView::DeselectCell(STableIndex row, bool notify)
{
    SelectItemAtIndex(row, false);
    if (notify)
        SendTableEvent(tableevents::kSelectionChanged, row);
    if (TTableViewCell* cell = GetCell(row))
        cell->Invalidate();
}

void THugeMultiColumnTableView::DeselectAll(bool notify)
{
    SelectAllItems(false);
    if (notify)
        SendTableEvent(tableevents::kSelectionChanged, 0);
    Invalidate();
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        cell->Invalidate();
}
