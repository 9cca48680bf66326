/*
 * Keeps a row's selected state and shading choice, and looks everything else up when needed: the
 * row number from the view's id, the table from the superview. A selection or shading change only
 * invalidates the view; the next Draw hands the current state to UTTableUtils. Drag events go to
 * the table together with the row number.
 */
#include "views/tables/TTableViewCell.h"

#include "views/helpers/UHIView.h"
#include "views/tables/CDragTask.h"
#include "views/tables/TTableView.h"
#include "views/tables/UTTableUtils.h"

TTableViewCell::TTableViewCell(QWidget* view) : TContainerView(view, true)
{
    // The highlight colour depends on IsActive, so a cell must repaint when activation changes or
    // it would keep the old colour.
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnEnable, 0);
}

void TTableViewCell::InitializeSelf(TCarbonEvent&)
{
    ActivateInterface(kDragAndDrop);
    // The scroll container takes every drag over the table for it; the cell hears of one only through
    // the table.
    GetView()->setAcceptDrops(false);
}

STableIndex TTableViewCell::GetCellIndex()
{
    // The view id is the row number, so ids must be kept in step with the rows; a stale one would
    // give the wrong stripe and name the wrong row in drags.
    return GetCHIView().GetHIViewID().id;
}

TTableView* TTableViewCell::GetTableView()
{
    return GetTViewFromControl<TTableView>(GetCHIView().GetSuperview(), true);
}

void TTableViewCell::SetIsSelected(bool selected)
{
    if (selected == fSelected)
        return;
    // Stored before the hook runs, so an override of SelectStateChanged already reads the new
    // state from GetIsSelected.
    fSelected = selected;
    SelectStateChanged(selected);
}

void TTableViewCell::SelectStateChanged(bool)
{
    Invalidate();
}

void TTableViewCell::Draw(const QRegion&, CGContext* context)
{
    DrawCellBackground(context);
}

void TTableViewCell::DrawCellBackground(CGContext* context)
{
    UTTableUtils::DrawCellBackground(context, Bounds(), GetIsSelected(), GetCellIndex(), IsActive(),
                                     GetUseAlternateBackgroundShading(), GetView()->palette());
}

bool TTableViewCell::GetUseAlternateBackgroundShading()
{
    if (fAlternateShading != -1)
        return fAlternateShading != 0;
    // Looked up without throwing, unlike GetTableView, because painting comes through here; a cell
    // outside a table gets no stripes.
    TTableView* table = GetTViewFromControl<TTableView>(GetCHIView().GetSuperview(), false);
    return table != nullptr && table->GetUseAlternateBackgroundShading();
}

void TTableViewCell::SetUseAlternateBackgroundShading(bool shade)
{
    const int32_t value = shade ? 1 : 0;
    if (value == fAlternateShading)
        return;
    fAlternateShading = value;
    Invalidate();
}

bool TTableViewCell::CellIsVisible()
{
    // Scrolled out of the container's bounds a cell still lies inside its table: only the part left
    // after every enclosing view's clip counts.
    return ViewIsReallyVisible() && !GetCHIView().GetVisibleBounds().IsEmpty();
}

void TTableViewCell::GetCellDragRegion(QRegion& region)
{
    // Rounds outward to whole pixels, so an edge at 10.4 becomes 10 and one at 20.2 becomes 21,
    // and no part of the cell is cut off.
    CGRect bounds = Bounds();
    UHIView::ConvertToContentView(&bounds, GetCHIView());
    region = QRegion(TRect(bounds).ToQRectF().toAlignedRect());
}

void TTableViewCell::AddCellDragFlavors(CDragTask& task)
{
    TTableView* table = GetTableView();
    // Token and row as decimal text with one space between: token 7 and row 3 give "7 3".
    const QByteArray data =
        QByteArray::number(qulonglong(task.Token())) + ' ' + QByteArray::number(GetCellIndex());
    task.AddFlavor(table->GetCellDragItemRef(*this), kCellFlavor, data, CDragTask::kFlavorSenderOnly);
}

bool TTableViewCell::DragEnter(const DragRef& drag)
{
    return GetTableView()->DragEnterCell(drag, GetCellIndex());
}

bool TTableViewCell::DragWithin(const DragRef& drag)
{
    return GetTableView()->DragWithinCell(drag, GetCellIndex());
}

bool TTableViewCell::DragLeave(const DragRef& drag)
{
    return GetTableView()->DragLeaveCell(drag, GetCellIndex());
}

OSStatus TTableViewCell::DragReceive(const DragRef& drag)
{
    DoDragReceiveCell(drag);
    return noErr;
}

void TTableViewCell::DoDragReceiveCell(const DragRef& drag)
{
    GetTableView()->DoCellDragReceive(drag, GetCellIndex());
}

OSStatus TTableViewCell::InterceptContextualMenuClick(views::HICallRef call, TCarbonEvent& event)
{
    return GetTableView()->InterceptContextualMenuClick(call, event);
}

OSStatus TTableViewCell::CellDoubleClicked(TCarbonEvent&)
{
    return eventNotHandledErr;
}
