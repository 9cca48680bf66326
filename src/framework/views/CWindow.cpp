/*
 * Joins a framework window to two Qt widgets: a top-level one for keys, closing, moves and
 * activation, and a content widget below the menu bar for the mouse, help tags and painting. Mouse
 * events become records in window coordinates and enter the view tree's dispatch operations;
 * widget resizes come back through LayOutContent and ContentResized to adjust the panes. Bounds
 * throughout describe the content, and the menu bar's height is added only where the top-level
 * widget is measured or placed. Where a desktop exists, showing, hiding and selecting go through
 * it. The widgets can outlive the window, so they are detached from it before it is gone.
 */
#include "framework/views/CWindow.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDirector.h"
#include "framework/app/Globals.h"
#include "framework/app/ScriptingBridge.h"
#include "framework/views/CPane.h"
#include "framework/views/CPanorama.h"
#include "framework/views/PaneWidget.h"
#include "framework/views/WindowResource.h"
#include "platform/events/AEManager.h"
#include "platform/windowing/Events.h"
#include "platform/windowing/Windows.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>
#include <QWidget>

namespace {

// The union can begin at negative coordinates when a screen lies to the left of or above the
// primary one. Without a screen a fixed size stands in, so callers never get an empty rectangle.
QRect AllScreens()
{
    QRect all;
    for (QScreen* screen : QGuiApplication::screens())
        all = all.united(screen->geometry());
    if (all.isEmpty())
        all = QRect(0, 0, 1024, 768);
    return all;
}

}  // namespace

// ---- The top-level widget and its content -------------------------------------------------------------

// The top-level widget: the window manager's frame, keys, closing and activation. It holds the hosted
// menu bar and, below it, the content.
class CWindow::Widget : public QWidget {
public:
    explicit Widget(CWindow* window) : QWidget(nullptr, Qt::Window), fWindow(window)
    {
        // The CWindow decides when its widget goes; if Qt deleted it on close, fWidget would be
        // left dangling.
        setAttribute(Qt::WA_DeleteOnClose, false);
        setFocusPolicy(Qt::StrongFocus);
    }
    // Called from the window's destructor. Events can still arrive until the event loop deletes
    // the widget, which is why the handlers test fWindow for null.
    void Detach() { fWindow = nullptr; }
    CWindow* Window() const { return fWindow; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        if (fWindow != nullptr)
            fWindow->LayOutContent();
    }
    void moveEvent(QMoveEvent* event) override
    {
        QWidget::moveEvent(event);
        if (fWindow != nullptr) {
            // The content's origin lies below the menu bar, so the point mapped is (0, bar height)
            // and not the widget's own corner.
            const QPoint global = mapToGlobal(QPoint(0, fWindow->MenuBarHeight()));
            fWindow->ContentMoved(NarrowToShort(global.x()), NarrowToShort(global.y()));
        }
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Keys the switchboard let through go to the gopher, as the switchboard would send them.
        auto record = platform::ToEventRecord(event);
        if (fWindow == nullptr || !record)
            return QWidget::keyPressEvent(event);
        // A router replaces the gopher route entirely. When it answers false the key goes to
        // QWidget, not to the gopher.
        if (CWindow::sKeyRouter) {
            if (!CWindow::sKeyRouter(fWindow, *record))
                QWidget::keyPressEvent(event);
            return;
        }
        if (gGopher == nullptr)
            return QWidget::keyPressEvent(event);
        const char character = static_cast<char>(record->message & charCodeMask);
        // The message holds the character in its low byte and the key code in the byte above:
        // 0x2461 gives character 0x61 and key code 0x24.
        const uint8_t keyCode = static_cast<uint8_t>((record->message & keyCodeMask) >> 8);
        if (record->what == autoKey)
            gGopher->DoAutoKey(character, keyCode, *record);
        else
            gGopher->DoKeyDown(character, keyCode, *record);
    }
    void closeEvent(QCloseEvent* event) override
    {
        // The window decides: it may hide, ask its director or refuse.
        event->ignore();
        if (fWindow != nullptr) {
            // This may destroy the CWindow. The widget survives the handler, because the
            // destructor only schedules its deletion.
            fWindow->UserClose();
        }
    }
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (fWindow == nullptr || event->type() != QEvent::ActivationChange)
            return;
        // The same event type reports both gaining and losing activation, so the widget's present
        // state tells which it was.
        if (isActiveWindow())
            fWindow->Activate();
        else
            fWindow->Deactivate();
    }

private:
    CWindow* fWindow = nullptr;
};

