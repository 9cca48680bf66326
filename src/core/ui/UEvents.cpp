/*
 * Answers whether the user asked to cancel, which keys are down and whether the eject key was
 * pressed, and offers waits with and without event handling. One KeyWatcher filters the
 * application's events and collects the keys in atomics that the queries read later. It learns of
 * a key only when Qt delivers the event, so its state is as fresh as the last event processing;
 * CancelWaiting does that processing itself. The modifier keys bypass the watcher and are asked of
 * the window system directly.
 */
#include "core/ui/UCarbon.h"

#include "core/threads/EventRecord.h"
#include "core/threads/LXThread.h"
#include "platform/MainLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <atomic>

namespace {

// The key codes of a US keyboard's keys, by the keys they give.
struct KeyCode {
    int key;
    int16_t code;
};
// The codes are bit positions in the 64-bit fDown, so each must stay below 64. Return and Enter
// share code 36 and with it one bit.
constexpr KeyCode kKeyCodes[] = {
    {Qt::Key_A, 0},           {Qt::Key_S, 1},       {Qt::Key_D, 2},
    {Qt::Key_F, 3},           {Qt::Key_H, 4},       {Qt::Key_G, 5},
    {Qt::Key_Z, 6},           {Qt::Key_X, 7},       {Qt::Key_C, 8},
    {Qt::Key_V, 9},           {Qt::Key_B, 11},      {Qt::Key_Q, 12},
    {Qt::Key_W, 13},          {Qt::Key_E, 14},      {Qt::Key_R, 15},
    {Qt::Key_Y, 16},          {Qt::Key_T, 17},      {Qt::Key_1, 18},
    {Qt::Key_2, 19},          {Qt::Key_3, 20},      {Qt::Key_4, 21},
    {Qt::Key_6, 22},          {Qt::Key_5, 23},      {Qt::Key_Equal, 24},
    {Qt::Key_9, 25},          {Qt::Key_7, 26},      {Qt::Key_Minus, 27},
    {Qt::Key_8, 28},          {Qt::Key_0, 29},      {Qt::Key_BracketRight, 30},
    {Qt::Key_O, 31},          {Qt::Key_U, 32},      {Qt::Key_BracketLeft, 33},
    {Qt::Key_I, 34},          {Qt::Key_P, 35},      {Qt::Key_Return, 36},
    {Qt::Key_Enter, 36},      {Qt::Key_L, 37},      {Qt::Key_J, 38},
    {Qt::Key_Apostrophe, 39}, {Qt::Key_K, 40},      {Qt::Key_Semicolon, 41},
    {Qt::Key_Backslash, 42},  {Qt::Key_Comma, 43},  {Qt::Key_Slash, 44},
    {Qt::Key_N, 45},          {Qt::Key_M, 46},      {Qt::Key_Period, 47},
    {Qt::Key_Tab, 48},        {Qt::Key_Space, 49},  {Qt::Key_QuoteLeft, 50},
    {Qt::Key_Backspace, 51},  {Qt::Key_Escape, 53},
};
constexpr int16_t kCommandKeyCode = 55;
constexpr int16_t kShiftKeyCode = 56;
constexpr int16_t kOptionKeyCode = 58;
constexpr int16_t kControlKeyCode = 59;
constexpr int16_t kPeriodKeyCode = 47;

int16_t KeyCodeOf(int key)
{
    for (const KeyCode& entry : kKeyCodes)
        if (entry.key == key)
            return entry.code;
    return -1;
}

// Notes the keys as they pass: Ctrl+period and Escape for AbortInQueue, the keys held down, and the
// presses of the eject key.
class KeyWatcher : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // Keys released while another program has the keyboard are never seen: none counts as down.
        if (event->type() == QEvent::ApplicationDeactivate)
            fDown = 0;
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool press = event->type() == QEvent::KeyPress;
        if (press && (key->key() == Qt::Key_Escape ||
                      (key->key() == Qt::Key_Period && (key->modifiers() & Qt::ControlModifier))))
            fCancelled = true;
        if (press && key->key() == Qt::Key_Eject && !key->isAutoRepeat())
            ++fEjects;
        // Qt can report a held key as repeated releases and presses; skipping those keeps the bit
        // set until the real release. Keys without a code give -1 and are left out.
        if (const int16_t code = KeyCodeOf(key->key()); code >= 0 && !key->isAutoRepeat()) {
            // Key_D has code 2, so its press sets the bit of value 4.
            const uint64_t bit = uint64_t(1) << code;
            if (press)
                fDown |= bit;
            else
                fDown &= ~bit;
        }
        // False lets the event go on to its receiver; the watcher only looks.
        return false;
    }
    std::atomic<bool> fCancelled{false};
    std::atomic<bool> fKept{false};
    std::atomic<uint64_t> fDown{0};
    std::atomic<int32_t> fEjects{0};
};

