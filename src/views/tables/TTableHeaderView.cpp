/*
 * Draws a table's column titles and turns mouse presses on them into sorting, resizing or column
 * moves. The column data stays in the table: most methods walk columns 1 to GetNumColumns() and
 * fetch each descriptor afresh, while a gesture keeps a copy of what it measured at the press.
 * Track is a small state machine over fGesture: a press chooses the gesture, later phases follow
 * it, and the release ends it and rebuilds the resize strips. Those strips feed an attachment that
 * watches mouse moves and sets the cursor between gestures. A column drag adds a floating snapshot
 * window and an StDraggingColumn, which marks the column in the table until the gesture ends.
 */
#include "views/tables/TTableHeaderView.h"

#include "core/ui/CFDraw.h"
#include "views/hiview/HIObjectWidget.h"
#include "views/tables/UTTableUtils.h"
#include "views/text/CATSUDraw.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionHeader>

#include <cmath>

namespace {

// Used only when the draw context has no style to take font metrics from: the baseline then sits 5
// points above the button's bottom.
constexpr float kTitleBaselineLift = 5;

// Drops the colour's own alpha: a translucent palette colour comes out opaque.
TRGBColor FromQColor(const QColor& colour)
{
    return TRGBColor(float(colour.redF()), float(colour.greenF()), float(colour.blueF()), 1.0f);
}

// A descriptor for GetNthColumn to fill. Its values stand for no real column, which is why the
// loops skip a number whose fetch answers false instead of using what the variable holds.
CColumnDescriptor Scratch()
{
    return CColumnDescriptor(1, CColumnDescriptor::kKindText, 0, false, false, TCFString(), 0);
}

}  // namespace

TTableHeaderView::TTableHeaderView(QWidget* view) : TContainerView(view, false)
{
    // Button state and title colour both depend on IsActive(), so a change of activation has to
    // repaint the header.
    ChangeAutoInvalidateFlags(kRedrawOnActivation | kRedrawOnEnable, 0);
}

TTableHeaderView::~TTableHeaderView() = default;

void TTableHeaderView::InitializeSelf(TCarbonEvent&)
{
    // The attachment belongs to the view and goes with it.
    new TableHeaderMouseTrackingAttachment(GetCHIView(), kTrackingSignature);
    // Without a table this only empties the list. SetTable stores the pointer and makes no strips;
    // they come with ColumnsChanged or the end of a gesture.
    RecreateMouseTrackingRegions();
}

TRect TTableHeaderView::ColumnRect(const CColumnDescriptor& column) const
{
    const TRect bounds = Bounds();
    return TRect(bounds.MinX() + float(column.offset), bounds.MinY(), float(column.width), bounds.Height());
}

// n counts from 1, so n equal to the column count is the last column. Title and sort arrow are
// laid out in this widened rectangle too, so in the last column they may use the room above the
// scroll bar.
TRect TTableHeaderView::ButtonRect(int32_t n, const CColumnDescriptor& column) const
{
    TRect button = ColumnRect(column);
    // Neighbouring buttons share their edge; the last reaches over the scroll bar.
    float extra = 1;
    if (n == int32_t(fTable->GetNumColumns()))
        extra = fTable->ScrollBarWidth() + 2;
    return TRect(button.MinX(), button.MinY(), button.Width() + extra, button.Height());
}

// The strip is centred on the edge. A column at offset 100 with width 80 ends at 180 and gets 176
// to 184; a last column at offset 260 gets 256 to 264, around its left edge.
TRect TTableHeaderView::GetResizingArea(int32_t, const CColumnDescriptor& column, bool isLast)
{
    const TRect bounds = Bounds();
    const float edge = float((isLast ? 0 : column.width) + column.offset) - kResizeStripWidth / 2;
    return TRect(bounds.MinX() + edge, bounds.MinY(), kResizeStripWidth, bounds.Height());
}