// The content area: the panes' widgets are its children, and its coordinates are the window's (the
// top-left is 0, 0). Mouse presses and releases, moves, wheel turns and help requests land here, since
// the pane widgets let the mouse through.
class CWindow::Content : public QWidget {
public:
    Content(CWindow* window, QWidget* parent) : QWidget(parent), fWindow(window)
    {
        // Moves without a button pick the cursor; with one, they may start a drag.
        setMouseTracking(true);
    }
    void Detach() { fWindow = nullptr; }

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        if (fWindow == nullptr || event->button() != Qt::LeftButton)
            return QWidget::mousePressEvent(event);
        EventRecord record = WindowRecord(event);
        fPressedAt = event->position().toPoint();
        fDragTried = false;
        // The click count compares this press with the previous one, so it becomes the last press after.
        fWindow->DispatchClick(&record);
        gLastMouseDown = record;
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (fWindow == nullptr)
            return QWidget::mouseMoveEvent(event);
        const QPoint at = event->position().toPoint();
        if ((event->buttons() & Qt::LeftButton) == 0) {
            // The desktop decides, as an inactive window's panes do not pick the cursor.
            const QPoint global = event->globalPosition().toPoint();
            // The desktop is given global coordinates, the window its own content coordinates.
            if (gDesktop != nullptr)
                gDesktop->DispatchCursor(Point{NarrowToShort(global.y()), NarrowToShort(global.x())});
            else
                fWindow->DispatchCursor(Point{NarrowToShort(at.y()), NarrowToShort(at.x())});
            return;
        }
        // The distance is the sum of both axes. With a start distance of 10, moving 6 across and 3
        // down is not yet a drag, while 6 across and 4 down is.
        if (fDragTried || (at - fPressedAt).manhattanLength() < QApplication::startDragDistance())
            return;
        // One drag per press, from where the button went down.
        fDragTried = true;
        // Works on a copy, so a handler that alters the record leaves gLastMouseDown intact for
        // the next click count.
        EventRecord record = gLastMouseDown;
        fWindow->DispatchDrag(&record, record.where);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (fWindow == nullptr || event->button() != Qt::LeftButton)
            return QWidget::mouseReleaseEvent(event);
        EventRecord record = WindowRecord(event);
        // Stored before the view is told, and kept for the double-click test of the next press.
        // The release goes to the view that took the press, wherever the pointer is by now.
        gLastMouseUp = record;
        if (gLastViewHit != nullptr)
            gLastViewHit->DoMouseUp(&record);
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        if (fWindow == nullptr)
            return;
        const Point where{NarrowToShort(event->pos().y()), NarrowToShort(event->pos().x())};
        if (fWindow->DispatchContextualMenuClick(where) == 0)
            event->accept();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        // The result may be empty. The event then goes on to QWidget, as it does when no panorama
        // lies under the point.
        const auto turn = platform::ToWheelTurn(event);
        CPanorama* target =
            fWindow != nullptr && turn ? fWindow->FindPanoramaAt(ToWindow(turn->where)) : nullptr;
        if (target == nullptr)
            return QWidget::wheelEvent(event);
        target->DoWheel(turn->columns, turn->lines);
        event->accept();
    }
    bool event(QEvent* event) override
    {
        if (event->type() != QEvent::ToolTip || fWindow == nullptr)
            return QWidget::event(event);
        auto* help = static_cast<QHelpEvent*>(event);
        // With nothing to show, a tag left from an earlier place is taken down. Returning true in
        // both cases keeps QWidget's own tooltip handling out.
        if (!fWindow->ShowHelpTag(help->pos(), help->globalPos()))
            QToolTip::hideText();
        return true;
    }
    void paintEvent(QPaintEvent*) override
    {
        if (fWindow == nullptr)
            return;
        QPainter painter(this);
        // With automatic erasing off, the background is left to the panes and only the borders are
        // drawn; with it on, the fill must come first or it would cover the borders.
        if (!fWindow->GetAutoErase())
            return DrawSubpaneBorders(*fWindow, painter);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        DrawSubpaneBorders(*fWindow, painter);
    }

private:
    // Mouse records carry window coordinates: the content's top-left is (0, 0).
    Point ToWindow(Point global) const
    {
        const QPoint local = mapFromGlobal(QPoint(global.h, global.v));
        return Point{NarrowToShort(local.y()), NarrowToShort(local.x())};
    }
    EventRecord WindowRecord(QMouseEvent* event) const
    {
        // An event that cannot be converted falls back to a record of the current state. Either
        // way its position is replaced by the content position below.
        EventRecord record = platform::ToEventRecord(event).value_or(MakeCurrentEvent());
        const QPoint at = event->position().toPoint();
        record.where = Point{NarrowToShort(at.y()), NarrowToShort(at.x())};
        return record;
    }

    CWindow* fWindow = nullptr;
    QPoint fPressedAt;
    bool fDragTried = false;
};

CPanorama* CWindow::FindPanoramaAt(Point where) const
{
    // The deepest panorama under the point.
    CPanorama* found = nullptr;
    const CView* view = this;
    while (view != nullptr) {
        const CView* next = nullptr;
        const auto& subviews = view->GetSubviews();
        for (auto it = subviews.rbegin(); it != subviews.rend(); ++it) {
            // Unlike FindSubview, this does not ask whether the view wants clicks, so the wheel
            // also works over views that ignore the mouse.
            if ((*it)->IsVisible() && (*it)->Contains(where)) {
                next = *it;
                break;
            }
        }
        // An inner panorama replaces an outer one found earlier. When no subview was hit, next is
        // null, the cast gives null and the loop ends with the last one found.
        if (auto* panorama = dynamic_cast<CPanorama*>(const_cast<CView*>(next)))
            found = panorama;
        view = next;
    }
    return found;
}

// Shared by all windows. While empty, keys go straight to the gopher and closing is left to the
// director or the window itself.
std::function<bool(CWindow*, EventRecord&)> CWindow::sKeyRouter;
std::function<void(CWindow*)> CWindow::sCloser;

void CWindow::SetKeyRouter(std::function<bool(CWindow*, EventRecord&)> router)
{
    sKeyRouter = std::move(router);
}

void CWindow::SetCloser(std::function<void(CWindow*)> closer)
{
    sCloser = std::move(closer);
}

