/*
 * Keeps one elastic column filling the width that a table's other columns leave, runs delayed
 * one-shot actions, and draws a border around a view. The resizer caches the total width of the
 * other columns and, at each bounds change, gives the elastic column the remainder, shrinking
 * others when its minimum would not fit. A one-shot starts its timer on construction and calls
 * Perform when it fires. The border attachment owns a frame widget that follows the view's
 * position, and it enlarges the region and bounds the view reports so that they include the frame.
 */
#include "views/tables/TTableAutoColumnResizer.h"

#include "views/hiview/TViewRegistrar.h"

#include <QEvent>
#include <QPainter>
#include <QStyleOptionFrame>

#include <cmath>

namespace {

constexpr uint32_t kControlGetPartBounds = 102;
constexpr uint32_t kParamPartBounds = uint32_t(platform::FourCharCode("cpbd"));
constexpr int16_t kStructureMetaPart = -1;
constexpr int16_t kEntireViewPart = 0;
constexpr uint32_t kTextViewKind = uint32_t(platform::FourCharCode("hitx"));

}  // namespace

// The auto-resizer.

TTableAutoColumnResizer::TTableAutoColumnResizer(const CHIView& tableView, uint32_t elasticColumnID)
    : HIViewAttachment(tableView, kSignature), fElasticColumn(elasticColumnID)
{
    // The sum must exist before the first bounds change, since RecalculateWidth reads only the
    // cached value.
    RecalculateWidthOfEverythingElse();
    AddEventType(ev::kClassControl, ev::kControlBoundsChanged);
}

// Must run again whenever a column other than the elastic one is added, removed or resized, or the
// next bounds change works from an old sum. With widths 200 (elastic), 80 and 60 the sum is 140. A
// table without columns leaves the earlier sum as it is.
void TTableAutoColumnResizer::RecalculateWidthOfEverythingElse()
{
    auto* table = GetTViewFromControl<TMultiColumnTableView>(GetCHIView(), true);
    if (table->GetNumColumns() == 0)
        return;
    int32_t sum = 0;
    for (const CColumnDescriptor& column : table->Columns())
        if (column.id != fElasticColumn)
            sum += column.width;
    fWidthOfEverythingElse = sum;
}

OSStatus TTableAutoColumnResizer::ProcessOtherEvent(views::HICallRef, TCarbonEvent& event)
{
    if (event.GetClass() == ev::kClassControl && event.GetKind() == ev::kControlBoundsChanged)
        RecalculateWidth();
    // The table's own handlers hear of the change too.
    return eventNotHandledErr;
}

void TTableAutoColumnResizer::RecalculateWidth()
{
    auto* table = GetTViewFromControl<TMultiColumnTableView>(GetCHIView(), false);
    if (table == nullptr)
        return;
    // The scroll bar's width is taken off first, so that the last column does not end up beneath
    // it.
    const float available = GetCHIView().Bounds().Width() - table->ScrollBarWidth();
    float desired = available - float(fWidthOfEverythingElse);
    CColumnDescriptor elastic(1, CColumnDescriptor::kKindText, 0, false, false, TCFString(), 0);
    // With 485 available and 300 used elsewhere, 185 is left. An elastic minimum of 220 makes a
    // shortfall of 35, which the other columns are asked to give up while the elastic one gets
    // 220. When the minimum fits exactly, the shortfall is 0 and the others stay as they are.
    if (table->GetNumColumns() > 0 && table->GetColumnDescriptor(fElasticColumn, elastic) &&
        float(elastic.minimumWidth) >= desired) {
        const float shortfall = float(elastic.minimumWidth) - desired;
        desired = float(elastic.minimumWidth);
        if (shortfall != 0)
            CorrectOtherColumns(table, shortfall);
    }
    // The cast drops any fraction of a point. The table is told of the resize once, after the
    // widths are set.
    table->SetColumnWidth(fElasticColumn, int32_t(desired));
    table->ColumnsWereResized(false);
}

