#include "framework/app/CSwitchboard.h"

#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/views/CWindow.h"

#include "core/threads/LPeriodical.h"
#include "core/threads/LXThread.h"
#include "core/types/LongRect.h"
#include "core/ui/UCarbon.h"
#include "platform/Log.h"
#include "platform/MainLoop.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <limits>

namespace {

constexpr uint16_t kDiskEvent = 7;
constexpr int kMillisecondsPerSecond = 1000;
constexpr int kTicksPerSecond = 60;
// The key code of the "=" key (below "+" on the keyboards that have one there): X's code for it.
constexpr uint8_t kEqualsKeyCode = 21;

// A system editor in focus does its own editing commands, as the standard controls do; the
// framework's text panes mark their editors so that those commands go up the chain instead.
bool FocusDoesEditing()
{
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr || focus->property("frameworkEditCommands").toBool())
        return false;
    return qobject_cast<QLineEdit*>(focus) || qobject_cast<QTextEdit*>(focus) ||
           qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QAbstractSpinBox*>(focus);
}

bool IsEditingCommand(int32_t command)
{
    return command == cmdCut || command == cmdCopy || command == cmdPaste || command == cmdClear ||
           command == cmdSelectAll;
}

}  // namespace

CSwitchboard::CSwitchboard()
{
    if (QCoreApplication::instance() != nullptr)
        fFilter = std::make_unique<platform::EventFilterHook>([this](QObject* target, QEvent* event) {
            // A failure in a handler shows its alert now, as one in the event loop would.
            try {
                return FilterEvent(target, event);
            } catch (...) {
                ReportHandlerException(std::current_exception());
                return true;
            }
        });
}

CSwitchboard::~CSwitchboard() = default;

void CSwitchboard::InitAppleEvents()
{
    // The scripting events are installed by the events layer when it is there.
}

void CSwitchboard::DoMouseDown(const EventRecord& event)
{
    // The click itself reaches the window through its widget; the cursor is set for it first.
    if (gDesktop != nullptr)
        gDesktop->DispatchCursor(event.where);
    gLastMouseDown = event;
}

void CSwitchboard::DoMouseUp(const EventRecord& event)
{
    gLastMouseUp = event;
}

bool CSwitchboard::DoKeyEvent(EventRecord& event)
{
    const char character = char(event.message & 0xFF);
    const uint8_t keyCode = uint8_t((event.message >> 8) & 0xFF);
    if (gGopher == nullptr) {
        if (event.what == keyDown && (event.modifiers & cmdKey) != 0)
            platform::Log("shortcut " +
                          QKeySequence(QKeyCombination::fromCombined(fQtKey)).toString().toStdString() +
                          " passed over: no window takes commands now");
        return false;
    }
    if (event.what == keyUp) {
        gGopher->DoKeyUp(character, keyCode, event);
        return false;
    }
    if (event.what == autoKey) {
        // A held key repeats as keys, never as a menu command. Without the command key it goes the
        // way of a key down: the widget in focus, and what that leaves to the gopher through the window.
        if ((event.modifiers & cmdKey) == 0)
            return false;
        gGopher->DoAutoKey(character, keyCode, event);
        return true;
    }
    if ((event.modifiers & cmdKey) != 0) {
        // Command-= is command-+ where "=" is the key under "+".
        if (character == '=' && keyCode == kEqualsKeyCode) {
            event.message = (event.message & ~uint32_t(0xFF)) | uint32_t(uint8_t('+'));
            fQtKey = QKeyCombination(QKeyCombination::fromCombined(fQtKey).keyboardModifiers(), Qt::Key_Plus)
                         .toCombined();
        }
        if (gBartender != nullptr) {
            int16_t menuID = 0;
            int16_t item = 0;
            if (gBartender->MatchShortcut(fQtKey, &menuID, &item)) {
                // Enabled by asking, right now: a disabled command is never sent.
                gBartender->UpdateAllMenus();
                QAction* action = gBartender->FindAction(menuID, item);
                const int32_t command = gBartender->FindCmdNumber(menuID, item);
                if (IsEditingCommand(command) && fFocusEdits)
                    return false;
                if (action != nullptr && action->isEnabled() && command != 0)
                    gGopher->DoCommand(command);
                else
                    // A key the user pressed that did nothing is worth a line when they report it.
                    platform::Log(
                        "shortcut " +
                        QKeySequence(QKeyCombination::fromCombined(fQtKey)).toString().toStdString() +
                        " passed over: " +
                        (action == nullptr ? "no menu item" : "its command is disabled now"));
                return true;
            }
        }
    }
    // Other keys go to the widget in focus; the ones it leaves reach the gopher through the window.
    return false;
}