bool CWindow::ShowHelpTag(QPoint local, QPoint global)
{
    const Point where{NarrowToShort(local.y()), NarrowToShort(local.x())};
    Rect hot;
    TCFString tip;
    TCFString text;
    // The result is not used, because the gopher may still add or remove the tip; only the final
    // tip decides whether a tag appears. Text without a tip is not shown.
    FindViewTooltips(where, &hot, tip, text);
    // The command chain may add to what the views offer, or replace it.
    if (gGopher != nullptr)
        gGopher->FindWindowTooltips(this, where, &hot, &tip, &text);
    if (tip.IsEmpty())
        return false;
    QString shown = tip.Ref();
    if (!text.IsEmpty())
        shown += QStringLiteral("\n\n") + text.Ref();
    // The hot rectangle is in content coordinates, as Qt expects it relative to the widget passed.
    // Qt hides the tag when the mouse leaves that area.
    QToolTip::showText(global, shown, fContent,
                       QRect(hot.left, hot.top, hot.right - hot.left, hot.bottom - hot.top));
    return true;
}

// ---- Construction ------------------------------------------------------------------------------------

CWindow::CWindow()
{
    WindowX();
}

CWindow::CWindow(int16_t windID, bool floating, CDesktop* desktop, CDirector* director)
{
    WindowX();
    IWindow(windID, floating, desktop, director);
}

CWindow::CWindow(const Rect* bounds, bool floating, int16_t procID, bool hasGoAway, bool hasGrow,
                 CDirector* director)
{
    WindowX();
    IView(nullptr, director);
    fDirector = director;
    fFloating = floating;
    fProcID = procID;
    // Only document windows have a variant without a grow box; for a sheet or dialog the same bit
    // would make another kind of window.
    if (!hasGrow && (procID == kDocumentProc || procID == kZoomDocProc))
        fProcID = static_cast<int16_t>(fProcID | 4);
    // Passes fProcID and not procID, so that MakeWidget sees the added bit and gives the window a
    // fixed size.
    MakeWidget(bounds, fProcID, hasGoAway);
    IWindowX();
}

void CWindow::WindowX()
{
    fWantsClicks = true;
    const QRect all = AllScreens();
    // This Rect holds limits, not a place: top and left are the smallest height and width, bottom
    // and right the largest.
    fSizeRect = Rect{100, 100, NarrowToShort(all.height()), NarrowToShort(all.width())};
}

void CWindow::IWindow(int16_t windID, bool floating, CDesktop*, CDirector* director)
{
    const WindowResource resource = LoadWindowResource(windID);
    IView(nullptr, director);
    fDirector = director;
    fFloating = floating;
    fProcID = resource.procID;
    MakeWidget(&resource.bounds, resource.procID, resource.goAway);
    SetTitle(resource.title);
    IWindowX();
    // IWindowX marks the window hidden and adds it to the desktop, so selecting it has to come
    // after.
    if (resource.visible)
        Select();
}

void CWindow::INewWindow(const Rect* bounds, bool visible, int16_t procID, bool floating, bool hasGoAway,
                         CDesktop*, CDirector* director)
{
    IView(nullptr, director);
    fDirector = director;
    fFloating = floating;
    fProcID = procID;
    MakeWidget(bounds, procID, hasGoAway);
    IWindowX();
    if (visible)
        Select();
}

void CWindow::MakeWidget(const Rect* bounds, int16_t procID, bool hasGoAway)
{
    fWidget = new Widget(this);
    fContent = new Content(this, fWidget);
    platform::WindowKind kind = platform::WindowKind::kDocument;
    QWidget* parent = nullptr;
    // Floating takes precedence over the procID, so a floating window is never made a sheet or
    // dialog here.
    if (fFloating) {
        kind = platform::WindowKind::kFloating;
    } else if (procID == kSheetProc || procID == kSheetAlertProc) {
        // A sheet belongs to the front window; with none it waits as a dialog for its parent.
        CWindow* top = gDesktop != nullptr ? gDesktop->GetTopWindow() : nullptr;
        parent = top != nullptr ? top->GetMacWindow() : nullptr;
        kind = parent != nullptr ? platform::WindowKind::kSheet : platform::WindowKind::kModal;
        fSheetParent = parent != nullptr ? top : nullptr;
    } else if (procID == kDialogProc) {
        kind = platform::WindowKind::kModal;
    }
    platform::MakeTopLevel(fWidget, kind, parent);
    // The menu bar belongs to the application's ordinary windows, as it would sit above them all.
    fWantsMenuBar = kind == platform::WindowKind::kDocument && procID != kDialogProc;
    if (fWantsMenuBar && gBartender != nullptr)
        fMenuBar = gBartender->MakeHostedMenuBar(fWidget);
    uint32_t set = hasGoAway ? kCloseBoxAttribute : 0;
    uint32_t clear = hasGoAway ? 0 : kCloseBoxAttribute;
    // The bit with value 4 means no grow box. Dialogs and sheets are of fixed size whether or not
    // they carry it.
    const bool resizable =
        (procID & 4) == 0 && procID != kDialogProc && procID != kSheetProc && procID != kSheetAlertProc;
    (resizable ? set : clear) |= kResizableAttribute;
    if (!(resizable && (procID == kZoomDocProc || procID == kDocumentProc)))
        clear |= kFullZoomAttribute;
    // Where a bit stands in both masks, clearing wins.
    FailOSErr(::ChangeWindowAttributes(fWidget, set & ~clear, clear));
    // The size is recorded before the layout, so that ContentResized finds no change when the
    // widget took the size asked for.
    fWidth = static_cast<int16_t>(bounds->right - bounds->left);
    fHeight = static_cast<int16_t>(bounds->bottom - bounds->top);
    PlaceContent(bounds->left, bounds->top, fWidth, fHeight);
    if (!resizable)
        FixContentSize(fWidth, fHeight);
    LayOutContent();
}

