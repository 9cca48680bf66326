/*
 * Places a rectangular view inside its enclosure, backs it with a Qt child widget and draws it.
 * Window, frame and enclosure coordinates meet here, tied together by fHOrigin and fVOrigin: a
 * frame coordinate is the window coordinate plus the origin. Moving or resizing updates the origin
 * or frame first, then the aperture, then the widget, and then passes the change to the subviews.
 * Painting arrives from the widget through PaintWidget, or with another painter through DrawAll
 * and PrintPage, and drawing code finds its painter as the current port.
 */
#include "framework/views/CPane.h"

#include "core/LException.h"
#include "core/Log.h"
#include "framework/app/Globals.h"
#include "framework/views/CPaneBorder.h"
#include "framework/views/CWindow.h"
#include "framework/views/PaneTracking.h"
#include "framework/views/PaneWidget.h"
#include "platform/ByteStream.h"
#include "platform/windowing/Graphics.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QWidget>

#include <limits>

namespace {

// Where a view's content top-left lies in window coordinates.
void WindowTopLeft(const CView* view, int32_t* h, int32_t* v)
{
    *h = 0;
    *v = 0;
    // Window coordinate equals frame coordinate minus origin: a frame left of 0 with an origin of
    // -30 lies at 30. A null view, or one that is not a pane, counts as lying at 0, 0.
    if (const auto* pane = dynamic_cast<const CPane*>(view)) {
        LongRect frame;
        pane->GetFrame(&frame);
        int32_t oh = 0;
        int32_t ov = 0;
        pane->GetOrigin(&oh, &ov);
        *h = frame.left - oh;
        *v = frame.top - ov;
    }
}

// A pane without an enclosure is treated as if its enclosure had origin 0, 0, so the conversions
// need no case of their own for it.
void EnclosureOrigin(const CView* enclosure, int32_t* h, int32_t* v)
{
    *h = 0;
    *v = 0;
    if (enclosure != nullptr)
        enclosure->GetOrigin(h, v);
}

}  // namespace

// ---- The backing widget ------------------------------------------------------------------------------

PaneWidget::PaneWidget(CPane* pane, QWidget* parent) : QWidget(parent), fPane(pane)
{
    // Clicks that it leaves (all of them) climb to the window, which dispatches them down the view tree;
    // real controls inside the pane still take their own.
    setAttribute(Qt::WA_NoSystemBackground);
}

// The null test covers a widget that has no pane to draw; CPane's destructor detaches the widget
// before it takes anything else apart.
void PaneWidget::paintEvent(QPaintEvent* event)
{
    if (fPane == nullptr)
        return;
    QPainter painter(this);
    fPane->PaintWidget(painter, event->rect());
}

// The saver makes the painter the current port for the lifetime of this object, which is how
// CurrentPainter and GrayOut find it.
StPanePainter::StPanePainter(QPainter* painter) : fSaver(painter) {}

QPainter* CPane::CurrentPainter()
{
    return GetPort();
}

// ---- Construction ------------------------------------------------------------------------------------

CPane::CPane()
{
    PaneX();
}

// Enters the pane into its enclosure at once. While this constructor runs, an override in a
// subclass is not reached, so a widget created here comes from CPane's own MakeWidget.
CPane::CPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
             int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
    : CView(enclosure, supervisor)
{
    PaneX();
    fWidth = width;
    fHeight = height;
    fHEncl = hEncl;
    fVEncl = vEncl;
    fHSizing = hSizing;
    fVSizing = vSizing;
    IPaneX();
}

CPane::~CPane()
{
    // The supervisor chain forgets the task that was editing this pane.
    if (fCurrentTask != nullptr) {
        // NotifyClean may throw, and nothing may leave the destructor.
        try {
            NotifyClean(nullptr);
        } catch (...) {
            LogCaught();
        }
    }
    // Done before the subviews go, so that a paint event cannot reach a half destroyed pane.
    if (auto* widget = dynamic_cast<PaneWidget*>(fWidget))
        widget->Detach();
    // The subviews' widgets are children of ours: they go first, with the subviews, in CView's
    // destructor; our own widget goes after them.
    while (!fSubviews.empty())
        delete fSubviews.back();
    // By now the subviews are gone. The loop above relies on each deleted subview taking itself
    // out of fSubviews; otherwise back() would return the same pointer again.
    delete fWidget;
    delete fEnvirons;
    fEnvirons = nullptr;
    fWidget = nullptr;
}

// Sets the defaults before any size or position is known; both constructors run it first.
void CPane::PaneX()
{
    fVisible = true;
    fActive = true;
    fAutoRefresh = true;
    fRefreshOnActivation = false;
    fPrintClip = kPrintClipFrame;
    fPrinting = false;
    fEnabled = true;
}

// The second step for a pane made with the default constructor; it does the work of the long
// constructor, and overrides in a subclass take effect here.
void CPane::IPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int16_t hEncl,
                  int16_t vEncl, SizingOption hSizing, SizingOption vSizing)
{
    IView(enclosure, supervisor);
    fWidth = width;
    fHeight = height;
    fHEncl = hEncl;
    fVEncl = vEncl;
    fHSizing = hSizing;
    fVSizing = vSizing;
    IPaneX();
}

