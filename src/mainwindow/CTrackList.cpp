/*
 * Implements a list of tracks that shows where a drag would land, hands drops to its dependents
 * and lets selected rows be dragged out. An event filter on the table's viewport turns Qt drag
 * events into a gap number, which a transparent widget above the rows draws as a line. On a drop
 * the data is taken at once, but DropData runs from a timer after the event has returned. Both
 * helpers are made in MakeWidget and hold a plain pointer to the list, so the destructor deletes
 * them. Rows count from 0 here, while the array's items count from 1.
 */
#include "mainwindow/CTrackList.h"

#include "core/types/CArray.h"
#include "framework/app/CBartender.h"
#include "framework/app/Globals.h"
#include "framework/tables/TableView.h"
#include "framework/views/CWindow.h"
#include "views/tables/CDragTask.h"

#include <QApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace {

constexpr int16_t kEditMenu = 3;
constexpr uint32_t kCellFlavor = uint32_t(platform::FourCharCode("CELL"));
constexpr uint32_t kFileFlavor = uint32_t(platform::FourCharCode("hfs "));
constexpr int kDropLineWidth = 2;
constexpr int kTextGap = 6;

}  // namespace

// Turns the table view's drag events into the catcher's steps.
class CTrackList::DragWatcher : public QObject {
public:
    DragWatcher(CTrackList* list, QObject* parent) : QObject(parent), fList(list) {}

    // Returning true keeps the drag events from the table view's own handling; other events pass
    // through.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::DragEnter:
        case QEvent::DragMove: {
            // This cast serves both events, as QDragEnterEvent derives from QDragMoveEvent.
            auto* move = static_cast<QDragMoveEvent*>(event);
            const DragRef drag = Context(watched, move);
            if (!fList->DragIsAcceptable(drag)) {
                move->ignore();
                // A gap of -1 removes the line that an earlier, acceptable position may have left.
                fList->SetDropGap(-1);
                return true;
            }
            fList->InsideDropArea(drag);
            move->acceptProposedAction();
            return true;
        }
        case QEvent::DragLeave: fList->SetDropGap(-1); return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            const DragRef drag = Context(watched, drop);
            if (!fList->DragIsAcceptable(drag)) {
                fList->SetDropGap(-1);
                drop->ignore();
                return true;
            }
            fList->TrackInsertionPoint(drag);
            drop->acceptProposedAction();
            // The gap stays set while the drop is received and is cleared afterwards.
            fList->DoDragReceive(drag);
            fList->SetDropGap(-1);
            return true;
        }
        default: return QObject::eventFilter(watched, event);
        }
    }

private:
    // The event's position is local to the viewport but is stored in global coordinates, which
    // FindInsertionPosition maps back. The mime data belongs to the drag, so the context must not
    // be used for it once the event is over.
    static DragRef Context(QObject* watched, QDropEvent* event)
    {
        auto drag = std::make_shared<DragContext>();
        drag->data = event->mimeData();
        auto* widget = static_cast<QWidget*>(watched);
        const QPoint global = widget->mapToGlobal(event->position().toPoint());
        drag->globalMouse = CGPoint{float(global.x()), float(global.y())};
        drag->actions = event->possibleActions();
        drag->proposed = event->proposedAction();
        return drag;
    }

    CTrackList* fList = nullptr;
};

// Draws over the rows without taking their clicks: the table paints only its cells.
class CTrackList::Overlay : public QWidget {
public:
    Overlay(CTrackList* list, QWidget* viewport) : QWidget(viewport), fList(list)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setGeometry(viewport->rect());
        // As a child the overlay does not follow the viewport's size by itself, so it watches for
        // resizes and copies the new rectangle.
        viewport->installEventFilter(this);
        show();
    }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget*>(watched)->rect());
        return QWidget::eventFilter(watched, event);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        LongRect frame;
        fList->GetFrame(&frame);
        // DrawOverlay works in frame coordinates, so the visible part's corner is subtracted: with
        // a frame top of 48, a line at 64 is painted at 16.
        painter.translate(-frame.left, -frame.top);
        fList->DrawOverlay(painter);
    }