void CWindow::HostMenuBar()
{
    // A window made before the application had its menus takes the bar when it first shows.
    if (fMenuBar != nullptr || !fWantsMenuBar || gBartender == nullptr)
        return;
    // Read before the bar exists, because GetBounds adds the bar's height. Placing the content at
    // these bounds afterwards keeps it still and lets the widget grow upward: with the content at
    // 100 and a bar of 25, the widget's top moves from 100 to 75.
    Rect bounds;
    GetBounds(&bounds);
    fMenuBar = gBartender->MakeHostedMenuBar(fWidget);
    // The widget's size limits include the bar, so they are set again now that there is one: a
    // smallest content height of 100 becomes 125 for the widget.
    if (!TestWindowAttributes(kResizableAttribute))
        FixContentSize(fWidth, fHeight);
    else
        SetSizeRect(&fSizeRect);
    PlaceContent(bounds.left, bounds.top, fWidth, fHeight);
    LayOutContent();
}

int CWindow::MenuBarHeight() const
{
    // Asks for the preferred height, since the bar may not have been laid out yet. LayOutContent
    // gives the bar this same height, which keeps all the conversions consistent.
    return fMenuBar != nullptr ? fMenuBar->sizeHint().height() : 0;
}

void CWindow::PlaceContent(int h, int v, int width, int height)
{
    const int bar = MenuBarHeight();
    // The inverse of GetBounds. Content at (50, 100) of 400 by 300 with a bar of 25 puts the
    // widget at (50, 75) with 400 by 325; GetBounds adds the 25 again and answers 100 for the top.
    fWidget->setGeometry(h, v - bar, width, height + bar);
}

void CWindow::LimitContentSize(int minWidth, int minHeight, int maxWidth, int maxHeight)
{
    const int bar = MenuBarHeight();
    fWidget->setMinimumSize(minWidth, minHeight + bar);
    // Adding the bar could pass the largest size Qt accepts for a widget, hence the cap.
    fWidget->setMaximumSize(maxWidth, std::min(maxHeight + bar, QWIDGETSIZE_MAX));
}

void CWindow::FixContentSize(int width, int height)
{
    fWidget->setFixedSize(width, height + MenuBarHeight());
}

void CWindow::LayOutContent()
{
    const int bar = MenuBarHeight();
    const int width = fWidget->width();
    // A widget shorter than its menu bar leaves a content of height 0, not a negative one.
    const int height = std::max(fWidget->height() - bar, 0);
    if (fMenuBar != nullptr)
        fMenuBar->setGeometry(0, 0, width, bar);
    fContent->setGeometry(0, bar, width, height);
    ContentResized(NarrowToShort(width), NarrowToShort(height));
}

void CWindow::IWindowX()
{
    const QRect all = AllScreens();
    fSizeRect = Rect{100, 100, NarrowToShort(all.height()), NarrowToShort(all.width())};
    // Only resizable windows get limits here; for the others MakeWidget has already fixed the
    // size, and setting limits would undo that.
    if (TestWindowAttributes(kResizableAttribute))
        LimitContentSize(fSizeRect.left, fSizeRect.top, fSizeRect.right, fSizeRect.bottom);
    fVisible = false;
    if (gDesktop != nullptr)
        gDesktop->AddWind(this);
    UpdateZoomBounds();
}

CWindow::~CWindow()
{
    // Comes first, while the widget still exists and the window still has its position, size and
    // visibility.
    SaveStateToPreferences();
    if (fVisible) {
        // Hiding the sheet clears fVisible, so the Hide that follows then has nothing left to do.
        if (IsSheet())
            HideSheetWindow();
        // An exception leaving a destructor would end the program, so it is logged instead.
        try {
            Hide();
        } catch (...) {
            LogCaught();
        }
    }
    // Done here and not left to ~CView, so that the panes go while their enclosure is still a
    // whole CWindow and its content widget exists.
    while (!fSubviews.empty())
        delete fSubviews.back();
    if (gDesktop != nullptr)
        gDesktop->RemoveWind(this);
    if (fWidget != nullptr) {
        // Detaching comes before hiding, since hiding can send events that would otherwise call
        // into a window half destroyed.
        fWidget->Detach();
        fContent->Detach();
        fWidget->hide();
        // The widget outlives this window until the event loop deletes it; timers that the window's
        // owners started on it would otherwise call into objects already gone.
        for (QTimer* timer : fWidget->findChildren<QTimer*>())
            timer->stop();
        // Deletion has to wait for the event loop, because this destructor may be running inside
        // one of the widget's own event handlers. The content goes with the widget as its child.
        fWidget->deleteLater();
        fWidget = nullptr;
        fContent = nullptr;
        fMenuBar = nullptr;
    }
}

CWindow* CWindow::FromWidget(const QWidget* widget)
{
    if (widget == nullptr)
        return nullptr;
    // Starts from the top-level widget, so any widget inside the window will do. The result is
    // still null once the window has detached itself.
    if (auto* own = dynamic_cast<const Widget*>(widget->window()))
        return own->Window();
    return nullptr;
}

QWidget* CWindow::GetWidget() const
{
    // The content and not the top-level widget: subview widgets placed in it share the window's
    // coordinates, which begin below the menu bar.
    return fContent;
}

QWidget* CWindow::GetMacWindow() const
{
    return fWidget;
}

// ---- Geometry ----------------------------------------------------------------------------------------

void CWindow::GetFrame(LongRect* frame) const
{
    *frame = LongRect{-1, -1, fHeight + 1, fWidth + 1};
}

void CWindow::GetInterior(LongRect* interior) const
{
    *interior = LongRect{0, 0, fHeight, fWidth};
}