void CPane::IViewRes(uint32_t type, int16_t id, CView* enclosure, CBureaucrat* supervisor)
{
    CView::IViewRes(type, id, enclosure, supervisor);
}

void CPane::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    // The fields read below end at byte 22: 6 skipped, six 16-bit numbers for size, position and
    // sizing, then two bytes each for fAutoRefresh and fPrintClip. The test precedes any setup, so
    // a short record changes nothing.
    if (length < 22)
        throw LException(-50);
    CView::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    // CView::IViewTemp gets the whole record, including the six bytes passed over here.
    reader.Skip(6);
    fWidth = reader.S16();
    fHeight = reader.S16();
    fHEncl = reader.S16();
    fVEncl = reader.S16();
    fHSizing = static_cast<SizingOption>(reader.S16());
    fVSizing = static_cast<SizingOption>(reader.S16());
    fAutoRefresh = reader.U16() != 0;
    fPrintClip = static_cast<ClipOption>(reader.S16());
    IPaneX();
}

// The order matters: the frame and origin need the enclosure, the aperture needs the frame and
// origin, and the widget's place is computed from all the positions. Size, position and sizing
// must be set before the call.
void CPane::IPaneX()
{
    if (fEnclosure != nullptr)
        fEnclosure->AddSubview(this);
    CalcFrame();
    CalcAperture();
    SyncWidget();
}

// ---- The widget --------------------------------------------------------------------------------------

QWidget* CPane::MakeWidget(QWidget* parent)
{
    return new PaneWidget(this, parent);
}

// Creates the widget on first demand, asking up the chain of enclosures for a parent. It returns
// null while no enclosure can supply one, and a later call tries again.
QWidget* CPane::GetWidget() const
{
    if (fWidget == nullptr && fEnclosure != nullptr) {
        QWidget* parent = fEnclosure->GetWidget();
        if (parent != nullptr) {
            // fWidget is set before SyncWidget runs, so SyncWidget does not come back here to
            // create another. The casts are needed because the getter is const.
            fWidget = const_cast<CPane*>(this)->MakeWidget(parent);
            const_cast<CPane*>(this)->SyncWidget();
        }
    }
    return fWidget;
}

// Qt places a child relative to its parent widget, so the enclosure's window position is
// subtracted: a pane at 130 in an enclosure at 100 gets x = 30.
void CPane::WidgetPosition(int32_t* x, int32_t* y) const
{
    int32_t h = 0;
    int32_t v = 0;
    WindowTopLeft(this, &h, &v);
    int32_t eh = 0;
    int32_t ev = 0;
    WindowTopLeft(fEnclosure, &eh, &ev);
    *x = h - eh;
    *y = v - ev;
}

// Brings the widget in line with the pane's position, size and visibility, then does the same for
// the subpanes, whose widgets may be created on the way. Call it after a change of frame or
// origin.
void CPane::SyncWidget()
{
    if (fWidget == nullptr) {
        GetWidget();
        if (fWidget == nullptr)
            return;
    }
    int32_t x = 0;
    int32_t y = 0;
    WidgetPosition(&x, &y);
    // The pane's own size may turn negative through resizing; the widget's size stops at zero.
    fWidget->setGeometry(x, y, std::max<int>(fWidth, 0), std::max<int>(fHeight, 0));
    fWidget->setVisible(IsVisible());
    // The widget stays enabled even when the pane is not; PaintWidget shows the disabled state by
    // greying the pane.
    fWidget->setEnabled(true);
    for (CView* subview : fSubviews) {
        if (auto* pane = dynamic_cast<CPane*>(subview))
            pane->SyncWidget();
    }
}

void CPane::AddSubview(CView* subview)
{
    CView::AddSubview(subview);
    // A later subview is in front: its widget is raised above its siblings'.
    if (auto* pane = dynamic_cast<CPane*>(subview)) {
        // During IPaneX the widget may not exist yet, in which case there is nothing to raise.
        if (QWidget* widget = pane->fWidget)
            widget->raise();
    }
}

// The area arrives in widget coordinates, where the frame's top left is 0, 0. Both the painter and
// the area are shifted so that Draw works in frame coordinates.
void CPane::PaintWidget(QPainter& painter, const QRect& area)
{
    if (!ReallyVisible())
        return;
    StPanePainter current(&painter);
    painter.translate(-fFrame.left, -fFrame.top);
    // QRect's bottom and right are the last pixels inside, so one is added: an area with top 0 and
    // height 10 has bottom() 9 and becomes 0 to 10.
    Rect drawArea{NarrowToShort(area.top() + fFrame.top), NarrowToShort(area.left() + fFrame.left),
                  NarrowToShort(area.bottom() + 1 + fFrame.top),
                  NarrowToShort(area.right() + 1 + fFrame.left)};
    DrawWithEnvirons(&drawArea);
    if (!fEnabled)
        GrayOut(&drawArea);
    // Border positions come from WidgetPosition, which is relative to this widget, so the shift to
    // frame coordinates has to go first.
    painter.resetTransform();
    DrawSubpaneBorders(*this, painter);
}

