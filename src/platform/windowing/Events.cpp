/*
 * Translates Qt's events into classic event records and carries failures out of Qt's callbacks.
 * ToEventRecord and ToWheelTurn convert a single event with the help of ToPoint and ToModifiers,
 * while QtEventStateSource uses the same helpers on the live state of pointer and keys.
 * EventFilterHook puts a function in front of the whole application's events, and what that
 * function throws goes through ReportLoopFailure to the main loop.
 */
#include "platform/windowing/Events.h"

#include "platform/Log.h"
#include "platform/MainLoop.h"

#include <QCoreApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QThread>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// Rounds to whole units and pins them to 16 bits: 40000 becomes 32767 instead of wrapping to a
// negative number. Point takes the vertical coordinate first.
Point ToPoint(QPointF global)
{
    const auto clamp = [](double value) { return int16_t(std::clamp(std::lround(value), -32768L, 32767L)); };
    return Point{clamp(global.y()), clamp(global.x())};
}

struct SpecialKey {
    int key = 0;
    uint8_t character = 0;
    uint8_t code = 0;
};

// The classic key codes of the keys without a text, for the handlers that look at them.
constexpr SpecialKey kSpecialKeys[] = {
    {Qt::Key_Escape, kEscapeCharCode, kEscapeKeyCode},
    {Qt::Key_Return, kReturnCharCode, kReturnKeyCode},
    {Qt::Key_Enter, kEnterCharCode, kEnterKeyCode},
    {Qt::Key_Tab, kTabCharCode, kTabKeyCode},
    {Qt::Key_Backtab, kTabCharCode, kTabKeyCode},
    {Qt::Key_Backspace, kBackspaceCharCode, kDeleteKeyCode},
    {Qt::Key_Delete, kDeleteCharCode, 0x75},
    {Qt::Key_Left, kLeftArrowCharCode, 0x7B},
    {Qt::Key_Right, kRightArrowCharCode, 0x7C},
    {Qt::Key_Down, kDownArrowCharCode, 0x7D},
    {Qt::Key_Up, kUpArrowCharCode, 0x7E},
    {Qt::Key_Home, kHomeCharCode, 0x73},
    {Qt::Key_End, kEndCharCode, 0x77},
    {Qt::Key_PageUp, kPageUpCharCode, 0x74},
    {Qt::Key_PageDown, kPageDownCharCode, 0x79},
};

// The character of a key as it would be typed without Command: Qt gives control characters for
// Ctrl+letter, so printable keys come from the key itself.
const SpecialKey* FindSpecialKey(const QKeyEvent& key)
{
    for (const SpecialKey& special : kSpecialKeys)
        if (special.key == key.key())
            return &special;
    return nullptr;
}

// The order of the tests matters. Ctrl+C can arrive with the text 0x03, which the first text test
// refuses, so the key itself gives 'c', or 'C' with Shift; taken as text it would equal
// kEnterCharCode. The answer is 0 when no single byte fits.
uint8_t KeyCharacter(const QKeyEvent& key, const SpecialKey* special)
{
    if (special != nullptr)
        return special->character;
    const QString text = key.text();
    if (text.size() == 1 && text[0].unicode() >= 0x20 && text[0].unicode() <= 0xFF &&
        text[0].unicode() != 0x7F)
        return uint8_t(text[0].unicode());
    if (key.key() >= Qt::Key_Space && key.key() <= Qt::Key_AsciiTilde) {
        char character = char(key.key());
        if (character >= 'A' && character <= 'Z' && !key.modifiers().testFlag(Qt::ShiftModifier))
            character = char(character - 'A' + 'a');
        return uint8_t(character);
    }
    if (text.size() == 1 && text[0].unicode() < 0x20)
        return uint8_t(text[0].unicode());
    return 0;
}

uint8_t KeyCode(const QKeyEvent& key, const SpecialKey* special)
{
    return special != nullptr ? special->code : uint8_t(key.nativeScanCode() & 0xFF);
}

}  // namespace

uint16_t ToModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons)
{
    // The button bit is inverted: Ctrl+Shift with no button held gives 0x80 + 0x100 + 0x200 =
    // 0x380. As Ctrl stands for Command, Meta takes the place of controlKey.
    uint16_t bits = buttons == Qt::NoButton ? btnState : 0;
    if (modifiers.testFlag(Qt::ControlModifier))
        bits |= cmdKey;
    if (modifiers.testFlag(Qt::ShiftModifier))
        bits |= shiftKey;
    if (modifiers.testFlag(Qt::AltModifier))
        bits |= optionKey;
    if (modifiers.testFlag(Qt::MetaModifier))
        bits |= controlKey;
    return bits;
}

