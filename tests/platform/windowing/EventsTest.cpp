/*
 * Checks how Qt input events become EventRecord values, and how installed handlers, command
 * events, an application-wide filter and the modal loop route them. The conversion tests build Qt
 * events by hand and read the record back. The routing tests send events synchronously through
 * QCoreApplication::sendEvent, then use counters and lists to tell who saw each one and whether Qt
 * still delivered it. Error handler, port and modal sink are shared beyond a single test, so the
 * tests that set them also put them back or clear them.
 */
#include "platform/windowing/Events.h"
#include "platform/windowing/EventHandlers.h"
#include "platform/windowing/Graphics.h"
#include "platform/windowing/ModalAlerts.h"

#include "core/LException.h"
#include "platform/MainLoop.h"
#include "support/MainLoopTurns.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QWheelEvent>
#include <QWidget>
#include <gmock/gmock.h>

namespace {

// Converts a hand-built key event. A missing record fails the expectation but does not stop the
// test, and the caller then compares against a value-initialised record.
EventRecord KeyRecord(QEvent::Type type, int key, Qt::KeyboardModifiers modifiers, const QString& text,
                      bool repeat = false)
{
    const QKeyEvent event(type, key, modifiers, text, repeat);
    const std::optional<EventRecord> record = platform::ToEventRecord(&event);
    EXPECT_TRUE(record.has_value());
    return record.value_or(EventRecord{});
}

}  // namespace