void CWindow::GetAperture(LongRect* aperture) const
{
    GetInterior(aperture);
}

Rect CWindow::GetInterior() const
{
    return Rect{0, 0, fHeight, fWidth};
}

Rect CWindow::InteriorToGlobal(const Rect& interior) const
{
    Rect bounds;
    GetBounds(&bounds);
    return Rect{static_cast<int16_t>(interior.top + bounds.top),
                static_cast<int16_t>(interior.left + bounds.left),
                static_cast<int16_t>(interior.bottom + bounds.top),
                static_cast<int16_t>(interior.right + bounds.left)};
}

void CWindow::GetBounds(Rect* bounds) const
{
    if (fWidget == nullptr) {
        *bounds = Rect{};
        return;
    }
    // The origin comes from the widget but the size from fWidth and fHeight, so a widget resize
    // shows here only after ContentResized has run.
    const QRect g = fWidget->geometry();
    const int top = g.top() + MenuBarHeight();
    *bounds = Rect{NarrowToShort(top), NarrowToShort(g.left()), NarrowToShort(top + fHeight),
                   NarrowToShort(g.left() + fWidth)};
}

bool CWindow::Contains(Point where) const
{
    // where is global.
    Rect bounds;
    GetBounds(&bounds);
    // The right and bottom edges lie outside: a window from 0 to 400 contains 399 but not 400.
    return where.h >= bounds.left && where.h < bounds.right && where.v >= bounds.top &&
           where.v < bounds.bottom;
}

void CWindow::FrameToGlobalR(const LongRect* frame, Rect* global) const
{
    Rect bounds;
    GetBounds(&bounds);
    LongRect r = *frame;
    OffsetLongRect(&r, bounds.left, bounds.top);
    LongToQDRect(&r, global);
}

void CWindow::ContentResized(int16_t width, int16_t height)
{
    // One resize can arrive twice, directly from ChangeSize and again through the widget's resize
    // event. The second call stops here, so the panes are not adjusted twice.
    if (width == fWidth && height == fHeight)
        return;
    // Holds the change, not a size: going from 400 by 300 to 450 by 280 gives bottom -20 and right
    // 50.
    Rect delta{0, 0, static_cast<int16_t>(height - fHeight), static_cast<int16_t>(width - fWidth)};
    // Updated before the panes are told, so that a pane asking for the interior gets the new size.
    fWidth = width;
    fHeight = height;
    for (CView* subview : std::vector<CView*>(fSubviews)) {
        if (auto* pane = dynamic_cast<CPane*>(subview)) {
            // Each pane gets a fresh copy, as it receives a pointer and could change what the next
            // one sees.
            Rect copy = delta;
            pane->AdjustToEnclosure(&copy);
        }
    }
    fZoomState = kInZoomIn;
}

void CWindow::ContentMoved(int16_t, int16_t)
{
    // A window the user moved is in its user state again.
    if (fZoomState == kInZoomIn)
        UpdateZoomBounds();
}

void CWindow::SetSizeRect(const Rect* limits)
{
    fSizeRect = *limits;
    if (fWidget != nullptr && TestWindowAttributes(kResizableAttribute)) {
        // A negative minimum becomes 0, and a maximum below the minimum is raised to it: with left
        // 200 and right 150 the width stays at 200.
        LimitContentSize(std::max<int>(0, limits->left), std::max<int>(0, limits->top),
                         std::max<int>(limits->left, limits->right),
                         std::max<int>(limits->top, limits->bottom));
        // Trims the zoomed size to the new maximum while keeping its origin. With left 10, right
        // 1210 and a limit of 1000, right becomes 1010.
        if (fStdState.right - fStdState.left > limits->right)
            fStdState.right = static_cast<int16_t>(fStdState.left + limits->right);
        if (fStdState.bottom - fStdState.top > limits->bottom)
            fStdState.bottom = static_cast<int16_t>(fStdState.top + limits->bottom);
    }
}

void CWindow::SetStdState(const Rect* state)
{
    fStdState = *state;
}

Point CWindow::GetWindowIdealSize() const
{
    // The largest size allowed serves as the ideal one. Point takes the height first.
    return Point{fSizeRect.bottom, fSizeRect.right};
}

uint32_t CWindow::GetWindowAttributes() const
{
    uint32_t attributes = 0;
    FailOSErr(::GetWindowAttributes(fWidget, &attributes));
    return attributes;
}

bool CWindow::TestWindowAttributes(uint32_t attributes) const
{
    return ::TestWindowAttributes(fWidget, attributes, true);
}

void CWindow::ChangeWindowAttributes(uint32_t setThese, uint32_t clearThese)
{
    FailOSErr(::ChangeWindowAttributes(fWidget, setThese, clearThese));
    // The resizable attribute may just have changed, so the widget's size is either fixed or given
    // its limits again.
    if (!TestWindowAttributes(kResizableAttribute))
        FixContentSize(fWidth, fHeight);
    else
        SetSizeRect(&fSizeRect);
}

void CWindow::SetTitle(const TCFString& title)
{
    if (fWidget == nullptr)
        throw LException(-50);
    fWidget->setWindowTitle(title.Ref());
}

TCFString CWindow::GetTitle() const
{
    if (fWidget == nullptr)
        throw LException(-50);
    return TCFString(fWidget->windowTitle());
}

void CWindow::SetModal(bool modal)
{
    fModal = modal;
}

// ---- Showing, moving and sizing ----------------------------------------------------------------------

