/*
 * Gives plain widgets the behaviour of typed windows: kind, attributes and zoom states are kept as
 * dynamic properties on the widget, and Qt's window flags are derived from kind and attributes.
 * MakeTopLevel sets this up, and the attribute and zoom functions read and update the same
 * properties later. Two event filters do the continuous work, one fitting newly shown windows to
 * their screen and one keeping a drawer beside its parent. The rest answers questions about
 * screens and the front window, converts rectangles, and places dialog templates through an
 * installed provider.
 */
#include "platform/windowing/Windows.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QVariant>
#include <qguiapplication_platform.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include <xcb/xcb.h>

namespace platform {

namespace {
const char* const kKindProperty = "quilvarWindowKind";
const char* const kAttributesProperty = "quilvarWindowAttributes";
const char* const kUserStateProperty = "quilvarUserState";
const char* const kZoomedStateProperty = "quilvarZoomedState";
constexpr int32_t kErrInvalidWindow = -5600;

// Also the answer for a window with no stored attributes, see GetWindowAttributes.
uint32_t DefaultAttributes(WindowKind kind)
{
    switch (kind) {
    case WindowKind::kDocument:
        return kWindowCloseBoxAttribute | kWindowFullZoomAttribute | kWindowCollapseBoxAttribute |
               kWindowResizableAttribute;
    case WindowKind::kFloating:
    case WindowKind::kDrawer: return kWindowCloseBoxAttribute | kWindowResizableAttribute;
    case WindowKind::kModal:
    case WindowKind::kSheet: return 0;
    }
    return 0;
}

// CustomizeWindowHint switches off Qt's default title bar buttons, so just the ones added here
// appear. Either zoom bit alone is enough for the maximize button.
Qt::WindowFlags FlagsFor(WindowKind kind, uint32_t attributes)
{
    Qt::WindowFlags flags = Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint;
    switch (kind) {
    case WindowKind::kDocument: flags |= Qt::Window; break;
    case WindowKind::kModal:
    case WindowKind::kSheet: flags |= Qt::Dialog; break;
    case WindowKind::kFloating: flags |= Qt::Tool; break;
    case WindowKind::kDrawer: flags |= Qt::Tool | Qt::FramelessWindowHint; break;
    }
    if ((attributes & kWindowCloseBoxAttribute) != 0)
        flags |= Qt::WindowCloseButtonHint;
    if ((attributes & kWindowFullZoomAttribute) != 0)
        flags |= Qt::WindowMaximizeButtonHint;
    if ((attributes & kWindowCollapseBoxAttribute) != 0)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// Until the window manager tells of a window's frame, a frame this wide on each side and this tall
// above is allowed for.
constexpr QMargins kAssumedFrame(4, 24, 4, 4);

// See KeepWindowsOnScreen.
class ScreenKeeper : public QObject {
public:
    // Installed on the application, so it sees the events of every widget; it returns false
    // throughout and so takes none away. A window is in fFraming from its Show until Fit first
    // sees a frame, or until it is hidden. Moves and resizes outside that span are left alone, and
    // showing the window again starts a new span.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return false;
        auto* window = static_cast<QWidget*>(watched);
        // Menus, lists and tips place themselves; a frameless side panel follows its parent.
        const Qt::WindowType type = window->windowType();
        if (!window->isWindow() || type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop ||
            (window->windowFlags() & Qt::FramelessWindowHint) != 0)
            return false;
        switch (event->type()) {
        case QEvent::Show:
            fFraming.insert(window);
            Fit(window);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (fFraming.contains(window))
                Fit(window);
            break;
        case QEvent::Hide: fFraming.remove(window); break;
        default: break;
        }
        return false;
    }

private:
    void Fit(QWidget* window)
    {
        const QScreen* screen = window->screen();
        if (screen == nullptr)
            return;
        const QRect room = screen->availableGeometry();
        const QRect inner = window->geometry();
        const QRect outer = window->frameGeometry();
        // Until the window manager reports a frame, both rectangles are the same.
        const bool framed = outer != inner;
        // Taken out before the resize and move below, so that the events they raise do not lead
        // back here.
        if (framed)
            fFraming.remove(window);
        const QMargins frame = framed
                                   ? QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                                              outer.right() - inner.right(), outer.bottom() - inner.bottom())
                                   : kAssumedFrame;
        // In a room of 1920 by 1040 the assumed frame leaves 1912 by 1012, so contents of 800 by
        // 1200 become 800 by 1012. The minimum size is applied last and wins, even if the window
        // then exceeds the room.
        const QSize size =
            inner.size().boundedTo(room.size().shrunkBy(frame)).expandedTo(window->minimumSize());
        if (size != inner.size())
            window->resize(size);
        // A framed window's place is its frame's; one not framed yet is placed by its contents, which
        // the frame will stand around.
        const QPoint unframed = framed ? QPoint() : QPoint(frame.left(), frame.top());
        const QSize whole = size.grownBy(frame);
        // The corner the frame has or will have. Contents at (0, 0) without a frame give (-4,
        // -24); in a room that starts at (0, 0) this is clamped to (0, 0), and the window moves to
        // (4, 24).
        const QPoint at = outer.topLeft() - unframed;
        // QRect's right() and bottom() name the last pixel inside, hence the + 1. std::clamp needs
        // its upper limit no lower than its lower one; the inner std::max sees to that, and a
        // window larger than the room is put at the room's top left.
        const QPoint inside(
            std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - whole.width())),
            std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - whole.height())));
        if (inside != at)
            window->move(inside + unframed);
    }

    QSet<QWidget*> fFraming;  // shown, and not framed yet
};

