/*
 * Presents a CTable as a Qt item view and carries Qt's events back to it. The table owns the
 * cells, sizes and selection; the model and view keep no copy but ask it each time, and
 * SyncSelection pushes its selection into Qt's selection model. Painting goes through the table's
 * DrawArea, presses go to the window's dispatcher, and moves and releases go to the table's
 * tracking calls. Viewport pixels become frame coordinates by adding the frame's top left, while
 * mouse points travel in window coordinates. After Detach the table pointer is null and the
 * handlers do nothing with it.
 */
#include "framework/tables/TableView.h"

#include "core/LException.h"
#include "core/ui/UStandardAlerts.h"
#include "framework/app/Globals.h"
#include "framework/tables/CTable.h"
#include "framework/views/CScrollPane.h"
#include "framework/views/CWindow.h"
#include "framework/views/PaneWidget.h"
#include "platform/windowing/Events.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace {

// No exception leaves Qt's event handlers: it becomes one alert, and the program goes on.
template <class F>
void Guarded(F&& handle)
{
    try {
        handle();
    } catch (const LException& failure) {
        UStandardAlerts::StandardAlert(0, TCFString(QStringLiteral("The list could not do that.")),
                                       failure.GetErrorString(), false, nullptr, false, 0, nullptr);
    } catch (const std::exception& failure) {
        UStandardAlerts::StandardAlert(0, TCFString(QStringLiteral("The list could not do that.")),
                                       TCFString(QString::fromUtf8(failure.what())), false, nullptr, false, 0,
                                       nullptr);
    }
}

// How often a drag held outside the view scrolls on, in milliseconds.
constexpr int kAutoScrollInterval = 50;

Point ToCell(const QModelIndex& index)
{
    return Point{int16_t(index.row()), int16_t(index.column())};
}

}  // namespace

// ---- The model ---------------------------------------------------------------------------------------

TableModel::TableModel(CTable* table, QObject* parent) : QAbstractTableModel(parent), fTable(table) {}

void TableModel::Reset()
{
    // Nothing happens between the two calls because the counts are read live from the table. A
    // reset also clears Qt's selection and current index, so SyncSelection has to run afterwards
    // for the table's selection to show again.
    beginResetModel();
    endResetModel();
}

int TableModel::rowCount(const QModelIndex& parent) const
{
    // Cells have no children, so a valid parent gives 0. A detached model is empty too, which
    // keeps Qt from asking for cells.
    return parent.isValid() || fTable == nullptr ? 0 : fTable->GetRowCount();
}

int TableModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() || fTable == nullptr ? 0 : fTable->GetColCount();
}

QVariant TableModel::data(const QModelIndex& index, int role) const
{
    if (fTable == nullptr || !index.isValid())
        return {};
    const Point cell = ToCell(index);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return fTable->GetCellText(cell, fTable->GetColWidth(cell.h)).Ref();
    case Qt::SizeHintRole: return QSize(fTable->GetColWidth(cell.h), fTable->GetRowHeight(cell.v));
    default: return {};
    }
}

// ---- The view ----------------------------------------------------------------------------------------

TableView::TableView(CTable* table, QWidget* parent) : QAbstractItemView(parent), fTable(table)
{
    // The scroll pane around the table scrolls it; the view shows the table's frame.
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setEditTriggers(NoEditTriggers);
    setSelectionMode(ExtendedSelection);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(false);
    // The view is the model's QObject parent and deletes it; the same holds for the timer below.
    fModel = new TableModel(table, this);
    setModel(fModel);
    fScrollTimer = new QTimer(this);
    fScrollTimer->setInterval(kAutoScrollInterval);
    connect(fScrollTimer, &QTimer::timeout, this, [this] { KeepScrolling(); });
}

TableView::~TableView()
{
    // Stops the timer and takes the event filter off the window's widget before the table is let
    // go. The model is still alive here, since children are deleted later, in QObject's
    // destructor.
    FollowDrag(false);
    Detach();
}

