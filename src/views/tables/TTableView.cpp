/*
 * Keeps a stack of cell widgets in step with a storage's rows and turns mouse, keyboard and drag
 * input into selection changes and row moves. Rows count from 1 and sit in fCells at row minus 1;
 * a cell's view ID repeats the row, and the cells themselves hold the selected state. The storage
 * changes first, then cells are inserted, removed or rebuilt, and table events tell listeners.
 * Presses come through an application-wide event filter and lead to a selection change and, once
 * the mouse has moved far enough, to a drag whose token lets a later drop recognise its own rows.
 */
#include "views/tables/TTableView.h"

#include "core/Log.h"
#include "core/StFlag.h"
#include "framework/app/Globals.h"
#include "platform/windowing/Events.h"
#include "views/scroll/HIScrollView.h"
#include "views/tables/CDragTask.h"
#include "views/tables/TTableStorage.h"
#include "views/tables/TTableViewCell.h"
#include "views/tables/UTTableUtils.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <map>

namespace {

constexpr uint32_t kSelectAllCommand = uint32_t(platform::FourCharCode("sall"));
constexpr uint32_t kParamMouseButton = ev::Code("mbtn");
constexpr uint16_t kRightShiftKey = 1u << 13;
constexpr int16_t kFocusNext = -1;
constexpr int16_t kFocusPrevious = -2;
constexpr uint32_t kSupportsFocus = 1u << 2;
constexpr uint32_t kButtonPrimary = 1;
constexpr uint32_t kButtonSecondary = 2;
constexpr float kRowsPerSecondStep = 50;  // points beyond the edge per step of speed
// Reached 150 points beyond the edge; farther out the scrolling gets no faster.
constexpr float kMostSpeedSteps = 3;
constexpr float kSpeedFactor = 2;

// Key codes of the Mac Roman character set that the table acts on.
enum : uint32_t {
    kEnterChar = 3,
    kBackspaceChar = 8,
    kReturnChar = 13,
    kEscapeChar = 27,
    kUpArrowChar = 30,
    kDownArrowChar = 31,
};

// Any other key gives 0, which matches none of the codes above, so TextInput treats it as ordinary
// typing.
uint32_t CharacterOfKey(uint32_t qtKey)
{
    switch (qtKey) {
    case Qt::Key_Up: return kUpArrowChar;
    case Qt::Key_Down: return kDownArrowChar;
    case Qt::Key_Escape: return kEscapeChar;
    case Qt::Key_Return: return kReturnChar;
    case Qt::Key_Enter: return kEnterChar;
    case Qt::Key_Backspace: return kBackspaceChar;
    default: return 0;
    }
}

// The tables whose rows a drag of ours carries, by the drag's token.
std::map<platform::DragToken, QPointer<QWidget>>& DraggedRows()
{
    // A QPointer turns null when its widget is destroyed, so a drop that comes later finds an
    // entry without a source, not a dangling one.
    static std::map<platform::DragToken, QPointer<QWidget>> rows;
    return rows;
}

// The drop is handed over from the event loop once the drag has ended: the record goes two turns of
// the loop later, after any drop already queued.
void ForgetDraggedRowsLater(platform::DragToken token)
{
    QMetaObject::invokeMethod(
        qApp,
        [token] {
            QMetaObject::invokeMethod(
                qApp, [token] { DraggedRows().erase(token); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// Only the first line counts, and it must hold exactly two fields parted by one space, the first a
// decimal number. A line of "42 3" gives token 42, while "42" or "x 3" gives nothing.
std::optional<platform::DragToken> TokenOfCellFlavor(const QByteArray& data)
{
    const QList<QByteArray> fields = data.split('\n').value(0).split(' ');
    bool ok = false;
    const qulonglong token = fields.value(0).toULongLong(&ok);
    if (!ok || fields.size() != 2)
        return std::nullopt;
    return platform::DragToken(token);
}

}  // namespace

// Presses, double clicks, moves and releases inside the table, seen before the widget under the mouse
// has them. A press that Qt hands from a child up to its parent is the same event and counts once.
class TTableView::ClickWatcher : public QObject {
public:
    explicit ClickWatcher(TTableView* table) : fTable(table) { qApp->installEventFilter(this); }
    ~ClickWatcher() override { qApp->removeEventFilter(this); }

    // Returns false on every path, so the widget under the mouse still gets the event after the
    // table has acted on it.
    bool eventFilter(QObject* target, QEvent* event) override
    {
        const QEvent::Type type = event->type();
        if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick &&
            type != QEvent::MouseMove && type != QEvent::MouseButtonRelease)
            return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Moves and releases matter only while a press on a row may still become a drag, and then
        // wherever in the application they land.
        if (type == QEvent::MouseMove) {
            if (fTable->fPendingDrag.active)
                fTable->MouseMovedWhilePressed(mouse->globalPosition().toPoint());
            return false;
        }
        if (type == QEvent::MouseButtonRelease) {
            if (fTable->fPendingDrag.active && mouse->button() == Qt::LeftButton)
                fTable->MouseReleasedWhilePressed();
            return false;
        }
        if (!target->isWidgetType() || !Inside(static_cast<QWidget*>(target)))
            return false;
        // A press that no widget takes is passed on to each parent as a copy of its own: one press,
        // told by its kind and time, is one click, also when a window ran while the first copy was handled.
        if (type == fLastType && mouse->timestamp() == fLastStamp)
            return false;
        fLastType = type;
        fLastStamp = mouse->timestamp();
        // ClickOnRow uses the widget that got the press first to decide whether a drag may start
        // there.
        fTable->fPressedView = static_cast<QWidget*>(target);
        TCarbonEvent press(kEventClassMouse, kEventMouseDown);
        // Buttons other than left and right go out as 3: HandleClick then activates the window and
        // may take the focus, but selects nothing.
        const uint32_t button = mouse->button() == Qt::LeftButton    ? kButtonPrimary
                                : mouse->button() == Qt::RightButton ? kButtonSecondary
                                                                     : 3;
        press.SetParameter(kParamMouseButton, button);
        press.SetParameter(ev::kParamClickCount, uint32_t(type == QEvent::MouseButtonDblClick ? 2 : 1));
        const QWidget* window = fTable->GetView()->window();
        press.SetParameter(ev::kParamWindowMouseLocation,
                           ToCGPoint(window->mapFromGlobal(mouse->globalPosition())));
        press.SetParameter(ev::kParamMouseLocation, ToCGPoint(mouse->globalPosition()));
        press.SetParameter(ev::kParamModifiers,
                           uint32_t(platform::ToModifiers(mouse->modifiers(), mouse->buttons())));
        fTable->HandleClick(press);
        return false;
    }

private:
    bool Inside(QWidget* widget) const
    {
        QWidget* table = fTable->GetView();
        return widget == table || table->isAncestorOf(widget);
    }

    TTableView* fTable = nullptr;
    QEvent::Type fLastType = QEvent::None;
    quint64 fLastStamp = 0;
};

TTableView::TTableView(QWidget* view, bool dragAndDrop) : TScrollingView(view, dragAndDrop)
{
    SetAdditionalBehaviors(kSupportsFocus | features::kGetsFocusOnClick | features::kSupportsClickActivation);
}

TTableView::~TTableView()
{
    // The filter goes first, as it holds a plain pointer to this table and would go on calling it.
    // The cells go before the storage they show.
    fClickWatcher.reset();
    RemoveAllCells(false);
    if (fOwnsStorage)
        delete fStorage;
    fStorage = nullptr;
}

// Model and cells.

void TTableView::SetTableStorage(TTableStorage* storage, bool owns)
{
    // Passing the storage already in use keeps it alive and only changes who owns it; the cells
    // are rebuilt either way.
    if (fStorage != nullptr && fOwnsStorage && fStorage != storage)
        delete fStorage;
    fStorage = storage;
    fOwnsStorage = owns;
    UpdateTable();
}

int32_t TTableView::GetNumRows()
{
    return fStorage != nullptr ? fStorage->GetNumItems() : 0;
}

// Throws away all cells and builds new ones, so the selection, which the cells hold, is lost. Both
// steps run silently, so listeners hear of the rebuild once, with all cells in place.
void TTableView::UpdateTable()
{
    RemoveAllCells(false);
    CreateCellsForStorage(false);
    TableChanged();
}

void TTableView::CreateCellsForStorage(bool notify)
{
    // Ascending order matters: each new cell takes its top from the bottom of the row before it.
    if (fStorage != nullptr)
        for (STableIndex row = 1, count = fStorage->GetNumItems(); row <= count; ++row)
            CreateCellForStorage(row);
    UpdateTableViewFrame();
    if (notify)
        TableChanged();
}

QWidget* TTableView::CellView(STableIndex row, bool throwIfMissing)
{
    // Null stands for a row outside the list, a slot not filled yet or a cell whose widget was
    // destroyed. The caller chooses between getting that null and an exception.
    QWidget* view = row >= 1 && row <= STableIndex(fCells.size()) ? fCells[size_t(row - 1)].data() : nullptr;
    if (view == nullptr && throwIfMissing)
        LException::Throw(cd::kErrUnknownControl);
    return view;
}

// Gives the new view its parent and ID, then its slot in fCells, then its subviews, width, place
// and data. The slot must be filled before UpdateCell, which looks the cell up there. For any row
// but the first, the cell above must exist, or the lookup of its bottom edge throws.
void TTableView::CreateCellForStorage(STableIndex row)
{
    CHIView view = CreateNewCellForData(row);
    TTableViewCell* cell = GetTViewFromControl<TTableViewCell>(view, true);
    const CHIView self = GetCHIView();
    self.AddSubview(view);
    view.SetHIViewID(THIViewID{kCellSignature, row});
    if (STableIndex(fCells.size()) < row)
        fCells.resize(size_t(row));
    fCells[size_t(row - 1)] = view.Get();
    cell->BindSubviews();
    view.FitToEnclosure(true, false);
    const float top = row == 1 ? 0.f : CHIView(CellView(row - 1, true)).Frame().MaxY();
    const TRect frame = view.Frame();
    view.SetFrame(TRect(frame.MinX(), top, frame.Width(), frame.Height()));
    UpdateCell(row);
    view.Show();
    // The height of the latest cell becomes the scrolling line, on which the speed in
    // TimedAutoscroll depends.
    SetScrollableLineSize(CGSize{GetScrollableLineSize().width, frame.Height()});
    // The cell just added would otherwise lie above the overlay.
    if (CHIView overlay = GetPostDrawEnablerView())
        overlay.MoveToFront();
}

// Expects the storage to count the new row already. With four rows and an insertion at 2 the count
// is 5: an empty slot opens at 2, the cells now in slots 5, 4 and 3 get those numbers, the new
// cell is built at 2, and rows 3 to 5 move down by its height.
void TTableView::InsertCell(STableIndex row)
{
    const STableIndex count = GetNumRows();
    bool allPresent = true;
    if (row >= 1 && row <= STableIndex(fCells.size()) + 1)
        fCells.insert(fCells.begin() + (row - 1), QPointer<QWidget>());
    for (STableIndex r = count - 1; r >= row; --r) {
        if (QWidget* view = CellView(r + 1, false)) {
            CHIView(view).SetHIViewID(THIViewID{kCellSignature, r + 1});
            if (auto* cell = GetTViewFromControl<TTableViewCell>(CHIView(view), false))
                cell->UpdateCellNumber();
        } else {
            allPresent = false;
        }
    }
    CreateCellForStorage(row);
    const float height = CHIView(CellView(row, true)).Frame().Height();
    for (STableIndex r = row + 1; r <= count; ++r) {
        if (QWidget* view = CellView(r, false))
            CHIView(view).MoveBy(0, height);
        else
            allPresent = false;
    }
    // When the storage gained several rows at once, cells are still missing after the first
    // insertions. With four old rows and two added at the end, the call for row 5 finds no cell 6
    // and skips this; the call for row 6 finds all present, sets the height and tells listeners.
    // Before that, UpdateTableViewFrame would throw on the missing last cell.
    if (allPresent) {
        UpdateTableViewFrame();
        TableChanged();
    }
}

// lastRow is the last row number before the removal. The caller passes it because the storage's
// count is one short after a removal but unchanged during a move. With five rows and row 2 gone,
// the three cells behind it take the numbers 2 to 4 and move up. A row without a cell throws
// before anything is altered.
void TTableView::RemoveCell(STableIndex row, STableIndex lastRow)
{
    QWidget* gone = CellView(row, true);
    const float height = CHIView(gone).Frame().Height();
    fCells.erase(fCells.begin() + (row - 1));
    DiscardCellView(gone);
    for (STableIndex r = row + 1; r <= lastRow; ++r) {
        CHIView view(CellView(r - 1, true));
        view.SetHIViewID(THIViewID{kCellSignature, r - 1});
        if (auto* cell = GetTViewFromControl<TTableViewCell>(view, false))
            cell->UpdateCellNumber();
        view.MoveBy(0, -height);
    }
    // The frame shrinks by the removed height and is not measured from the last cell: during a
    // move the storage counts one row more than there are cells, and UpdateTableViewFrame would
    // throw.
    Rect shrink{};
    shrink.bottom = int16_t(-std::lround(height));
    GetCHIView().ResizeFrame(shrink);
    TableChanged();
}

void TTableView::RemoveAllCells(bool notify)
{
    // Cells are found by the signature in their view ID, not through fCells, so children of other
    // kinds stay where they are.
    for (QWidget* child : GetView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        CHIView view(child);
        if (view.GetHIViewID().signature != kCellSignature)
            continue;
        DiscardCellView(child);
    }
    fCells.clear();
    const TRect frame = Frame();
    SetFrame(TRect(frame.MinX(), frame.MinY(), frame.Width(), 0));
    if (notify)
        TableChanged();
}

void TTableView::DiscardCellView(QWidget* view)
{
    // Deletion waits for the event loop, because the removal may come from an event of this very
    // cell. Until then the view is hidden and has neither parent nor cell ID, so no search of the
    // children takes it for a row.
    view->hide();
    CHIView(view).SetHIViewID(THIViewID{});
    view->setParent(nullptr);
    view->deleteLater();
}

// Rebuilds the slots from the row numbers in the children's IDs, whatever order the children come
// in. A child with ID 7 grows the list to at least seven slots; a number without a child leaves
// its slot null.
void TTableView::ReindexCellViews()
{
    fCells.clear();
    for (QWidget* child : GetView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        const THIViewID id = CHIView(child).GetHIViewID();
        if (id.signature != kCellSignature || id.id < 1)
            continue;
        if (STableIndex(fCells.size()) < id.id)
            fCells.resize(size_t(id.id));
        fCells[size_t(id.id - 1)] = child;
    }
}

void TTableView::UpdateTableViewFrame()
{
    const TRect frame = Frame();
    const STableIndex count = fStorage != nullptr ? fStorage->GetNumItems() : 0;
    // The cells are stacked without gaps, so the bottom of the last one is the height of them all.
    // An empty table gets height 0, and a last row without a cell throws.
    const float height = count > 0 ? CHIView(CellView(count, true)).Frame().MaxY() : 0.f;
    SetFrame(TRect(frame.MinX(), frame.MinY(), frame.Width(), height));
}

void TTableView::UpdateCell(STableIndex row)
{
    // Filling a cell may set off a request for another cell update; such nested requests are
    // dropped, whichever row they name.
    if (fInCellUpdate)
        return;
    StFlag guard(fInCellUpdate);
    if (QWidget* view = CellView(row, false))
        if (auto* cell = GetTViewFromControl<TTableViewCell>(CHIView(view), false)) {
            cell->UpdateCell();
            cell->UpdateCellNumber();
        }
}

// A row outside 1 to the storage's count gives null, but a row that the storage counts and that
// has no cell throws. Walks over the cells therefore need the storage and the cells to be in step.
TTableViewCell* TTableView::GetCell(STableIndex row)
{
    if (row < 1 || row > GetNumRows())
        return nullptr;
    return GetTViewFromControl<TTableViewCell>(CHIView(CellView(row, true)), false);
}

TTableViewCell* TTableView::GetFirstCell()
{
    return GetCell(1);
}

TTableViewCell* TTableView::GetNextCell(TTableViewCell* cell)
{
    // Null starts a walk at row 1; the null returned after the last row ends it.
    if (cell == nullptr)
        return GetCell(1);
    const STableIndex row = cell->GetCellIndex();
    if (row >= GetNumRows())
        return nullptr;
    return GetCell(row + 1);
}

bool TTableView::CellIsVisible(TTableViewCell& cell)
{
    return cell.CellIsVisible();
}

TTableViewCell* TTableView::FindHitCell(const CGPoint& where)
{
    return GetTViewFromControl<TTableViewCell>(GetCHIView().FindSubviewHitThatCaresAboutClicks(where), false);
}

void TTableView::TableChanged()
{
    SetBackgroundImageAlpha(GetNumRows() > 0 ? kFilledWatermarkAlpha : kEmptyWatermarkAlpha);
    SendTableEvent(tableevents::kContentsChanged, 0);
    ScrollIntoView();
}

void TTableView::ScrollToIndex(STableIndex row)
{
    TTableViewCell* cell = GetCell(row);
    const CHIView container = GetCHIView().GetSuperview();
    if (cell == nullptr || !container)
        return;
    // The row is measured where it now lies in the container, so the position changes by just the
    // part out of sight. In a container 200 high, a row at 190 to 210 scrolls by 10 one way and a
    // row at -15 to 5 by 15 the other. A row fully in view changes nothing.
    const TRect inTable = cell->Frame();
    const TRect inContainer(QRectF(GetView()->mapTo(container.Get(), inTable.ToQRectF().topLeft().toPoint()),
                                   inTable.ToQRectF().size()));
    const TRect bounds = container.Bounds();
    if (bounds.Contains(static_cast<const CGRect&>(inContainer)))
        return;
    CGPoint position = GetScrollPosition();
    if (inContainer.MaxY() > bounds.MaxY())
        position.y += inContainer.MaxY() - bounds.MaxY();
    else if (inContainer.MinY() < bounds.MinY())
        position.y -= bounds.MinY() - inContainer.MinY();
    ScrollTo(position);
    ScrollIntoView();
}

void TTableView::ScrollToSelection()
{
    if (HaveSelection())
        ScrollToIndex(GetFirstSelectedIndex());
}

float TTableView::ScrollBarWidth()
{
    try {
        // The scroll view is expected two levels up, around the container. Anything else there
        // counts as having no scroll bar, and so does an exception on the way, which is logged.
        const CHIView scroll = GetCHIView().GetSuperview().GetSuperview();
        if (!scroll || scroll.GetHIViewID().signature != kScrollViewID.signature)
            return 0;
        const auto* view = dynamic_cast<const HIScrollView*>(scroll.Get());
        return UTTableUtils::ScrollBarWidth(view != nullptr && view->IsSmall());
    } catch (...) {
        LogCaught();
        return 0;
    }
}

OSStatus TTableView::SendTableEvent(uint32_t code, STableIndex row)
{
    TCarbonEvent event(ev::kClassCommand, kEventCommandProcess);
    HICommandExtended command;
    command.attributes = HICommandExtended::kFromControl;
    command.commandID = code;
    command.control = GetView();
    event.SetParameter(ev::kParamDirectObject, ev::kTypeHICommand, command);
    event.SetParameter(tableevents::kParamTable, tableevents::kTypeTable, ViewRef(GetView()));
    // Row 0 means that the event concerns the table as a whole. The parameter is then left out, so
    // a listener must be ready for its absence.
    if (row != 0)
        event.SetParameter(tableevents::kParamRow, tableevents::kTypeRow, int32_t(row));
    return views::SendEventToEventTarget(event, GetView());
}

// Appearance.

void TTableView::SetUseAlternateBackgroundShading(bool shade)
{
    if (shade == fUseAlternateShading)
        return;
    fUseAlternateShading = shade;
    InvalidateScrollingView();
    for (QWidget* child : GetView()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->update();
}

void TTableView::SetEraseBackground(bool erase)
{
    if (erase == fEraseBackground)
        return;
    fEraseBackground = erase;
    Invalidate();
}

void TTableView::DrawTableBackground(const QRegion&, CGContext* context, const TRect& rect)
{
    if (GetEraseBackground() && context != nullptr)
        context->Painter().fillRect(rect.ToQRectF(), GetView()->palette().color(QPalette::Base));
}

void TTableView::DrawScrollContainerBackground(const QRegion& region, CGContext* context, const TRect& rect)
{
    // The fill comes first, or it would cover what the base class and DrawEmptyTable paint.
    DrawTableBackground(region, context, rect);
    TScrollingView::DrawScrollContainerBackground(region, context, rect);
    if (GetNumRows() == 0)
        DrawEmptyTable(region, context, rect);
}

// Selection.

void TTableView::SetAllowedSelections(eAllowedSelections mode)
{
    // Narrowing the mode trims the selection at once: no selection clears it, and single selection
    // keeps the first selected row.
    fAllowedSelections = mode;
    if (mode == kNoSelection)
        DeselectAll(true);
    else if (mode == kSingleSelection && GetNumSelectedCells() > 1)
        SelectCell(GetFirstSelectedIndex(), false, true);
}

// In single mode extend has no effect, as the row replaces whatever was selected. In multiple mode
// it decides whether the other rows stay selected. A row that does not exist leaves the selection
// as it was.
void TTableView::SelectCell(STableIndex row, bool extend, bool notify)
{
    if (TTableViewCell* cell = GetCell(row)) {
        if (fAllowedSelections == kSingleSelection) {
            DeselectAll(false);
            cell->SetIsSelected(true);
        } else if (fAllowedSelections == kMultipleSelection) {
            if (!extend)
                DeselectAll(false);
            cell->SetIsSelected(true);
        }
    }
    if (notify)
        SendTableEvent(tableevents::kSelectionChanged, row);
}

void TTableView::SelectCells(STableIndex first, int32_t count, bool extend, bool)
{
    // The caller's extend applies to the first row only. The later rows always extend, or each
    // would deselect the one before; one event with row 0 then covers the whole batch.
    for (int32_t i = 0; i < count; ++i)
        SelectCell(first + i, i == 0 ? extend : true, false);
    SendTableEvent(tableevents::kSelectionChanged, 0);
}

void TTableView::SelectAll(bool extend)
{
    SelectCells(1, GetNumRows(), extend, true);
}

void TTableView::DeselectCell(STableIndex row, bool notify)
{
    if (TTableViewCell* cell = GetCell(row))
        cell->SetIsSelected(false);
    if (notify)
        SendTableEvent(tableevents::kSelectionChanged, row);
}

void TTableView::DeselectAll(bool notify)
{
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        cell->SetIsSelected(false);
    if (notify)
        SendTableEvent(tableevents::kSelectionChanged, 0);
}

bool TTableView::HaveSelection()
{
    return GetFirstSelectedCell() != nullptr;
}

int32_t TTableView::GetNumSelectedCells()
{
    int32_t count = 0;
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        count += cell->GetIsSelected() ? 1 : 0;
    return count;
}

TTableViewCell* TTableView::GetFirstSelectedCell()
{
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        if (cell->GetIsSelected())
            return cell;
    return nullptr;
}

TTableViewCell* TTableView::GetLastSelectedCell()
{
    TTableViewCell* last = nullptr;
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        if (cell->GetIsSelected())
            last = cell;
    return last;
}

STableIndex TTableView::GetFirstSelectedIndex()
{
    TTableViewCell* cell = GetFirstSelectedCell();
    return cell != nullptr ? cell->GetCellIndex() : 0;
}

STableIndex TTableView::GetLastSelectedIndex()
{
    TTableViewCell* cell = GetLastSelectedCell();
    return cell != nullptr ? cell->GetCellIndex() : 0;
}

STableIndex TTableView::GetNextSelectedIndex(STableIndex row)
{
    // The search starts after row, so passing 0 finds the first selected row, and an answer of 0
    // ends a walk.
    for (TTableViewCell* cell = GetCell(row + 1); cell != nullptr; cell = GetNextCell(cell))
        if (cell->GetIsSelected())
            return cell->GetCellIndex();
    return 0;
}

bool TTableView::CellIsSelected(STableIndex row)
{
    TTableViewCell* cell = GetCell(row);
    return cell != nullptr && cell->GetIsSelected();
}

void TTableView::BuildSelectionList(TTableRowList& rows)
{
    // Rows are appended in ascending order, which RemoveItems and MoveItemsToIndex depend on. What
    // the list already holds stays in it.
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell))
        if (cell->GetIsSelected())
            rows.push_back(cell->GetCellIndex());
}

// One selected row moves by delta. Several give way to the row just outside them: with rows 3 and
// 5 selected, up selects 2 and down selects 6, whatever the size of delta. If the target is beyond
// the table, the selection stays as it is.
void TTableView::NavigateSelection(int32_t delta)
{
    const int32_t count = GetNumSelectedCells();
    if (count == 0)
        return;
    const STableIndex first = GetFirstSelectedIndex();
    STableIndex target = first + delta;
    if (count > 1)
        target = delta < 0 ? first - 1 : GetLastSelectedIndex() + 1;
    if (target < 1 || target > GetNumRows())
        return;
    DeselectCell(first, true);
    SelectCell(target, false, true);
    ScrollToIndex(target);
}

// Grows or shrinks a run of selected rows by moving one end, kept in fExtensionEnd, while the
// other end stays. With rows 3 to 5 selected and the moving end at 5, a delta of 1 adds row 6. A
// delta of -1 lands on 4, inside the run, so row 5 is deselected and 4 becomes the end.
void TTableView::ExtendSelection(int32_t delta)
{
    const int32_t count = GetNumSelectedCells();
    if (count == 0)
        return;
    const STableIndex first = GetFirstSelectedIndex();
    const STableIndex last = GetLastSelectedIndex();
    if (count == 1) {
        // A single row is both ends at once, so the next step may go either way.
        fExtensionEnd = first;
    } else {
        if (fExtensionEnd != first && fExtensionEnd != last)
            return;
        // The run must have no gaps. With rows 3, 4 and 6 selected, the step from 4 to 6 beeps and
        // the selection stays as it is.
        for (STableIndex row = first, next = 0; row != last; row = next) {
            next = GetNextSelectedIndex(row);
            if (next != row + 1) {
                QApplication::beep();
                return;
            }
        }
    }
    const STableIndex target = fExtensionEnd + delta;
    if (target < 1 || target > GetNumRows())
        return;
    if (GetNumRows() < 2 || target < first || target > last)
        SelectCell(target, true, true);
    else
        DeselectCell(fExtensionEnd, true);
    fExtensionEnd = target;
    ScrollToIndex(target);
}

// Extends the selection to a row outside it and trims the nearer end for a row inside. With first
// 2 and last 9 the middle is 5: row 7 deselects 8 and 9, row 4 deselects 2 and 3. Extending starts
// from the nearest selected end, so gaps among the rows already selected remain. Trimming sends no
// event; the callers send one afterwards.
void TTableView::ClickRange(STableIndex row)
{
    const STableIndex first = GetFirstSelectedIndex();
    const STableIndex last = GetLastSelectedIndex();
    if (first == 0)
        SelectCell(row, false, false);
    else if (row > last)
        SelectCells(last, row - last + 1, true, false);
    else if (row < first)
        SelectCells(row, first - row + 1, true, false);
    else if (row > (first + last) / 2)
        for (STableIndex r = row + 1; r <= last; ++r)
            DeselectCell(r, false);
    else
        for (STableIndex r = first; r < row; ++r)
            DeselectCell(r, false);
}

void TTableView::ExtendSelectionTo(STableIndex row)
{
    ClickRange(row);
    SendTableEvent(tableevents::kSelectionChanged, row);
}

// Keys.

uint64_t TTableView::Microseconds()
{
    // A steady clock never runs backwards, so the unsigned difference of two readings in TypeAhead
    // cannot wrap.
    return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

OSStatus TTableView::TextInput(TCarbonEvent& event)
{
    if (event.GetClass() != ev::kClassText || event.GetKind() != ev::kTextUnicodeForKeyEvent)
        return eventNotHandledErr;
    uint32_t qtKey = 0;
    uint32_t modifiers = 0;
    event.GetParameter(ev::kParamDataTag, qtKey);
    event.GetParameter(ev::kParamModifiers, modifiers);
    TCFString text;
    EventParamValue value;
    if (event.GetParameter(ev::kParamText, ev::kTypeText, value) == noErr)
        if (const auto* typed = std::get_if<TCFString>(&value))
            text = *typed;
    const uint32_t key = CharacterOfKey(qtKey);
    const bool shift = (modifiers & shiftKey) != 0;
    const bool option = (modifiers & optionKey) != 0;
    if (key == kUpArrowChar || key == kDownArrowChar) {
        const bool up = key == kUpArrowChar;
        const STableIndex end = up ? 1 : GetNumRows();
        // Option means the end of the table, shift means extending, and both together extend to
        // that end. The arrow keys are reported as handled even when nothing can move.
        if (shift && option) {
            ExtendSelectionTo(end);
            ScrollToIndex(end);
        } else if (shift) {
            ExtendSelection(up ? -1 : 1);
        } else if (option) {
            SelectCell(end, false, true);
            ScrollToIndex(end);
        } else if (HaveSelection()) {
            NavigateSelection(up ? -1 : 1);
        } else {
            // Without a selection the arrow enters from the far side: up starts at the last row,
            // down at the first.
            const STableIndex start = up ? GetNumRows() : 1;
            SelectCell(start, false, true);
            ScrollToIndex(start);
        }
        return noErr;
    }
    if (key == kEscapeChar) {
        // Escape counts as handled only if there was a selection to clear; otherwise it is left
        // for others to act on. The typed text is forgotten in both cases.
        const bool had = HaveSelection();
        if (had)
            DeselectAll(true);
        if (fTypeAheadEnabled)
            fTypeAheadText = TCFString();
        return had ? noErr : eventNotHandledErr;
    }
    // Only modifiers that occur in ordinary typing are let through, so a key pressed with command,
    // option or control never adds to the text. The event stays unhandled even when the text was
    // taken.
    constexpr uint32_t kTypingModifiers = shiftKey | alphaLock | kRightShiftKey | btnState;
    if (fTypeAheadEnabled && (modifiers & ~kTypingModifiers) == 0)
        TypeAhead(key, text);
    return eventNotHandledErr;
}

void TTableView::TypeAhead(uint32_t key, const TCFString& text)
{
    const uint64_t now = Microseconds();
    if (key == kReturnChar || key == kEnterChar) {
        // Return and Enter end the word, so the next letter starts a new one.
        fLastTypeAheadKey = now;
        fTypeAheadText = TCFString();
        return;
    }
    if (key == kBackspaceChar) {
        // Backspace renews the time as well, so a letter typed soon after goes on from the
        // shortened text.
        fLastTypeAheadKey = now;
        QString typed = fTypeAheadText.Ref();
        if (!typed.isEmpty()) {
            typed.chop(1);
            fTypeAheadText = TCFString(typed);
        }
        return;
    }
    const QString typed = text.Ref();
    // Only one or two UTF-16 units beginning with a printable character are taken, which leaves
    // out control characters and longer input.
    if (typed.isEmpty() || typed.size() > 2 || !typed.at(0).isPrint())
        return;
    // A pause starts a new word: "b" and then "e" in quick succession make "be", while an "e"
    // typed after the full pause stands alone.
    if (now - fLastTypeAheadKey >= kTypeAheadPauseMicroseconds)
        fTypeAheadText = TCFString(typed);
    else
        fTypeAheadText = TCFString(fTypeAheadText.Ref() + typed);
    fLastTypeAheadKey = now;
    TypeAheadEntered(fTypeAheadText);
}

OSStatus TTableView::SetFocusPart(int16_t part, bool, int16_t* outPart)
{
    int16_t answer = part;
    // The table is one stop in the focus order: asked to move on while it has the focus, it
    // answers 0 and gives it up. Otherwise the requested part is taken as it is, and any value but
    // 0 counts as focused from then on.
    if ((part == kFocusNext || part == kFocusPrevious) && fFocusPart != 0)
        answer = 0;
    fFocusPart = answer;
    if (outPart != nullptr)
        *outPart = answer;
    Invalidate();
    return noErr;
}

OSStatus TTableView::ProcessCommand(const HICommandExtended& command)
{
    if (command.commandID == kSelectAllCommand) {
        SelectAll(true);
        return noErr;
    }
    return TScrollingView::ProcessCommand(command);
}

void TTableView::InitializeSelf(TCarbonEvent&)
{
    ActivateInterface(kDragAndDrop);
    ActivateInterface(kKeyboardFocus);
    // The scroll container is the one target of drags over the table and the space below its rows.
    GetView()->setAcceptDrops(false);
    SetBackgroundImageAlpha(kEmptyWatermarkAlpha);
    fClickWatcher = std::make_unique<ClickWatcher>(this);
}

// Mouse.

int16_t TTableView::HitTest(const CGPoint& where)
{
    return Bounds().Contains(where) ? kPartTable : 0;
}

OSStatus TTableView::Track(TCarbonEvent&, int16_t* outPart)
{
    if (outPart != nullptr)
        *outPart = 0;
    // Nothing is tracked here, because presses reach HandleClick through the watcher.
    return eventNotHandledErr;
}

OSStatus TTableView::InterceptSubviewClick(views::HICallRef, TCarbonEvent&)
{
    // The table's click watcher has had the press already, with its button, modifiers and count.
    return eventNotHandledErr;
}

void TTableView::BoundsChanged(uint32_t attributes, const TRect& before, const TRect& after)
{
    TScrollingView::BoundsChanged(attributes, before, after);
    // Only a new width concerns the cells. The height changes when rows come and go, and those
    // calls place the cells themselves.
    if (before.Width() == after.Width())
        return;
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell)) {
        const TRect frame = cell->Frame();
        cell->SetFrame(TRect(0, frame.MinY(), after.Width(), frame.Height()));
    }
}

OSStatus TTableView::HandleClick(TCarbonEvent& event)
{
    // Handling a click sends events whose listeners may run an event loop of their own. A press
    // that comes in meanwhile is refused, so it cannot change the selection halfway through the
    // first one.
    if (fInClick)
        return eventNotHandledErr;
    StFlag guard(fInClick);
    QWidget* window = GetView()->window();
    if (window != nullptr && !window->isActiveWindow()) {
        window->activateWindow();
        window->update();
    }
    if (event.GetClass() != kEventClassMouse || event.GetKind() != kEventMouseDown)
        return eventNotHandledErr;
    OSStatus result = eventNotHandledErr;
    try {
        uint32_t button = 0;
        // A press without a button is an error and goes back to the caller as its code. A missing
        // click count or missing modifiers keep the defaults, one click and no keys.
        ThrowIfOSErr(event.GetParameter(kParamMouseButton, button));
        uint32_t clicks = 1;
        event.GetParameter(ev::kParamClickCount, clicks);
        if (button == kButtonPrimary) {
            CGPoint inWindow;
            ThrowIfOSErr(event.GetParameter(ev::kParamWindowMouseLocation, inWindow));
            const QPointF local = GetView()->mapFrom(window, ToQPointF(inWindow).toPoint());
            uint32_t modifiers = 0;
            event.GetParameter(ev::kParamModifiers, modifiers);
            result = ClickOnRow(FindHitCell(ToCGPoint(local)), ToCGPoint(local), modifiers, clicks, event);
        }
    } catch (const LException& failure) {
        return failure.GetErrorCode();
    }
    QWidget* focus = QApplication::focusWidget();
    // A child of the table that has the focus, such as an editor in a cell, keeps it; taking the
    // focus here would interrupt the typing.
    const bool editing = focus != nullptr && focus != GetView() && GetView()->isAncestorOf(focus);
    if (!GetCHIView().HasKeyboardFocus() && IsActive() && !editing)
        GetCHIView().SetKeyboardFocus();
    return result;
}

OSStatus TTableView::ClickOnRow(TTableViewCell* cell, CGPoint where, uint32_t modifiers, uint32_t clicks,
                                TCarbonEvent& event)
{
    if (cell == nullptr) {
        DeselectAll(true);
        return eventNotHandledErr;
    }
    const STableIndex row = cell->GetCellIndex();
    const bool selected = cell->GetIsSelected();
    // Command toggles this one row and leaves the others, while shift works on the range. Neither
    // goes on to a double click or a drag.
    if ((modifiers & cmdKey) != 0) {
        if (selected)
            DeselectCell(row, true);
        else
            SelectCell(row, true, true);
        return eventNotHandledErr;
    }
    if ((modifiers & shiftKey) != 0) {
        ClickRange(row);
        SendTableEvent(tableevents::kSelectionChanged, row);
        return eventNotHandledErr;
    }
    // Read before SelectCell, whose event can run code during which another press replaces
    // fPressedView.
    const CHIView under(fPressedView.data());
    // A row that is already selected leaves the whole selection in place, so that several rows can
    // be dragged together. If a prepared drag ends in a release before it starts,
    // MouseReleasedWhilePressed narrows the selection to this row.
    if (!selected)
        SelectCell(row, false, true);
    if (clicks == 2)
        return CellDoubleClicked(row, event);
    const QPointF inCell = cell->GetView()->mapFrom(GetView(), ToQPointF(where).toPoint());
    // Any answer but 0 means that the press hit a part of the cell itself, and then no drag is
    // prepared.
    if (cell->HitTest(ToCGPoint(inCell)) != 0)
        return eventNotHandledErr;
    // The button is asked for anew, since the listeners called by SelectCell may have run long
    // enough for the release to have passed. A widget that wants clicks for itself never starts a
    // drag.
    const bool stillDown = QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
    if (under && !under.GetWantsClicks() && stillDown)
        return DoDrag(row, event);
    return eventNotHandledErr;
}

OSStatus TTableView::CellDoubleClicked(STableIndex row, TCarbonEvent& event)
{
    // The cell has the first say: any status other than eventNotHandledErr, errors included, is
    // returned at once and no table event is sent.
    if (TTableViewCell* cell = GetCell(row))
        if (const OSStatus status = cell->CellDoubleClicked(event); status != eventNotHandledErr)
            return status;
    SendTableEvent(tableevents::kDoubleClicked, row);
    return eventNotHandledErr;
}

OSStatus TTableView::InterceptContextualMenuClick(views::HICallRef call, TCarbonEvent& event)
{
    // Treats the press first as a plain single click with the primary button, so the row under the
    // mouse is selected before the base class goes on to the menu. The modifiers are dropped, or a
    // held command or shift key would toggle or extend. A row already selected keeps the whole
    // selection, so the menu can apply to all of it.
    TCarbonEvent press(kEventClassMouse, kEventMouseDown);
    for (const auto& [name, param] : event.Ref()->params)
        press.SetParameter(name, param.type, param.value);
    press.SetParameter(kParamMouseButton, kButtonPrimary);
    press.SetParameter(ev::kParamClickCount, uint32_t(1));
    press.RemoveParameter(ev::kParamModifiers);
    HandleClick(press);
    gClicks = 0;
    return TScrollingView::InterceptContextualMenuClick(call, event);
}

int16_t TTableView::ScrollingViewHitTest(const CGPoint& where)
{
    return Frame().Contains(where) ? kPartTable : kPartOutside;
}

OSStatus TTableView::ScrollingViewTrack(TCarbonEvent& event, int16_t* outPart)
{
    uint32_t phase = kTrackMouseDown;
    event.GetParameter(ev::kParamTrackPhase, phase);
    if (outPart != nullptr)
        *outPart = 0;
    // Only the first phase clears the selection; the later phases are answered as handled without
    // doing anything.
    if (phase == kTrackMouseDown)
        DeselectAll(true);
    return noErr;
}

// Dragging out.

OSStatus TTableView::DoDrag(STableIndex row, TCarbonEvent&)
{
    // The drag starts once the mouse has moved past the drag distance with the button held, and a
    // release before that is a plain click on the row; both arrive as events, nothing waits here.
    fPendingDrag = PendingDrag{row, QCursor::pos(), true};
    return eventNotHandledErr;
}

void TTableView::MouseMovedWhilePressed(const QPoint& global)
{
    // If the release was never seen, the first move without the button drops the pending drag.
    if (!QGuiApplication::mouseButtons().testFlag(Qt::LeftButton)) {
        fPendingDrag.active = false;
        return;
    }
    // The distance is the sum of both axes. With a start distance of 10, a move of 6 across and 4
    // down makes 10 and starts the drag, while 6 and 3 do not.
    if ((global - fPendingDrag.pressedAt).manhattanLength() < QApplication::startDragDistance())
        return;
    // Cleared before the call is queued, so further moves do not queue a second drag and the
    // release no longer counts as a click.
    fPendingDrag.active = false;
    // Out of the widget's event: the drag's loop may end rows, and so cells, before it returns.
    QPointer<QWidget> alive(GetView());
    QMetaObject::invokeMethod(
        GetView(),
        [this, alive] {
            if (alive)
                StartDrag();
        },
        Qt::QueuedConnection);
}

void TTableView::MouseReleasedWhilePressed()
{
    const STableIndex row = fPendingDrag.row;
    fPendingDrag.active = false;
    const int32_t selected = GetNumSelectedCells();
    // Nothing is left to do if the pressed row is already the only one selected, or if the
    // selection was emptied since the press.
    if (selected == 0 || (selected == 1 && CellIsSelected(row)))
        return;
    DeselectAll(true);
    SelectCell(row, false, true);
}

void TTableView::StartDrag()
{
    // This call was queued, so the selection may have gone since the move that asked for it.
    if (!HaveSelection())
        return;
    CDragTask task(GetView());
    AddDragFlavors(task);
    GetDragRegion(task);
    GetDragImage(task);
    const platform::DragToken token = task.Token();
    // The token is on record before the drag runs, because TakesFlavor looks it up while the drag
    // is over a table.
    DraggedRows()[token] = GetView();
    task.DoDrag();
    ForgetDraggedRowsLater(token);
    if (task.DraggedToTrash())
        SelectionDraggedToTrash();
}

bool TTableView::TakesFlavor(uint32_t flavour, const QMimeData& mime) const
{
    // Rows are this table's to move, never another's to take: a drag from another table (the media
    // browser's, say) is read by the flavours that follow, its items or its files.
    if (flavour != TTableViewCell::kCellFlavor)
        return true;
    const std::optional<platform::DragToken> token =
        TokenOfCellFlavor(mime.data(CDragTask::FlavorMime(TTableViewCell::kCellFlavor)));
    return token && DraggedRowsSource(*token) == this;
}

TTableView* TTableView::DraggedRowsSource(platform::DragToken token)
{
    // An unknown token and a table destroyed since the drag began both give null, so such rows
    // count as nobody's.
    const auto found = DraggedRows().find(token);
    if (found == DraggedRows().end() || !found->second)
        return nullptr;
    return GetTViewFromControl<TTableView>(CHIView(found->second.data()), false);
}

void TTableView::AddDragFlavors(CDragTask& task)
{
    for (STableIndex row = GetNextSelectedIndex(0); row != 0; row = GetNextSelectedIndex(row))
        AddCellDragFlavors(task, row);
}

void TTableView::AddCellDragFlavors(CDragTask& task, STableIndex row)
{
    if (TTableViewCell* cell = GetCell(row))
        cell->AddCellDragFlavors(task);
}

void TTableView::GetDragRegion(CDragTask& task)
{
    for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell)) {
        // Selected rows scrolled out of sight get no outline, though AddDragFlavors has already
        // asked them for their data.
        if (!cell->GetIsSelected() || !CellIsVisible(*cell))
            continue;
        QRegion region;
        GetCellDragRegion(region, *cell);
        task.SetItemRegion(GetCellDragItemRef(*cell), region);
    }
}

