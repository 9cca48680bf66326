/*
 * Keeps the columns of a table in display order, each with an offset that is the sum of the widths
 * before it; column dragging and drawing rely on these offsets, so a change of width or order has
 * to renew them. Sort and drag state name a column by its ID, which survives reordering, and 0
 * means none. Cell views are reused when the table updates. The header is a separate view, found
 * again by its ID from the host view.
 */
#include "views/tables/TMultiColumnTableView.h"

#include "views/attachments/HIViewAttachment.h"
#include "views/tables/TTableAutoColumnResizer.h"
#include "views/tables/TTableHeaderView.h"
#include "views/tables/UTTableUtils.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>

namespace {

constexpr int32_t kDefaultHeaderHeight = 20;

// A column to copy a found one into.
CColumnDescriptor Placeholder()
{
    // The ID is 1 because the constructor throws for 0.
    return CColumnDescriptor(1, CColumnDescriptor::kKindText, 0, false, false, TCFString(), 0);
}

}  // namespace

CColumnDescriptor::CColumnDescriptor(uint32_t columnID, uint32_t columnKind, int32_t columnWidth,
                                     bool isResizable, bool disclosure, TCFString columnTitle,
                                     int32_t minimum)
{
    // 0 is taken: fSortColumn and fColumnBeingDragged use it for no column.
    if (columnID == 0)
        LException::Throw(-1);
    // A minimum of 0 becomes 1, and a width of 10 with a minimum of 32 becomes 32.
    minimumWidth = minimum > 0 ? minimum : 1;
    width = std::max(columnWidth, minimumWidth);
    resizable = isResizable;
    showsDisclosure = disclosure;
    title = std::move(columnTitle);
    id = columnID;
    kind = columnKind;
}

TMultiColumnTableView::TMultiColumnTableView(QWidget* view, bool dragAndDrop)
    : TTableView(view, dragAndDrop), fDisclosureWidth(std::min(ThemeDisclosureWidth(), kDefaultRowHeight))
{
}

TMultiColumnTableView::~TMultiColumnTableView() = default;

int32_t TMultiColumnTableView::ThemeDisclosureWidth()
{
    return QApplication::style()->pixelMetric(QStyle::PM_TreeViewIndentation);
}

// Columns.

void TMultiColumnTableView::AddColumn(const CColumnDescriptor& column)
{
    // The offset in the given descriptor is replaced. After columns of 100 and 60 the new one
    // starts at 160.
    int32_t offset = 0;
    for (const CColumnDescriptor& present : fColumns)
        offset += present.width;
    fColumns.push_back(column);
    fColumns.back().offset = offset;
}

bool TMultiColumnTableView::GetNthColumn(int32_t n, CColumnDescriptor& out) const
{
    if (n < 1 || n > int32_t(fColumns.size()))
        return false;
    out = fColumns[size_t(n - 1)];
    return true;
}

bool TMultiColumnTableView::GetColumnDescriptor(uint32_t id, CColumnDescriptor& out) const
{
    // The first match wins if two columns share an ID. The caller gets a copy, so changes to it do
    // not reach the table.
    const auto found = std::find_if(fColumns.begin(), fColumns.end(),
                                    [id](const CColumnDescriptor& column) { return column.id == id; });
    if (found == fColumns.end())
        return false;
    out = *found;
    return true;
}

void TMultiColumnTableView::SetColumnWidth(uint32_t id, int32_t width)
{
    int32_t offset = 0;
    for (CColumnDescriptor& column : fColumns) {
        // Set before the width, so the changed column stays in place and those after it move: in
        // 100, 60, 40, widening the second to 80 moves the third from 160 to 180.
        column.offset = offset;
        if (column.id == id)
            column.width = width;
        offset += column.width;
    }
}

// Rows and outline.

void TMultiColumnTableView::SetRowHeight(int32_t height)
{
    fRowHeight = height;
    fDisclosureWidth = std::min(ThemeDisclosureWidth(), height);
}

int32_t TMultiColumnTableView::GetContentIndent(STableIndex row)
{
    return fColumnMargin + IndexContainedAtDepth(row) * fDisclosureWidth;
}

void TMultiColumnTableView::ToggleDisclosureAtIndex(STableIndex row, uint32_t)
{
    // Noted before the rebuild, so that a cell asking ShouldAnimateDisclosure during it finds the
    // row.
    fToggledRow = row;
    RebuildTable(false);
}

bool TMultiColumnTableView::ShouldAnimateDisclosure(STableIndex row)
{
    if (row != fToggledRow)
        return false;
    // Answers yes once per toggle; -1 matches no row.
    fToggledRow = -1;
    return true;
}