TRect TTableHeaderView::GetColumnDraggingArea(int32_t, const CColumnDescriptor& column)
{
    TRect area = ColumnRect(column);
    // The inset is half of kResizeStripWidth, so dragging starts where the resize strips stop: a
    // column from 100 to 180 can be dragged from 104 to 176. Change the two constants together, or
    // the areas overlap or leave a gap.
    area.Inset(kDragInset, 0);
    return area;
}

// Answers the column's number counted from 1, or 0 for a point on no column or without a table.
// The last column also takes the space above the scroll bar: at offset 200 with width 80 and a
// scroll bar of 15, it reaches from 200 to 295.
int16_t TTableHeaderView::HitTest(const CGPoint& where)
{
    if (fTable == nullptr)
        return 0;
    const int32_t count = int32_t(fTable->GetNumColumns());
    CColumnDescriptor column = Scratch();
    for (int32_t n = 1; n <= count; ++n) {
        if (!fTable->GetNthColumn(n, column))
            continue;
        TRect area = ColumnRect(column);
        if (n == count)
            area = TRect(area.MinX(), area.MinY(), area.Width() + fTable->ScrollBarWidth(), area.Height());
        if (area.Contains(where))
            return int16_t(n);
    }
    return 0;
}

OSStatus TTableHeaderView::ControlHit(int16_t part, uint32_t)
{
    if (fTable == nullptr)
        return eventNotHandledErr;
    // An unsorted table stays unsorted: its titles are labels only.
    if (fTable->SortColumnNumber() != 0)
        fTable->SetSortColumnNumber(part);
    return noErr;
}

void TTableHeaderView::DrawHeaderBackground(CGContext* context)
{
    context->Painter().fillRect(Bounds().ToQRectF(), QColor::fromRgbF(0.3f, 0.5f, 0.5f, 1.0f));
}

void TTableHeaderView::Draw(const QRegion&, CGContext* context)
{
    if (fTable == nullptr)
        return;
    const uint32_t dragged = fTable->GetColumnBeingDragged();
    CColumnDescriptor column = Scratch();
    // The bar goes under everything else; the buttons are then painted over it from left to right,
    // each covering the shared edge of the one before.
    DrawEmptySpace(context);
    for (int32_t n = 1; n <= int32_t(fTable->GetNumColumns()); ++n) {
        if (!fTable->GetNthColumn(n, column))
            continue;
        context->SaveGState();
        // The dragged column leaves a filled gap in place of its button and title. The mark is a
        // column id, not a number, so it stays with the column when the order changes.
        if (column.id == dragged) {
            UTTableUtils::FillTableRectWhileDragging(context, ColumnRect(column));
        } else {
            const TRect button = ButtonRect(n, column);
            DrawButton(context, n, column, button);
            DrawTitle(context, column, button);
        }
        context->RestoreGState();
    }
}

void TTableHeaderView::DrawEmptySpace(CGContext* context)
{
    // Past the last column the header still reads as one bar.
    QWidget* view = GetView();
    QStyleOptionHeader option;
    option.initFrom(view);
    option.rect = Bounds().ToQRectF().toAlignedRect();
    option.orientation = Qt::Horizontal;
    option.position = QStyleOptionHeader::End;
    QPainter& painter = context->Painter();
    view->style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, view);
}