// A drawer sits against the right edge of its parent, as tall as the parent, and moves, shows and
// hides with it.
class DrawerFollower : public QObject {
public:
    // The follower is a child of the drawer and is deleted with it. The parent may go first, so
    // both are held by QPointer and tested before use.
    DrawerFollower(QWidget* drawer, QWidget* parent) : QObject(drawer), fDrawer(drawer), fParent(parent)
    {
        parent->installEventFilter(this);
        Follow();
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == fParent && fDrawer != nullptr) {
            switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize: Follow(); break;
            case QEvent::Hide: fDrawer->hide(); break;
            default: break;
            }
        }
        return false;
    }

    // The drawer keeps its width and starts just past the parent's frame, but takes top and height
    // from the contents. A frame with left 100 and width 608 around contents with top 124 and
    // height 400 puts it at (708, 124), 400 tall.
    void Follow()
    {
        if (fDrawer == nullptr || fParent == nullptr)
            return;
        const QRect frame = fParent->frameGeometry();
        const QRect inside = fParent->geometry();
        fDrawer->setGeometry(frame.left() + frame.width(), inside.top(), std::max(fDrawer->width(), 1),
                             inside.height());
    }

private:
    QPointer<QWidget> fDrawer;
    QPointer<QWidget> fParent;
};

// Setting parent and flags hides a widget even when the parent stays the same, so visibility is
// read first and restored afterwards.
void ApplyFlags(QWidget* window, WindowKind kind, uint32_t attributes)
{
    const bool visible = window->isVisible();
    QWidget* parent = window->parentWidget();
    window->setParent(parent, FlagsFor(kind, attributes));
    if (visible)
        window->show();
}
}  // namespace

// The arguments are checked before the window is touched, so a throw leaves it as it was.
// Attributes go back to the kind's defaults, which drops earlier changes made with
// ChangeWindowAttributes. The window is hidden on return, since setParent hides it, and the caller
// has to show it.
void MakeTopLevel(QWidget* window, WindowKind kind, QWidget* parent)
{
    if (window == nullptr)
        LException::Throw(-50);
    if (parent == nullptr && (kind == WindowKind::kSheet || kind == WindowKind::kDrawer))
        LException::Throw(-50);
    const uint32_t attributes = DefaultAttributes(kind);
    window->setProperty(kKindProperty, int(kind));
    window->setProperty(kAttributesProperty, attributes);
    window->setParent(parent, FlagsFor(kind, attributes));
    for (QObject* child : window->children())
        if (auto* follower = dynamic_cast<DrawerFollower*>(child))
            delete follower;
    if (kind == WindowKind::kDrawer)
        new DrawerFollower(window, parent);
    // Has to follow setParent: Qt applies a change of modality only to a window that is not
    // visible.
    window->setWindowModality(kind == WindowKind::kModal   ? Qt::ApplicationModal
                              : kind == WindowKind::kSheet ? Qt::WindowModal
                                                           : Qt::NonModal);
}

