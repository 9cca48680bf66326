/*
 * Lays out, draws, selects and prints a grid of cells. Line sizes sit in two run arrays numbered
 * from 1, while rows and columns count from 0; sums of sizes give pixel positions, and
 * AdjustBounds must follow a size change because hit testing relies on fBounds. The selection is a
 * QRegion with x as column and y as row; SelectRect and DeselectRect end in SelectionChanged,
 * which syncs the view and broadcasts. DoClick starts a dragger, which TrackTo feeds until
 * EndTracking. Cell rectangles are half-open, except those passed to DrawCells, DrawCellHilites
 * and DrawBorders, which include their last row and column.
 */
#include "framework/tables/CTable.h"

#include "core/LException.h"
#include "framework/app/CBartender.h"
#include "framework/app/CPrinter.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/tables/CTableDragger.h"
#include "framework/tables/TableView.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"
#include "platform/ByteStream.h"
#include "platform/windowing/Events.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <climits>

namespace {

// The fields that ApplyTemplate reads take 30 bytes from offset 38 and so end exactly at 68;
// reading more there means raising this size too.
constexpr size_t kTableTemplateSize = 68;
constexpr size_t kTableFieldsOffset = 38;
constexpr int32_t kMaxLines = 32767;
// Far enough to hold any row or column of cells.
constexpr int kFar = 1 << 20;

// Cells to a region rectangle: x is the column, y the row.
QRect CellsToQRect(const Rect& cells)
{
    return QRect(cells.left, cells.top, cells.right - cells.left, cells.bottom - cells.top);
}

// QRect's bottom() and right() name the last cell inside, so one is added for the half-open edges
// of Rect: rows 2 to 4 become top 2, bottom 5.
Rect QRectToCells(const QRect& r)
{
    return Rect{NarrowToShort(r.top()), NarrowToShort(r.left()), NarrowToShort(r.bottom() + 1),
                NarrowToShort(r.right() + 1)};
}

// The band of rows (or columns) first ... first + count - 1, across the whole other axis.
QRect Band(bool rows, int first, int count)
{
    return rows ? QRect(-kFar, first, 2 * kFar, count) : QRect(first, -kFar, count, 2 * kFar);
}

bool InTable(const Rect& bounds, Point cell)
{
    return cell.v >= 0 && cell.h >= 0 && cell.v < bounds.bottom && cell.h < bounds.right;
}

}  // namespace

// ---- Construction ------------------------------------------------------------------------------------

CTable::CTable()
{
    SetWantsClicks(true);
}