void CSwitchboard::DoDiskEvent(const EventRecord&) {}

void CSwitchboard::DoOtherEvent(const EventRecord&) {}

void CSwitchboard::DoIdle(const EventRecord& event)
{
    LPeriodical::DevoteTimeToIdlers(event);
    if (gApplication != nullptr)
        gApplication->Idle(event);
}

void CSwitchboard::DoHighLevelEvent(const EventRecord&)
{
    // Without the events layer high-level events are taken and dropped.
}

void CSwitchboard::ProcessEvent()
{
    if (CACurs::IsSpinning())
        CACurs::StopSpinning();
    if (gDesktop != nullptr) {
        gDesktop->Prepare();
        // The cursor is set once a cycle, before the wait, for whatever is under the mouse now. The
        // place is the one the last mouse event gave: asking the window system for it would wake
        // the wait that follows with its answer, and an idle application would never sleep.
        if (fMouseKnown)
            gDesktop->DispatchCursor(fMouse);
    }
    EventRecord event;
    const bool got = GetAnEvent(&event);
    LPeriodical::DevoteTimeToRepeaters(event);
    if (!got)
        DoIdle(event);
}

bool CSwitchboard::GetAnEvent(EventRecord* event)
{
    fEventSeen = false;
    const int64_t ticks = std::max<int32_t>(gSleepTime, 0);
    const int milliseconds = int(
        std::min<int64_t>(ticks * kMillisecondsPerSecond / kTicksPerSecond, std::numeric_limits<int>::max()));
    LXThread::BeginMainEventLoop();
    try {
        platform::WaitForEvents(milliseconds);
    } catch (...) {
        LXThread::EndMainEventLoop();
        throw;
    }
    LXThread::EndMainEventLoop();
    *event = fEventSeen ? fPending : MakeCurrentEvent();
    return fEventSeen;
}

bool CSwitchboard::DispatchEvent(EventRecord& event)
{
    switch (event.what) {
    case mouseDown: DoMouseDown(event); return false;
    case mouseUp: DoMouseUp(event); return false;
    case keyDown:
    case keyUp:
    case autoKey: return DoKeyEvent(event);
    case kDiskEvent: DoDiskEvent(event); return false;
    case updateEvt:
    case activateEvt: return false;
    case osEvt:
        if ((event.message >> 24) == 0xFA)
            DoIdle(event);
        return false;
    case kHighLevelEvent: DoHighLevelEvent(event); return false;
    default: DoOtherEvent(event); return false;
    }
}

bool CSwitchboard::FilterEvent(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        // A key reaches the filter once for each object it is offered to; the framework takes the
        // first, aimed at the widget in focus or its window.
        if (!watched->isWidgetType())
            return false;
        QWidget* target = QApplication::focusWidget();
        if (target != nullptr ? watched != target : !static_cast<QWidget*>(watched)->isWindow())
            return false;
        std::optional<EventRecord> record = platform::ToEventRecord(event);
        if (!record)
            return false;
        fQtKey = static_cast<QKeyEvent*>(event)->keyCombination().toCombined();
        fFocusEdits = FocusDoesEditing();
        fPending = *record;
        fEventSeen = true;
        return DispatchEvent(*record);
    }
    case QEvent::MouseMove:
        if (watched->isWidgetType()) {
            const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
            fMouse = Point{NarrowToShort(global.y()), NarrowToShort(global.x())};
            fMouseKnown = true;
        }
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        if (!watched->isWidgetType())
            return false;
        std::optional<EventRecord> record = platform::ToEventRecord(event);
        if (!record)
            return false;
        fPending = *record;
        fEventSeen = true;
        return DispatchEvent(*record);
    }
    case QEvent::WindowActivate:
        // The window manager brought a window forward: the framework's order follows.
        if (gDesktop != nullptr && watched->isWidgetType() && static_cast<QWidget*>(watched)->isWindow())
            if (CWindow* window = CWindow::FromWidget(static_cast<QWidget*>(watched)))
                gDesktop->WindowActivated(window);
        return false;
    case QEvent::ApplicationStateChange:
        if (gApplication != nullptr && watched == QCoreApplication::instance()) {
            // The window system tells of a turn to another program a moment after it happens; what a
            // job's end decides by it (a notice in the window or on the desktop) follows this line.
            if (QGuiApplication::applicationState() == Qt::ApplicationActive) {
                platform::Log("the program is in front");
                gApplication->Resume();
            } else {
                platform::Log("the program is behind another program");
                gApplication->Suspend();
            }
        }
        return false;
    default: return false;
    }
}