// Made at the first call and kept for the rest of the run. The filter is installed only in that
// call, so callers check first that an application exists.
KeyWatcher* Watcher()
{
    static KeyWatcher* watcher = [] {
        auto* made = new KeyWatcher;
        if (QCoreApplication::instance())
            QCoreApplication::instance()->installEventFilter(made);
        return made;
    }();
    return watcher;
}

Qt::KeyboardModifiers Modifiers()
{
    return QApplication::instance() ? QApplication::queryKeyboardModifiers() : Qt::NoModifier;
}

}  // namespace

// ---- Events
// ------------------------------------------------------------------------------------------------

namespace {

// Lets the window system's waiting events in, so that the watcher sees the keys among them; only the
// keys still waiting count. A cancel that is kept counts for the next call that does not keep it.
bool CancelWaiting(bool keep)
{
    if (!QCoreApplication::instance() || !platform::IsMainThread())
        return false;
    KeyWatcher* const watcher = Watcher();
    // A key seen in earlier event processing must not count, so the flag is cleared before the
    // waiting events come in.
    watcher->fCancelled = false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const bool seen = watcher->fCancelled.exchange(false);
    if (keep) {
        // After Escape, a keeping call answers true, and so does each further keeping call without
        // a new key; the next call that does not keep answers true once more and clears it.
        watcher->fKept = watcher->fKept || seen;
        return watcher->fKept;
    }
    // The exchange stands first so that the kept cancel is used up even when a new one was seen.
    return watcher->fKept.exchange(false) || seen;
}

}  // namespace

bool UEvents::AbortInQueue()
{
    return CancelWaiting(false);
}

bool UEvents::AbortInQueueNoFlush()
{
    return CancelWaiting(true);
}

bool UEvents::KeyIsDown(int16_t keyCode)
{
    switch (keyCode) {
    case kCommandKeyCode: return CommandKeyIsDown();
    case kShiftKeyCode: return ShiftKeyIsDown();
    case kOptionKeyCode: return OptionKeyIsDown();
    case kControlKeyCode: return ControlKeyIsDown();
    default: break;
    }
    // A shift by 64 or more, or by a negative count, is undefined, hence the range check.
    if (keyCode < 0 || keyCode > 63 || !QCoreApplication::instance())
        return false;
    return (Watcher()->fDown.load() >> keyCode) & 1;
}

bool UEvents::CommandPeriodIsDown()
{
    return KeyIsDown(kCommandKeyCode) && KeyIsDown(kPeriodKeyCode);
}

// The caller keeps lastCount between calls, so several callers can watch independently. Several
// presses since the last call give one true: a lastCount of 2 and a count of 4 answer true and
// store 4.
bool UEjectKey::WasEjectKeyPressed(int32_t& lastCount)
{
    if (!QCoreApplication::instance())
        return false;
    const int32_t count = Watcher()->fEjects.load();
    const bool pressed = count != lastCount;
    lastCount = count;
    return pressed;
}

bool UEvents::CommandKeyIsDown()
{
    // Ctrl plays the part of the command key, and Meta that of the control key in
    // ControlKeyIsDown.
    return Modifiers() & Qt::ControlModifier;
}
bool UEvents::ShiftKeyIsDown()
{
    return Modifiers() & Qt::ShiftModifier;
}
bool UEvents::OptionKeyIsDown()
{
    return Modifiers() & Qt::AltModifier;
}
bool UEvents::ControlKeyIsDown()
{
    return Modifiers() & Qt::MetaModifier;
}

void UEvents::Wait(int32_t ticks)
{
    // Outside this range, whose top is just under an hour at 60 ticks a second, there is no wait
    // at all. The bound also keeps ticks * 1000 within 32 bits; 90 ticks become 1500.
    if (ticks < 1 || ticks > 215999)
        return;
    LXThreadSleep(ticks * 1000 / 60);
}

void UEvents::WaitUntil(uint32_t tick)
{
    // The difference read as signed survives a wrap of the counter: tick 5 at a count of
    // 4294967290 leaves 11 ticks. A tick already past gives a negative rest and no wait.
    const auto rest = static_cast<int32_t>(tick - TickCount());
    if (rest > 0)
        Wait(rest);
}

void UEvents::RunEventLoopFor(double seconds)
{
    QElapsedTimer timer;
    timer.start();
    const auto total = static_cast<qint64>(seconds * 1000);
    // The clock ends the loop, not the number of rounds, and no round asks for more than 50
    // milliseconds.
    while (timer.elapsed() < total)
        platform::WaitForEvents(static_cast<int>(std::min<qint64>(total - timer.elapsed(), 50)));
}
