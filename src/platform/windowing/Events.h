#pragma once

#include "core/threads/EventRecord.h"

#include <QEvent>
#include <QObject>

#include <exception>

#include <functional>
#include <memory>
#include <optional>

// Event kinds and modifier bits of the event records. Command is Ctrl.
constexpr uint16_t mouseDown = 1;
constexpr uint16_t mouseUp = 2;
constexpr uint16_t keyDown = 3;
constexpr uint16_t keyUp = 4;
constexpr uint16_t autoKey = 5;
constexpr uint16_t updateEvt = 6;
constexpr uint16_t activateEvt = 8;
constexpr uint16_t osEvt = 15;
constexpr uint16_t kHighLevelEvent = 23;

constexpr uint16_t activeFlag = 1u << 0;
constexpr uint16_t btnState = 1u << 7;  // set while no button is held
constexpr uint16_t cmdKey = 1u << 8;
constexpr uint16_t shiftKey = 1u << 9;
constexpr uint16_t alphaLock = 1u << 10;
constexpr uint16_t optionKey = 1u << 11;
constexpr uint16_t controlKey = 1u << 12;

constexpr uint32_t charCodeMask = 0x000000FF;
constexpr uint32_t keyCodeMask = 0x0000FF00;

// The classic key codes of the keys the framework treats specially, in bits 8-15 of a key message.
constexpr uint8_t kEscapeKeyCode = 0x35;
constexpr uint8_t kReturnKeyCode = 0x24;
constexpr uint8_t kEnterKeyCode = 0x4C;
constexpr uint8_t kTabKeyCode = 0x30;
constexpr uint8_t kDeleteKeyCode = 0x33;

// Characters of keys without a text.
constexpr uint8_t kEscapeCharCode = 0x1B;
constexpr uint8_t kReturnCharCode = 0x0D;
constexpr uint8_t kEnterCharCode = 0x03;
constexpr uint8_t kTabCharCode = 0x09;
constexpr uint8_t kBackspaceCharCode = 0x08;
constexpr uint8_t kDeleteCharCode = 0x7F;
constexpr uint8_t kLeftArrowCharCode = 0x1C;
constexpr uint8_t kRightArrowCharCode = 0x1D;
constexpr uint8_t kUpArrowCharCode = 0x1E;
constexpr uint8_t kDownArrowCharCode = 0x1F;
constexpr uint8_t kHomeCharCode = 0x01;
constexpr uint8_t kEndCharCode = 0x04;
constexpr uint8_t kPageUpCharCode = 0x0B;
constexpr uint8_t kPageDownCharCode = 0x0C;

namespace platform {

// The modifier bits of Qt's modifiers.
uint16_t ToModifiers(Qt::KeyboardModifiers modifiers, Qt::MouseButtons buttons);

// The event record of a Qt mouse press or release, key press (autoKey when it repeats) or release;
// nothing for other events. A key's character is its Latin-1 text, else the code of the special
// key; a key press whose character cannot be one byte (as "€") still comes with the key code, and its
// text in `text` of ToKeyText.
std::optional<EventRecord> ToEventRecord(const QEvent* event);
// The whole text of a key event, where a character does not fit a record.
QString ToKeyText(const QEvent* event);

// A wheel turn, in lines (120 eighths of a degree) down and right positive, at a global point.
struct WheelTurn {
    double lines = 0;
    double columns = 0;
    Point where;
    uint16_t modifiers = 0;
};
std::optional<WheelTurn> ToWheelTurn(const QEvent* event);

// The pointer and keys as the window system knows them now. Main thread only.
class QtEventStateSource : public IEventStateSource {
public:
    Point GlobalMouse() const override;
    uint16_t KeyModifiers() const override;
};
// Installs one QtEventStateSource for the program's life (the first call does it).
void InstallEventStateSource();

// Hands a failure that a callback of Qt's caught to the main loop's error handler at its next turn;
// without a main loop it is written to the log. Never throws.
void ReportLoopFailure(std::exception_ptr error) noexcept;

// The application-wide event filter of the switchboard. The function sees every event of every
// object before Qt delivers it and answers true to swallow it. An exception that leaves it goes to
// the main loop's error handler and the event is delivered as if unhandled. Removed when the hook
// ends. Main thread only.
using EventFilterFunction = std::function<bool(QObject* target, QEvent* event)>;
class EventFilterHook {
public:
    explicit EventFilterHook(EventFilterFunction function);
    ~EventFilterHook();
    EventFilterHook(const EventFilterHook&) = delete;
    EventFilterHook& operator=(const EventFilterHook&) = delete;

private:
    class Filter;
    std::unique_ptr<Filter> fFilter;
};

}  // namespace platform

// True for a key-down or auto-key with Command whose character is a period, and for Escape.
bool IsCancelEvent(const EventRecord* event);