// Virtual calls made during construction stop at CTable, so a subclass's CreateTextEnvironment is
// not used here. A subclass that needs its own is default-constructed and calls ITable afterwards,
// as CArrayPane does.
CTable::CTable(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
               int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    SetWantsClicks(true);
    ITable(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
}

CTable::~CTable()
{
    fDragger.reset();
    if (fView)
        fView->Detach();
}

void CTable::ITable(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                    int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IPanorama(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    ITableX();
    SetRefreshOnActivation(true);
}

// Setup shared by both ways of building a table, which starts without rows or columns. The order
// matters: CreateTextEnvironment must set fFont before the metrics are taken, and fOrigin must be
// known before AdjustBounds.
void CTable::ITableX()
{
    UseLongCoordinates(true);
    fTableBounds = Rect{};
    fSelection = QRegion();
    fRowHeights = std::make_unique<CRunArray>(3);
    fColWidths = std::make_unique<CRunArray>(3);
    fDrawOrder = kTblDrawRows;
    fClipCells = false;
    fSelectionFlags = 0;
    SetCanBeGopher(true);
    fDrawActiveBorder = false;
    fDblClickCmd = 0;
    CreateTextEnvironment();
    Prepare();
    const QFontMetrics metrics(fFont);
    fAscent = NarrowToShort(metrics.ascent());
    // The vertical indent is the distance from the cell's top to the baseline. With ascent 12,
    // descent 3 and leading 0, the baseline lies 13 down in a row 17 high.
    fIndent = Point{NarrowToShort(metrics.ascent() + 1), 3};
    SetDefaults(fWidth > 0 ? fWidth : int16_t(50),
                NarrowToShort(metrics.ascent() + metrics.descent() + metrics.leading() + 2));
    const Pattern black;
    SetRowBorders(0, 0, &black);
    SetColBorders(0, 0, &black);
    LongRect interior;
    GetInterior(&interior);
    fOrigin = LongPt{interior.top, interior.left};
    AdjustBounds();
}

void CTable::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    if (length < kTableTemplateSize)
        throw LException(-50);
    CPanorama::IViewTemp(enclosure, supervisor, data, length);
    ITableX();
    ApplyTemplate(data, length);
}

void CTable::ApplyTemplate(const uint8_t* data, size_t length)
{
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Skip(kTableFieldsOffset);
    const int16_t rows = reader.S16();
    const int16_t rowHeight = reader.S16();
    const int16_t columns = reader.S16();
    const int16_t columnWidth = reader.S16();
    const int32_t flags = reader.S32();
    const int32_t doubleClick = reader.S32();
    const bool activeBorder = reader.S16() != 0;
    struct Lines {
        int16_t size = 0;
        int16_t mode = 0;
        int16_t pattern = 0;
    };
    // A braced list is evaluated left to right, so the three reads follow the order of the bytes;
    // as plain function arguments they would have no fixed order.
    Lines rowLines{reader.S16(), reader.S16(), reader.S16()};
    Lines columnLines{reader.S16(), reader.S16(), reader.S16()};
    // The patterns first, so that a missing one leaves the table without half its settings.
    const Pattern rowPattern = rowLines.pattern > 0 ? LoadPatternResource(rowLines.pattern) : Pattern{};
    const Pattern columnPattern =
        columnLines.pattern > 0 ? LoadPatternResource(columnLines.pattern) : Pattern{};

    // Defaults come before the lines, since the first lines of an empty table take them. A size of
    // zero or less becomes 0, which SetDefaults ignores, so the sizes from ITableX stay.
    SetDefaults(columnWidth > 0 ? columnWidth : int16_t(0), rowHeight > 0 ? rowHeight : int16_t(0));
    AddRow(rows, -1);
    AddCol(columns, -1);
    SetSelectionFlags(flags);
    SetDblClickCmd(doubleClick);
    SetDrawActiveBorder(activeBorder);
    if (rowLines.size > 0)
        SetRowBorders(rowLines.size, rowLines.mode, &rowPattern);
    if (columnLines.size > 0)
        SetColBorders(columnLines.size, columnLines.mode, &columnPattern);
}

QWidget* CTable::MakeWidget(QWidget* parent)
{
    // Until this has run fView is empty and the refresh and sync methods do nothing, so a table
    // can be filled, and cells selected, before it has a widget.
    auto* view = new TableView(this, parent);
    fView = view;
    return view;
}

// ---- Rows, columns and sizes -------------------------------------------------------------------------

void CTable::SetDefaults(int16_t width, int16_t height)
{
    // Zero or less leaves a default as it was. Existing rows and columns keep their sizes: the
    // defaults serve the first lines of an empty table and the scroll steps.
    if (width > 0)
        fDefaultColWidth = width;
    if (height > 0)
        fDefaultRowHeight = height;
    ApplyStepsToScrollPane();
}

void CTable::SetScrollPane(CScrollPane* scrollPane)
{
    CPanorama::SetScrollPane(scrollPane);
    ApplyStepsToScrollPane();
}

void CTable::ApplyStepsToScrollPane()
{
    if (fScrollPane == nullptr)
        return;
    fScrollPane->SetSteps(fDefaultColWidth, fDefaultRowHeight);
    fScrollPane->SetOverlaps(fDefaultColWidth, fDefaultRowHeight);
}

void CTable::AddRow(int16_t count, int16_t after)
{
    AddLines(true, count, after);
}

void CTable::AddCol(int16_t count, int16_t after)
{
    AddLines(false, count, after);
}

// Inserts lines after the given one, or in front for -1. With 5 rows, AddRow(2, 1) copies row 1's
// height into run entries 3 and 4, makes 7 rows and moves the selection from row 2 on down by two.
void CTable::AddLines(bool rows, int16_t count, int16_t after)
{
    if (count < 1)
        return;
    int16_t& lines = rows ? fTableBounds.bottom : fTableBounds.right;
    if (int32_t(lines) + count > kMaxLines)
        throw LException(-50);
    CRunArray& sizes = rows ? *fRowHeights : *fColWidths;
    // An index past the end appends, and anything below -1 counts as -1.
    after = std::max<int16_t>(std::min<int16_t>(after, int16_t(lines - 1)), -1);
    // New lines copy the size of the line they follow, or of the first line when put in front.
    const int32_t size = lines == 0 ? (rows ? fDefaultRowHeight : fDefaultColWidth)
                                    : sizes.GetValue(std::max<int16_t>(after, 0) + 1);
    sizes.InsertValue(after + 2, size, count);
    lines = int16_t(lines + count);
    // The selected cells below stay on their cells, which moved down.
    ShiftSelection(rows, int16_t(after + 1), count);
    AdjustBounds();
    const Rect changed = rows ? Rect{int16_t(after + 1), 0, lines, fTableBounds.right}
                              : Rect{0, int16_t(after + 1), fTableBounds.bottom, lines};
    RefreshCellRect(&changed);
    StructureChanged();
}

void CTable::DeleteRow(int16_t count, int16_t first)
{
    DeleteLines(true, count, first);
}

void CTable::DeleteCol(int16_t count, int16_t first)
{
    DeleteLines(false, count, first);
}

// A range that runs past the end is cut: with 10 rows, DeleteRow(5, 8) removes rows 8 and 9. A
// start past the end becomes the last line, and a negative one throws even for an empty table.
void CTable::DeleteLines(bool rows, int16_t count, int16_t first)
{
    if (first < 0)
        throw LException(-50);
    int16_t& lines = rows ? fTableBounds.bottom : fTableBounds.right;
    if (count < 1 || lines == 0)
        return;
    first = std::min<int16_t>(first, int16_t(lines - 1));
    count = std::min<int16_t>(count, int16_t(lines - first));
    const Rect gone = rows ? Rect{first, 0, int16_t(first + count), fTableBounds.right}
                           : Rect{0, first, fTableBounds.bottom, int16_t(first + count)};
    // Must run while the lines still exist, since it clips to the table and repaints by their old
    // positions. It also clears the place that the shifted part of the selection moves into.
    DeselectRect(&gone, true);
    CRunArray& sizes = rows ? *fRowHeights : *fColWidths;
    // Each deletion moves the later sizes up, so the same entry is removed every time.
    for (int16_t i = 0; i < count; ++i)
        sizes.DeleteValue(first + 1);
    lines = int16_t(lines - count);
    // The selected cells below stay on their cells, which moved up.
    ShiftSelection(rows, int16_t(first + count), int16_t(-count));
    AdjustBounds();
    Refresh();
    StructureChanged();
}

// Moves the selected cells from the given line on by a number of lines. After rows 2 and 3 are
// deleted, from is 4 and by is -2, so a selected row 5 becomes row 3. The view is synced, but no
// change is broadcast.
void CTable::ShiftSelection(bool rows, int16_t from, int16_t by)
{
    if (fSelection.isEmpty() || by == 0)
        return;
    const QRegion tail = fSelection & Band(rows, from, kFar);
    if (tail.isEmpty())
        return;
    fSelection = (fSelection - tail) | tail.translated(rows ? 0 : by, rows ? by : 0);
    if (fView)
        fView->SyncSelection();
}

// Carries the selection along when one line moves; sizes and repainting are left to the caller.
// From 1 to 4, rows 2 to 4 go up by one and row 1 goes down by three. From 4 to 1, rows 1 to 3 go
// down by one and row 4 goes up by three.
void CTable::MoveLineSelection(bool rows, int16_t from, int16_t to)
{
    if (fSelection.isEmpty() || from == to)
        return;
    const QRegion moved = fSelection & Band(rows, from, 1);
    const QRegion rest = fSelection - moved;
    const int16_t low = from < to ? int16_t(from + 1) : to;
    const int16_t high = from < to ? to : int16_t(from - 1);
    const int step = from < to ? -1 : 1;
    const QRegion between = rest & Band(rows, low, high - low + 1);
    const auto shifted = [rows](const QRegion& region, int by) {
        return region.translated(rows ? 0 : by, rows ? by : 0);
    };
    fSelection = (rest - between) | shifted(between, step) | shifted(moved, to - from);
    if (fView)
        fView->SyncSelection();
}

void CTable::SetRowHeight(int16_t row, int16_t height)
{
    SetLineSize(true, row, height);
}

void CTable::SetColWidth(int16_t col, int16_t width)
{
    SetLineSize(false, col, width);
}

// Everything from the changed line on shifts, so that stretch is refreshed at its old extent and
// again at its new one; otherwise a shrinking line would leave old pixels past the table's end.
// Size 0 is allowed and gives the line no pixels.
void CTable::SetLineSize(bool rows, int16_t index, int16_t size)
{
    const int16_t lines = rows ? fTableBounds.bottom : fTableBounds.right;
    if (index < 0 || index >= lines || size < 0)
        throw LException(-50);
    const Rect changed =
        rows ? Rect{index, 0, lines, fTableBounds.right} : Rect{0, index, fTableBounds.bottom, lines};
    RefreshCellRect(&changed);
    (rows ? fRowHeights : fColWidths)->SetValue(index + 1, size);
    AdjustBounds();
    RefreshCellRect(&changed);
    StructureChanged();
}

int16_t CTable::GetRowHeight(int16_t row) const
{
    if (row < 0 || row >= fTableBounds.bottom)
        return -1;
    return NarrowToShort(fRowHeights->GetValue(row + 1));
}

int16_t CTable::GetColWidth(int16_t col) const
{
    if (col < 0 || col >= fTableBounds.right)
        return -1;
    return NarrowToShort(fColWidths->GetValue(col + 1));
}

// Sums the heights of the rows before this one. With rows 17 high and an origin of 0, row 2 starts
// at 34. The row count itself is accepted too and gives the bottom edge.
int32_t CTable::GetRowStart(int16_t row) const
{
    return row <= 0 ? fOrigin.v : fOrigin.v + fRowHeights->SumRange(1, row);
}

int32_t CTable::GetColStart(int16_t col) const
{
    return col <= 0 ? fOrigin.h : fOrigin.h + fColWidths->SumRange(1, col);
}

// Bounds start at 0 and reach the last cell's far edges, so the margin before the origin lies
// inside them. A table with rows but no columns, or the reverse, has empty bounds.
void CTable::AdjustBounds()
{
    LongRect px;
    CellsToPixels(&fTableBounds, &px);
    const LongRect bounds{0, 0, px.bottom, px.right};
    SetBounds(&bounds);
}

void CTable::StructureChanged()
{
    if (!fView)
        return;
    // A reset model forgets its selection.
    fView->Model()->Reset();
    fView->SyncSelection();
}

// ---- Geometry ----------------------------------------------------------------------------------------

void CTable::GetCellRect(Point cell, LongRect* r) const
{
    if (!InTable(fTableBounds, cell)) {
        *r = LongRect{};
        return;
    }
    r->left = GetColStart(cell.h);
    r->top = GetRowStart(cell.v);
    r->right = r->left + GetColWidth(cell.h);
    r->bottom = r->top + GetRowHeight(cell.v);
}

// Cells outside the table are cut off first. The result runs from the first cell's top left to the
// last cell's bottom right; if no cell is left it is empty and false is returned.
bool CTable::CellsToPixels(const Rect* cells, LongRect* px) const
{
    const QRect inside = CellsToQRect(*cells) & CellsToQRect(fTableBounds);
    if (inside.isEmpty()) {
        *px = LongRect{};
        return false;
    }
    LongRect first;
    LongRect last;
    GetCellRect(Point{NarrowToShort(inside.top()), NarrowToShort(inside.left())}, &first);
    GetCellRect(Point{NarrowToShort(inside.bottom()), NarrowToShort(inside.right())}, &last);
    *px = LongRect{first.top, first.left, last.bottom, last.right};
    return true;
}

// Looks up the cells under the first and last pixel of the part inside the bounds and returns them
// as a half-open range. If either pixel has no cell, the range is empty and the result false.
bool CTable::PixelsToCells(const LongRect* px, Rect* cells) const
{
    LongRect inside;
    if (!SectLongRect(px, &fBounds, &inside)) {
        *cells = Rect{};
        return false;
    }
    // The bottom-right corner is the last pixel inside.
    const LongPt topLeft{inside.top, inside.left};
    const LongPt bottomRight{inside.bottom - 1, inside.right - 1};
    Point first;
    Point last;
    FindHitCell(&topLeft, &first);
    FindHitCell(&bottomRight, &last);
    if (first.v < 0 || first.h < 0 || last.v < 0 || last.h < 0) {
        *cells = Rect{};
        return false;
    }
    *cells = Rect{first.v, first.h, int16_t(last.v + 1), int16_t(last.h + 1)};
    return true;
}

// FindSum's answer counts from 1, so one is taken off; -1 means that no row was found. The
// position is measured from the bounds' top, with the origin's margin included.
int16_t CTable::FindRow(int32_t v) const
{
    if (v < 0 || v >= fBounds.bottom)
        return -1;
    const int32_t row = fRowHeights->FindSum(v - fOrigin.v) - 1;
    return row < 0 ? int16_t(-1) : NarrowToShort(row);
}

int16_t CTable::FindCol(int32_t h) const
{
    if (h < 0 || h >= fBounds.right)
        return -1;
    const int32_t col = fColWidths->FindSum(h - fOrigin.h) - 1;
    return col < 0 ? int16_t(-1) : NarrowToShort(col);
}

// The axes are looked up separately, so one coordinate can be -1 while the other is valid; callers
// have to test both.
void CTable::FindHitCell(const LongPt* p, Point* cell) const
{
    cell->h = FindCol(p->h);
    cell->v = FindRow(p->v);
}

// ---- Selection ---------------------------------------------------------------------------------------

bool CTable::IsSelected(Point cell) const
{
    return fSelection.contains(QPoint(cell.h, cell.v));
}

// Without next, tests the given cell only. With next, finds the first selected cell at or after
// it, row by row, and writes it back; on false the cell is unchanged. As the start itself counts,
// a loop over the selection has to step on with NextCell between calls.
bool CTable::GetSelect(bool next, Point* cell) const
{
    if (fSelection.isEmpty() || !InTable(fTableBounds, *cell))
        return false;
    if (!next)
        return IsSelected(*cell);
    // With columns 1 to 3 of row 2 selected and a start at row 0, column 5, no rectangle covers
    // row 0 and nextRow becomes 2. There the search begins at column 0 and finds column 1.
    int v = cell->v;
    while (v < fTableBounds.bottom) {
        int firstColumn = INT_MAX;
        int nextRow = INT_MAX;
        const int fromColumn = v == cell->v ? cell->h : 0;
        for (const QRect& r : fSelection) {
            if (r.top() > v) {
                nextRow = std::min(nextRow, r.top());
                continue;
            }
            if (r.bottom() > v)
                nextRow = std::min(nextRow, v + 1);
            if (r.bottom() >= v && r.right() >= fromColumn)
                firstColumn = std::min(firstColumn, std::max(r.left(), fromColumn));
        }
        if (firstColumn != INT_MAX && firstColumn < fTableBounds.right) {
            *cell = Point{NarrowToShort(v), NarrowToShort(firstColumn)};
            return true;
        }
        if (nextRow == INT_MAX)
            return false;
        v = nextRow;
    }
    return false;
}

// With both flags, walks the table in reading order, from the end of a row to the start of the
// next. hNext alone stops at the row's end, and vNext alone stays in its column. The cell changes
// only when the result is true.
bool CTable::NextCell(bool hNext, bool vNext, Point* cell) const
{
    if (!InTable(fTableBounds, *cell) || (!hNext && !vNext))
        return false;
    if (hNext) {
        if (cell->h + 1 < fTableBounds.right) {
            ++cell->h;
            return true;
        }
        if (!vNext || cell->v + 1 >= fTableBounds.bottom)
            return false;
        cell->h = 0;
        ++cell->v;
        return true;
    }
    if (cell->v + 1 >= fTableBounds.bottom)
        return false;
    ++cell->v;
    return true;
}

void CTable::SelectCell(Point cell, bool extend, bool redraw)
{
    const Rect one{cell.v, cell.h, int16_t(cell.v + 1), int16_t(cell.h + 1)};
    SelectRect(&one, extend, redraw);
}

// Works out the difference from the old selection. With rows 0 to 2 selected and rows 2 to 4 asked
// for without extend, rows 0 and 1 are deselected, row 2 stays, and rows 3 and 4 are added. A
// range wholly outside the table leaves the old selection as it is and broadcasts nothing.
void CTable::SelectRect(const Rect* cells, bool extend, bool redraw)
{
    const QRect inside = CellsToQRect(*cells) & CellsToQRect(fTableBounds);
    if (inside.isEmpty())
        return;
    QRegion added(inside);
    QRegion deselected;
    if (!extend && !fSelection.isEmpty()) {
        deselected = fSelection - added;
        fSelection &= added;
    }
    added -= fSelection;
    fSelection |= added;
    if (redraw) {
        Prepare();
        HiliteCellRegion(deselected, false);
        HiliteCellRegion(added, true);
    } else {
        for (const QRegion* changed : {&deselected, &added}) {
            if (!changed->isEmpty()) {
                const Rect box = QRectToCells(changed->boundingRect());
                RefreshCellRect(&box);
            }
        }
    }
    SelectionChanged();
}

void CTable::DeselectCell(Point cell, bool redraw)
{
    const Rect one{cell.v, cell.h, int16_t(cell.v + 1), int16_t(cell.h + 1)};
    DeselectRect(&one, redraw);
}

// A range that touches the table leads to a broadcast even if no cell in it was selected. Without
// redraw, no cells are refreshed here; only the view's selection is synced.
void CTable::DeselectRect(const Rect* cells, bool redraw)
{
    const QRect inside = CellsToQRect(*cells) & CellsToQRect(fTableBounds);
    if (inside.isEmpty())
        return;
    const QRegion hit = fSelection & inside;
    if (!hit.isEmpty()) {
        fSelection -= hit;
        if (redraw) {
            Prepare();
            const Rect box = QRectToCells(hit.boundingRect());
            if (hit.rectCount() == 1)
                Hilite(&box, false);
            else
                RedrawCellRect(&box);
        }
    }
    SelectionChanged();
}

// An empty selection returns early, so no broadcast goes out. The bounding box is enough, since
// DeselectRect takes away just the selected cells in it.
void CTable::DeselectAll(bool redraw)
{
    if (fSelection.isEmpty())
        return;
    const Rect box = QRectToCells(fSelection.boundingRect());
    DeselectRect(&box, redraw);
}

void CTable::SelectionChanged()
{
    if (fView)
        fView->SyncSelection();
    BroadcastChange(kTableSelectionChanged, nullptr);
}

// Scrolls no further than needed. With a frame 100 high at position 0, a row from 119 to 136 gives
// position 36, which puts its bottom on the frame's lower edge. A larger selection is judged by
// its first cell when it lies below the frame and by its last when it lies above.
void CTable::ScrollToSelection()
{
    if (fSelection.isEmpty() || EmptyLongRect(&fAperture))
        return;
    const QRect box = fSelection.boundingRect();
    LongRect first;
    LongRect last;
    GetCellRect(Point{NarrowToShort(box.top()), NarrowToShort(box.left())}, &first);
    GetCellRect(Point{NarrowToShort(box.bottom()), NarrowToShort(box.right())}, &last);
    int16_t hSpan = 0;
    int16_t vSpan = 0;
    GetFrameSpan(&hSpan, &vSpan);
    LongPt position;
    GetPosition(&position);
    LongPt wanted = position;
    if (first.bottom >= position.v + vSpan)
        wanted.v = first.bottom - vSpan;
    else if (last.top < position.v)
        wanted.v = last.top;
    if (first.right >= position.h + hSpan)
        wanted.h = first.right - hSpan;
    else if (last.left < position.h)
        wanted.h = last.left;
    if (!EqualLongPt(&wanted, &position))
        ScrollTo(&wanted, true);
}

// ---- Redrawing ---------------------------------------------------------------------------------------

void CTable::Refresh()
{
    if (fView && ReallyVisible())
        fView->viewport()->update();
}

void CTable::RefreshRect(Rect* area)
{
    if (!fView || !ReallyVisible())
        return;
    LongRect r;
    QDToFrameR(area, &r);
    // The viewport counts pixels from the frame's corner, so the frame's left and top are taken
    // off.
    fView->viewport()->update(
        QRect(r.left - fFrame.left, r.top - fFrame.top, r.right - r.left, r.bottom - r.top));
}

void CTable::RefreshCell(Point cell)
{
    if (!InTable(fTableBounds, cell))
        return;
    LongRect r;
    GetCellRect(cell, &r);
    RefreshLongRect(&r);
}

void CTable::RefreshCellRect(const Rect* cells)
{
    LongRect px;
    if (!CellsToPixels(cells, &px))
        return;
    Rect visible;
    // Clipping to the aperture comes before the step to Rect, whose 16-bit edges could not hold
    // the position of a cell far down a long table.
    if (!SectAperture(&px, &visible))
        return;
    RefreshRect(&visible);
}

void CTable::RedrawCellRect(const Rect* cells)
{
    RefreshCellRect(cells);
    if (CWindow* window = GetWindow())
        window->Update();
}

void CTable::Hilite(const Rect* cells, bool)
{
    // The highlight itself is drawn with the cells.
    RefreshCellRect(cells);
}

void CTable::HiliteCellRegion(const QRegion& cells, bool on)
{
    if (cells.isEmpty())
        return;
    const Rect box = QRectToCells(cells.boundingRect());
    Hilite(&box, on);
}

// ---- Looks -------------------------------------------------------------------------------------------

void CTable::SetRowBorders(int16_t size, int16_t mode, const Pattern* pattern)
{
    // The values are only stored, so a table already on screen has to be refreshed by the caller.
    // A size of 0 draws no lines, and a null pattern stands for the default one.
    fRowBorderSize = size;
    fRowBorderMode = mode;
    fRowBorderPattern = pattern != nullptr ? *pattern : Pattern{};
}

void CTable::SetColBorders(int16_t size, int16_t mode, const Pattern* pattern)
{
    fColBorderSize = size;
    fColBorderMode = mode;
    fColBorderPattern = pattern != nullptr ? *pattern : Pattern{};
}

void CTable::CreateTextEnvironment()
{
    // The desktop's own font, as the theme gives it.
    fFont = QGuiApplication::font();
}

// ---- Drawing -----------------------------------------------------------------------------------------

void CTable::Draw(Rect* area)
{
    const LongRect wanted{area->top, area->left, area->bottom, area->right};
    DrawArea(wanted);
}

// Fills the background over the whole area first, so space beyond the last cell is cleared too.
// Then narrows the area to the cells it touches and hands their range to DrawCells.
void CTable::DrawArea(const LongRect& wanted)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const QPalette palette = fView ? fView->palette() : QGuiApplication::palette();
    painter->fillRect(QRect(wanted.left, wanted.top, wanted.right - wanted.left, wanted.bottom - wanted.top),
                      IsPrinting() ? QColor(Qt::white) : palette.color(QPalette::Base));
    LongRect drawn;
    if (!SectLongRect(&wanted, &fBounds, &drawn))
        return;
    // The margin before the origin belongs to no cell, so the hit tests must start after it.
    drawn.left = std::max(drawn.left, fOrigin.h);
    drawn.top = std::max(drawn.top, fOrigin.v);
    const LongPt topLeft{drawn.top, drawn.left};
    const LongPt bottomRight{drawn.bottom - 1, drawn.right - 1};
    if (bottomRight.v < topLeft.v || bottomRight.h < topLeft.h)
        return;
    Point first;
    Point last;
    FindHitCell(&topLeft, &first);
    FindHitCell(&bottomRight, &last);
    // A trailing row or column of size 0 has no pixels; the cells before it are drawn.
    if (last.v < 0)
        last.v = int16_t(fTableBounds.bottom - 1);
    if (last.h < 0)
        last.h = int16_t(fTableBounds.right - 1);
    if (first.v < 0 || first.h < 0)
        return;
    const Rect cells{first.v, first.h, last.v, last.h};
    DrawCells(&cells);
}