void TTableHeaderView::DrawButton(CGContext* context, int32_t n, const CColumnDescriptor& column,
                                  const TRect& button)
{
    QWidget* view = GetView();
    QStyleOptionHeader option;
    option.initFrom(view);
    option.rect = button.ToQRectF().toAlignedRect();
    option.orientation = Qt::Horizontal;
    // Qt counts sections from 0, the table counts columns from 1.
    option.section = n - 1;
    const int32_t count = int32_t(fTable->GetNumColumns());
    option.position = count == 1   ? QStyleOptionHeader::OnlyOneSection
                      : n == 1     ? QStyleOptionHeader::Beginning
                      : n == count ? QStyleOptionHeader::End
                                   : QStyleOptionHeader::Middle;
    const int32_t sortNumber = fTable->SortColumnNumber();
    option.selectedPosition = sortNumber == n - 1   ? QStyleOptionHeader::PreviousIsSelected
                              : sortNumber == n + 1 ? QStyleOptionHeader::NextIsSelected
                                                    : QStyleOptionHeader::NotAdjacent;
    if (IsActive())
        option.state |= QStyle::State_Active;
    // An id of 0 means no column, so a table without a sort column gets neither the pressed look
    // nor an arrow.
    const bool sorted = column.id == fTable->SortColumnID() && column.id != 0;
    if (sorted)
        option.state |= QStyle::State_On;
    QPainter& painter = context->Painter();
    // CE_HeaderSection paints the section without its label or sort indicator; that is why the
    // arrow here and the title in DrawTitle are drawn separately, after it.
    view->style()->drawControl(QStyle::CE_HeaderSection, &option, &painter, view);
    if (sorted)
        DrawSortArrow(painter, button, fTable->SortDirectionAscending());
}

void TTableHeaderView::DrawSortArrow(QPainter& painter, const TRect& button, bool ascending) const
{
    // A small solid triangle at the right of the title, pointing up while the order ascends.
    const float right = button.MaxX() - float(fTable->GetColumnMarginPixels()) - 1;
    const float middle = button.MinY() + button.Height() / 2;
    const float half = kSortArrowWidth / 2;
    // The y axis points down, so a negative rise puts the tip above the base. With middle at 10,
    // an ascending arrow has its base at 12 and its tip at 8; a descending one has them the other
    // way round.
    const float rise = ascending ? -kSortArrowHeight / 2 : kSortArrowHeight / 2;
    QPainterPath arrow;
    arrow.moveTo(right - kSortArrowWidth, middle - rise);
    arrow.lineTo(right, middle - rise);
    arrow.lineTo(right - half, middle + rise);
    arrow.closeSubpath();
    QColor ink =
        GetView()->palette().color(IsActive() ? QPalette::Active : QPalette::Inactive, QPalette::ButtonText);
    ink.setAlphaF(0.75);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(arrow, ink);
    painter.restore();
}

void TTableHeaderView::DrawTitle(CGContext* context, const CColumnDescriptor& column, const TRect& button)
{
    if (column.title.IsEmpty())
        return;
    const float margin = float(fTable->GetColumnMarginPixels());
    // With a button 100 wide and a margin of 6 the title gets 88 points; in the sort column 7 for
    // the arrow and 3 for the gap go off, leaving 78.
    float room = button.Width() - 2 * margin;
    // The sort arrow keeps its place at the right of the sort column's title.
    if (column.id == fTable->SortColumnID())
        room -= kSortArrowWidth + margin / 2;
    if (room <= 0)
        return;
    CATSUDrawContext drawContext(kThemeSmallSystemFont, context, false, true);
    const QPalette palette = GetView()->palette();
    drawContext.SetColor(
        FromQColor(palette.color(IsActive() ? QPalette::Active : QPalette::Inactive, QPalette::ButtonText)));
    float baseline = button.MaxY() - kTitleBaselineLift;
    if (drawContext.Style() != nullptr) {
        const QFontMetricsF metrics(drawContext.Style()->Font());
        // Centres the text's ascent and descent together in the button. For a height of 17, an
        // ascent of 10 and a descent of 3 the baseline lies 12 below the top, so the text covers 2
        // to 15 with 2 points free on either side.
        baseline = button.MinY() + (button.Height() + float(metrics.ascent() - metrics.descent())) / 2;
    }
    CATSUDraw::DrawString(column.title, drawContext,
                          TRect(button.MinX() + margin, baseline, room, button.Height()), kTruncMiddle, true);
}

// Mouse tracking: the press picks a resize, a possible column drag or a plain click; the moves and the
// release follow it without holding the event loop.

