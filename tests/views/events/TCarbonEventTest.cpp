/*
 * Checks the event wrapper and the dispatch of events through handlers installed on a QWidget. The
 * first tests cover shared ownership of the event data and typed access to its parameters. The
 * others install Recorder handlers, send an event to the view and read from a shared log which
 * handlers ran and in what order. A handler either answers or passes the event down the chain, and
 * the result decides whether standard handling or the superview gets its turn.
 */
#include "views/events/TCarbonEvent.h"
#include "core/LException.h"
#include "views/events/ViewEventTarget.h"

#include <QWidget>
#include <gmock/gmock.h>

namespace {

using views::HICallRef;

TEST(TCarbonEvent, AWrapperSharesTheEventAndKeepsItAlive)
{
    std::weak_ptr<EventData> watched;
    {
        std::unique_ptr<TCarbonEvent> wrapper;
        {
            TCarbonEvent original(ev::kClassControl, ev::kControlDraw);
            watched = original.Ref();
            // The second wrapper takes the same data and makes no copy. It is declared outside the
            // inner scope so that it outlives the original.
            wrapper = std::make_unique<TCarbonEvent>(original.Ref());
        }
        EXPECT_FALSE(watched.expired());
    }
    // The wrapper was the last holder; a stray reference kept elsewhere would show here.
    EXPECT_TRUE(watched.expired());
}

TEST(TCarbonEvent, ParametersAreTypedAndSized)
{
    TCarbonEvent event(ev::kClassCommand, kEventCommandProcess);
    event.SetParameter(ev::kParamDirectObject, ev::kTypeHICommand, HICommandExtended{2, 'abcd', {}, {}, 0});
    uint32_t size = 0;
    EXPECT_EQ(event.GetParameterSize(ev::kParamDirectObject, &size), noErr);
    EXPECT_EQ(size, 14u);
    HICommandExtended command;
    EXPECT_EQ(event.GetParameter(ev::kParamDirectObject, command), noErr);
    EXPECT_EQ(command.commandID, uint32_t('abcd'));
    CGPoint point;
    // A parameter that exists under another type gives a different error from one that was never
    // set, so a caller can tell the two apart.
    EXPECT_EQ(event.GetParameter(ev::kParamDirectObject, point), ev::kParameterTypeMismatch);
    EXPECT_EQ(event.GetParameter(ev::kParamMouseLocation, point), ev::kParameterNotFound);

    event.SetParameter<TRect>(ev::kParamCurrentBounds, TRect(1, 2, 3, 4));
    EXPECT_EQ(event.GetParameterSize(ev::kParamCurrentBounds, &size), noErr);
    EXPECT_EQ(size, 16u);
    EXPECT_EQ(event.GetParameter<TRect>(ev::kParamCurrentBounds), TRect(1, 2, 3, 4));
    // This form returns the value and has no room for an error. Where zero is a valid value, use
    // the form that returns a status.
    EXPECT_EQ(event.GetParameter<uint32_t>(ev::kParamAttributes), 0u);  // missing reads as zero
    // No event type is mapped to double, and asking for one throws instead of guessing.
    EXPECT_THROW(TCarbonEvent::EventDataType<double>(), InvalidEventParameterType);
}

// Records the order handlers run in.
class Recorder : public views::ViewEventHandler {
public:
    Recorder(std::vector<int>& log, int id, OSStatus answer, bool passOn)
        : fLog(log), fId(id), fAnswer(answer), fPassOn(passOn)
    {
    }

protected:
    OSStatus HandleEvent(HICallRef call, TCarbonEvent& event) override
    {
        // Logged on entry, before passing on, so the log gives the order in which handlers were
        // reached and not the order in which they finished.
        fLog.push_back(fId);
        // Passing on comes first: fAnswer is then ignored and the rest of the chain supplies the
        // result.
        if (fPassOn)
            return views::CallNextEventHandler(call, event);
        // An answer of 1 is a signal to throw and is never returned.
        if (fAnswer == 1)
            throw LException(0);
        return fAnswer;
    }

private:
    // Held by reference, so the log must outlive the recorder. The tests declare the log first for
    // that reason.
    std::vector<int>& fLog;
    int fId = 0;
    OSStatus fAnswer = noErr;
    bool fPassOn = false;
};

TEST(ViewEventTarget, TheNewestHandlerRunsFirstAndHandsOn)
{
    QWidget view;
    std::vector<int> log;
    Recorder older(log, 1, noErr, false), newer(log, 2, noErr, true);
    older.Install(&view, {{ev::kClassControl, ev::kControlHit}});
    newer.Install(&view, {{ev::kClassControl, ev::kControlHit}});
    TCarbonEvent hit(ev::kClassControl, ev::kControlHit);
    // The newer handler's result is what the older one answered.
    EXPECT_EQ(views::SendEventToEventTarget(hit, &view), noErr);
    EXPECT_THAT(log, testing::ElementsAre(2, 1));
}

TEST(ViewEventTarget, AnExceptionIsNeverSuccess)
{
    QWidget view;
    std::vector<int> log;
    // The exception carries code 0, which equals noErr. A dispatcher that returned the code as it
    // stands would report success.
    Recorder thrower(log, 1, 1, false);
    thrower.Install(&view, {{ev::kClassControl, ev::kControlHit}});
    TCarbonEvent hit(ev::kClassControl, ev::kControlHit);
    EXPECT_EQ(views::SendEventToEventTarget(hit, &view), eventNotHandledErr);
}

TEST(ViewEventTarget, StandardHandlingRunsOnlyWhenTheChainLetsIt)
{
    QWidget view;
    std::vector<int> log;
    int standard = 0;
    // Nothing is installed below this handler, so passing on reaches the end of the chain
    // unhandled and the standard action runs.
    Recorder passer(log, 1, noErr, true);
    passer.Install(&view, {{ev::kClassText, ev::kTextUnicodeForKeyEvent}});
    TCarbonEvent key(ev::kClassText, ev::kTextUnicodeForKeyEvent);
    views::SendEventWithStandardHandling(key, &view, [&] { ++standard; });
    EXPECT_EQ(standard, 1);
    // Installed later, so it runs first. It answers noErr without passing on, and the standard
    // action stays at one run.
    Recorder keeper(log, 2, noErr, false);
    keeper.Install(&view, {{ev::kClassText, ev::kTextUnicodeForKeyEvent}});
    views::SendEventWithStandardHandling(key, &view, [&] { ++standard; });
    EXPECT_EQ(standard, 1);
}

TEST(ViewEventTarget, CommandsClimbToTheSuperviewUnlessToldNotTo)
{
    QWidget window;
    auto* child = new QWidget(&window);
    std::vector<int> log;
    Recorder top(log, 1, noErr, false);
    top.Install(&window, {{ev::kClassCommand, kEventCommandProcess}});
    TCarbonEvent command(ev::kClassCommand, kEventCommandProcess);
    // The child has no handler of its own, so without climbing the command stays unhandled.
    EXPECT_EQ(views::SendEventToEventTarget(command, child, views::kEventTargetDontPropagate),
              eventNotHandledErr);
    EXPECT_EQ(views::SendEventToEventTarget(command, child), noErr);
    // A single entry also proves that the first send did not reach the window.
    EXPECT_THAT(log, testing::ElementsAre(1));
}

}  // namespace