void CWindow::Show()
{
    if (IsVisible())
        return;
    // Sets fVisible and tells the subviews before the window appears on screen.
    CView::Show();
    // The desktop shows it on screen, so that its layering and activation follow.
    if (gDesktop != nullptr)
        gDesktop->ShowWind(this);
    else
        ShowOrHide(true);
}

void CWindow::Hide()
{
    if (!IsVisible())
        return;
    CView::Hide();
    if (gDesktop != nullptr)
        gDesktop->HideWind(this);
    else
        ShowOrHide(false);
}

void CWindow::Select()
{
    if (IsDrawerWindow())
        return;
    // The desktop brings it forward and shows it, keeping modal windows and sheets in front.
    if (gDesktop != nullptr) {
        gDesktop->SelectWind(this);
    } else {
        ShowOrHide(true);
        fWidget->raise();
        fWidget->activateWindow();
    }
    if (!IsVisible())
        CView::Show();
}

void CWindow::ShowOrHide(bool show)
{
    if (fWidget == nullptr)
        return;
    // The bar must be in place before the widget shows, as adding it changes the widget's
    // geometry.
    if (show)
        HostMenuBar();
    if (show) {
        fWidget->show();
        fWidget->update();
    } else {
        fWidget->hide();
    }
    fVisible = show;
}

void CWindow::HideSuspend()
{
    if (!IsVisible())
        return;
    Rect bounds;
    GetBounds(&bounds);
    // Only the place is kept, and fVisible is cleared directly. Hide is not used, so neither the
    // subviews nor the desktop hear of it, and ShowResume can reverse it just as quietly.
    fSuspendLoc = Point{bounds.top, bounds.left};
    fVisible = false;
    fWidget->hide();
}

void CWindow::ShowResume()
{
    // 0x7FFF in both fields means that no place is held. The last line here stores that pair, so a
    // second resume without a new suspend does nothing.
    if (IsVisible() || (fSuspendLoc.h == 0x7FFF && fSuspendLoc.v == 0x7FFF))
        return;
    fVisible = true;
    PlaceContent(fSuspendLoc.h, fSuspendLoc.v, fWidth, fHeight);
    fWidget->show();
    fSuspendLoc = Point{0x7FFF, 0x7FFF};
}

void CWindow::FadeIn()
{
    if (fWidget == nullptr)
        return;
    // There is no gradual change: the window appears at once, fully opaque.
    fWidget->setWindowOpacity(1.0);
    Show();
}

void CWindow::FadeOut()
{
    Hide();
}

// Both coordinates are global and give the content's top-left corner; the menu bar and title bar
// lie above it.
void CWindow::Move(int16_t h, int16_t v)
{
    Rect bounds;
    GetBounds(&bounds);
    const int dh = h - bounds.left;
    const int dv = v - bounds.top;
    PlaceContent(h, v, fWidth, fHeight);
    fUserState =
        Rect{static_cast<int16_t>(fUserState.top + dv), static_cast<int16_t>(fUserState.left + dh),
             static_cast<int16_t>(fUserState.bottom + dv), static_cast<int16_t>(fUserState.right + dh)};
    UpdateZoomBounds();
}

void CWindow::ChangeSize(int16_t width, int16_t height)
{
    // std::clamp requires that its lower bound not exceed the upper one, which the inner max
    // ensures. With limits of 100 and 1920, a width of 50 becomes 100.
    const int16_t w = std::clamp(width, fSizeRect.left, std::max(fSizeRect.left, fSizeRect.right));
    const int16_t h = std::clamp(height, fSizeRect.top, std::max(fSizeRect.top, fSizeRect.bottom));
    if (fWidget != nullptr) {
        Rect bounds;
        GetBounds(&bounds);
        // A fixed size has to be changed before the geometry is set, or Qt would hold the widget
        // to the old size.
        if (!TestWindowAttributes(kResizableAttribute))
            FixContentSize(w, h);
        PlaceContent(bounds.left, bounds.top, w, h);
    }
    // Called directly because Qt delays the resize event of a hidden widget until it shows. When
    // the event does come, it finds nothing changed.
    ContentResized(w, h);
}

void CWindow::SetWindowBounds(Rect bounds)
{
    Move(bounds.left, bounds.top);
    ChangeSize(static_cast<int16_t>(bounds.right - bounds.left),
               static_cast<int16_t>(bounds.bottom - bounds.top));
}

void CWindow::MoveOffScreen()
{
    const QRect all = AllScreens();
    // Lies 1000 beyond the far corner of all the screens together, so no monitor shows any of it.
    fWidget->move(all.right() + 1000, all.bottom() + 1000);
}

void CWindow::UpdateZoomBounds()
{
    GetBounds(&fUserState);
    fZoomState = kInZoomIn;
}

void CWindow::Zoom(int16_t part)
{
    // Part 0 asks for a toggle: from the user's own size to the zoomed one, or back.
    if (part == 0)
        part = fZoomState == kInZoomIn ? kInZoomOut : kInZoomIn;
    // Kept before the window takes its zoomed size, as the place to return to.
    if (part == kInZoomOut)
        GetBounds(&fUserState);
    const Rect maxSize{0, 0, fSizeRect.bottom, fSizeRect.right};
    UWindowZoom::ZoomTheWindow(fWidget, part, &maxSize);
    LayOutContent();
    // Has to come last, because a size change in LayOutContent passes through ContentResized,
    // which sets the state to kInZoomIn.
    fZoomState = static_cast<uint16_t>(part);
}

// ---- Activation, closing, drawing --------------------------------------------------------------------

