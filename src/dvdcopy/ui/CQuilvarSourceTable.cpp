/*
 * Keeps the rows of a source list and paints a hint while there are none. Callers count rows from
 * 0 and the table's cells from 1, so the methods here convert between the two. The shared row
 * count is what the storage reports as its number of items, so it has to change in step with each
 * insertion and removal. The controller supplies the cells, so it must be set before a row is
 * added.
 */
#include "dvdcopy/ui/CQuilvarSourceTable.h"

#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "views/graphics/CGContext.h"

#include <QBoxLayout>
#include <QPainter>

#include <cmath>

namespace {
// The explanation sits this far below the descriptor.
constexpr float kExplanationGap = 64;
constexpr int kListMinimumHeight = 160;
// Far above the page's closing stretch, so the list takes the room.
constexpr int kListStretch = 100;
}  // namespace

QWidget* CQuilvarSourceTable::NewListArea(QWidget* drop, const char* name)
{
    auto* const area = new QWidget(drop);
    area->setObjectName(QString::fromLatin1(name));
    area->setMinimumHeight(kListMinimumHeight);
    drop->layout()->addWidget(area);
    // Only a box layout has stretch factors; in another kind the area keeps just its minimum
    // height.
    if (auto* const box = qobject_cast<QBoxLayout*>(drop->layout()))
        box->setStretchFactor(area, kListStretch);
    return area;
}

void CQuilvarSourceTable::SetEmptyTableDescriptor(const TCFString& text)
{
    fEmptyDescriptor = text;
    Invalidate();
}

void CQuilvarSourceTable::SetEmptyTableExplanation(const TCFString& text)
{
    fEmptyExplanation = text;
    Invalidate();
}

int32_t CQuilvarSourceTable::AddSourceCell()
{
    // Raised before the insertion so that the storage already counts the new row. With two rows it
    // becomes 3, cell 3 is inserted, and the caller gets index 2.
    ++fRowCount;
    InsertCell(fRowCount);
    auto* const cell = dynamic_cast<CQuilvarSourceCell*>(GetCell(fRowCount));
    if (cell == nullptr) {
        // Nothing of the refused row may stay: the storage counts rows by fRowCount.
        if (GetCell(fRowCount) != nullptr)
            RemoveCell(fRowCount, fRowCount);
        --fRowCount;
        return -1;
    }
    cell->SetController(fController);
    cell->Init();
    cell->UpdateCell();
    Invalidate();
    return fRowCount - 1;
}

void CQuilvarSourceTable::RemoveSourceCell(int32_t row, bool selectNeighbour)
{
    if (row < 0 || row >= fRowCount)
        return;
    // Read before the removal, which can change the selection.
    const STableIndex firstSelected = GetFirstSelectedIndex();
    RemoveCell(row + 1, fRowCount);
    --fRowCount;
    // Removing row 2 of three leaves two, and min(3, 2) selects cell 2, the new last; removing row
    // 0 selects cell 1, the former second row.
    if (selectNeighbour && firstSelected == row + 1 && fRowCount > 0)
        SelectCell(std::min(row + 1, fRowCount), false, true);
    Invalidate();
}

CQuilvarSourceCell* CQuilvarSourceTable::GetSourceCell(int32_t row)
{
    if (row < 0 || row >= fRowCount)
        return nullptr;
    return dynamic_cast<CQuilvarSourceCell*>(GetCell(row + 1));
}

CHIView CQuilvarSourceTable::CreateNewCellForData(STableIndex row)
{
    return fController != nullptr ? fController->MakeSourceCell(row - 1) : CHIView();
}

void CQuilvarSourceTable::DrawTableBackground(const QRegion& region, CGContext* context, const TRect& rect)
{
    if (fRowCount == 0) {
        TTableView::DrawTableBackground(region, context, rect);
        return;
    }
    // With rows present the background is erased whatever the setting, which is then put back; an
    // empty table keeps its own setting.
    const bool erase = GetEraseBackground();
    SetEraseBackground(true);
    TTableView::DrawTableBackground(region, context, rect);
    SetEraseBackground(erase);
}

void CQuilvarSourceTable::DrawEmptyTable(const QRegion&, CGContext* context, const TRect& rect)
{
    if (context == nullptr)
        return;
    QPainter& painter = context->Painter();
    painter.save();
    QFont font = GetView()->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(GetView()->palette().color(QPalette::Disabled, QPalette::WindowText));
    // The descriptor a quarter of the height above the middle, the explanation under it.
    QRectF text = rect.ToQRectF();
    // Moves the rectangle without shrinking it: at top 0 and height 400 the text starts at 100.
    text.moveTop(std::trunc(text.top() + text.height() * 0.25));
    text.setLeft(std::trunc(text.left()) + 12);
    text.setRight(text.right() - 12);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, fEmptyDescriptor.Ref());
    font.setBold(false);
    painter.setFont(font);
    text.moveTop(text.top() + kExplanationGap / 2);
    painter.drawText(text, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, fEmptyExplanation.Ref());
    painter.restore();
}