OSStatus TTableHeaderView::Track(TCarbonEvent& event, int16_t* outPart)
{
    // The location is in the header's own coordinates, as are the strips and column rectangles it
    // is compared with.
    CGPoint where{};
    event.GetParameter(ev::kParamMouseLocation, where);
    // An event without a phase counts as a press.
    uint32_t phase = kTrackMouseDown;
    event.GetParameter(ev::kParamTrackPhase, phase);
    int16_t ignored = 0;
    int16_t& part = outPart != nullptr ? *outPart : ignored;
    // Phases after the press act on the gesture already chosen and do no new hit test. The first
    // drag event turns kMaybeDrag into kDrag, with no minimum distance. A resize or drag also
    // follows the release point before it ends, and then reports part 0, so it doesn't count as a
    // click on a title.
    if (phase != kTrackMouseDown) {
        if (fGesture == Gesture::kResize)
            FollowResize(where);
        else if (fGesture == Gesture::kMaybeDrag && phase == kTrackMouseDragged)
            BeginDrag(where);
        else if (fGesture == Gesture::kDrag)
            FollowDrag(where);
        if (phase == kTrackMouseUp) {
            // A press that never moved is a click on its title.
            part = fGesture == Gesture::kMaybeDrag ? fDrag.hit : 0;
            EndGesture();
            // The strips were measured before the gesture and the column edges may have moved
            // since.
            RecreateMouseTrackingRegions();
        } else {
            part = 0;
        }
        return noErr;
    }

    const int16_t hit = HitTest(where);
    if (fTable == nullptr)
        return eventNotHandledErr;
    const int32_t count = int32_t(fTable->GetNumColumns());
    CColumnDescriptor column = Scratch();
    for (int32_t n = 1; n <= count; ++n) {
        if (!fTable->GetNthColumn(n, column))
            continue;
        // The leftmost matching column wins. The last column's strip lies around the same edge as
        // that of the column before it, so it comes into play only when that column could not
        // start a resize.
        if (GetResizingArea(n, column, n == count).Contains(where) && column.resizable) {
            if (BeginResize(n, count, where, column)) {
                part = 0;
                return noErr;
            }
        } else if (fTable->GetSupportsColumnDragging() &&
                   GetColumnDraggingArea(hit, column).Contains(where)) {
            fGesture = Gesture::kMaybeDrag;
            fDrag = Drag{};
            fDrag.column = column.id;
            // The number is kept for the release, which reports it as the clicked part if no drag
            // event comes in between.
            fDrag.hit = hit;
            fDrag.start = where;
            fDrag.left = column.offset;
            fDrag.right = column.offset + column.width;
            part = 0;
            return noErr;
        }
    }
    part = hit;
    return eventNotHandledErr;
}

// Looks for the partner to the right first, nearest column first, and then to the left. With
// columns 1 to 4 and only 1 and 3 resizable, column 3 is paired with column 1. Without a partner
// no state changes and the answer is false, so Track goes on with the next column.
bool TTableHeaderView::BeginResize(int32_t n, int32_t count, CGPoint start, const CColumnDescriptor& column)
{
    CColumnDescriptor neighbour = Scratch();
    bool found = false;
    for (int32_t m = n + 1; m <= count && !found; ++m)
        found = fTable->GetNthColumn(m, neighbour) && neighbour.resizable;
    for (int32_t m = n - 1; m >= 1 && !found; --m)
        found = fTable->GetNthColumn(m, neighbour) && neighbour.resizable;
    if (!found)
        return false;
    fResize.column = column.id;
    fResize.neighbour = neighbour.id;
    fResize.startX = int32_t(start.x);
    fResize.width = column.width;
    // Both starting widths are kept, since each move is computed from the press and not from the
    // previous move; rounding can't add up, and going back to the start restores the widths.
    fResize.neighbourWidth = neighbour.width;
    fResize.columnLimits = column;
    fResize.neighbourLimits = neighbour;
    fResize.last = n == count;
    fGesture = Gesture::kResize;
    return true;
}