// The environs wrap Draw: set up and background before it, foreground and teardown after it.
// Prepare runs first, ahead of whatever the environs change.
void CPane::DrawWithEnvirons(Rect* area)
{
    Prepare();
    if (fEnvirons != nullptr) {
        fEnvirons->Setup();
        fEnvirons->Background(this, area);
    }
    Draw(area);
    if (fEnvirons != nullptr) {
        fEnvirons->Foreground(this, area);
        fEnvirons->Teardown();
    }
}

void GrayOut(const Rect* area)
{
    // The area is in the current port's coordinates; with no port nothing is drawn.
    QPainter* painter = GetPort();
    if (painter == nullptr)
        return;
    // Every other pixel of the area is cleared to the background, as the grey pattern does.
    static const QBrush kGray = [] {
        QImage pattern(2, 2, QImage::Format_ARGB32);
        pattern.fill(Qt::transparent);
        pattern.setPixelColor(0, 0, Qt::white);
        pattern.setPixelColor(1, 1, Qt::white);
        return QBrush(pattern);
    }();
    painter->fillRect(QRect(area->left, area->top, area->right - area->left, area->bottom - area->top),
                      kGray);
}

void DrawSubpaneBorders(const CView& enclosure, QPainter& painter)
{
    // Borders of the subpanes lie outside their own widgets, so the enclosure draws them.
    for (CView* subview : enclosure.GetSubviews()) {
        auto* pane = dynamic_cast<CPane*>(subview);
        if (pane == nullptr || !pane->IsVisible() || pane->GetBorder() == nullptr)
            continue;
        int32_t x = 0;
        int32_t y = 0;
        pane->WidgetPosition(&x, &y);
        int16_t width = 0;
        int16_t height = 0;
        pane->GetLengths(&width, &height);
        // The frame is in the enclosure's widget coordinates, matching the untransformed painter
        // that PaintWidget passes.
        Rect frame{NarrowToShort(y), NarrowToShort(x), NarrowToShort(y + height), NarrowToShort(x + width)};
        pane->GetBorder()->DrawBorderWith(painter, &frame);
        if (!pane->GetEnabled()) {
            Rect covered = frame;
            pane->GetBorder()->CalcBorderRect(&covered);
            // GrayOut draws into the current port, so this painter is made current. The pane greys
            // its own inside in PaintWidget, but its border lies beyond that widget.
            StGrafPortSaver current(&painter);
            GrayOut(&covered);
        }
    }
}

// ---- Accessors ---------------------------------------------------------------------------------------

void CPane::SetFrameOrigin(int32_t h, int32_t v)
{
    fFrame = LongRect{v, h, v + fHeight, h + fWidth};
    ForceNextPrepare();
    SyncWidget();
}

void CPane::GetLengths(int16_t* width, int16_t* height) const
{
    *width = fWidth;
    *height = fHeight;
}

void CPane::GetPixelExtent(int32_t* h, int32_t* v) const
{
    *h = fWidth;
    *v = fHeight;
}

void CPane::GetEnclosurePosition(int32_t* h, int32_t* v) const
{
    *h = fHEncl;
    *v = fVEncl;
}

// The search starts at the enclosure and returns null for a pane that is not inside a window.
CWindow* CPane::GetWindow() const
{
    for (CView* view = fEnclosure; view != nullptr; view = view->GetEnclosure()) {
        if (auto* window = dynamic_cast<CWindow*>(view))
            return window;
    }
    return nullptr;
}

bool CPane::WindowIsCompositing() const
{
    CWindow* window = GetWindow();
    return window != nullptr && window->IsCompositing();
}

// Takes ownership of the border; null removes it. The refresh runs twice because the old and the
// new border may cover different areas.
void CPane::SetBorder(CPaneBorder* border)
{
    RefreshBorder();
    fBorder.reset(border);
    RefreshBorder();
}

void CPane::SetResBorder(int16_t borderId)
{
    // The unique_ptr frees the border if loading the resource throws; after that SetBorder takes
    // it over.
    auto border = std::make_unique<CPaneBorder>();
    border->IResPaneBorder(borderId);
    SetBorder(border.release());
}

void CPane::GetOrigin(int32_t* h, int32_t* v) const
{
    *h = fHOrigin;
    *v = fVOrigin;
}

void CPane::GetFrame(LongRect* frame) const
{
    *frame = fFrame;
}

void CPane::GetAperture(LongRect* aperture) const
{
    *aperture = fAperture;
}

// ---- Frame and aperture ------------------------------------------------------------------------------

void CPane::CalcFrame()
{
    fFrame = LongRect{0, 0, fHeight, fWidth};
    int32_t h = fHEncl;
    int32_t v = fVEncl;
    if (fEnclosure != nullptr)
        fEnclosure->SubpaneLocation(fHEncl, fVEncl, &h, &v);
    fHOrigin = fFrame.left - h;
    fVOrigin = fFrame.top - v;
    ForceNextPrepare();
}