private:
    CTrackList* fList = nullptr;
};

CTrackList::CTrackList() = default;

// The viewport is the Qt parent of both helpers and may have deleted them already; the QPointers
// are then null and these deletes do nothing.
CTrackList::~CTrackList()
{
    delete fOverlay.data();
    delete fWatcher.data();
}

void CTrackList::ITrackList(CView* enclosure, CBureaucrat* supervisor, int16_t hEncl, int16_t vEncl,
                            int16_t width, int16_t height, SizingOption hSizing, SizingOption vSizing)
{
    IArrayPane(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing);
    AcceptFlavors({kCellFlavor, kFileFlavor});
    SetDefaults(0, kDefaultRowHeight);
    SetWantsClicks(true);
    // The drop line starts switched off, so an owner that wants it calls SetDrawsDropHighlight
    // after this.
    fDrawsDropHighlight = false;
}

QWidget* CTrackList::MakeWidget(QWidget* parent)
{
    QWidget* widget = CArrayPane::MakeWidget(parent);
    if (TableView* view = GetView()) {
        // The viewport, not the view around it, receives the drag events over the rows, so the
        // filter and the overlay are attached there.
        QWidget* target = view->viewport();
        target->setAcceptDrops(true);
        view->setAcceptDrops(true);
        auto* watcher = new DragWatcher(this, target);
        target->installEventFilter(watcher);
        fWatcher = watcher;
        IDropArea(view, false);
        fOverlay = new Overlay(this, target);
    }
    return widget;
}

bool CTrackList::BecomeGopher(bool becoming)
{
    const bool accepted = CArrayPane::BecomeGopher(becoming);
    CWindow* window = GetWindow();
    // The Edit menu follows the focus just in a visible modal window that is not a sheet;
    // elsewhere its state is left alone.
    if (accepted && gBartender != nullptr && window != nullptr && window->IsVisible() && window->IsModal() &&
        !window->IsSheet()) {
        if (becoming)
            gBartender->EnableMenu(kEditMenu);
        else
            gBartender->DisableMenu(kEditMenu);
    }
    return accepted;
}

void CTrackList::Draw(Rect* area)
{
    CArrayPane::Draw(area);
    // The overlay comes after the rows so that its line lies on top of them.
    if (QPainter* painter = CurrentPainter())
        DrawOverlay(*painter);
}

// The ascending order matters to callers: DragRowsOut takes the front and back as the top and
// bottom rows, and removal of rows walks the result backwards.
std::vector<int16_t> CTrackList::SelectedRows() const
{
    std::vector<int16_t> rows;
    for (int16_t row = 0; row < GetRowCount(); ++row)
        if (IsSelected(Point{row, 0}))
            rows.push_back(row);
    return rows;
}

CTrack* CTrackList::TrackOfRow(int16_t row) const
{
    CArray* array = GetArray();
    if (array == nullptr || row < 0 || row >= array->GetNumItems())
        return nullptr;
    CTrack* track = nullptr;
    // Row 0 is item 1 of the array. The item is a pointer, so its address is passed to be filled
    // in.
    array->GetArrayItem(&track, row + 1);
    return track;
}

void CTrackList::AddDragFlavors(CDragTask& task)
{
    // Each row becomes an item numbered from 1, with the task's token and the 0-based row as text:
    // token 42 and row 3 give item 4 with "42 3".
    for (const int16_t row : SelectedRows())
        task.AddFlavor(uint32_t(row + 1), kCellFlavor,
                       QByteArray::number(qulonglong(task.Token())) + ' ' + QByteArray::number(row),
                       CDragTask::kFlavorSenderOnly);
}