void TTableHeaderView::FollowResize(CGPoint where)
{
    const int32_t x = int32_t(std::floor(where.x));
    // The last column's strip is its left edge: moving right makes it narrower.
    const int32_t dx = fResize.last ? fResize.startX - x : x - fResize.startX;
    // What one column gains the other loses, so their sum stays the same. Widths of 100 and 80
    // with the mouse 15 to the right become 115 and 65.
    const int32_t width = fResize.width + dx;
    const int32_t neighbourWidth = fResize.neighbourWidth - dx;
    const auto within = [](int32_t value, const CColumnDescriptor& limits) {
        return value >= limits.minimumWidth && value <= limits.maximumWidth;
    };
    // Both columns must stay within their limits, or neither changes. If the neighbour's minimum
    // is 70, a move that would leave it 65 is ignored and the last accepted widths remain.
    if (!within(width, fResize.columnLimits) || !within(neighbourWidth, fResize.neighbourLimits))
        return;
    // Both widths are set before the table is told of the resize, so it then finds the pair with
    // its sum intact.
    fTable->SetColumnWidth(fResize.column, width);
    fTable->SetColumnWidth(fResize.neighbour, neighbourWidth);
    fTable->ColumnsWereResized(true);
    Invalidate();
    fTable->Invalidate();
}

CHIView TTableHeaderView::HostView() const
{
    return fTable != nullptr ? fTable->GetHostView() : CHIView();
}

void TTableHeaderView::BeginDrag(CGPoint where)
{
    fGesture = Gesture::kDrag;
    const CHIView host = HostView();
    // The snapshot has to come before the mark set below: from then on Draw paints a drag fill in
    // place of this column's title. A null window is allowed; the column then moves without a
    // picture.
    fDragWindow.reset(MakeDragImageWindow(host, fDrag.left, fDrag.right));
    const QPoint global = GetView()->mapToGlobal(QPointF(where.x, where.y).toPoint());
    if (fDragWindow) {
        fDrag.top = fDragWindow->y();
        // The distance from the window's left edge to the mouse is kept, so the picture doesn't
        // jump to the pointer when it starts to move.
        fDrag.grabOffset = global.x() - fDragWindow->x();
    }
    fDragging = std::make_unique<StDraggingColumn>(fTable, host ? host : GetCHIView(), fDrag.column);
    Invalidate();
    FollowDrag(where);
}

void TTableHeaderView::FollowDrag(CGPoint where)
{
    const QPoint global = GetView()->mapToGlobal(QPointF(where.x, where.y).toPoint());
    // The picture only moves sideways: its top stays where the window was made. The width comes
    // from the press, as left and right aren't updated when the column changes place.
    if (fDragWindow)
        fDragWindow->move(
            ClipColumnDragWindowXPosition(global.x() - fDrag.grabOffset, fDrag.right - fDrag.left),
            fDrag.top);
    // The columns' offsets are the table's own: the mouse is measured against them there.
    const int32_t x = fTable->GetView()->mapFromGlobal(global).x();
    // Strips are rebuilt and the views redrawn only when the table answers true; otherwise just
    // the picture has moved.
    if (fTable->ColumnDraggedTo(x)) {
        RecreateMouseTrackingRegions();
        if (const CHIView host = HostView())
            host.Invalidate();
        fTable->Invalidate();
        Invalidate();
    }
}

// Destroying fDragging clears the table's mark, so the column is drawn as a button again. Also
// runs after a plain click, when both pointers are already null.
void TTableHeaderView::EndGesture()
{
    fDragWindow.reset();
    fDragging.reset();
    fGesture = Gesture::kNone;
    Invalidate();
}