// The aperture is the part of the frame that lies inside the enclosure's interior, in frame
// coordinates. A pane 100 wide placed at 80 in an interior of 150 sees that interior as -80 to 70,
// so its aperture runs from 0 to 70.
void CPane::CalcAperture()
{
    const LongRect old = fAperture;
    LongRect interior;
    if (fEnclosure != nullptr) {
        fEnclosure->GetInterior(&interior);
        EnclToFrameR(&interior);
    } else {
        interior = fFrame;
    }
    SectLongRect(&fFrame, &interior, &fAperture);
    ForceNextPrepare();
    // Subpanes are clipped again when this aperture has changed; otherwise the walk down stops
    // here. It goes over a copy of the list, so a change to fSubviews on the way does not upset
    // the loop.
    if (!EqualLongRect(&old, &fAperture)) {
        for (CView* subview : std::vector<CView*>(fSubviews)) {
            if (auto* pane = dynamic_cast<CPane*>(subview))
                pane->CalcAperture();
        }
    }
}

// Adds the four edge movements to the size and starts the frame at 0, 0 again. A left of -5 with a
// right of 3 makes the pane 8 wider and raises the origin by 5, which puts its left edge 5 further
// left in the window.
void CPane::ResizeFrame(Rect* delta)
{
    fWidth = static_cast<int16_t>(fWidth + delta->right - delta->left);
    fHeight = static_cast<int16_t>(fHeight + delta->bottom - delta->top);
    fFrame = LongRect{0, 0, fHeight, fWidth};
    fHOrigin -= delta->left;
    fVOrigin -= delta->top;
    ForceNextPrepare();
}

// ---- Placement ---------------------------------------------------------------------------------------

void CPane::Offset(int32_t h, int32_t v, bool redraw)
{
    // The old place is refreshed before the move and the new one after it.
    if (redraw) {
        Refresh();
        RefreshBorder();
    }
    fHOrigin -= h;
    fVOrigin -= v;
    int32_t eh = 0;
    int32_t ev = 0;
    EnclosureOrigin(fEnclosure, &eh, &ev);
    // Works the position in the enclosure back from the new origin: frame left 0, enclosure origin
    // 0 and an own origin of -35 give 35.
    fHEncl = fFrame.left + eh - fHOrigin;
    fVEncl = fFrame.top + ev - fVOrigin;
    CalcAperture();
    SyncWidget();
    if (redraw) {
        Refresh();
        RefreshBorder();
    }
    // A subpane's origin and that of its enclosure fall by the same amount, so its place within
    // the enclosure comes out unchanged.
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (auto* pane = dynamic_cast<CPane*>(subview))
            pane->Offset(h, v, false);
    }
}

void CPane::Place(int16_t hEncl, int16_t vEncl, bool redraw)
{
    fHEncl = hEncl;
    fVEncl = vEncl;
    int32_t h = hEncl;
    int32_t v = vEncl;
    if (fEnclosure != nullptr)
        fEnclosure->SubpaneLocation(hEncl, vEncl, &h, &v);
    // The distance to go is the wanted position less the present one. With a frame left of 0, an
    // origin of -30 and a target of 50, that is -30 + 50 = 20.
    Offset(fHOrigin + h - fFrame.left, fVOrigin + v - fFrame.top, redraw);
}

// The delta holds the movement of each edge, not a new size. If the left or top edge moves, the
// caller's rectangle is rewritten here.
void CPane::ChangeSize(Rect* delta, bool redraw)
{
    const LongRect oldAperture = fAperture;
    if (redraw) {
        Refresh();
        RefreshBorder();
    }
    // The move comes first and carries the subpanes along; what remains is a pure change of size.
    // Left -5 and right 3 become a move by -5, then a delta with left 0 and right 8.
    if (delta->left != 0 || delta->top != 0) {
        Place(static_cast<int16_t>(fHEncl + delta->left), static_cast<int16_t>(fVEncl + delta->top), redraw);
        *delta = Rect{0, 0, static_cast<int16_t>(delta->bottom - delta->top),
                      static_cast<int16_t>(delta->right - delta->left)};
    }
    ResizeFrame(delta);
    CalcAperture();
    SyncWidget();
    if (redraw) {
        Refresh();
        RefreshBorder();
        // Without automatic refresh, the part visible both before and after is handed to
        // ValidRect, whose version in this class does nothing.
        if (!fAutoRefresh && ReallyVisible() && !WindowIsCompositing()) {
            LongRect kept;
            if (SectLongRect(&oldAperture, &fAperture, &kept)) {
                Rect qd;
                FrameToQDR(&kept, &qd);
                ValidRect(&qd);
            }
        }
    }
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (auto* pane = dynamic_cast<CPane*>(subview)) {
            // Each subpane gets its own copy, because ChangeSize may write to the rectangle it is
            // given.
            Rect copy = *delta;
            pane->AdjustToEnclosure(&copy);
        }
    }
}