// fApertureSaved has to be set before any cell is drawn, because DrawOneCell clips against it when
// fClipCells is on.
void CTable::DrawCells(const Rect* cells)
{
    const bool active = IsActive();
    fApertureSaved = fAperture;
    if (fDrawOrder == kTblDrawCols) {
        for (int16_t col = cells->left; col <= cells->right; ++col)
            DrawCol(col, cells->top, cells->bottom, active);
    } else {
        for (int16_t row = cells->top; row <= cells->bottom; ++row)
            DrawRow(row, cells->left, cells->right, active);
    }
    // Grid lines go over the cells, so that a highlighted cell does not hide them.
    DrawBorders(cells);
    if (fClipCells) {
        ForceNextPrepare();
        Prepare();
    }
}

void CTable::DrawRow(int16_t row, int16_t firstCol, int16_t lastCol, bool active)
{
    for (int16_t col = firstCol; col <= lastCol; ++col)
        DrawOneCell(Point{row, col}, active);
}

void CTable::DrawCol(int16_t col, int16_t firstRow, int16_t lastRow, bool active)
{
    for (int16_t row = firstRow; row <= lastRow; ++row)
        DrawOneCell(Point{row, col}, active);
}

// The painter's state is saved around each cell, so a pen, font or clip set by a DrawCell override
// does not reach the next one. The highlight is filled before DrawCell, or it would cover the
// text, and the pen has its colour before the call.
void CTable::DrawOneCell(Point cell, bool active)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    LongRect r;
    GetCellRect(cell, &r);
    LongRect visible = r;
    if (fClipCells && !SectLongRect(&r, &fApertureSaved, &visible))
        return;
    const bool selected = IsSelected(cell);
    painter->save();
    if (fClipCells)
        painter->setClipRect(
            QRect(visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top));
    const QPalette palette = fView ? fView->palette() : QGuiApplication::palette();
    const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
    if (selected) {
        // Both corners name the same cell, because DrawCellHilites adds one to get a half-open
        // range.
        const Rect one{cell.v, cell.h, cell.v, cell.h};
        DrawCellHilites(&one);
        painter->setPen(palette.color(group, QPalette::HighlightedText));
    } else {
        painter->setPen(palette.color(group, QPalette::Text));
    }
    DrawCell(cell, r);
    painter->restore();
}