Qt::DropAction CTrackList::DragRowsOut()
{
    TableView* view = GetView();
    const std::vector<int16_t> rows = SelectedRows();
    if (view == nullptr || rows.empty())
        return Qt::IgnoreAction;
    CDragTask task(view);
    AddDragFlavors(task);
    // The picture is of the rows from the first selected to the last, as they are on screen.
    LongRect first, last;
    GetCellRect(Point{rows.front(), 0}, &first);
    GetCellRect(Point{rows.back(), 0}, &last);
    // The top row's rectangle is stretched to the bottom of the last one, so unselected rows in
    // between are in the picture too.
    first.bottom = last.bottom;
    Rect local;
    FrameToQDR(&first, &local);
    const QRect band(local.left, local.top, local.right - local.left, local.bottom - local.top);
    // Rows scrolled out of sight cannot be grabbed, so the band is cut to the viewport. If nothing
    // is left, the drag starts without this picture.
    const QRect shown = band.intersected(view->viewport()->rect());
    if (!shown.isEmpty()) {
        const QPoint mouse = view->viewport()->mapFromGlobal(QCursor::pos());
        // The offset runs from the mouse to the picture's corner, which keeps the picture over its
        // rows: a left edge at 0 with the mouse at 40 gives -40.
        task.SetDragImage(view->viewport()->grab(shown).toImage(),
                          CGPoint{float(shown.left() - mouse.x()), float(shown.top() - mouse.y())});
    }
    return task.DoDrag();
}

bool CTrackList::MouseIsOutside() const
{
    TableView* view = GetView();
    if (view == nullptr)
        return false;
    const QPoint mouse = QCursor::pos();
    const QRect list(view->viewport()->mapToGlobal(QPoint(0, 0)), view->viewport()->size());
    QWidget* window = view->window();
    const QRect frame = window != nullptr ? window->frameGeometry() : list;
    // Sideways the list's own edges count, but above and below it the mouse must leave the
    // window's frame.
    return mouse.x() < list.left() || mouse.x() > list.right() || !frame.contains(mouse);
}

void CTrackList::DrawRowTexts(QPainter& painter, const LongRect& rect, const RowPlaces& places,
                              const std::vector<QString>& texts)
{
    const int right = int(rect.right - rect.left);
    const int baseline = int(rect.top) + places.baseline;
    painter.save();
    // Only x is shifted, because the baseline already includes the rectangle's top. Each font is
    // set before its text, as the drawing helpers measure with the painter's current font.
    painter.translate(int(rect.left), 0);
    painter.setFont(SmallFont(false));
    if (!texts.empty())
        DrawRightAligned(painter, texts[0], places.numberRight, baseline);
    painter.setFont(SmallFont(true));
    // The width counts from nameLeft, so the cut has to cover the left edge as well as the margin:
    // with R 400, nameLeft 30 and a cut of 150, the name spans 30 to 280.
    if (texts.size() > 1)
        DrawFitted(painter, texts[1], places.nameLeft, baseline, right - places.nameWidthCut);
    painter.setFont(SmallFont(false));
    // The short texts take what is left to the next one, less a gap, or to the row's end.
    const int third = right - places.thirdFromRight;
    const int fourth = right - places.fourthFromRight;
    // With R 300 and places 120 and 50 from the right, the third text starts at 180 and gets 250 -
    // 180 - 6 = 64, and the fourth starts at 250 and gets 50.
    if (texts.size() > 2)
        DrawFitted(painter, texts[2], third, baseline, fourth - third - kTextGap);
    if (texts.size() > 3)
        DrawFitted(painter, texts[3], fourth, baseline, right - fourth);
    painter.restore();
}

QFont CTrackList::SmallFont(bool emphasized)
{
    QFont font = QApplication::font();
    // A font sized in pixels reports a point size of -1, and the lower bound of 7 covers that case
    // as well as very small fonts.
    font.setPointSizeF(std::max(font.pointSizeF() - 1, 7.0));
    font.setBold(emphasized);
    return font;
}