// Reacts to a size change of the enclosure, each axis by its own option. If the right edge of the
// enclosure moved by 20, a kSizingKeepRight pane moves 20 to the right, a kSizingStretch pane
// grows by 20 and a kSizingKeepLeft pane stays.
void CPane::AdjustToEnclosure(Rect* delta)
{
    Rect size;
    int32_t hOffset = 0;
    int32_t vOffset = 0;
    bool moved = false;
    bool resized = false;
    switch (fHSizing) {
    case kSizingKeepLeft:
        hOffset = delta->left;
        moved = hOffset != 0;
        break;
    case kSizingKeepRight:
        hOffset = delta->right;
        moved = hOffset != 0;
        break;
    case kSizingStretch:
        size.left = delta->left;
        size.right = delta->right;
        resized = size.left != 0 || size.right != 0;
        break;
    default: break;
    }
    switch (fVSizing) {
    case kSizingKeepTop:
        vOffset = delta->top;
        moved = moved || vOffset != 0;
        break;
    case kSizingKeepBottom:
        vOffset = delta->bottom;
        moved = moved || vOffset != 0;
        break;
    case kSizingStretch:
        size.top = delta->top;
        size.bottom = delta->bottom;
        resized = resized || size.top != 0 || size.bottom != 0;
        break;
    default: break;
    }
    if (moved)
        Offset(hOffset, vOffset, true);
    if (resized)
        ChangeSize(&size, true);
    // Even a pane that stays put may now be clipped differently by the resized enclosure.
    if (!moved && !resized)
        CalcAperture();
}

// Panes with the scrolling option move against the scroll: scrolling by 10 shifts them by -10.
// Each axis decides for itself.
void CPane::EnclosureScrolled(int32_t h, int32_t v)
{
    const int32_t dh = fHSizing == kSizingScrollWithContent ? h : 0;
    const int32_t dv = fVSizing == kSizingScrollWithContent ? v : 0;
    if (dh != 0 || dv != 0)
        Offset(-dh, -dv, false);
}

namespace {

// Converts the enclosure's rectangle to frame coordinates and takes the differences. A pane 40
// wide at 10 in an enclosure from 0 to 100 sees -10 to 90, so it moves by -10 and grows by 60. An
// axis not asked for is not moved.
void FitTo(CPane& pane, const LongRect& enclosureRect, bool horiz, bool vert)
{
    LongRect r = enclosureRect;
    pane.EnclToFrameR(&r);
    LongRect frame;
    pane.GetFrame(&frame);
    int16_t width = 0;
    int16_t height = 0;
    pane.GetLengths(&width, &height);
    Rect size;
    int32_t hOffset = 0;
    int32_t vOffset = 0;
    if (horiz) {
        size.right = NarrowToShort(r.right - r.left - width);
        hOffset = r.left - frame.left;
    }
    if (vert) {
        size.bottom = NarrowToShort(r.bottom - r.top - height);
        vOffset = r.top - frame.top;
    }
    pane.Offset(hOffset, vOffset, false);
    pane.ChangeSize(&size, false);
}

}  // namespace

void CPane::FitToEnclosure(bool horiz, bool vert)
{
    if (fEnclosure == nullptr)
        return;
    LongRect interior;
    fEnclosure->GetInterior(&interior);
    FitTo(*this, interior, horiz, vert);
}

void CPane::FitToEnclFrame(bool horiz, bool vert)
{
    if (fEnclosure == nullptr)
        return;
    LongRect frame;
    fEnclosure->GetFrame(&frame);
    FitTo(*this, frame, horiz, vert);
}

// Half the spare room goes before the pane. At 10 in an interior of 100, a pane 40 wide sees -10
// to 90, and -10 + 30 gives a move of 20, to position 30.
void CPane::CenterWithinEnclosure(bool horiz, bool vert)
{
    if (fEnclosure == nullptr)
        return;
    LongRect r;
    fEnclosure->GetInterior(&r);
    EnclToFrameR(&r);
    int32_t hOffset = 0;
    int32_t vOffset = 0;
    if (horiz)
        hOffset = r.left + (r.right - r.left - fWidth) / 2 - fFrame.left;
    if (vert)
        vOffset = r.top + (r.bottom - r.top - fHeight) / 2 - fFrame.top;
    Offset(hOffset, vOffset, false);
}

// ---- Visibility and activation -----------------------------------------------------------------------

bool CPane::ReallyVisible() const
{
    if (!IsVisible())
        return false;
    // Beyond hidden panes, this rules out panes whose window position does not fit in 16 bits,
    // from -32768 to 32767. The subtraction is done in 64 bits so that it cannot overflow.
    const int32_t min = std::numeric_limits<int16_t>::min();
    const int32_t max = std::numeric_limits<int16_t>::max();
    if (int64_t(fFrame.left) - fHOrigin < min || int64_t(fFrame.right) - fHOrigin > max ||
        int64_t(fFrame.top) - fVOrigin < min || int64_t(fFrame.bottom) - fVOrigin > max)
        return false;
    return fEnclosure == nullptr || fEnclosure->ReallyVisible();
}

// Tests the aperture and not the frame, so a part clipped off by the enclosure is not hit.
bool CPane::Contains(Point where) const
{
    LongPt point;
    WindToFrame(where, &point);
    return PtInLongRect(&point, &fAperture);
}

void CPane::Show()
{
    if (IsVisible())
        return;
    // Visibility is set before the refreshes, since both give up on a pane that is not really
    // visible.
    CView::Show();
    if (fWidget != nullptr)
        fWidget->setVisible(true);
    Refresh();
    RefreshBorder();
}