void TTableView::GetCellDragRegion(QRegion& region, TTableViewCell& cell)
{
    cell.GetCellDragRegion(region);
}

uint32_t TTableView::GetCellDragItemRef(TTableViewCell& cell)
{
    return uint32_t(cell.GetCellIndex());
}

void TTableView::GetDragImage(CDragTask& task)
{
    QWidget* container = GetView()->parentWidget();
    if (container == nullptr)
        return;
    const QSize size = container->size().expandedTo(QSize(0, 0));
    if (size.isEmpty())
        return;
    // The image covers the whole container and stays transparent apart from the dragged cells. At
    // a ratio of 2, a container of 300 by 200 makes 600 by 400 pixels; with the ratio set on the
    // image the painter still works in widget coordinates.
    const qreal ratio = container->devicePixelRatioF();
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is handed to the drag.
        QPainter painter(&image);
        for (TTableViewCell* cell = GetFirstCell(); cell != nullptr; cell = GetNextCell(cell)) {
            if (!cell->GetIsSelected() || !CellIsVisible(*cell))
                continue;
            const QPoint at = cell->GetView()->mapTo(container, QPoint(0, 0));
            painter.drawPixmap(at, cell->GetView()->grab());
        }
    }
    const QPoint mouse = container->mapFromGlobal(QCursor::pos());
    const auto negated = [](int value) { return value == 0 ? 0.f : float(-value); };
    // The offset leads from the mouse to the image's top left corner. With the mouse at 40, 25 in
    // the container it is -40, -25, so the picture starts exactly over the real rows.
    task.SetDragImage(image, CGPoint{negated(mouse.x()), negated(mouse.y())});
}