void CTrackList::DrawFitted(QPainter& painter, const QString& text, int left, int baseline, int width,
                            Qt::Alignment align)
{
    // A narrow row can make the computed width zero or negative; the text is then left out.
    if (width <= 0)
        return;
    const QFontMetrics metrics(painter.font());
    const QString shown = metrics.elidedText(text, Qt::ElideMiddle, width);
    int x = left;
    if (align & Qt::AlignRight)
        x = left + width - metrics.horizontalAdvance(shown);
    painter.drawText(QPoint(x, baseline), shown);
}

// Nothing is shortened here: a text that is too long runs further to the left.
void CTrackList::DrawRightAligned(QPainter& painter, const QString& text, int right, int baseline)
{
    painter.drawText(QPoint(right - QFontMetrics(painter.font()).horizontalAdvance(text), baseline), text);
}

void CTrackList::DrawOverlay(QPainter& painter)
{
    if (!fDrawsDropHighlight || fDropGap < 0)
        return;
    const int32_t y = GetRowStart(int16_t(fDropGap));
    // The line straddles the boundary between two rows: for a row that starts at 32 it fills
    // pixels 31 and 32.
    painter.fillRect(QRect(0, y - kDropLineWidth / 2, fWidth, kDropLineWidth),
                     GetView() ? GetView()->palette().color(QPalette::Highlight) : QColor(Qt::blue));
}

void CTrackList::RefreshOverlay()
{
    if (fOverlay)
        fOverlay->update();
}

int32_t CTrackList::FindInsertionPosition(const DragRef& drag)
{
    TableView* view = GetView();
    // Without a view or a drag the position is the end of the list.
    if (view == nullptr || !drag)
        return GetRowCount();
    const QPoint local =
        view->viewport()->mapFromGlobal(QPoint(int(drag->globalMouse.x), int(drag->globalMouse.y)));
    // Point takes the vertical coordinate first.
    Point where{int16_t(local.y()), int16_t(local.x())};
    LongPt frame;
    QDToFrame(where, &frame);
    const int16_t row = FindRow(frame.v);
    // No row lies under the mouse: above the rows means the first gap, anywhere else the end.
    if (row < 0)
        return frame.v < 0 ? 0 : GetRowCount();
    // The lower half of a row points below it.
    const int32_t middle = GetRowStart(row) + GetRowHeight(row) / 2;
    // For row 2, starting at 32 and 16 high, the middle is 40: a mouse at 39 gives gap 2 and at 40
    // gap 3.
    return frame.v >= middle ? row + 1 : row;
}

void CTrackList::TrackInsertionPoint(const DragRef& drag)
{
    SetDropGap(FindInsertionPosition(drag));
}

void CTrackList::SetDropGap(int32_t gap)
{
    // Drag moves come in quick succession, and most stay in the same gap; this spares a redraw for
    // those.
    if (gap == fDropGap)
        return;
    fDropGap = gap;
    if (fDrawsDropHighlight)
        RefreshOverlay();
}

void CTrackList::DoDragReceive(const DragRef& drag)
{
    // The position and the data are both taken now, while the drag is still valid; the deferred
    // part uses just what was stored.
    const int32_t gap = FindInsertionPosition(drag);
    std::unique_ptr<CDropData> data = CreateDropData(drag);
    if (!data)
        return;
    data->insertionIndex = gap;
    auto chore = std::make_shared<CDropChore>(this, std::shared_ptr<bool>(std::make_shared<bool>(true)),
                                              std::shared_ptr<CDropData>(std::move(data)));
    // The drop is handled once the drag's own loop has ended, with the list still there.
    QPointer<QObject> alive = fWatcher;
    QTimer::singleShot(0, [chore, alive] {
        // The list's destructor deletes the watcher, so a null pointer here means the list may be
        // gone and the chore must not run. The captured chore keeps the drop data alive until
        // then.
        if (alive.isNull())
            return;
        int32_t sleep = 0;
        chore->Perform(&sleep);
    });
}

void CTrackList::DropData(const std::shared_ptr<CDropData>& data)
{
    // Dependents get a plain pointer, so the list keeps the data alive during the broadcast and
    // until the next drop replaces it.
    fLastDrop = data;
    BroadcastChange(kMsgDrop, data.get());
}