void CPane::Hide()
{
    if (!IsVisible())
        return;
    // For the same reason the refreshes come before the pane is hidden; afterwards they would do
    // nothing.
    Refresh();
    RefreshBorder();
    CView::Hide();
    if (fWidget != nullptr)
        fWidget->setVisible(false);
}

void CPane::Activate()
{
    // The state is read before CView changes it, so that a pane already active is not drawn again.
    const bool wasActive = PeekActive();
    CView::Activate();
    if (!wasActive && fRefreshOnActivation) {
        Refresh();
        RefreshBorder();
    }
}

void CPane::Deactivate()
{
    const bool wasActive = PeekActive();
    CView::Deactivate();
    if (wasActive && fRefreshOnActivation)
        Refresh();
}

void CPane::Prepare()
{
    CView::Prepare();
}

// ---- Conversions -------------------------------------------------------------------------------------

void CPane::WindToFrame(Point windPt, LongPt* framePt) const
{
    framePt->h = windPt.h + fHOrigin;
    framePt->v = windPt.v + fVOrigin;
}

void CPane::WindToFrameR(const Rect* windRect, LongRect* frameRect) const
{
    QDToLongRect(windRect, frameRect);
    OffsetLongRect(frameRect, fHOrigin, fVOrigin);
}

void CPane::FrameToWind(const LongPt* framePt, Point* windPt) const
{
    // 16-bit arithmetic: a far point wraps, as the drawing coordinates do.
    windPt->h = static_cast<int16_t>(static_cast<uint16_t>(framePt->h) - static_cast<uint16_t>(fHOrigin));
    // Keeping the low 16 bits is enough while the result itself is small: 70000 less an origin of
    // 69900 becomes 4464 - 4364 = 100.
    windPt->v = static_cast<int16_t>(static_cast<uint16_t>(framePt->v) - static_cast<uint16_t>(fVOrigin));
}

void CPane::FrameToWindR(const LongRect* frameRect, Rect* windRect) const
{
    LongRect r = *frameRect;
    OffsetLongRect(&r, -fHOrigin, -fVOrigin);
    LongToQDRect(&r, windRect);
}

// frame = enclosure + own origin - enclosure origin.
void CPane::EnclosureToFrameDelta(int32_t* dh, int32_t* dv) const
{
    // Fetches the enclosure's origin first and then turns it into the difference. With own origin
    // -30 and enclosure origin -10 the delta is -20, so 25 in the enclosure is 5 in the frame.
    EnclosureOrigin(fEnclosure, dh, dv);
    *dh = fHOrigin - *dh;
    *dv = fVOrigin - *dv;
}

void CPane::EnclToFrame(LongPt* point) const
{
    int32_t dh = 0;
    int32_t dv = 0;
    EnclosureToFrameDelta(&dh, &dv);
    point->h += dh;
    point->v += dv;
}

void CPane::EnclToFrameR(LongRect* rect) const
{
    int32_t dh = 0;
    int32_t dv = 0;
    EnclosureToFrameDelta(&dh, &dv);
    OffsetLongRect(rect, dh, dv);
}

void CPane::FrameToEncl(LongPt* point) const
{
    int32_t dh = 0;
    int32_t dv = 0;
    EnclosureToFrameDelta(&dh, &dv);
    point->h -= dh;
    point->v -= dv;
}

void CPane::FrameToEnclR(LongRect* rect) const
{
    int32_t dh = 0;
    int32_t dv = 0;
    EnclosureToFrameDelta(&dh, &dv);
    OffsetLongRect(rect, -dh, -dv);
}

// Drawing coordinates are frame coordinates: the painter of a paint event is translated so.
void CPane::QDToFrame(Point qdPt, LongPt* framePt)
{
    Prepare();
    // With fLongCoordinates set, drawing coordinates are read as window coordinates and the origin
    // comes in; otherwise they equal frame coordinates apart from their width in bits.
    if (fLongCoordinates)
        WindToFrame(qdPt, framePt);
    else
        QDToLongPt(qdPt, framePt);
}

void CPane::QDToFrameR(const Rect* qdRect, LongRect* frameRect)
{
    Prepare();
    if (fLongCoordinates)
        WindToFrameR(qdRect, frameRect);
    else
        QDToLongRect(qdRect, frameRect);
}

void CPane::FrameToQD(const LongPt* framePt, Point* qdPt)
{
    Prepare();
    if (fLongCoordinates)
        FrameToWind(framePt, qdPt);
    else
        LongToQDPt(framePt, qdPt);
}

void CPane::FrameToQDR(const LongRect* frameRect, Rect* qdRect)
{
    Prepare();
    if (fLongCoordinates)
        FrameToWindR(frameRect, qdRect);
    else
        LongToQDRect(frameRect, qdRect);
}

bool CPane::SectAperture(const LongRect* rect, Rect* out)
{
    Prepare();
    LongRect section;
    // The part outside the aperture is dropped before the conversion to the narrower drawing
    // coordinates. Callers may take false to mean that nothing is left to draw.
    if (!SectLongRect(rect, &fAperture, &section)) {
        *out = Rect{};
        return false;
    }
    FrameToQDR(&section, out);
    // The rectangle is tested again after the conversion, as its edges are then 16-bit values.
    return out->top < out->bottom && out->left < out->right;
}