void CTable::DrawCellHilites(const Rect* cells)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr || IsPrinting())
        return;
    const Rect range{cells->top, cells->left, int16_t(cells->bottom + 1), int16_t(cells->right + 1)};
    LongRect px;
    if (!CellsToPixels(&range, &px))
        return;
    const QPalette palette = fView ? fView->palette() : QGuiApplication::palette();
    const QPalette::ColorGroup group = IsActive() ? QPalette::Active : QPalette::Inactive;
    painter->fillRect(QRect(px.left, px.top, px.right - px.left, px.bottom - px.top),
                      palette.color(group, QPalette::Highlight));
}

// Text starts at the horizontal indent, with its baseline fIndent.v below the cell's top. What
// does not fit into the width left after the indent is cut and ends in an ellipsis.
void CTable::DrawCell(Point cell, const LongRect& rect)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const int width = rect.right - rect.left - fIndent.h;
    const QString text = GetCellText(cell, NarrowToShort(width)).Ref();
    if (text.isEmpty())
        return;
    painter->setFont(fFont);
    const QFontMetrics metrics(fFont);
    painter->drawText(QPoint(rect.left + fIndent.h, rect.top + fIndent.v),
                      metrics.elidedText(text, Qt::ElideRight, std::max(width, 0)));
}