void TTableView::SelectionDraggedToTrash()
{
    if (fStorage == nullptr)
        return;
    // The full list is made before the first removal, because each removal takes away a cell and
    // renumbers those behind it.
    TTableRowList rows;
    BuildSelectionList(rows);
    fStorage->RemoveItems(rows);
}

// Dragging over.

bool TTableView::DragEnterCell(const DragRef& drag, STableIndex)
{
    // The row makes no difference: a drag over a cell is handled as one over the table, here and
    // in the three methods below.
    return DragEnter(drag);
}

bool TTableView::DragWithinCell(const DragRef& drag, STableIndex)
{
    return DragWithin(drag);
}

bool TTableView::DragLeaveCell(const DragRef& drag, STableIndex)
{
    return DragLeave(drag);
}

void TTableView::DoCellDragReceive(const DragRef& drag, STableIndex)
{
    DoDragReceive(drag);
}

bool TTableView::DragLeave(const DragRef& drag)
{
    const bool result = TScrollingView::DragLeave(drag);
    // A drag kept from an earlier leave is forgotten first, so it stays only if this leave
    // qualifies anew.
    fOutsideDrag.reset();
    // A drag of ours that leaves through the top or bottom of the visible rows keeps scrolling them
    // while the mouse stays above or below, for as long as that drag is on.
    if (drag && drag->data && platform::ReadDragToken(drag->data) && MouseBeyondVisibleRows()) {
        fOutsideDrag = drag;
        AutoScrollMouseDragged(GlobalPointToView(ToCGPoint(QCursor::pos())));
    }
    return result;
}