std::optional<EventRecord> ToEventRecord(const QEvent* event)
{
    if (event == nullptr)
        return std::nullopt;
    EventRecord record;
    // The time of the conversion, not the timestamp that Qt's event may carry.
    record.when = TickCount();
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease: {
        const auto& mouse = static_cast<const QMouseEvent&>(*event);
        record.what = event->type() == QEvent::MouseButtonRelease ? mouseUp : mouseDown;
        record.where = ToPoint(mouse.globalPosition());
        // Qt's buttons() already includes the button of a press and no longer includes that of a
        // release, so btnState describes the state after the event.
        record.modifiers = ToModifiers(mouse.modifiers(), mouse.buttons());
        return record;
    }
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto& key = static_cast<const QKeyEvent&>(*event);
        // The release is tested first, so the release of a repeating key is keyUp, not autoKey.
        record.what = event->type() == QEvent::KeyRelease ? keyUp : key.isAutoRepeat() ? autoKey : keyDown;
        const SpecialKey* special = FindSpecialKey(key);
        // The key code goes to bits 8-15 and the character to bits 0-7: Escape gives 0x351B.
        record.message = (uint32_t(KeyCode(key, special)) << 8) | KeyCharacter(key, special);
        // Key events carry no position, so the pointer's current one is used.
        record.where = ToPoint(QCursor::pos());
        record.modifiers = ToModifiers(key.modifiers(), QGuiApplication::mouseButtons());
        return record;
    }
    default: return std::nullopt;
    }
}

QString ToKeyText(const QEvent* event)
{
    if (event == nullptr || (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease))
        return QString();
    return static_cast<const QKeyEvent*>(event)->text();
}

std::optional<WheelTurn> ToWheelTurn(const QEvent* event)
{
    if (event == nullptr || event->type() != QEvent::Wheel)
        return std::nullopt;
    const auto& wheel = static_cast<const QWheelEvent&>(*event);
    WheelTurn turn;
    // Qt counts a turn away from the user as positive; the framework scrolls down for positive.
    turn.lines = -wheel.angleDelta().y() / 120.0;
    // The divisor is a double so that fine-grained wheels keep their fractions: an angle of -30
    // gives 0.25.
    turn.columns = -wheel.angleDelta().x() / 120.0;
    turn.where = ToPoint(wheel.globalPosition());
    turn.modifiers = ToModifiers(wheel.modifiers(), wheel.buttons());
    return turn;
}

namespace {

// The window system is asked on the main thread only; a worker sees no pointer and no keys.
bool CanAskWindowSystem()
{
    const auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    return application != nullptr && QThread::currentThread() == application->thread();
}

}  // namespace

Point QtEventStateSource::GlobalMouse() const
{
    if (!CanAskWindowSystem())
        return Point{};
    return ToPoint(QCursor::pos());
}

uint16_t QtEventStateSource::KeyModifiers() const
{
    // This bit alone says that no button is held; 0 would report a pressed one.
    if (!CanAskWindowSystem())
        return btnState;
    // queryKeyboardModifiers asks the window system itself; keyboardModifiers() would give the
    // state as of the last events Qt processed.
    return ToModifiers(QGuiApplication::queryKeyboardModifiers(), QGuiApplication::mouseButtons());
}

void InstallEventStateSource()
{
    // Static because its address is handed over and must stay valid; later calls pass the same
    // object again.
    static const QtEventStateSource source;
    SetEventStateSource(&source);
}

void ReportLoopFailure(std::exception_ptr error) noexcept
{
    try {
        // The captured pointer keeps the exception alive until the main loop runs the function. If
        // posting itself throws, the message goes to stderr instead, since nothing may leave a
        // noexcept function.
        PostToMainThread([error] { std::rethrow_exception(error); });
    } catch (...) {
        platform::LogCaught();
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "A window event failed: %s\n", failure.what());
        } catch (...) {
            platform::LogCaught();
            std::fprintf(stderr, "A window event failed.\n");
        }
    }
}

class EventFilterHook::Filter : public QObject {
public:
    explicit Filter(EventFilterFunction function) : fFunction(std::move(function)) {}

    bool eventFilter(QObject* target, QEvent* event) override
    {
        try {
            return fFunction(target, event);
        } catch (...) {
            // Qt's loop must not see it.
            ReportLoopFailure(std::current_exception());
            return false;
        }
    }

private:
    EventFilterFunction fFunction;
};

EventFilterHook::EventFilterHook(EventFilterFunction function)
    : fFilter(std::make_unique<Filter>(std::move(function)))
{
    // Without an application object nothing is installed, then or later, so the hook must be
    // created after it. The destructor asks again because the application may have ended first.
    if (QCoreApplication* application = QCoreApplication::instance())
        application->installEventFilter(fFilter.get());
}

EventFilterHook::~EventFilterHook()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeEventFilter(fFilter.get());
}

}  // namespace platform

bool IsCancelEvent(const EventRecord* event)
{
    if (event == nullptr || (event->what != keyDown && event->what != autoKey))
        return false;
    const uint8_t character = uint8_t(event->message & charCodeMask);
    const uint8_t code = uint8_t((event->message & keyCodeMask) >> 8);
    if (character == kEscapeCharCode || code == kEscapeKeyCode)
        return true;
    // Ctrl+period counts as well, since ToModifiers turns Ctrl into cmdKey.
    return (event->modifiers & cmdKey) != 0 && character == '.';
}
