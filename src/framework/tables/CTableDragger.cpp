/*
 * Turns one press and drag into selection calls on a table. The constructor reduces the modifiers
 * and the selection flags to a few modes; BeginTracking fixes the anchor and applies the click,
 * and KeepTracking applies the cell under the mouse whenever it changes. BeginTracking has to come
 * first, because it sets the anchor and last cell that KeepTracking compares with.
 */
#include "framework/tables/CTableDragger.h"

#include "framework/tables/CTable.h"
#include "platform/windowing/Events.h"

#include <algorithm>

namespace {

// The cells between two corners, both included.
Rect Span(Point a, Point b)
{
    // The far edges get one more because a Rect of cells excludes them: corners (5,1) and (2,3)
    // give top 2, left 1, bottom 6, right 4.
    return Rect{std::min(a.v, b.v), std::min(a.h, b.h), int16_t(std::max(a.v, b.v) + 1),
                int16_t(std::max(a.h, b.h) + 1)};
}

}  // namespace

CTableDragger::CTableDragger(CTable* table, int16_t modifiers, int32_t selectionFlags)
    : fTable(table), fSelectionFlags(selectionFlags), fModifiers(modifiers)
{
    const bool shift = (uint16_t(modifiers) & shiftKey) != 0;
    const bool onlyOne = (selectionFlags & kSelOnlyOne) != 0;
    fCommandKey = (uint16_t(modifiers) & cmdKey) != 0;
    // Command wins over Shift, and a one-cell table never gets rectangles.
    fRectMode = ((selectionFlags & kSelDragRects) != 0 || shift) && !fCommandKey && !onlyOne;
    fExtend = !onlyOne && (fCommandKey || (shift && !fRectMode) || (selectionFlags & kSelAlwaysExtend) != 0);
}

CTableDragger::~CTableDragger()
{
    // Clears the table's task only when it is this object, so no dangling pointer stays behind and
    // another task is left alone.
    if (fTable != nullptr && fTable->GetCurrentTask() == this)
        fTable->SetCurrentTask(nullptr);
}

Point CTableDragger::CalcAnchorCell(const LongPt*, Point cell) const
{
    const QRegion& selection = fTable->GetSelection();
    if ((uint16_t(fModifiers) & shiftKey) == 0 || selection.isEmpty())
        return cell;
    // QRect's bottom and right are inclusive, so both corners are real cells. With rows 2 to 4 and
    // columns 1 to 3 selected, a click at (6,2) anchors at (2,1) and one at (1,2) at (4,3).
    const QRect box = selection.boundingRect();
    const Point topLeft{int16_t(box.top()), int16_t(box.left())};
    const Point bottomRight{int16_t(box.bottom()), int16_t(box.right())};
    // The corner away from the click, so that the click extends the box towards itself.
    const bool beforeBox = cell.v < topLeft.v || cell.h < topLeft.h || cell == topLeft;
    return beforeBox ? bottomRight : topLeft;
}

void CTableDragger::BeginTracking(const LongPt* start)
{
    Point cell;
    fTable->FindHitCell(start, &cell);
    fAnchorCell = CalcAnchorCell(start, cell);
    // kSelFirstClickReplaces holds back extending for this click only; the drag that follows uses
    // fExtend as it is.
    const bool extendNow = fExtend && (fSelectionFlags & kSelFirstClickReplaces) == 0;
    const bool shift = (uint16_t(fModifiers) & shiftKey) != 0;
    if (fRectMode && shift) {
        const Rect cells = Span(fAnchorCell, cell);
        fTable->SelectRect(&cells, extendNow, true);
    } else if (fCommandKey) {
        // The first cell's state decides the whole Command drag: starting on a selected cell
        // deselects every cell reached, otherwise they are selected.
        fFirstWasSelected = fTable->IsSelected(cell);
        if (fFirstWasSelected)
            fTable->DeselectCell(cell, true);
        else
            fTable->SelectCell(cell, extendNow, true);
    } else {
        fTable->SelectCell(cell, extendNow, true);
    }
    fLastCell = cell;
}

void CTableDragger::KeepTracking(const LongPt* current, const LongPt*, const LongPt*)
{
    Point cell;
    fTable->FindHitCell(current, &cell);
    // Scrolls before the same-cell test, so a mouse held still outside the view keeps the table
    // moving.
    fTable->AutoScroll(current);
    if (cell == fLastCell)
        return;
    if (fRectMode) {
        const Rect cells = Span(fAnchorCell, cell);
        fTable->SelectRect(&cells, fExtend, true);
    } else if (fCommandKey && fFirstWasSelected) {
        fTable->DeselectCell(cell, true);
    } else {
        fTable->SelectCell(cell, fExtend, true);
    }
    fLastCell = cell;
}

void CTableDragger::EndTracking(const LongPt*, const LongPt*, const LongPt*) {}