// Gives the cell's own position, such as 2,0 for row 2, column 0; a subclass overrides it to show
// real text.
TCFString CTable::GetCellText(Point cell, int16_t) const
{
    return TCFString(QStringLiteral("%1,%2").arg(cell.v).arg(cell.h));
}

void CTable::DrawBorders(const Rect* cells)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr)
        return;
    const Rect range{cells->top, cells->left, int16_t(cells->bottom + 1), int16_t(cells->right + 1)};
    LongRect px;
    if (!CellsToPixels(&range, &px))
        return;
    // On paper the row lines run on to the table's right edge, past the last column of the range.
    if (IsPrinting())
        px.right = fBounds.right;
    const QPalette palette = fView ? fView->palette() : QGuiApplication::palette();
    const QColor color = IsPrinting() ? QColor(Qt::black) : palette.color(QPalette::Mid);
    // A line at the start of each row and column of the range but the first of the table.
    if (fColBorderSize > 0) {
        const QBrush brush = PatternBrush(fColBorderPattern, color);
        // A line covers the first pixels of its column and adds no width: with columns 50 wide, an
        // origin of 0 and size 1, lines fall at x 50 and 100.
        for (int16_t col = std::max<int16_t>(cells->left, 1); col <= cells->right; ++col)
            painter->fillRect(QRect(GetColStart(col), px.top, fColBorderSize, px.bottom - px.top), brush);
    }
    if (fRowBorderSize > 0) {
        const QBrush brush = PatternBrush(fRowBorderPattern, color);
        for (int16_t row = std::max<int16_t>(cells->top, 1); row <= cells->bottom; ++row)
            painter->fillRect(QRect(px.left, GetRowStart(row), px.right - px.left, fRowBorderSize), brush);
    }
}