void KeepWindowsOnScreen()
{
    // The static makes this happen once, however often the function is called. The application
    // object must exist by the first call.
    static ScreenKeeper* keeper = [] {
        auto* made = new ScreenKeeper;
        QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    (void)keeper;
}

WindowKind GetWindowKind(const QWidget* window)
{
    const QVariant kind = window != nullptr ? window->property(kKindProperty) : QVariant();
    return kind.isValid() ? WindowKind(kind.toInt()) : WindowKind::kDocument;
}

// The primary screen goes first because GetMainScreen and GetScreenOf rely on the front entry. The
// list is never empty, so they may call front() without a test. The cast keeps the QGuiApplication
// calls from running when there is no GUI application.
std::vector<ScreenArea> GetScreens()
{
    std::vector<ScreenArea> areas;
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr) {
        if (QScreen* primary = QGuiApplication::primaryScreen())
            areas.push_back({primary->geometry(), primary->availableGeometry()});
        for (QScreen* screen : QGuiApplication::screens())
            if (screen != QGuiApplication::primaryScreen())
                areas.push_back({screen->geometry(), screen->availableGeometry()});
    }
    if (areas.empty())
        areas.push_back({QRect(0, 0, 1024, 768), QRect(0, 0, 1024, 768)});
    return areas;
}

ScreenArea GetMainScreen()
{
    return GetScreens().front();
}

// For two screens 1920 wide side by side, a frame from x 1800 and 400 wide shows 120 columns on
// the first and 280 on the second, so the second is chosen. On a tie the earlier entry stays, as
// only a larger area replaces it.
ScreenArea GetScreenOf(const QRect& frame)
{
    const std::vector<ScreenArea> screens = GetScreens();
    ScreenArea best = screens.front();
    int64_t bestArea = 0;
    for (const ScreenArea& screen : screens) {
        const QRect shown = screen.bounds.intersected(frame);
        const int64_t area = shown.isEmpty() ? 0 : int64_t(shown.width()) * shown.height();
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    return best;
}

QRect ToQRect(const Rect& rect)
{
    return QRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Adds width and height instead of using right() and bottom(), which are one less than the
// exclusive edges that ToQRect expects. Each edge is clamped by itself to 16 bits: 40000 becomes
// 32767, so a rectangle past the range loses size.
Rect ToRect(const QRect& rect)
{
    const auto clamp = [](int value) { return int16_t(std::clamp(value, -32768, 32767)); };
    return Rect{clamp(rect.top()), clamp(rect.left()), clamp(rect.top() + rect.height()),
                clamp(rect.left() + rect.width())};
}

namespace {

// The source of an activation request that stands for the user's own action.
constexpr uint32_t kActivationByUser = 2;
// The message's data is read as 32-bit words, matching the data32 fields filled below.
constexpr uint8_t kClientMessageFormat = 32;

// Asks the X window manager to activate the window, as the user's request.
void RequestActivationByUser(QWidget* window)
{
    // Null when Qt does not run on X11; the request is then skipped, and BringForwardForUser has
    // done what Qt itself offers.
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (x11 == nullptr || x11->connection() == nullptr)
        return;
    xcb_connection_t* const connection = x11->connection();
    constexpr std::string_view kActiveWindow = "_NET_ACTIVE_WINDOW";
    // Waits for the server's answer. The reply is allocated by xcb and belongs to the caller, so
    // it is freed once the atom has been copied out.
    xcb_intern_atom_reply_t* const atom = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(kActiveWindow.size()), kActiveWindow.data()),
        nullptr);
    if (atom == nullptr)
        return;
    xcb_client_message_event_t request{};
    request.response_type = XCB_CLIENT_MESSAGE;
    request.format = kClientMessageFormat;
    request.window = xcb_window_t(window->winId());
    request.type = atom->atom;
    request.data.data32[0] = kActivationByUser;
    request.data.data32[1] = XCB_CURRENT_TIME;
    std::free(atom);
    // Sent to the root window with the substructure masks, which is where a window manager listens
    // for such requests; the window concerned is named inside the message.
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    // The protocol takes the event as its bytes.
    xcb_send_event(connection, 0, root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&request));
    // xcb buffers requests, so without the flush this one could wait until something else is sent.
    xcb_flush(connection);
}

}  // namespace