// left and right are in the table view's coordinates and are mapped into the host, which must
// therefore be an ancestor of that view. The strip takes the host's full height. The caller owns
// the window that is returned.
QWidget* TTableHeaderView::MakeDragImageWindow(const CHIView& view, int32_t left, int32_t right)
{
    if (!view || fTable == nullptr || right <= left)
        return nullptr;
    QWidget* host = view.Get();
    const int32_t x = fTable->GetView()->mapTo(host, QPoint(left, 0)).x();
    const QRect strip(x, 0, right - left, host->height());
    const QPixmap snapshot = host->grab(strip);
    if (snapshot.isNull())
        return nullptr;
    const TCGImage image(snapshot.toImage());
    if (!image)
        return nullptr;
    // The window must not take input or focus: the mouse events of the running drag still have to
    // reach the header, and the active window should stay active.
    auto window =
        std::make_unique<QWidget>(nullptr, Qt::ToolTip | Qt::FramelessWindowHint |
                                               Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus);
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    // Faded over the host's own background: a desktop without compositing shows no see-through window.
    window->setPalette(host->palette());
    window->setAutoFillBackground(true);
    window->setGeometry(QRect(host->mapToGlobal(QPoint(x, 0)), strip.size()));
    const TRect frame(0, 0, float(strip.width()), float(strip.height()));
    QWidget* pictureView = nullptr;
    // On failure the unique_ptr deletes the window. On success the picture is the window's child
    // and goes with it.
    if (CreateTView<TTableColumnDragImage>(&pictureView, &frame, window.get()) != noErr)
        return nullptr;
    CHIView::AdoptCreationReference(pictureView);
    if (auto* picture = GetTViewFromControl<TTableColumnDragImage>(CHIView(pictureView), false)) {
        picture->SetImage(image, false, true, false);
        picture->SetAlpha(kDragImageAlpha);
    }
    pictureView->show();
    window->show();
    return window.release();
}

// Works in screen coordinates and lets the picture stick out by 24 at either end of the header.
// With the header from 100 to 500 and a picture 80 wide, x stays between 76 and 444.
int32_t TTableHeaderView::ClipColumnDragWindowXPosition(int32_t x, int32_t width)
{
    const int32_t left = GetView()->mapToGlobal(QPoint(0, 0)).x();
    const int32_t headerWidth = GetView()->width();
    if (x < left - kDragImageOverhang)
        return left - kDragImageOverhang;
    if (x + width > left + headerWidth + kDragImageOverhang)
        return left + headerWidth + kDragImageOverhang - width;
    return x;
}

// These regions serve the cursor alone; Track measures the strips itself from the current
// descriptors.
void TTableHeaderView::RecreateMouseTrackingRegions()
{
    DisposeMouseTrackingRegions();
    if (fTable == nullptr)
        return;
    const int32_t count = int32_t(fTable->GetNumColumns());
    CColumnDescriptor column = Scratch();
    int32_t made = 0;
    // The last column gets no strip: its right edge is the table's.
    for (int32_t n = 1; n < count; ++n)
        if (fTable->GetNthColumn(n, column) && column.resizable)
            CreateOneMouseTrackingRegion(GetResizingArea(n, column, false), ++made);
}

OSStatus TTableHeaderView::CreateOneMouseTrackingRegion(const TRect& rect, int32_t)
{
    fRegions.push_back(rect);
    return noErr;
}

// The dragged column's mark.

StDraggingColumn::StDraggingColumn(TMultiColumnTableView* table, const CHIView& view, uint32_t id)
    : fTable(table), fTableView(table != nullptr ? table->GetView() : nullptr), fView(view)
{
    if (fTable != nullptr)
        fTable->SetColumnBeingDragged(id);
    fView.Invalidate();
}

StDraggingColumn::~StDraggingColumn()
{
    // The QPointer becomes null when the table's widget is destroyed, and fTable, a plain pointer,
    // is then left alone.
    if (fTableView)
        fTable->SetColumnBeingDragged(0);
    if (fView)
        fView.Invalidate();
}