// Takes the shortfall from the other columns in table order, each down to its minimum before the
// next is touched, and returns what could not be found. For 50, a column of 100 with minimum 70
// gives 30, then one of 120 with minimum 60 gives 20 and ends at 100; the result is 0. When
// something remains, the columns together are wider than the space available.
float TTableAutoColumnResizer::CorrectOtherColumns(TMultiColumnTableView* table, float shortfall)
{
    float remaining = shortfall;
    // Copied: SetColumnWidth rewrites the table's list as it goes.
    const std::vector<CColumnDescriptor> columns = table->Columns();
    for (const CColumnDescriptor& column : columns) {
        // Fixed columns and those already at their minimum have nothing to give.
        if (column.id == fElasticColumn || !column.resizable || column.width <= column.minimumWidth)
            continue;
        const float room = float(column.width - column.minimumWidth);
        if (remaining <= room) {
            table->SetColumnWidth(column.id, int32_t(float(column.width) - remaining));
            return 0;
        }
        table->SetColumnWidth(column.id, column.minimumWidth);
        remaining -= room;
    }
    return remaining;
}

// One-shots.

CCarbonOneShot::CCarbonOneShot(double seconds) : fDelay(seconds), fTimer(std::make_unique<QTimer>())
{
    fTimer->setSingleShot(true);
    fTimer->setInterval(int(std::lround(seconds * 1000)));
    // The lambda holds a bare pointer to this object, so the destructor has to cut the connection.
    // The timeout comes through the event loop, so Perform does not run inside this constructor.
    QObject::connect(fTimer.get(), &QTimer::timeout, [this] { Perform(); });
    fTimer->start();
}

CCarbonOneShot::~CCarbonOneShot()
{
    // The timer may be the one whose signal deletes this object: it goes once that signal is done.
    if (fTimer) {
        // Stopped and disconnected first, because the timer outlives this object until the event
        // loop deletes it and must not call back. The release keeps the unique_ptr from deleting
        // it as well.
        fTimer->stop();
        fTimer->disconnect();
        fTimer.release()->deleteLater();
    }
}

// Starts the full delay again from now, whether the timer is still counting or has already fired.
void CCarbonOneShot::Reprime()
{
    if (fTimer)
        fTimer->start(int(std::lround(fDelay * 1000)));
}

// Borders.

// The frame itself: a sibling just behind the view, 3 points larger on every side, so that the view
// draws over its inner part and the frame shows around it.
class HIViewBorderAttachment::Frame : public QWidget {
public:
    Frame(HIViewBorderAttachment& owner, QWidget* view)
        : QWidget(view->parentWidget()), fOwner(owner), fView(view)
    {
        // The ring around the view would otherwise take clicks meant for whatever lies beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        view->installEventFilter(this);
        Follow();
    }
    void Follow()
    {
        // The view can be destroyed while the frame, a child of the same parent, still exists; the
        // pointer is then null.
        if (!fView)
            return;
        const int outset = int(kOutset);
        // Both widgets share a parent, so the view's geometry can be used directly: a view at (10,
        // 10) of 100 by 50 gives a frame at (7, 7) of 106 by 56.
        setGeometry(fView->geometry().adjusted(-outset, -outset, outset, outset));
        stackUnder(fView);
        setVisible(fView->isVisible());
        update();
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Changes of place, visibility or stacking move the frame; changes of activation or
        // enabling affect only its colour, so a repaint is enough.
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
        case QEvent::ParentChange: Follow(); break;
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
        case QEvent::EnabledChange: update(); break;
        default: break;
        }
        // The filter only watches; returning true would keep these events from the view.
        return false;
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Asked at each paint, so a new border kind needs no more than an update() of the frame.
        const eBorderType kind = fOwner.EffectiveBorder();
        if (kind == kBorderNone || !fView)
            return;
        QPainter painter(this);
        const bool active = fView->isActiveWindow() && fView->isEnabled();
        const QPalette palette = fView->palette();
        const QPalette::ColorGroup group = active ? QPalette::Active : QPalette::Inactive;
        QColor line = palette.color(group, QPalette::Mid);
        if (!active)
            line.setAlphaF(0.6);
        painter.setPen(QPen(line, 1));
        const QRectF outer =
            QRectF(rect()).adjusted(kOutset - 1.5, kOutset - 1.5, -(kOutset - 1.5), -(kOutset - 1.5));
        if (kind == kBorderEditText) {
            // A text field's frame: a recessed line with a lighter inner edge.
            painter.drawRect(outer);
            painter.setPen(QPen(palette.color(group, QPalette::Midlight), 1));
            painter.drawLine(outer.topLeft() + QPointF(1, 1), outer.topRight() + QPointF(-1, 1));
        } else {
            painter.drawRect(outer);
        }
    }

private:
    // A plain reference, valid because the attachment deletes the frame in its own destructor.
    HIViewBorderAttachment& fOwner;
    QPointer<QWidget> fView;
};