OSStatus TTableView::DragReceive(const DragRef& drag)
{
    // The place is worked out from the mouse at the moment of the drop. DropData uses it when the
    // data brings no index of its own.
    fDropInsertion = FindInsertionPosition(drag);
    return TScrollingView::DragReceive(drag);
}

bool TTableView::MouseBeyondVisibleRows()
{
    const TRect visible = GetCHIView().GetVisibleBounds();
    const CGPoint mouse = GlobalPointToView(ToCGPoint(QCursor::pos()));
    // Leaving by the sides does not count. The lower edge is already outside: with rows visible
    // from 0 to 300, a mouse at 300 is below them.
    const bool across = mouse.x >= visible.MinX() && mouse.x < visible.MaxX();
    return !visible.IsEmpty() && across && (mouse.y < visible.MinY() || mouse.y >= visible.MaxY());
}

// Gives the row before which a drop goes, from 1 to the row count plus 1. If row 4 has its top at
// 60 and is 20 high, a mouse at 65 gives 4 and one at 75 gives 5. Space without a cell gives the
// place after the last row.
int32_t TTableView::FindInsertionPosition(const DragRef& drag)
{
    const CGPoint mouse = GetViewDragMouse(drag);
    QWidget* self = GetView();
    QWidget* hit = self->childAt(ToQPointF(mouse).toPoint());
    // childAt gives the innermost widget, which may be a part of a cell, so the search climbs
    // until it meets the cell.
    for (QWidget* at = hit; at != nullptr && at != self; at = at->parentWidget()) {
        if (auto* cell = GetTViewFromControl<TTableViewCell>(CHIView(at), false)) {
            TRect upper = cell->Frame();
            upper.Set(upper.MinX(), upper.MinY(), upper.Width(), upper.Height() / 2);
            return upper.Contains(mouse) ? cell->GetCellIndex() : cell->GetCellIndex() + 1;
        }
    }
    return GetNumRows() + 1;
}