// ---- Mouse -------------------------------------------------------------------------------------------

void CTable::DoClick(Point hitPt, int16_t modifiers, int32_t when)
{
    // A click that the window took also took the keyboard focus; the gopher's view wants it back.
    if (fView && gGopher == this && !fView->hasFocus())
        fView->setFocus(Qt::MouseFocusReason);
    LongPt p;
    QDToFrame(hitPt, &p);
    if (!PtInLongRect(&p, &fBounds))
        return ClickOutsideBounds(hitPt, modifiers, when);
    // The second click of a pair starts no drag; it goes to DoDblClick with the cell under it.
    if (gClicks == 2) {
        Point cell;
        FindHitCell(&p, &cell);
        return DoDblClick(cell, modifiers, when);
    }
    std::unique_ptr<CTableDragger> task = MakeMouseTask(modifiers);
    if (!task)
        return;
    // A drag still under way is finished before its dragger is replaced.
    EndTracking();
    PinToBounds(&p);
    fDragger = std::move(task);
    // Both points are set before tracking begins, so EndTracking has valid ones even if the mouse
    // never moves.
    fTrackStart = p;
    fLastTrack = p;
    fDragger->BeginTracking(&p);
    if (fView)
        fView->FollowDrag(true);
}

// Takes window coordinates, where DoClick takes local ones. Pinning keeps a drag that leaves the
// table on its edge cells.
void CTable::TrackTo(Point where)
{
    if (!fDragger)
        return;
    LongPt p;
    WindToFrame(where, &p);
    PinToBounds(&p);
    const LongPt previous = fLastTrack;
    fLastTrack = p;
    fDragger->KeepTracking(&p, &previous, &fTrackStart);
}

