/*
 * Keeps a table's rows in step with an array, so that item n is shown by row n - 1. SetArray
 * matches the row count to the item count and registers for the array's broadcasts;
 * ProviderChanged then turns each insertion, deletion, move or change into the matching row
 * operation. ReleaseArray serves both replacement and destruction, and deletes the array only when
 * the pane owns it.
 */
#include "framework/tables/CArrayPane.h"

#include "core/LException.h"
#include "core/types/CArray.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

constexpr int32_t kMaxRows = 32767;

}  // namespace

CArrayPane::CArrayPane() = default;

CArrayPane::~CArrayPane()
{
    ReleaseArray();
}

void CArrayPane::IArrayPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                            int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    ITable(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    AddCol(1, -1);
}

// Adds no column, unlike IArrayPane: the count comes from the template.
void CArrayPane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    CTable::IViewTemp(enclosure, supervisor, data, length);
}

void CArrayPane::ReleaseArray()
{
    // Forgotten first: deleting the array broadcasts its end, which must not reach us as our array.
    CArray* array = std::exchange(fArray, nullptr);
    if (array == nullptr)
        return;
    // An owned array's end is no news to anyone here either: the pane may be half destroyed.
    CancelDependency(array);
    if (std::exchange(fOwnsArray, false))
        delete array;
}

void CArrayPane::SetArray(CArray* array, bool owns)
{
    if (array == nullptr || array->GetNumItems() > kMaxRows)
        throw LException(-50);
    // Setting the same array again only changes who owns it; going on would release, and perhaps
    // delete, the very array being set.
    if (array == fArray) {
        fOwnsArray = owns;
        return;
    }
    if (fArray != nullptr) {
        if (!fArray->IsEmpty()) {
            const LongPt home{0, 0};
            ScrollTo(&home, false);
        }
        ReleaseArray();
        // The selection was on the old array's items.
        DeselectAll(false);
    }
    fArray = array;
    fOwnsArray = owns;
    DependUpon(array);
    const int16_t rows = GetRowCount();
    const int32_t items = array->GetNumItems();
    // Rows come and go at the end: 5 rows for 8 items give AddRow(3, 4), and 8 rows for 5 items
    // give DeleteRow(3, 5).
    if (items > rows)
        AddRow(int16_t(items - rows), int16_t(rows - 1));
    else if (items < rows)
        DeleteRow(int16_t(rows - items), int16_t(items));
    Refresh();
}

void CArrayPane::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider != fArray || fArray == nullptr)
        return CTable::ProviderChanged(provider, reason, info);
    const auto* data = static_cast<const int32_t*>(info);
    switch (reason) {
    // Item numbers start at 1: an inserted item 3 gives AddRow(1, 1), which puts the new row after
    // row 1, as row 2.
    case kArrayItemInserted: AddRow(1, int16_t(data[0] - 2)); break;
    case kArrayItemDeleted: DeleteRow(1, int16_t(data[0] - 1)); break;
    case kArrayItemMoved: {
        const auto from = int16_t(data[0] - 1);
        const auto to = int16_t(data[1] - 1);
        MoveLineSelection(true, from, to);
        const Rect rows{std::min(from, to), 0, int16_t(std::max(from, to) + 1), GetColCount()};
        RefreshCellRect(&rows);
        break;
    }
    case kArrayItemChanged: {
        const Rect row{int16_t(data[0] - 1), 0, int16_t(data[0]), GetColCount()};
        RefreshCellRect(&row);
        break;
    }
    case kArrayDisposing:
        // A pane must not keep showing, or later reach, an array that is gone.
        fArray = nullptr;
        fOwnsArray = false;
        DeleteRow(GetRowCount(), 0);
        CTable::ProviderChanged(provider, reason, info);
        break;
    default: CTable::ProviderChanged(provider, reason, info); break;
    }
}

void CArrayPane::ChangeSize(Rect* delta, bool redraw)
{
    CTable::ChangeSize(delta, redraw);
    // A template can set another column count, and there is none before IArrayPane adds it;
    // SetColWidth throws for a missing column and for a negative width.
    if (GetColCount() == 1)
        SetColWidth(0, std::max<int16_t>(fWidth, 0));
}

void CArrayPane::CreateTextEnvironment()
{
    QFont font = QGuiApplication::font();
    font.setPointSize(10);
    fFont = font;
}