void TTableView::DrawDragInsertionMark(const QRegion&, CGContext* context, int32_t index)
{
    if (context == nullptr)
        return;
    // The place after the last row has no cell, so the mark goes along the inside of the last
    // row's lower edge, where it still falls within the table. An empty table gets no mark.
    const bool after = index > GetNumRows();
    TTableViewCell* cell = GetCell(after ? GetNumRows() : index);
    if (cell == nullptr)
        return;
    const TRect frame = cell->Frame();
    const float top = after ? frame.MaxY() - kInsertionMarkHeight : frame.MinY();
    // The mark takes the text colour, dark on a light theme and light on a dark one.
    context->Painter().fillRect(TRect(frame.MinX(), top, frame.Width(), kInsertionMarkHeight).ToQRectF(),
                                GetView()->palette().color(QPalette::WindowText));
}

void TTableView::TimedAutoscroll(CGPoint, double seconds)
{
    // A drag kept by DragLeave scrolls until its data or token is gone, or the mouse is back level
    // with the rows or past their sides. Each tick checks this itself, as the drag has left the
    // view.
    if (fOutsideDrag &&
        (!fOutsideDrag->data || !platform::ReadDragToken(fOutsideDrag->data) || !MouseBeyondVisibleRows())) {
        fOutsideDrag.reset();
        AutoScrollEnd();
        return;
    }
    // The mouse as it is now: past the view's edge no drag event says where it went.
    const CGPoint mouse = GlobalPointToView(ToCGPoint(QCursor::pos()));
    const TRect visible = GetCHIView().GetVisibleBounds();
    const float line = GetScrollableLineSize().height;
    const auto speed = [&](float beyond) {
        return kSpeedFactor * std::min(beyond / kRowsPerSecondStep, kMostSpeedSteps) * line * float(seconds);
    };
    float delta = 0;
    if (mouse.y > visible.MaxY())
        delta = speed(mouse.y - visible.MaxY());
    else if (mouse.y < visible.MinY())
        delta = -speed(visible.MinY() - mouse.y);
    if (delta == 0)
        return;
    // Frames are whole pixels: the fraction of each step is carried to the next.
    CGPoint position = GetScrollPosition();
    // Steps of 0.4 would never move the view if each were rounded alone. With the remainder
    // carried, the second step comes to 0.8, which rounds to 1 and leaves -0.2 for the third.
    const float wanted = position.y + delta + fScrollRemainder;
    position.y = std::round(wanted);
    fScrollRemainder = wanted - position.y;
    ScrollTo(position);
    ScrollIntoView();
}