void CWindow::Activate()
{
    // Activation can be reported when the window is already active. Stopping here keeps the
    // director from being told twice.
    if (PeekActive())
        return;
    fActivating = true;
    CView::Activate();
    fActivating = false;
    // The director hears of it after the subviews are active. Deactivate runs the other way round,
    // so the director is told there while the window still counts as active.
    if (fDirector != nullptr && !IsDrawerWindow())
        fDirector->ActivateWind(this);
}

void CWindow::Deactivate()
{
    if (!PeekActive())
        return;
    fActivating = true;
    if (fDirector != nullptr)
        fDirector->DeactivateWind(this);
    CView::Deactivate();
    fActivating = false;
}

namespace {

constexpr int32_t kUserCanceled = -128;

}  // namespace

void CWindow::UserClose()
{
    // While a script recorder listens, the close travels as an event to the window itself, so that the
    // recorder hears it; it performs the close as a script's would.
    IScriptingBridge* bridge = GetScriptingBridge();
    // A window that only hides on close skips this route and goes straight to Close.
    if (!fHideOnClose && bridge != nullptr && gApplication != nullptr && gApplication->Factoring()) {
        AEDesc self;
        bridge->MakeWindowSpecifier(this, &self);
        AppleEvent event;
        FailOSErr(AECreateAppleEvent(AECode("core"), AECode("clos"), 0, &event));
        FailOSErr(AEPutParamDesc(&event, keyDirectObject, &self));
        const int32_t result = AESend(&event, nullptr, kAENoReply | kAEAlwaysInteract);
        // A close that the user refused is not a failure; one that could not be sent still closes.
        if (result == 0 || result == errAEEventNotHandled || result == kUserCanceled)
            return;
    }
    Close();
}

void CWindow::Close()
{
    // The first of four ways that applies wins: hiding, the installed closer, the director, then
    // the window deleting itself.
    if (fHideOnClose) {
        Hide();
        return;
    }
    if (sCloser) {
        // The closer, like the director below, may delete this window, so nothing of it is touched
        // afterwards.
        sCloser(this);
        return;
    }
    if (fDirector != nullptr) {
        fDirector->CloseWind(this);
        return;
    }
    // Without a director the window is its own owner; it goes once the event that closed it is done.
    Hide();
    // The widget is destroyed later than the window, so a null pointer here tells the timer that
    // the window is already gone.
    QPointer<QWidget> widget(fWidget);
    // Deletion waits for the event loop, because Close may be running inside the widget's own
    // close event.
    QTimer::singleShot(0, qApp, [this, widget] {
        if (widget)
            delete this;
    });
}

void CWindow::Update()
{
    // Paints before returning, whereas the update() in DrawContent only schedules a repaint and
    // lets several requests merge into one.
    if (fContent != nullptr)
        fContent->repaint();
    ForceNextPrepare();
}

void CWindow::DrawContent()
{
    if (fContent != nullptr)
        fContent->update();
}

void CWindow::Prepare()
{
    CView::Prepare();
}

void CWindow::EraseBackgroundLongRect(const LongRect* area)
{
    // The climb of erase requests from the panes ends here. Outside painting there is no current
    // painter and nothing happens.
    if (QPainter* painter = CPane::CurrentPainter()) {
        const QColor background =
            fWidget != nullptr ? fWidget->palette().color(QPalette::Window) : QColor(0xEF, 0xEF, 0xEF);
        painter->fillRect(QRect(area->left, area->top, area->right - area->left, area->bottom - area->top),
                          background);
    }
}

void CWindow::DispatchClick(EventRecord* event)
{
    CView::DispatchClick(event);
}

bool CWindow::DispatchDrag(EventRecord* event, Point where)
{
    return CView::DispatchDrag(event, where);
}

void CWindow::DispatchCursor(Point where)
{
    CView::DispatchCursor(where);
}

// ---- Sheets ------------------------------------------------------------------------------------------

void CWindow::SetSheetWindowParent(CWindow* parent)
{
    fSheetParent = parent;
    if (fWidget == nullptr)
        return;
    // Qt hides a widget whose parent or window flags change, so visibility and attributes are
    // noted before the change and put back after it.
    const bool wasVisible = fWidget->isVisible();
    const uint32_t attributes = GetWindowAttributes();
    if (parent != nullptr)
        platform::MakeTopLevel(fWidget, platform::WindowKind::kSheet, parent->GetMacWindow());
    else
        platform::MakeTopLevel(fWidget,
                               fFloating ? platform::WindowKind::kFloating : platform::WindowKind::kDocument);
    // Setting the old attributes and clearing their complement restores exactly the former set,
    // whatever the new window kind brought with it.
    FailOSErr(::ChangeWindowAttributes(fWidget, attributes, ~attributes));
    if (wasVisible)
        fWidget->show();
}

void CWindow::ShowSheetWindow(bool)
{
    if (fSheetParent == nullptr)
        throw LException(-50);
    Select();
}

void CWindow::HideSheetWindow()
{
    if (fSheetParent == nullptr)
        return;
    // Acts on the widget and the flag alone; fSheetParent stays, so the sheet can be shown again.
    fWidget->hide();
    fVisible = false;
}

// ---- Preferences -------------------------------------------------------------------------------------

void CWindow::SaveStateToPreferences() noexcept
{
    try {
        // An empty key means that this part of the state is not kept.
        if (!fPositionKey.IsEmpty())
            CPreferences::SaveWindowPosition(*this, fPositionKey);
        if (!fSizeKey.IsEmpty())
            CPreferences::SaveWindowSize(*this, fSizeKey);
        if (!fVisibleKey.IsEmpty())
            CPreferences::SaveWindowVisible(*this, fVisibleKey);
    } catch (...) {
        LogCaught();
        // A preference that cannot be written never keeps a window from closing.
    }
}