HIViewBorderAttachment::HIViewBorderAttachment(const CHIView& view, eBorderType kind)
    : HIViewAttachment(view, kSignature), fKind(kind)
{
    AddEventType(ev::kClassControl, ev::kControlGetPartRegion);
    AddEventType(ev::kClassControl, kControlGetPartBounds);
    AddEventType(ev::kClassControl, ev::kControlDraw);
    AddEventType(ev::kClassControl, ev::kControlActivate);
    AddEventType(ev::kClassControl, ev::kControlDeactivate);
    // A view without a parent has no place for a sibling, so no frame is made; the other methods
    // therefore test fFrame before using it.
    if (QWidget* widget = GetView(); widget != nullptr && widget->parentWidget() != nullptr)
        fFrame = new Frame(*this, widget);
}

HIViewBorderAttachment::~HIViewBorderAttachment()
{
    delete fFrame.data();
}

HIViewBorderAttachment::eBorderType HIViewBorderAttachment::EffectiveBorder() const
{
    // The automatic kind is resolved from the view's control kind at each call. Values not listed
    // count as no border.
    switch (fKind) {
    case kBorderAutomatic:
        return GetCHIView().GetControlKind().kind == kTextViewKind ? kBorderEditText : kBorderListBox;
    case kBorderEditText:
    case kBorderListBox: return fKind;
    default: return kBorderNone;
    }
}

void HIViewBorderAttachment::SetBorder(eBorderType kind)
{
    fKind = kind;
    GetCHIView().Invalidate();
    if (fFrame)
        fFrame->update();
}

void HIViewBorderAttachment::SetBorder(const CHIView& view, eBorderType kind)
{
    // An attachment already on the view is changed in place, so that a second call does not add a
    // second frame.
    if (auto* border = GetHIViewAttachmentFromControl<HIViewBorderAttachment>(view)) {
        border->SetBorder(kind);
        return;
    }
    // The attachment belongs to the view from here on.
    new HIViewBorderAttachment(view, kind);
}

OSStatus HIViewBorderAttachment::ProcessOtherEvent(views::HICallRef call, TCarbonEvent& event)
{
    if (event.GetClass() != ev::kClassControl)
        return eventNotHandledErr;
    int16_t part = 0;
    switch (event.GetKind()) {
    case ev::kControlDraw: {
        // The view's own drawing runs first, and its status is returned because the event has been
        // passed on already.
        const OSStatus status = views::CallNextEventHandler(call, event);
        if (fFrame)
            fFrame->update();
        return status;
    }
    case ev::kControlActivate:
    case ev::kControlDeactivate:
        GetCHIView().Invalidate();
        if (fFrame)
            fFrame->update();
        // Reported as not handled so that the view's other handlers still see the activation
        // change.
        return eventNotHandledErr;
    case ev::kControlGetPartRegion: {
        event.GetParameter(ev::kParamPart, part);
        if (part != kStructureMetaPart)
            return eventNotHandledErr;
        // The next handler has to fill in the region before there is anything to enlarge; its
        // failure is passed on unchanged.
        if (const OSStatus status = views::CallNextEventHandler(call, event); status != noErr)
            return status;
        QRegion region;
        if (event.GetParameter(ev::kParamControlRegion, region) == noErr) {
            // The bounding rectangle is what grows, so a view region with gaps or cut corners
            // becomes a full rectangle, 3 points larger on every side.
            const QRect grown =
                region.boundingRect().adjusted(-int(kOutset), -int(kOutset), int(kOutset), int(kOutset));
            event.SetParameter(ev::kParamControlRegion, ev::kTypeRegion, region.united(grown));
        }
        return noErr;
    }
    case kControlGetPartBounds: {
        event.GetParameter(ev::kParamPart, part);
        // Only the bounds of the whole view include the frame; requests for inner parts go on to
        // the next handler untouched.
        if (part != kEntireViewPart)
            return eventNotHandledErr;
        if (const OSStatus status = views::CallNextEventHandler(call, event); status != noErr)
            return status;
        CGRect bounds{};
        if (event.GetParameter(kParamPartBounds, bounds) == noErr) {
            TRect grown(bounds);
            grown.Outset(kOutset, kOutset);
            event.SetParameter(kParamPartBounds, ev::kTypeHIRect, static_cast<const CGRect&>(grown));
        }
        // The next handler has already answered, so the event ends here even when no bounds could
        // be read back.
        return noErr;
    }
    default: return eventNotHandledErr;
    }
}