// Dropping.

void TTableView::DropData(const std::shared_ptr<CDropData>& data)
{
    if (!data)
        return;
    if (data->insertionIndex < 0)
        data->insertionIndex = fDropInsertion;
    if (data->kind == TTableViewCell::kCellFlavor && !data->items.empty()) {
        const std::optional<platform::DragToken> token = TokenOfCellFlavor(data->items.front());
        // Only a drag that began in this table moves rows; anything else goes to the base class.
        // The token is erased before the move, so the same drag cannot move rows twice. What moves
        // is the current selection.
        if (token && DraggedRowsSource(*token) == this && data->insertionIndex >= 0) {
            DraggedRows().erase(*token);
            MoveSelection(data->insertionIndex);
            return;
        }
    }
    TScrollingView::DropData(data);
}

void TTableView::MoveSelection(STableIndex index)
{
    const int32_t count = GetNumSelectedCells();
    // index is the row to insert before. If that row or the one above it is selected, the drop
    // touches the selected rows and nothing moves. This also keeps out the positions that
    // MoveItemsToIndex cannot take.
    if (count == 0 || CellIsSelected(index - 1) || CellIsSelected(index) || fStorage == nullptr)
        return;
    if (count == 1) {
        const STableIndex selected = GetFirstSelectedIndex();
        DeselectAll(true);
        // Taking the row out shifts those below it up by one. Row 2 dropped before row 5 goes to
        // 4, while row 5 dropped before row 2 goes to 2.
        const STableIndex target = index >= selected ? index - 1 : index;
        fStorage->MoveItemToIndex(selected, target);
        SelectCell(target, false, false);
    } else {
        // The cells hold the selection, and MoveCell replaces the cell it moves. The rows are
        // therefore listed first, deselected, and selected again at their new places.
        TTableRowList rows;
        BuildSelectionList(rows);
        DeselectAll(true);
        const STableIndex first = MoveItemsToIndex(fStorage, rows, index);
        SelectCells(first, count, false, true);
    }
    ScrollToSelection();
    SendTableEvent(tableevents::kReordered, 0);
    SendTableEvent(tableevents::kSelectionChanged, 0);
}