// A minimized window needs showNormal, as raising does not restore it; otherwise show() keeps a
// maximized state. The X11 request comes last, once the window has been shown.
void BringForwardForUser(QWidget* window)
{
    if (window == nullptr)
        return;
    if (window->isMinimized())
        window->showNormal();
    else
        window->show();
    window->raise();
    window->activateWindow();
    RequestActivationByUser(window);
}

// Tries the active window, then the window of the focus widget, then a visible document window. A
// window without a stored kind counts as a document. Qt gives no order for topLevelWidgets, so
// with several documents the last step may return whichever comes first. Null when nothing fits.
QWidget* FrontWindow()
{
    // A window closed a moment ago can still be the active one, or hold the focus, until the loop turns;
    // it is no front window, and a dialog put on it would go with it when its deletion comes.
    if (QWidget* active = QApplication::activeWindow(); active != nullptr && active->isVisible())
        return active;
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && focus->window()->isVisible())
        return focus->window();
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->isWindow() && GetWindowKind(widget) == WindowKind::kDocument)
            return widget;
    return nullptr;
}

}  // namespace platform

using platform::WindowKind;

// On an error `*attributes` is left untouched; a null `attributes` gives the same error as a bad
// window.
int32_t GetWindowAttributes(WindowRef window, uint32_t* attributes)
{
    if (window == nullptr || !window->isWindow() || attributes == nullptr)
        return platform::kErrInvalidWindow;
    const QVariant stored = window->property(platform::kAttributesProperty);
    *attributes =
        stored.isValid() ? stored.toUInt() : platform::DefaultAttributes(platform::GetWindowKind(window));
    return 0;
}

int32_t ChangeWindowAttributes(WindowRef window, uint32_t setThese, uint32_t clearThese)
{
    uint32_t attributes = 0;
    if (const int32_t status = GetWindowAttributes(window, &attributes); status != 0)
        return status;
    // Clearing comes after setting, so a bit in both masks ends up clear: 1 with 8 set and 1
    // cleared gives 8.
    attributes = (attributes | setThese) & ~clearThese;
    window->setProperty(platform::kAttributesProperty, attributes);
    platform::ApplyFlags(window, platform::GetWindowKind(window), attributes);
    return 0;
}

// With just the horizontal zoom bit (2) set, a test for full zoom (6) is true for any and false
// for all. An empty mask gives true with `all` and false without.
bool TestWindowAttributes(WindowRef window, uint32_t attributes, bool all)
{
    uint32_t have = 0;
    if (const int32_t status = GetWindowAttributes(window, &have); status != 0)
        LException::Throw(status);
    return all ? (have & attributes) == attributes : (have & attributes) != 0;
}