TEST(Events, KeysBecomeRecordsWithTheCharacterTypedWithoutCommand)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        uint8_t character;
        uint16_t modifierBits;
        bool cancels;
    };
    // Qt's Control, Alt and Meta are expected as cmdKey, optionKey and controlKey. For Control+A
    // the text is the control character 1, so the expected 'a' has to come from the key, and Shift
    // turns it into 'A'. Command-period and plain Escape cancel, while a period alone does not.
    const Case cases[] = {
        {Qt::Key_Period, Qt::ControlModifier, QString(), '.', cmdKey, true},
        {Qt::Key_Period, Qt::NoModifier, ".", '.', 0, false},
        {Qt::Key_Escape, Qt::NoModifier, QString("\x1b"), kEscapeCharCode, 0, true},
        {Qt::Key_A, Qt::ControlModifier, QString("\x01"), 'a', cmdKey, false},
        {Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, QString("\x01"), 'A', cmdKey | shiftKey, false},
        {Qt::Key_Z, Qt::AltModifier, "z", 'z', optionKey, false},
        {Qt::Key_Return, Qt::NoModifier, "\r", kReturnCharCode, 0, false},
        {Qt::Key_Left, Qt::MetaModifier, QString(), kLeftArrowCharCode, controlKey, false},
        {Qt::Key_E, Qt::NoModifier, QString::fromUtf8("é"), 0xE9, 0, false},
    };
    for (const Case& c : cases) {
        const EventRecord record = KeyRecord(QEvent::KeyPress, c.key, c.modifiers, c.text);
        SCOPED_TRACE(c.key);
        EXPECT_EQ(keyDown, record.what);
        EXPECT_EQ(c.character, record.message & charCodeMask);
        // The mask limits the comparison to the four keyboard modifiers, so other bits such as
        // btnState cannot affect it.
        EXPECT_EQ(c.modifierBits, record.modifiers & (cmdKey | shiftKey | optionKey | controlKey));
        EXPECT_EQ(c.cancels, IsCancelEvent(&record));
    }
    EXPECT_EQ(autoKey, KeyRecord(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b", true).what);
    // Releasing Escape must not count as a second cancel after its press, though the record still
    // carries the key code in the byte above the character.
    const EventRecord up = KeyRecord(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, "\x1b");
    EXPECT_EQ(keyUp, up.what);
    EXPECT_FALSE(IsCancelEvent(&up));
    EXPECT_EQ(kEscapeKeyCode, (up.message & keyCodeMask) >> 8);
    // A character beyond one byte keeps its text beside the record.
    const QKeyEvent euro(QEvent::KeyPress, Qt::Key_E, Qt::AltModifier, QString::fromUtf8("€"));
    EXPECT_EQ(QString::fromUtf8("€"), platform::ToKeyText(&euro));
}

TEST(Events, MouseAndWheelKeepThePlaceAndButtons)
{
    // The local and global positions differ on purpose: the record must take the global one. Point
    // lists the vertical value first, so x 120, y 70 is expected as {70, 120}.
    const QMouseEvent press(QEvent::MouseButtonPress, QPointF(3, 4), QPointF(3, 4), QPointF(120, 70),
                            Qt::LeftButton, Qt::LeftButton, Qt::ShiftModifier);
    const std::optional<EventRecord> down = platform::ToEventRecord(&press);
    ASSERT_TRUE(down);
    EXPECT_EQ(mouseDown, down->what);
    EXPECT_EQ((Point{70, 120}), down->where);
    EXPECT_EQ(shiftKey, down->modifiers);  // a button is held: no btnState
    // The buttons argument is the state after the release, so NoButton here means btnState is set.
    // Coordinates have to fit 16 bits: x 40000 is pinned to 32767, while y -5 fits and stays.
    const QMouseEvent release(QEvent::MouseButtonRelease, QPointF(3, 4), QPointF(3, 4), QPointF(40000, -5),
                              Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    const std::optional<EventRecord> up = platform::ToEventRecord(&release);
    ASSERT_TRUE(up);
    EXPECT_EQ(mouseUp, up->what);
    EXPECT_EQ((Point{-5, 32767}), up->where);
    EXPECT_EQ(btnState, up->modifiers);

    // An angle delta of -240 is two steps of 120, and the sign flips, giving 2.0 lines. A wheel
    // event yields a WheelTurn and no EventRecord.
    const QWheelEvent wheel(QPointF(1, 1), QPointF(10, 20), QPoint(), QPoint(0, -240), Qt::NoButton,
                            Qt::NoModifier, Qt::NoScrollPhase, false);
    const std::optional<platform::WheelTurn> turn = platform::ToWheelTurn(&wheel);
    ASSERT_TRUE(turn);
    EXPECT_DOUBLE_EQ(2.0, turn->lines);
    EXPECT_FALSE(platform::ToEventRecord(&wheel));
    const QEvent other(QEvent::Enter);
    EXPECT_FALSE(platform::ToEventRecord(&other));
}

namespace {

// Target for member-function handlers. It logs each event kind, and its noErr answer marks the
// event as handled, which keeps it from the widget.
class Owner {
public:
    std::vector<uint32_t> seen;
    OSStatus answer = noErr;
    OSStatus Handle(EventHandlerCallRef, EventRef event)
    {
        seen.push_back(event->eventKind);
        return answer;
    }
};

// Counts the key presses that get past the handlers to normal Qt delivery, so an unchanged count
// means an event was swallowed.
class CountingWidget : public QWidget {
public:
    int keys = 0;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        ++keys;
        event->accept();
    }
};

}  // namespace

TEST(Events, HandlersSeeTheirTargetsEventsNewestFirstAndCanPassThemOn)
{
    // Declared before the handlers, so it is destroyed after them and they never outlive their
    // target in this test.
    CountingWidget window;
    Owner owner;
    std::vector<std::string> order;
    const EventTypeSpec keyDownType{kEventClassKeyboard, kEventRawKeyDown};
    LEventHandlerFunctor older(&window, 1, &keyDownType, [&](EventHandlerCallRef, EventRef) {
        order.push_back("older");
        return eventNotHandledErr;
    });
    // Installed later, so it runs first. It reaches the older handler through CallNextEventHandler
    // and returns that handler's result as its own.
    LEventHandlerFunctor newer(&window, 1, &keyDownType, [&](EventHandlerCallRef call, EventRef event) {
        order.push_back("newer");
        return CallNextEventHandler(call, event);
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_THAT(order, testing::ElementsAre("newer", "older"));
    EXPECT_EQ(1, window.keys);  // nobody handled it: Qt delivered it

    TEventHandler<Owner> member(&window, kEventClassKeyboard, kEventRawKeyDown, &owner, &Owner::Handle);
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_THAT(owner.seen, testing::ElementsAre(kEventRawKeyDown));
    EXPECT_EQ(1, window.keys);  // handled: swallowed
    EXPECT_EQ(noErr, member.AddOneType(kEventClassKeyboard, kEventRawKeyUp));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(&window, &release);
    EXPECT_THAT(owner.seen, testing::ElementsAre(kEventRawKeyDown, kEventRawKeyUp));

    // A handler that removes the one after it: that one is passed over.
    auto victim =
        std::make_unique<LEventHandlerFunctor>(&window, 1, &keyDownType, [&](EventHandlerCallRef, EventRef) {
            order.push_back("victim");
            return noErr;
        });
    // The chain is now remover, victim, member, newer, older. Remover destroys victim in the
    // middle of the dispatch, so the call to the next handler must go on to member without
    // touching the freed one.
    LEventHandlerFunctor remover(&window, 1, &keyDownType, [&](EventHandlerCallRef call, EventRef event) {
        victim.reset();
        return CallNextEventHandler(call, event);
    });
    order.clear();
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_TRUE(order.empty());  // the member handler after it took the event
    EXPECT_THAT(owner.seen, testing::ElementsAre(kEventRawKeyDown, kEventRawKeyUp, kEventRawKeyDown));
    // Takes remover out before the next press, leaving member, newer and older installed.
    remover.Remove();

    member.Remove();
    member.Remove();  // harmless
    EXPECT_EQ(-5600, member.AddOneType(kEventClassKeyboard, kEventRawKeyUp));
    // Installing succeeds without an object or method bound. The press then passes through
    // unhandled and the widget's count goes from 1 to 2.
    TEventHandler<Owner> unbound;
    EXPECT_EQ(noErr, unbound.Install(&window, kEventClassKeyboard, kEventRawKeyDown));
    QCoreApplication::sendEvent(&window, &press);
    EXPECT_EQ(2, window.keys);  // no object: not handled
}

TEST(Events, CommandsGoUpFromTheButtonAndFailuresBecomeCodes)
{
    // Static storage keeps the integer alive after the test, because a Qt application object holds
    // its argc by reference.
    static int argc = 0;
    platform::InitializeMainLoop(argc, nullptr);
    std::vector<std::exception_ptr> reported;
    const platform::LoopErrorHandler previous =
        platform::SetLoopErrorHandler([&](std::exception_ptr error) { reported.push_back(error); });
    // Allocated on the heap because the test deletes the window before the handler goes. The
    // button is its child and is deleted with it.
    auto* window = new QWidget;
    auto* button = new QPushButton("Go", window);
    SetControlCommand(button, kHICommandOther);
    uint32_t got = 0;
    const EventTypeSpec commandType{kEventClassCommand, kEventCommandProcess};
    // Installed on the window only, so a command sent from the button gets here by climbing to the
    // parent. The command ID selects the outcome: success, an LException with a code, or a foreign
    // exception.
    LEventHandlerFunctor handler(window, 1, &commandType,
                                 [&](EventHandlerCallRef, EventRef event) -> OSStatus {
                                     got = event->command.commandID;
                                     if (got == 'fail')
                                         throw LException(-36);
                                     if (got == 'oops')
                                         throw std::runtime_error("not ours");
                                     return noErr;
                                 });
    button->click();
    EXPECT_EQ(kHICommandOther, got);
    // An LException's code becomes the sender's result. Any other exception has no such code, so
    // the 'oops' call returns noErr and the failure shows only in the reported list.
    EXPECT_EQ(-36, SendCommandEvent(button, 'fail'));
    EXPECT_EQ(noErr, SendCommandEvent(button, 'oops'));
    EXPECT_EQ(eventNotHandledErr, SendCommandEvent(nullptr, kHICommandOK));
    ASSERT_TRUE(TurnsUntil([&] { return reported.size() >= 2; }));
    // Keeps the loop running a little longer so that a duplicate report would have time to arrive
    // before the exact count is checked.
    platform::ProcessPendingEvents(50);
    EXPECT_EQ(2u, reported.size());  // each failure reaches the loop's handler once
    // A target that goes first leaves its handler uninstalled, not dangling.
    delete window;
    EXPECT_FALSE(handler.IsInstalled());
    // The installed lambda refers to the local list, so it must be replaced before that list goes
    // out of scope.
    platform::SetLoopErrorHandler(previous);
}

TEST(Events, TheApplicationFilterSeesEventsAndSurvivesFailures)
{
    std::vector<QEvent::Type> seen;
    QWidget widget;
    {
        // The hook works only while this scope lasts. The first press is recorded and swallowed;
        // the second is recorded and then throws, which must not escape sendEvent. The third, sent
        // after the scope, leaves the count at 2.
        const platform::EventFilterHook hook([&](QObject* target, QEvent* event) {
            if (target == &widget && event->type() == QEvent::KeyPress) {
                seen.push_back(event->type());
                if (seen.size() == 2)
                    throw LException(-1);
                return true;
            }
            return false;
        });
        QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(&widget, &press);
        QCoreApplication::sendEvent(&widget, &press);
    }
    QKeyEvent press(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
    QCoreApplication::sendEvent(&widget, &press);
    EXPECT_EQ(2u, seen.size());
    platform::ProcessPendingEvents(20);
}

namespace {

// Logs what the modal loop passes on and notes the current port at each dispatch, then clears it
// to check that the caller restores it.
class Sink : public IModalEventSink {
public:
    std::vector<uint16_t> dispatched;
    int prepared = 0;
    QPainter* portSeen = nullptr;
    void DispatchEvent(EventRecord& event) override
    {
        dispatched.push_back(event.what);
        portSeen = GetPort();
        SetPort(nullptr);  // a handler that leaves another port current
    }
    void PrepareDrawing() override { ++prepared; }
};

}  // namespace

TEST(Events, AModalLoopPassesOnAllButMouseAndKeyEvents)
{
    Sink sink;
    IModalEventSink* previous = SetModalEventSink(&sink);
    QImage image(2, 2, QImage::Format_RGB32);
    QPainter painter(&image);
    SetPort(&painter);
    for (const uint16_t what : {mouseDown, mouseUp, keyDown, keyUp, autoKey, updateEvt, activateEvt, osEvt,
                                kHighLevelEvent, kNullEvent}) {
        EventRecord event;
        event.what = what;
        UModalAlerts::ProcessModalEvent(event);
    }
    EXPECT_THAT(sink.dispatched,
                testing::ElementsAre(updateEvt, activateEvt, osEvt, kHighLevelEvent, kNullEvent));
    // Drawing is prepared for all ten events, including the five mouse and key events that are not
    // dispatched.
    EXPECT_EQ(10, sink.prepared);
    // portSeen holds the port from the last dispatch. Earlier dispatches had cleared it, so
    // finding the painter here shows it was restored between events.
    EXPECT_EQ(&painter, sink.portSeen);
    EXPECT_EQ(&painter, GetPort());
    // The painter and the sink are locals, so both global settings must let go of them before the
    // test returns.
    SetPort(nullptr);
    SetModalEventSink(previous);
}