void CPane::FrameToGlobalR(const LongRect* frame, Rect* global) const
{
    CWindow* window = GetWindow();
    Rect content;
    if (window != nullptr)
        window->GetBounds(&content);
    LongRect r = *frame;
    // Taking off the origin leads to window coordinates, and adding the window's content corner
    // leads on to global ones.
    OffsetLongRect(&r, content.left - fHOrigin, content.top - fVOrigin);
    LongToQDRect(&r, global);
}

bool CPane::FindViewTooltipsSelf(Point where, Rect* hot, TCFString& tip, TCFString& text) const
{
    if (!CView::FindViewTooltipsSelf(where, hot, tip, text))
        return false;
    // The hot area is the whole frame in window coordinates; a caller that does not need it passes
    // null.
    if (hot != nullptr)
        FrameToWindR(&fFrame, hot);
    return true;
}

// ---- Drawing and refreshing --------------------------------------------------------------------------

void CPane::Draw(Rect*) {}

// Draws the pane and its subpanes into the current port instead of through their widgets. A pane
// that does not meet the area ends the walk for its subpanes too.
void CPane::DrawAll(Rect* area)
{
    QPainter* painter = CurrentPainter();
    if (painter == nullptr || !ReallyVisible())
        return;
    // area is in window coordinates.
    LongRect frameArea;
    WindToFrameR(area, &frameArea);
    LongRect visible;
    if (!SectLongRect(&frameArea, &fAperture, &visible))
        return;
    painter->save();
    int32_t h = 0;
    int32_t v = 0;
    WindowTopLeft(this, &h, &v);
    // The net shift is minus the origin, which takes frame coordinates to the window coordinates
    // the painter is expected to be in.
    painter->translate(h - fFrame.left, v - fFrame.top);
    painter->setClipRect(
        QRect(visible.left, visible.top, visible.right - visible.left, visible.bottom - visible.top),
        Qt::IntersectClip);
    Rect drawArea;
    LongToQDRect(&visible, &drawArea);
    DrawWithEnvirons(&drawArea);
    // Restored before the subpanes, each of which applies its own shift starting from window
    // coordinates.
    painter->restore();
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (auto* pane = dynamic_cast<CPane*>(subview)) {
            Rect copy = *area;
            pane->DrawAll(&copy);
        }
    }
}

void CPane::Refresh()
{
    // update() just schedules a paint event, so drawing happens later, through PaintWidget.
    if (fWidget != nullptr && ReallyVisible())
        fWidget->update();
}

void CPane::RefreshRect(Rect* area)
{
    if (fWidget == nullptr || !ReallyVisible())
        return;
    LongRect r;
    QDToFrameR(area, &r);
    // Widget coordinates start at the frame's top left, hence the subtraction.
    fWidget->update(QRect(r.left - fFrame.left, r.top - fFrame.top, r.right - r.left, r.bottom - r.top));
}

void CPane::RefreshLongRect(LongRect* area)
{
    Rect qd;
    FrameToQDR(area, &qd);
    RefreshRect(&qd);
}

void CPane::RefreshBorder()
{
    if (!fBorder || fEnclosure == nullptr || !ReallyVisible())
        return;
    // The border lies outside the pane's own widget, so the enclosure's widget is the one to
    // repaint.
    QWidget* parent = fEnclosure->GetWidget();
    if (parent == nullptr)
        return;
    int32_t x = 0;
    int32_t y = 0;
    WidgetPosition(&x, &y);
    Rect frame{NarrowToShort(y), NarrowToShort(x), NarrowToShort(y + fHeight), NarrowToShort(x + fWidth)};
    fBorder->CalcBorderRect(&frame);
    parent->update(QRect(frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top));
}

void CPane::ValidRect(Rect*)
{
    // Qt repaints what it was asked to; there is nothing pending to take back.
}

void CPane::EraseBackgroundRect(Rect* area)
{
    LongRect r;
    QDToFrameR(area, &r);
    EraseBackgroundLongRect(&r);
}

void CPane::EraseBackgroundLongRect(const LongRect* area)
{
    // Fills in frame coordinates, so the painter must already be shifted as for Draw. A pane
    // without a widget has no palette to ask and uses a fixed light grey.
    if (QPainter* painter = CurrentPainter()) {
        const QColor background =
            fWidget != nullptr ? fWidget->palette().color(QPalette::Window) : QColor(0xEF, 0xEF, 0xEF);
        painter->fillRect(QRect(area->left, area->top, area->right - area->left, area->bottom - area->top),
                          background);
    }
}

// ---- Printing ----------------------------------------------------------------------------------------

void CPane::Paginate(int32_t, int32_t, int16_t* pages)
{
    *pages = 1;
}

// Corrects the range in place: 0 to 0 becomes 1 to 1, and 3 to 2 becomes 3 to 3. fPrinting stays
// set until DonePrinting.
void CPane::AboutToPrint(int16_t* firstPage, int16_t* lastPage)
{
    fPrinting = true;
    if (*firstPage < 1)
        *firstPage = 1;
    if (*lastPage < *firstPage)
        *lastPage = *firstPage;
}