void TableView::Detach()
{
    fTable = nullptr;
    if (fModel != nullptr)
        fModel->Detach();
}

void TableView::SyncSelection()
{
    if (fTable == nullptr || selectionModel() == nullptr)
        return;
    QItemSelection selection;
    // The region holds columns as x and rows as y. QRect's bottom and right are inclusive, and so
    // are the corners of a QItemSelection, so no adjustment by one is needed.
    for (const QRect& r : fTable->GetSelection())
        selection.select(fModel->index(r.top(), r.left()), fModel->index(r.bottom(), r.right()));
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
}

QRect TableView::visualRect(const QModelIndex& index) const
{
    if (fTable == nullptr || !index.isValid())
        return {};
    LongRect cell;
    fTable->GetCellRect(ToCell(index), &cell);
    LongRect frame;
    fTable->GetFrame(&frame);
    // Subtracting the frame's origin gives viewport pixels: with the frame's top at 900, a cell
    // starting at 1000 lies at 100.
    return QRect(cell.left - frame.left, cell.top - frame.top, cell.right - cell.left,
                 cell.bottom - cell.top);
}

void TableView::scrollTo(const QModelIndex& index, ScrollHint)
{
    if (fTable == nullptr || !index.isValid())
        return;
    LongRect cell;
    fTable->GetCellRect(ToCell(index), &cell);
    int16_t hSpan = 0;
    int16_t vSpan = 0;
    fTable->GetFrameSpan(&hSpan, &vSpan);
    LongPt position;
    fTable->GetPosition(&position);
    // Scrolls as little as possible and ignores the hint. With position 100 and a span of 200, a
    // cell from 290 to 320 ends below 300, so the new position is 320 - 200 = 120. A cell already
    // in view causes no scroll.
    LongPt wanted = position;
    if (cell.top < position.v)
        wanted.v = cell.top;
    else if (cell.bottom > position.v + vSpan)
        wanted.v = cell.bottom - vSpan;
    if (cell.left < position.h)
        wanted.h = cell.left;
    else if (cell.right > position.h + hSpan)
        wanted.h = cell.right - hSpan;
    if (!EqualLongPt(&wanted, &position))
        fTable->ScrollTo(&wanted, true);
}

QModelIndex TableView::indexAt(const QPoint& point) const
{
    if (fTable == nullptr)
        return {};
    LongRect frame;
    fTable->GetFrame(&frame);
    const LongPt at{point.y() + frame.top, point.x() + frame.left};
    Point cell;
    fTable->FindHitCell(&at, &cell);
    // FindHitCell reports a miss as -1, which becomes an invalid index, Qt's sign for no item.
    if (cell.v < 0 || cell.h < 0)
        return {};
    return fModel->index(cell.v, cell.h);
}

QModelIndex TableView::moveCursor(CursorAction, Qt::KeyboardModifiers)
{
    // Keys move the selection through the table's own rules.
    return currentIndex();
}

int TableView::horizontalOffset() const
{
    LongRect frame;
    if (fTable != nullptr)
        fTable->GetFrame(&frame);
    return frame.left;
}

int TableView::verticalOffset() const
{
    LongRect frame;
    if (fTable != nullptr)
        fTable->GetFrame(&frame);
    return frame.top;
}

bool TableView::isIndexHidden(const QModelIndex&) const
{
    return false;
}

void TableView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command)
{
    if (fTable == nullptr)
        return;
    LongRect frame;
    fTable->GetFrame(&frame);
    // The far edges get one more because QRect's are inclusive and LongRect's are not: a rectangle
    // 20 pixels high from 0 has bottom() 19 and must end at 20.
    const LongRect px{rect.top() + frame.top, rect.left() + frame.left, rect.bottom() + 1 + frame.top,
                      rect.right() + 1 + frame.left};
    Rect cells;
    if (!fTable->PixelsToCells(&px, &cells))
        return;
    Guarded([&] {
        // Goes through the table so that its own selection changes, not just Qt's. A command
        // without Clear extends what is selected.
        if (command & QItemSelectionModel::Deselect)
            fTable->DeselectRect(&cells, true);
        else
            fTable->SelectRect(&cells, !(command & QItemSelectionModel::Clear), true);
    });
}