void CTable::EndTracking()
{
    if (!fDragger)
        return;
    if (fView)
        fView->FollowDrag(false);
    // Taken out of fDragger before its last call, so a nested EndTracking finds nothing and cannot
    // end the same drag twice.
    const std::unique_ptr<CTableDragger> dragger = std::move(fDragger);
    dragger->EndTracking(&fLastTrack, &fLastTrack, &fTrackStart);
}

void CTable::DoMouseUp(EventRecord* event)
{
    EndTracking();
    CPanorama::DoMouseUp(event);
}

// The far edges are exclusive, so the last valid pixel is one before them. With empty bounds that
// would fall below the lower limit, which std::clamp does not allow; std::max then makes both
// limits equal.
void CTable::PinToBounds(LongPt* point) const
{
    point->h = std::clamp(point->h, fBounds.left, std::max(fBounds.left, fBounds.right - 1));
    point->v = std::clamp(point->v, fBounds.top, std::max(fBounds.top, fBounds.bottom - 1));
}

void CTable::DoDblClick(Point, int16_t, int32_t)
{
    if (fDblClickCmd != 0)
        DoCommand(fDblClickCmd);
}

std::unique_ptr<CTableDragger> CTable::MakeMouseTask(int16_t modifiers)
{
    return std::make_unique<CTableDragger>(this, modifiers, fSelectionFlags);
}

void CTable::ClickOutsideBounds(Point, int16_t, int32_t)
{
    DeselectAll(true);
}

// Both points are in window coordinates. InTable also rejects -1, so two points that hit no cell
// do not count as the same part.
bool CTable::HitSamePart(Point a, Point b) const
{
    LongPt pa;
    LongPt pb;
    WindToFrame(a, &pa);
    WindToFrame(b, &pb);
    if (!PtInLongRect(&pa, &fBounds) || !PtInLongRect(&pb, &fBounds))
        return false;
    Point ca;
    Point cb;
    FindHitCell(&pa, &ca);
    FindHitCell(&pb, &cb);
    return InTable(fTableBounds, ca) && ca == cb;
}

// ---- Keys and commands -------------------------------------------------------------------------------

void CTable::DoKeyDown(char character, uint8_t keyCode, const EventRecord& event)
{
    enum class Move { kNone, kLeft, kRight, kUp, kDown };
    Move move = Move::kNone;
    // The key code decides first; the character is looked at only when the key code is none of the
    // four arrows. Without a match the key goes to the base class.
    switch (keyCode) {
    case kLeftArrowKey: move = Move::kLeft; break;
    case kRightArrowKey: move = Move::kRight; break;
    case kDownArrowKey: move = Move::kDown; break;
    case kUpArrowKey: move = Move::kUp; break;
    default:
        switch (static_cast<uint8_t>(character)) {
        case kLeftArrowCharCode: move = Move::kLeft; break;
        case kRightArrowCharCode: move = Move::kRight; break;
        case kUpArrowCharCode: move = Move::kUp; break;
        case kDownArrowCharCode: move = Move::kDown; break;
        default: break;
        }
    }
    if (move == Move::kNone)
        return CPanorama::DoKeyDown(character, keyCode, event);
    Prepare();
    const bool extend = (event.modifiers & shiftKey) != 0 && (fSelectionFlags & kSelOnlyOne) == 0;
    Point target{0, 0};
    // Steps off the side of the selection's bounding box that the arrow points to. With rows 3 to
    // 5 and columns 1 and 2 selected, Down gives row 6, column 1: one cell, not a whole row of
    // them. Without a selection the target stays at row 0, column 0.
    if (!fSelection.isEmpty()) {
        const QRect box = fSelection.boundingRect();
        target = Point{NarrowToShort(box.top()), NarrowToShort(box.left())};
        switch (move) {
        case Move::kRight: target.h = NarrowToShort(box.right() + 1); break;
        case Move::kLeft: target.h = NarrowToShort(box.left() - 1); break;
        case Move::kDown: target.v = NarrowToShort(box.bottom() + 1); break;
        case Move::kUp: target.v = NarrowToShort(box.top() - 1); break;
        case Move::kNone: break;
        }
    }
    // A plain arrow stops at the edge: with 10 rows, Down from row 9 gives 10, which is pinned to
    // 9. An extending one is not pinned, so a step outside the table leaves the selection alone.
    if (!extend) {
        target.v = std::clamp<int16_t>(target.v, 0, int16_t(fTableBounds.bottom - 1));
        target.h = std::clamp<int16_t>(target.h, 0, int16_t(fTableBounds.right - 1));
    }
    if (!InTable(fTableBounds, target))
        return;
    SelectCell(target, extend, true);
    ScrollToSelection();
}

void CTable::DoAutoKey(char character, uint8_t keyCode, const EventRecord& event)
{
    DoKeyDown(character, keyCode, event);
}