void CWindow::RestoreWindowStateFromPreferences(bool defaultVisible)
{
    // Each part has its own try block, so a position that cannot be read does not stop the size
    // and visibility from being restored.
    try {
        if (!fPositionKey.IsEmpty())
            CPreferences::RestoreWindowPosition(*this, fPositionKey);
    } catch (...) {
        LogCaught();
    }
    try {
        if (!fSizeKey.IsEmpty()) {
            Point size;
            if (CPreferences::RestoreNamedPoint(size, fSizeKey))
                ChangeSize(size.h, size.v);
        }
    } catch (...) {
        LogCaught();
    }
    // Must follow position and size, which decide the bounds, and precede visibility, so that the
    // window first appears in its final place.
    ConstrainToScreen();
    try {
        if (!fVisibleKey.IsEmpty())
            CPreferences::RestoreWindowVisible(*this, fVisibleKey, defaultVisible, fFadeIn);
    } catch (...) {
        LogCaught();
    }
}

void CWindow::ConstrainToScreen()
{
    Rect bounds;
    GetBounds(&bounds);
    const QRect content(bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top);
    // The title bar lies above the content; a window is on screen when a strip of its top is visible.
    const QRect dragStrip(content.left(), content.top() - 20, content.width(), 40);
    // Touching one screen is enough. With the content's top at 10, the strip tested covers -10 to
    // 29.
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->availableGeometry().intersects(dragStrip))
            return CascadeIfCrowded();
    }
    QScreen* primary = QGuiApplication::primaryScreen();
    const QRect available = primary != nullptr ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    // A window wider than the screen is aligned with its left edge: on a screen from 0 to 1023, a
    // width of 1200 gives an upper bound of -177, which is raised to 0.
    int h = std::clamp(content.left(), available.left(),
                       std::max(available.left(), available.right() - content.width()));
    // Leaves 20 above for the title bar and keeps the top of the content clear of the bottom edge:
    // on a screen from 0 to 767 the top stays between 20 and 727.
    int v = std::clamp(content.top(), available.top() + 20,
                       std::max(available.top() + 20, available.bottom() - 40));
    Move(NarrowToShort(h), NarrowToShort(v));
    CascadeIfCrowded();
}

void CWindow::CascadeIfCrowded()
{
    // Another framework window at exactly the same place: this one steps down and right.
    if (fWidget == nullptr)
        return;
    // Each step compares with all windows again, since the new place may be taken too: with others
    // at (100, 100) and (120, 120), a window restored to (100, 100) ends at (140, 140). The limit
    // of 20 steps ensures an end.
    for (int step = 0; step < 20; ++step) {
        Rect bounds;
        GetBounds(&bounds);
        bool crowded = false;
        for (QWidget* other : QApplication::topLevelWidgets()) {
            CWindow* window = FromWidget(other);
            // Widgets that belong to no framework window, this window itself and hidden windows do
            // not count as crowding.
            if (window == nullptr || window == this || !other->isVisible())
                continue;
            Rect otherBounds;
            window->GetBounds(&otherBounds);
            crowded = crowded || (otherBounds.left == bounds.left && otherBounds.top == bounds.top);
        }
        if (!crowded)
            return;
        Move(static_cast<int16_t>(bounds.left + 20), static_cast<int16_t>(bounds.top + 20));
    }
}

// ---- Scoped modality and invalidation -----------------------------------------------------------------

StSetModal::StSetModal(CWindow* window)
{
    // fWindow is set only by the scope that made the window modal. A nested scope changes nothing,
    // so the modality lasts until the outer one ends.
    if (window == nullptr || window->IsModal())
        return;
    fWindow = window;
    window->SetModal(true);
    if (QWidget* widget = window->GetMacWindow()) {
        fPreviousModality = static_cast<int>(widget->windowModality());
        const bool wasVisible = widget->isVisible();
        widget->setWindowModality(Qt::ApplicationModal);
        if (wasVisible)
            widget->show();
    }
}

// Uses the window again, so the window must outlive this object.
StSetModal::~StSetModal()
{
    if (fWindow == nullptr)
        return;
    fWindow->SetModal(false);
    if (QWidget* widget = fWindow->GetMacWindow()) {
        const bool wasVisible = widget->isVisible();
        widget->setWindowModality(static_cast<Qt::WindowModality>(fPreviousModality));
        if (wasVisible)
            widget->show();
    }
}

namespace {

QWidget* PreparedWidget()
{
    CView* view = CView::cPreparedView;
    return view != nullptr ? view->GetWidget() : nullptr;
}

}  // namespace

void InvalCurrentWindowRect(const Rect* area)
{
    // With no view prepared, both the cast and PreparedWidget give null and the call does nothing.
    CView* view = CView::cPreparedView;
    auto* pane = dynamic_cast<CPane*>(view);
    if (pane != nullptr) {
        // RefreshRect takes a pointer to a modifiable Rect, so it gets a copy and the caller's
        // area stays as it was.
        Rect copy = *area;
        pane->RefreshRect(&copy);
    } else if (QWidget* widget = PreparedWidget()) {
        widget->update(QRect(area->left, area->top, area->right - area->left, area->bottom - area->top));
    }
}

void ValidCurrentWindowRect(const Rect* area)
{
    // Only a pane can take an area back from repainting; for any other prepared view the call has
    // no effect.
    if (auto* pane = dynamic_cast<CPane*>(CView::cPreparedView)) {
        Rect copy = *area;
        pane->ValidRect(&copy);
    }
}