QRegion TableView::visualRegionForSelection(const QItemSelection& selection) const
{
    QRegion region;
    // The cells of a range are contiguous, so uniting the rectangles of its two corner cells
    // covers all of it.
    for (const QItemSelectionRange& range : selection)
        region |= visualRect(range.topLeft()).united(visualRect(range.bottomRight()));
    return region;
}

void TableView::paintEvent(QPaintEvent* event)
{
    if (fTable == nullptr)
        return;
    if (!fTable->ReallyVisible())
        return;
    QPainter painter(viewport());
    // Refers to painter, so it must be declared after it: locals are destroyed in reverse order.
    const StPanePainter current(&painter);
    LongRect frame;
    fTable->GetFrame(&frame);
    const QRect r = event->rect();
    // In frame coordinates, which pass 16 bits in a long table.
    const LongRect area{r.top() + frame.top, r.left() + frame.left, r.bottom() + 1 + frame.top,
                        r.right() + 1 + frame.left};
    // The table draws in frame coordinates, so the origin is moved to bring the visible part to
    // the viewport's top left.
    painter.translate(-frame.left, -frame.top);
    Guarded([&] {
        fTable->Prepare();
        fTable->DrawArea(area);
    });
    // The gray overlay below uses viewport coordinates, so the translation has to go first. This
    // is reached even when drawing failed, because Guarded swallows the exception.
    painter.resetTransform();
    if (!fTable->GetEnabled()) {
        const Rect local{NarrowToShort(r.top()), NarrowToShort(r.left()), NarrowToShort(r.bottom() + 1),
                         NarrowToShort(r.right() + 1)};
        GrayOut(&local);
    }
}

bool TableView::WindowPoint(QMouseEvent* event, Point* where) const
{
    CWindow* window = fTable != nullptr ? fTable->GetWindow() : nullptr;
    QWidget* top = window != nullptr ? window->GetWidget() : nullptr;
    if (top == nullptr)
        return false;
    // The framework takes clicks in window coordinates, so the point is mapped from the viewport
    // to the window's widget.
    const QPoint at = viewport()->mapTo(top, event->position().toPoint());
    *where = Point{NarrowToShort(at.y()), NarrowToShort(at.x())};
    return true;
}

bool TableView::LeftButtonRecord(QMouseEvent* event, EventRecord* record) const
{
    Point where;
    // Other buttons, or a view without a window, leave the event ignored so that Qt offers it to
    // the parent widget.
    if (event->button() != Qt::LeftButton || !WindowPoint(event, &where)) {
        event->ignore();
        return false;
    }
    event->accept();
    *record = platform::ToEventRecord(event).value_or(MakeCurrentEvent());
    // Overwrites whatever position the record came with, so that both the converted and the
    // fallback record carry window coordinates.
    record->where = where;
    return true;
}

void TableView::mousePressEvent(QMouseEvent* event)
{
    EventRecord record;
    // Success also means that the table and its window exist, which the dispatch below relies on.
    if (!LeftButtonRecord(event, &record))
        return;
    // The window dispatches it as it does every click: the gopher, the click count, then DoClick. The
    // count compares this press with the one before, so the record becomes the last press only after.
    Guarded([&] { fTable->GetWindow()->DispatchClick(&record); });
    gLastMouseDown = record;
}

void TableView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The framework counts the clicks itself.
    mousePressEvent(event);
}

void TableView::mouseMoveEvent(QMouseEvent* event)
{
    Point where;
    // A move reports the held buttons in buttons(); button() is NoButton for it.
    if ((event->buttons() & Qt::LeftButton) == 0 || !WindowPoint(event, &where))
        return event->ignore();
    event->accept();
    // Kept for KeepScrolling, which repeats the point while the mouse rests.
    RememberDragPoint(where);
    Guarded([&] { fTable->TrackTo(where); });
}