// Works on the contents' geometry and uses the frame to keep the whole window within the screen.
// Two properties link the calls: the user state is what zooming in restores, and the zoomed state
// tells whether the window has been moved or resized since the last zoom out.
void UWindowZoom::ZoomTheWindow(WindowRef window, int16_t part, const Rect* maxSize)
{
    if (window == nullptr)
        LException::Throw(-50);
    if (part == inZoomOut) {
        const QRect frame = window->geometry();
        // Zooming out twice keeps the size the user gave, not the zoomed one.
        if (frame != window->property(platform::kZoomedStateProperty).toRect())
            window->setProperty(platform::kUserStateProperty, frame);
        const QRect available = platform::GetScreenOf(window->frameGeometry()).available;
        // Only the size is used below: the frame's total thickness in each direction, such as 8 by
        // 28.
        const QRect decoration(window->frameGeometry().topLeft(),
                               window->frameGeometry().size() - frame.size());
        const int maxWidth = maxSize != nullptr ? maxSize->right - maxSize->left : 30000;
        const int maxHeight = maxSize != nullptr ? maxSize->bottom - maxSize->top : 30000;
        // `maxSize` limits the contents, not the frame. An available area of 1920 by 1040 with a
        // decoration of 8 by 28 allows at most 1912 by 1012.
        const int width = std::min(maxWidth, available.width() - decoration.width());
        const int height = std::min(maxHeight, available.height() - decoration.height());
        // Keep the window where it is when it fits; else slide it into the available area.
        QRect zoomed(frame.topLeft(), QSize(width, height));
        const int frameLeft = frame.left() - window->frameGeometry().left();
        const int frameTop = frame.top() - window->frameGeometry().top();
        // For contents 1000 wide in an area from 0 to 1920 with 4 pixels of frame on each side,
        // the left edge may lie from 4 to 916. The inner std::max keeps the limits in order when
        // the room is too small.
        zoomed.moveLeft(
            std::clamp(zoomed.left(), available.left() + frameLeft,
                       std::max(available.left() + frameLeft,
                                available.right() + 1 - width - (decoration.width() - frameLeft))));
        zoomed.moveTop(
            std::clamp(zoomed.top(), available.top() + frameTop,
                       std::max(available.top() + frameTop,
                                available.bottom() + 1 - height - (decoration.height() - frameTop))));
        window->setGeometry(zoomed);
        // Read back from the window, because its minimum or maximum size may have altered what was
        // asked for; the comparison at the next zoom out needs the real geometry.
        window->setProperty(platform::kZoomedStateProperty, window->geometry());
    } else if (part == inZoomIn) {
        const QVariant user = window->property(platform::kUserStateProperty);
        // A window that was never zoomed out has no user state and stays as it is.
        if (user.isValid())
            window->setGeometry(user.toRect());
    } else {
        LException::Throw(-50);
    }
}

// On a screen of 1920 by 1080 at (0, 0), a dialog of 400 by 300 gets left (1920 - 400) / 2 = 760
// and top (1080 - 300) / 3 = 260. A dialog 1020 tall would get top 20; with the available area
// starting at 30 it gets 31 instead.
void PositionDialogRect(Rect& bounds)
{
    const platform::ScreenArea screen = platform::GetMainScreen();
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    const int left = screen.bounds.left() + (screen.bounds.width() - width) / 2;
    const int top =
        std::max(screen.bounds.top() + (screen.bounds.height() - height) / 3, screen.available.top() + 1);
    bounds = platform::ToRect(QRect(left, top, width, height));
}

namespace {
// Borrowed, not owned: nothing here deletes it, so it must stay alive while installed.
IDialogTemplates* sTemplates = nullptr;
constexpr uint32_t kAlertTemplateType = uint32_t(platform::FourCharCode("ALRT"));
}  // namespace

// Hands back the previous provider, so a caller can put it back later; null uninstalls.
IDialogTemplates* SetDialogTemplates(IDialogTemplates* templates)
{
    return std::exchange(sTemplates, templates);
}

// Alerts return before the provider is looked at, so they do not throw even when none is
// installed. For other types the rectangle is a copy, and the new place takes effect through
// SetBounds.
void PositionDialog(uint32_t type, int16_t id)
{
    if (type == kAlertTemplateType)
        return;
    if (sTemplates == nullptr)
        LException::Throw(-192, TCFString("No dialog templates are installed."));
    std::optional<Rect> bounds = sTemplates->GetBounds(type, id);
    if (!bounds)
        LException::Throw(-192);
    PositionDialogRect(*bounds);
    sTemplates->SetBounds(type, id, *bounds);
}