bool TMultiColumnTableView::IsTableCell(const CHIView& view)
{
    // A post-draw view, known by its ID or its class, can be among the subviews and must not be
    // counted, numbered or discarded as a row.
    return view && view.GetHIViewID() != kPostDrawViewID &&
           GetTViewFromControl<TPostDrawEnablerView>(view, false) == nullptr;
}

void TMultiColumnTableView::UpdateTable()
{
    const int32_t rows = GetNumRows();
    int32_t count = 0;
    std::vector<CHIView> extra;
    for (CHIView view = GetCHIView().GetLastSubview(); view; view = view.GetPreviousView()) {
        if (!IsTableCell(view))
            continue;
        // The walk starts at the last subview, so the surplus is at the front: with 5 cell views
        // and 3 rows, the first two go.
        if (++count > rows)
            extra.push_back(view);
    }
    for (CHIView& view : extra)
        DiscardCellView(view.Get());
    count -= int32_t(extra.size());
    // The remaining views are numbered before new ones are added from count + 1 on.
    ReindexCellViews();
    for (STableIndex row = count + 1; row <= rows; ++row)
        CreateCellForStorage(row);
    UpdateTableViewFrame();
    TableChanged();
    Invalidate();
}

void TMultiColumnTableView::UpdateTableViewFrame()
{
    const TRect frame = Frame();
    const STableIndex rows = GetNumRows();
    // The bottom of the last row's view gives the table its height, so that view has to exist
    // before this runs. An empty table gets height 0.
    const float height =
        rows > 0 ? GetCHIView().FindSubview(THIViewID{kCellSignature, rows}, true).Frame().MaxY() : 0.f;
    SetFrame(TRect(frame.MinX(), frame.MinY(), frame.Width(), height));
}

// Sorting.

bool TMultiColumnTableView::SortDirectionAscending() const
{
    CColumnDescriptor column = Placeholder();
    return fSortColumn == 0 || !GetColumnDescriptor(fSortColumn, column) || column.ascending;
}

int32_t TMultiColumnTableView::SortColumnNumber() const
{
    if (fSortColumn == 0)
        return 0;
    for (size_t i = 0; i < fColumns.size(); ++i)
        if (fColumns[i].id == fSortColumn)
            return int32_t(i + 1);
    return 0;
}

void TMultiColumnTableView::SetSortDirectionAscending(bool ascending)
{
    if (fSortColumn == 0)
        return;
    for (CColumnDescriptor& column : fColumns)
        if (column.id == fSortColumn) {
            column.ascending = ascending;
            return;
        }
}

void TMultiColumnTableView::SetSortColumnID(uint32_t id)
{
    // Each column keeps its own direction: a newly chosen one sorts the way it last did, and
    // choosing the present one again reverses it. Choosing 0 ends sorting; 0 while unsorted just
    // redraws the header.
    if (id != fSortColumn) {
        fSortColumn = id;
        RebuildTable(false);
    } else if (fSortColumn != 0) {
        SetSortDirectionAscending(!SortDirectionAscending());
        RebuildTable(false);
    }
    GetHostView().FindSubview(kHeaderID, true).Invalidate();
}

void TMultiColumnTableView::SetSortColumnNumber(int32_t n)
{
    if (n == 0)
        SetSortColumnID(0);
    else if (n >= 1 && n <= int32_t(fColumns.size()))
        SetSortColumnID(fColumns[size_t(n - 1)].id);
}

// Column dragging.

bool TMultiColumnTableView::ColumnDraggedTo(int32_t x)
{
    bool passed = false;
    for (const CColumnDescriptor& column : fColumns) {
        if (column.id == fColumnBeingDragged) {
            passed = true;
            continue;
        }
        // With three columns 100 wide and the second dragged, x below 50 puts it before the first,
        // x above 250 puts it after the third, and a position between moves nothing.
        const int32_t middle = column.offset + column.width / 2;
        if (!passed && x < middle) {
            // The move replaces fColumns, which ends the life of column and of this loop, so the
            // method has to return without touching either again.
            MoveDragColumnLeftOf(column.id);
            RecalculateColumnOffsets();
            return true;
        }
        if (passed && x > middle) {
            const uint32_t id = column.id;
            // Only the first column past the dragged one counts: one place per call.
            MoveDragColumnRightOf(id);
            RecalculateColumnOffsets();
            return true;
        }
    }
    return false;
}

void TMultiColumnTableView::MoveDragColumnLeftOf(uint32_t id)
{
    MoveDragColumnNextTo(id, false);
}

void TMultiColumnTableView::MoveDragColumnRightOf(uint32_t id)
{
    MoveDragColumnNextTo(id, true);
}