void CTable::DoCommand(int32_t command)
{
    // Select All is not offered to a one-cell table, also when the command comes without the menu.
    if (command == cmdSelectAll && (fSelectionFlags & kSelOnlyOne) == 0)
        return SelectRect(&fTableBounds, true, true);
    CPanorama::DoCommand(command);
}

void CTable::UpdateMenus()
{
    CPanorama::UpdateMenus();
    // The same test as in DoCommand, so the menu offers the command just when it would select.
    if ((fSelectionFlags & kSelOnlyOne) == 0 && gBartender != nullptr)
        gBartender->EnableCmd(cmdSelectAll);
}

// ---- Focus -------------------------------------------------------------------------------------------

bool CTable::BecomeGopher(bool become)
{
    // A refusal by the base class leaves the keyboard focus and the border untouched.
    if (!CPanorama::BecomeGopher(become))
        return false;
    if (fView) {
        if (become)
            fView->setFocus(Qt::OtherFocusReason);
        else
            fView->clearFocus();
    }
    if (!fDrawActiveBorder || fScrollPane == nullptr)
        return true;
    if (become) {
        // The scroll pane's own border comes back when the focus goes.
        if (fScrollPane->GetBorder() != nullptr && !fSavedBorder) {
            // Made only if the pane has a border and none is held yet, so a repeated call with
            // become true does not replace it.
            auto held = std::make_unique<CPaneBorderAppearance>(this, false);
            held->SetKind(CPaneBorderAppearance::Kind::kList);
            fSavedBorder = std::move(held);
        }
        auto focus = std::make_unique<CPaneBorderAppearance>(this, true);
        focus->SetKind(CPaneBorderAppearance::Kind::kList);
        fScrollPane->SetBorder(focus.release());
    } else {
        // release() empties fSavedBorder, ready for the next time; if none was held, null is
        // passed.
        fScrollPane->SetBorder(fSavedBorder.release());
    }
    return true;
}

// ---- Printing ----------------------------------------------------------------------------------------

void CTable::CalcBreaks(bool across, int32_t pageSize, std::vector<int32_t>* breaks) const
{
    // Each break is the pixel where a page ends, at a line's edge where possible; the last one is
    // the table's end, and an empty table has none. With an origin of 0, five rows of 17 and pages
    // of 50, pixel 50 falls inside row 2, so the first page ends at 34, the next at 68 and the
    // last at 85.
    breaks->clear();
    if (fTableBounds.bottom == 0 || fTableBounds.right == 0)
        return;
    // At least 1, or position might not advance and the loop would never end.
    pageSize = std::max<int32_t>(pageSize, 1);
    const int32_t end = across ? fBounds.right : fBounds.bottom;
    const int16_t lastLine = across ? int16_t(fTableBounds.right - 1) : int16_t(fTableBounds.bottom - 1);
    int32_t position = 0;
    while (position < end) {
        const int32_t edge = position + pageSize;
        int16_t line = across ? FindCol(edge) : FindRow(edge);
        if (line < 0)
            line = lastLine;
        const int32_t start = across ? GetColStart(line) : GetRowStart(line);
        const int32_t stop = start + (across ? GetColWidth(line) : GetRowHeight(line));
        // A single row 120 high on pages of 50 starts at 0, which is never past position, so the
        // cuts fall at 50 and 100 and the last break at 120.
        int32_t pageBreak = edge < stop ? start : stop;
        // A cell larger than a page cannot end on its own edge: it is cut where the page ends.
        if (pageBreak <= position)
            pageBreak = std::min(edge, end);
        position = pageBreak;
        breaks->push_back(position);
    }
}

void CTable::CalcPageBreaks(int32_t pageWidth, int32_t pageHeight, std::vector<int32_t>* across,
                            std::vector<int32_t>* down) const
{
    CalcBreaks(true, pageWidth, across);
    CalcBreaks(false, pageHeight, down);
}

void CTable::Paginate(CPrinter* printer, int16_t pageWidth, int16_t pageHeight)
{
    printer->ResetPagination();
    std::vector<int32_t> across;
    std::vector<int32_t> down;
    CalcPageBreaks(pageWidth, pageHeight, &across, &down);
    // The printer's break numbers start at 1, and the limit keeps i + 1 within int16_t.
    for (size_t i = 0; i < across.size() && i < size_t(kMaxLines); ++i)
        printer->SetHorizPageBreak(int16_t(i + 1), across[i]);
    for (size_t i = 0; i < down.size() && i < size_t(kMaxLines); ++i)
        printer->SetVertPageBreak(int16_t(i + 1), down[i]);
}

// Has to run before PrintPage, which works from the breaks kept here; after a change of line sizes
// it must run again. Two pages across and three down give 6, and the count is capped at 32767.
void CTable::Paginate(int32_t pageWidth, int32_t pageHeight, int16_t* pages)
{
    CalcPageBreaks(pageWidth, pageHeight, &fBreaksAcross, &fBreaksDown);
    const size_t count = fBreaksAcross.size() * fBreaksDown.size();
    *pages = int16_t(std::min<size_t>(count, size_t(kMaxLines)));
}

void CTable::PrintPage(int16_t pageNum, int16_t pageWidth, int16_t pageHeight, QPainter* painter)
{
    if (fBreaksAcross.empty() || fBreaksDown.empty())
        return;
    // Pages go across first, a row of pages at a time.
    const size_t index = size_t(std::max<int16_t>(pageNum, 1) - 1);
    // With two pages across, page 4 has index 3, which gives column 1 and row 1.
    const size_t column = index % fBreaksAcross.size();
    const size_t row = index / fBreaksAcross.size();
    if (row >= fBreaksDown.size())
        return;
    // A page begins where the one before it ended, and the first begins at 0.
    const LongRect area{row == 0 ? 0 : fBreaksDown[row - 1], column == 0 ? 0 : fBreaksAcross[column - 1],
                        fBreaksDown[row], fBreaksAcross[column]};
    PrintArea(area, pageNum, pageWidth, pageHeight, painter);
}