void TableView::mouseReleaseEvent(QMouseEvent* event)
{
    EventRecord record;
    if (!LeftButtonRecord(event, &record))
        return;
    gLastMouseUp = record;
    Guarded([&] {
        // The drag ends before the pane that was hit learns of the release. Both calls share one
        // guard, so if the first throws, DoMouseUp is skipped.
        fTable->EndTracking();
        if (gLastViewHit != nullptr)
            gLastViewHit->DoMouseUp(&record);
    });
}

void TableView::FollowDrag(bool follow)
{
    if (fScrollTimer != nullptr) {
        if (follow)
            fScrollTimer->start();
        else
            fScrollTimer->stop();
    }
    // Any earlier filter is removed first, so repeated calls follow one widget at a time and a
    // call with false just undoes the last one.
    if (fFollowed) {
        fFollowed->removeEventFilter(this);
        fFollowed = nullptr;
    }
    CWindow* window = follow && fTable != nullptr ? fTable->GetWindow() : nullptr;
    QWidget* top = window != nullptr ? window->GetWidget() : nullptr;
    if (top != nullptr && top != this) {
        top->installEventFilter(this);
        fFollowed = top;
    }
}

bool TableView::eventFilter(QObject* watched, QEvent* event)
{
    // Handles only moves that reach the window's widget; with the button down they feed the same
    // drag as mouseMoveEvent does.
    if (watched != fFollowed || event->type() != QEvent::MouseMove || fTable == nullptr)
        return QAbstractItemView::eventFilter(watched, event);
    const auto* move = static_cast<QMouseEvent*>(event);
    if (move->buttons() & Qt::LeftButton) {
        // The window's widget holds window coordinates.
        const QPoint at = move->position().toPoint();
        const Point where{NarrowToShort(at.y()), NarrowToShort(at.x())};
        RememberDragPoint(where);
        Guarded([&] { fTable->TrackTo(where); });
    }
    // The event is not consumed, so the window's widget still gets its move.
    return false;
}

void TableView::RememberDragPoint(Point where)
{
    fDragPoint = where;
}

void TableView::KeepScrolling()
{
    // The timer stops itself once tracking is over, even if FollowDrag(false) has not been called.
    if (fTable == nullptr || !fTable->IsTracking()) {
        fScrollTimer->stop();
        return;
    }
    // Only a point outside the view asks for more.
    LongPt at;
    // The point is stored in window coordinates and converted anew on each tick. After a scroll
    // the same point falls on a different part of the frame, so a resting mouse goes on reaching
    // new cells.
    fTable->WindToFrame(fDragPoint, &at);
    LongRect aperture;
    fTable->GetAperture(&aperture);
    if (!PtInLongRect(&at, &aperture))
        Guarded([&] { fTable->TrackTo(fDragPoint); });
}

void TableView::focusInEvent(QFocusEvent* event)
{
    QAbstractItemView::focusInEvent(event);
    // The focus ring is the scroll pane's border, drawn by its enclosure.
    if (fTable != nullptr && fTable->GetScrollPane() != nullptr)
        fTable->GetScrollPane()->RefreshBorder();
}

void TableView::focusOutEvent(QFocusEvent* event)
{
    QAbstractItemView::focusOutEvent(event);
    // Repaints the border here as well, since the ring depends on the focus that has just left.
    if (fTable != nullptr && fTable->GetScrollPane() != nullptr)
        fTable->GetScrollPane()->RefreshBorder();
}

void TableView::keyPressEvent(QKeyEvent* event)
{
    // The window sends keys to the gopher.
    event->ignore();
}

void TableView::wheelEvent(QWheelEvent* event)
{
    // The window scrolls the panorama under the wheel.
    event->ignore();
}