void TMultiColumnTableView::MoveDragColumnNextTo(uint32_t id, bool after)
{
    CColumnDescriptor dragged = Placeholder();
    if (!GetColumnDescriptor(fColumnBeingDragged, dragged))
        return;
    // The dragged column is left out and put back beside id, which therefore has to be another
    // column in the table: 1, 2, 3 with 1 dragged after 3 becomes 2, 3, 1. The offsets are stale
    // until RecalculateColumnOffsets runs.
    std::vector<CColumnDescriptor> columns;
    columns.reserve(fColumns.size());
    for (const CColumnDescriptor& column : fColumns) {
        if (column.id == fColumnBeingDragged)
            continue;
        if (column.id == id && !after)
            columns.push_back(dragged);
        columns.push_back(column);
        if (column.id == id && after)
            columns.push_back(dragged);
    }
    fColumns = std::move(columns);
}

// Header and resizing.

CHIView TMultiColumnTableView::GetHostView() const
{
    return GetCHIView().GetSuperview().GetSuperview().GetSuperview();
}

CHIView TMultiColumnTableView::CreateHeader1()
{
    return CreateTView<TTableHeaderView>(nullptr, nullptr);
}

void TMultiColumnTableView::CreateHeader()
{
    const int32_t height = kDefaultHeaderHeight;
    const CHIView scroll = GetCHIView().GetSuperview().GetSuperview();
    const TRect scrollFrame = scroll.Frame();
    // One less than the header's height, because the header is later moved up by one: reaching
    // from -1 to 19, it ends where a scroll view that began at 0 now starts.
    const float shift = float(height - 1);
    // A scroll view no higher than the shift keeps its height, which would otherwise become zero
    // or less.
    scroll.SetFrame(
        TRect(scrollFrame.MinX(), scrollFrame.MinY() + shift, scrollFrame.Width(),
              scrollFrame.Height() > shift ? scrollFrame.Height() - shift : scrollFrame.Height()));
    CHIView header = CreateHeader1();
    const CHIView host = GetHostView();
    host.AddSubview(header);
    header.SetFrame(TRect(0, 0, 20, float(height)));
    header.FitToEnclosure(true, false);
    const TRect fitted = header.Frame();
    header.SetFrame(TRect(fitted.MinX() - 1, fitted.MinY() - 1, fitted.Width() + 1, fitted.Height()));
    header.SetHIViewID(kHeaderID);
    auto* object = dynamic_cast<ITableHeader*>(GetTViewFromControl<TViewPlus>(header, true));
    if (object == nullptr)
        LException::Throw(kErrNilPointer);
    object->SetTable(this);
    object->RecreateMouseTrackingRegions();
    header.Bind(0, 2, CHIView::Null);
    header.Show();
}

void TMultiColumnTableView::ColumnsWereResized(bool immediate)
{
    if (auto* resizer =
            dynamic_cast<ITableColumnResizer*>(HIViewAttachment::GetHIViewAttachmentFromControlBySignature(
                GetCHIView(), ITableColumnResizer::kSignature)))
        resizer->RecalculateWidthOfEverythingElse();
    if (immediate)
        return;
    // A burst of resizes shares one pending refresh, which is primed again instead of being joined
    // by others.
    if (fPendingHeaderRefresh)
        fPendingHeaderRefresh->Reprime();
    else
        fPendingHeaderRefresh = std::make_unique<CResizeOneShot>(*this);
}

bool TMultiColumnTableView::HeaderRefreshPending() const
{
    return fPendingHeaderRefresh && fPendingHeaderRefresh->IsPrimed();
}

void TMultiColumnTableView::InformHeaderOfResize()
{
    // Dropped first, so that a resize made while the header reacts starts a new refresh.
    fPendingHeaderRefresh.reset();
    const CHIView header = GetHostView().FindSubview(kHeaderID, false);
    if (auto* object = dynamic_cast<ITableHeader*>(GetTViewFromControl<TViewPlus>(header, false)))
        object->ColumnsChanged();
}

void TMultiColumnTableView::DrawScrollContainerBackground(const QRegion& region, CGContext* context,
                                                          const TRect& rect)
{
    TTableView::DrawScrollContainerBackground(region, context, rect);
    CColumnDescriptor column = Placeholder();
    if (fColumnBeingDragged == 0 || !GetColumnDescriptor(fColumnBeingDragged, column))
        return;
    // The strip goes over the base background. The column's offset counts from the left edge of
    // rect: with offset 100 and rect starting at 5, the strip starts at 105.
    UTTableUtils::FillTableRectWhileDragging(
        context, TRect(rect.MinX() + float(column.offset), rect.MinY(), float(column.width), rect.Height()));
}