void CPane::PrintPage(int16_t, int16_t, int16_t, QPainter* painter)
{
    StPanePainter current(painter);
    painter->save();
    // Puts the frame's top left at the painter's 0, 0 for the pane's own drawing.
    painter->translate(-fFrame.left, -fFrame.top);
    const LongRect& clip = fPrintClip == kPrintClipAperture ? fAperture : fFrame;
    // With kPrintClipPage no clip is set here, though the area passed to Draw is still the frame.
    if (fPrintClip != kPrintClipPage)
        painter->setClipRect(QRect(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top));
    Rect area;
    LongToQDRect(&clip, &area);
    Draw(&area);
    painter->restore();
    painter->save();
    int32_t h = 0;
    int32_t v = 0;
    WindowTopLeft(this, &h, &v);
    // DrawAll places subpanes by window coordinates, so the pane's own window position is taken
    // off: with the pane at 50, a subpane at 60 lands at 10.
    painter->translate(-h, -v);
    for (CView* subview : fSubviews) {
        if (auto* pane = dynamic_cast<CPane*>(subview)) {
            Rect window{NarrowToShort(fFrame.top - fVOrigin), NarrowToShort(fFrame.left - fHOrigin),
                        NarrowToShort(fFrame.bottom - fVOrigin), NarrowToShort(fFrame.right - fHOrigin)};
            pane->DrawAll(&window);
        }
    }
    painter->restore();
}

void CPane::DonePrinting()
{
    fPrinting = false;
}

void CPane::AppendEnvirons(CEnvirons* environs)
{
    // Null and the present head of the chain are ignored; linking the head to itself would make a
    // loop.
    if (environs == nullptr || environs == fEnvirons)
        return;
    if (fEnvirons == nullptr)
        fEnvirons = environs;
    else
        fEnvirons->Append(environs);
}

void CPane::PrependEnvirons(CEnvirons* environs)
{
    if (environs == nullptr || environs == fEnvirons)
        return;
    // The old chain is hung behind the new head before fEnvirons is replaced, so it is not lost.
    if (fEnvirons != nullptr)
        environs->Append(fEnvirons);
    fEnvirons = environs;
}

// Runs the whole drag before returning: BeginTracking once, KeepTracking for pointer moves while
// the left button is down, then EndTracking once. Points passed to KeepTracking and EndTracking
// are in frame coordinates and held inside pin.
void CPane::TrackMouse(CPaneMouseTracker* task, LongPt* start, LongRect* pin)
{
    Prepare();
    task->BeginTracking(start);
    LongPt current = *start;
    LongPt previous = *start;
    QWidget* widget = GetWidget();
    int32_t h = 0;
    int32_t v = 0;
    WindowTopLeft(this, &h, &v);
    // Goes from global to widget coordinates, adds the pane's window position, then adds the
    // origin to reach the frame.
    auto toFrame = [&](QPoint global) {
        const QPoint local = widget != nullptr ? widget->mapFromGlobal(global) : global;
        LongPt framePt;
        WindToFrame(Point{NarrowToShort(local.y() + v), NarrowToShort(local.x() + h)}, &framePt);
        PinInRect(pin, &framePt);
        return framePt;
    };
    QPoint last = QCursor::pos();
    // If the button is already up, the loop is skipped and the drag ends at its start point.
    if (QGuiApplication::mouseButtons() & Qt::LeftButton) {
        const PointerWatch watch(last);
        // The pointer's own events wake the loop; nothing runs between them, so a held button costs
        // nothing while the pointer rests.
        while (!watch.Released() && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            // Events that did not move the pointer are passed over; after a release, continue
            // brings the loop to its test, which ends it.
            if (watch.Released() || watch.Global() == last)
                continue;
            last = watch.Global();
            // Other panes may have drawn while events were processed, so this pane is prepared
            // again before the task is called.
            Prepare();
            current = toFrame(last);
            task->KeepTracking(&current, &previous, start);
            previous = current;
        }
        last = watch.Global();
        current = toFrame(last);
    }
    Prepare();
    gLastMouseUp.where = Point{NarrowToShort(last.y()), NarrowToShort(last.x())};
    gLastMouseUp.when = TickCount();
    // Needed for a drag that skipped the loop, where current is still the unpinned start point.
    PinInRect(pin, &current);
    task->EndTracking(&current, &previous, start);
}

// ---- Scoped hiding -----------------------------------------------------------------------------------

StFWKHidePane::StFWKHidePane(CPane& pane) : fPane(pane), fWasVisible(pane.IsVisible())
{
    // A pane that was already hidden is left alone and stays hidden at the end, so nested uses are
    // shown again by the outermost one. The pane must outlive this object.
    if (fWasVisible)
        fPane.Hide();
}

StFWKHidePane::~StFWKHidePane()
{
    if (fWasVisible) {
        // Show may throw, and an exception must not leave a destructor.
        try {
            fPane.Show();
        } catch (...) {
            LogCaught();
        }
    }
}