// Gathers the rows, in their order, before the row at index and returns the new place of the
// first. Take eight rows a to h, with rows 2 and 4 going before row 7. index becomes 6 and row 2
// moves to 6; row 4 now stands at 3 and moves to 6 too, which pushes the first up to 5. The order
// is a c e f b d g h, and the result is 6 - 2 + 1 = 5.
STableIndex TTableView::MoveItemsToIndex(TTableStorage* storage, const TTableRowList& rows, STableIndex index)
{
    int32_t movedBefore = 0;
    int32_t movedAfter = 0;
    STableIndex previous = 0;
    for (size_t i = 0; i < rows.size(); ++i) {
        const STableIndex row = rows[i];
        // Taking out a row above the gap shifts the gap up by one. The later rows from above land
        // on the same index, so one step is enough, and since the rows ascend the first one tells
        // whether it is needed.
        if (i == 0 && index >= row)
            --index;
        // With previous starting at 0, this rejects numbers below 1, duplicates and rows out of
        // order. The arithmetic below holds only for ascending rows.
        if (row <= previous)
            LException::Throw(kErrParam);
        if (row < index) {
            storage->MoveItemToIndex(row - movedBefore, index);
            ++movedBefore;
        } else if (row > index) {
            // Rows from below line up behind those already placed. Their numbers still hold, as
            // the earlier moves took place entirely above them. With rows 2 and 7 going before row
            // 5, index is 4: row 2 moves to 4 and row 7 to 4 + 0 + 1 = 5.
            storage->MoveItemToIndex(row, index + movedAfter + (movedBefore > 0 ? 1 : 0));
            ++movedAfter;
        } else {
            LException::Throw(kErrParam);
        }
        previous = row;
    }
    // The last row moved from above sits at index, with the others from above directly before it.
    // Without such rows, the first one moved from below is at index itself.
    return movedBefore == 0 ? index : index - movedBefore + 1;
}