// The resize cursor.

class TableHeaderMouseTrackingAttachment::Watcher : public QObject {
public:
    explicit Watcher(TableHeaderMouseTrackingAttachment& owner) : fOwner(owner) {}
    // Passes on what it sees and always answers false, so the header still gets its events. A
    // leave with no button down is reported as a point far outside, which ends the resize cursor;
    // with a button held the cursor stays, as a resize may go on beyond the header.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseMove)
            fOwner.Moved(CGPoint{float(static_cast<QMouseEvent*>(event)->position().x()),
                                 float(static_cast<QMouseEvent*>(event)->position().y())});
        else if (event->type() == QEvent::Leave && !QApplication::mouseButtons())
            fOwner.Moved(CGPoint{-1000, -1000});
        return false;
    }

private:
    TableHeaderMouseTrackingAttachment& fOwner;
};

TableHeaderMouseTrackingAttachment::TableHeaderMouseTrackingAttachment(const CHIView& view,
                                                                       uint32_t signature)
    : HIViewAttachment(view, signature), fWatcher(std::make_unique<Watcher>(*this))
{
    if (QWidget* widget = GetView()) {
        // Without mouse tracking Qt sends moves only while a button is down, and the cursor would
        // not change on hovering.
        widget->setMouseTracking(true);
        widget->installEventFilter(fWatcher.get());
    }
}

TableHeaderMouseTrackingAttachment::~TableHeaderMouseTrackingAttachment()
{
    if (QWidget* widget = GetView())
        widget->removeEventFilter(fWatcher.get());
}

OSStatus TableHeaderMouseTrackingAttachment::ProcessOtherEvent(views::HICallRef, TCarbonEvent&)
{
    // Takes no events this way; the moves arrive through the watcher's event filter.
    return eventNotHandledErr;
}

void TableHeaderMouseTrackingAttachment::Moved(CGPoint where)
{
    auto* header = GetTViewFromControl<TTableHeaderView>(GetCHIView(), false);
    // During a gesture the cursor stays as it is. The first move after the release compares the
    // mouse with the rebuilt strips.
    if (header == nullptr || header->IsTracking())
        return;
    bool inside = false;
    for (const TRect& region : header->TrackingRegions())
        inside = inside || region.Contains(where);
    // Acts only on crossing a boundary, so the cursor isn't set again on every move within a
    // strip.
    if (inside == fInside)
        return;
    fInside = inside;
    if (inside)
        HandleMouseEntered();
    else
        HandleMouseExited();
}

OSStatus TableHeaderMouseTrackingAttachment::HandleMouseEntered()
{
    if (QWidget* widget = GetView(); widget != nullptr && widget->isVisible())
        widget->setCursor(Qt::SizeHorCursor);
    return eventNotHandledErr;
}

OSStatus TableHeaderMouseTrackingAttachment::HandleMouseExited()
{
    if (QWidget* widget = GetView(); widget != nullptr && widget->isVisible())
        widget->unsetCursor();
    return eventNotHandledErr;
}

// The floating picture.

void TTableColumnDragImage::Draw(const QRegion& region, CGContext* context)
{
    // The picture goes first so that the frame lies on top of it.
    V6Picture::Draw(region, context);
    const TRect bounds = Bounds();
    QPainter& painter = context->Painter();
    painter.save();
    painter.setOpacity(GetAlpha());
    painter.setPen(QPen(QColor(0, 0, 0), 1));
    // A pen 1 wide is centred on its line, so the half-point shift puts it on whole pixels: in a
    // picture 100 wide the sides run at 0.5 and 99.5 and fill the first and last pixel columns.
    // The top isn't shifted, as no line is drawn there.
    const QRectF edge = bounds.ToQRectF().adjusted(0.5, 0, -0.5, -0.5);
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.drawLine(edge.topRight(), edge.bottomRight());
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.restore();
}
