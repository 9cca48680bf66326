// The burn-progress view's buttons: where they are, how they look and what a press does.
#include "CompositionFixture.h"

#include <gmock/gmock.h>

namespace {

// Tests the progress view's buttons through mouse events sent straight to its widget. MapX is
// checked by itself; the other tests share a fixture that nests the view in a command sink and
// gives it a pause switch backed by a plain flag. A click can therefore show up in the sink's
// commands, the flag, the URL opener or the look keys of the composition. The switch and the
// opener are shared beyond one view, so the fixture clears them after each test.
TEST(ZivaProgressView, CompositionXValuesMapOntoTheScaleWidth)
{
    struct Case {
        double value;
        float width;
        int32_t x;
    };
    // A positive value counts from the middle: 0.5 at width 400 gives 200 + 0.5 * 200 = 300. Zero
    // and negative values count from the left edge by their size, so -0.25 gives 0.25 * 200 = 50
    // and -1.0 gives 200. The fraction is dropped: 0.333 at width 301 gives about 200.6 and is
    // expected as 200.
    for (const Case& mapping :
         {Case{0.5, 400, 300}, Case{0.75, 400, 350}, Case{1.0, 400, 400}, Case{-0.25, 400, 50},
          Case{0.0, 400, 0}, Case{-1.0, 400, 200}, Case{0.333, 301, 200}})
        EXPECT_EQ(TZivaProgressView::MapX(mapping.value, mapping.width), mapping.x) << mapping.value;
}

class ProgressViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        window.resize(480, 200);
        const TRect sinkFrame(0, 0, 480, 200);
        sink = CreateTViewPlus<CommandSink>(&sinkFrame, &window);
        const TRect frame(0, 0, 480, 190);
        // The view sits inside the sink, so a command it sends travels up to the sink and is
        // recorded there.
        view = CreateTViewPlus<TZivaProgressView>(&frame, sink->GetView());
        window.show();
        LoadProgressComposition(view);
        // The switch goes in before InitializeButtons, which leaves the pause button inactive when
        // there is none. The captions are set earlier still, since they need a loaded composition.
        UEncoderPauseSwitch::Install({[this] { return paused; }, [this](bool to) { paused = to; }});
        view->InitializeButtons(480);
    }
    void TearDown() override
    {
        // The installed functions hold a pointer to this fixture, and the opener of the turbo test
        // refers to a local vector, so neither may stay behind for the next test.
        UEncoderPauseSwitch::Install({});
        TZivaProgressView::SetURLOpener({});
    }
    // Reads back the look that the view itself wrote to the composition's input, so it tells what
    // the button will be drawn as.
    double Look(const char* key)
    {
        TCFNumber look;
        view->GetNumberValueForInputKey(TCFString(key), &look);
        return NumberValue(look);
    }
    QString PauseCaption()
    {
        TCFString caption;
        view->GetStringValueForInputKey(TCFString("pause_Caption"), &caption);
        return caption.Ref();
    }
    static QPoint Centre(const Rect& rect)
    {
        return QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
    }
    // Both events are delivered before this returns, so a test can check the outcome at once
    // without running the event loop.
    void Click(QPoint where)
    {
        SendMouse(view->GetView(), QEvent::MouseButtonPress, where);
        SendMouse(view->GetView(), QEvent::MouseButtonRelease, where);
    }

    QWidget window;
    CommandSink* sink = nullptr;
    TZivaProgressView* view = nullptr;
    // Stands for the encoder's state: the installed switch reads and writes it, and a test may set
    // it directly.
    bool paused = false;
};

TEST_F(ProgressViewTest, ButtonsStandWhereTheCompositionDrewThem)
{
    const Rect cancel = view->CancelRect();
    const Rect pause = view->PauseRect();
    EXPECT_EQ(cancel.top, 102);
    EXPECT_EQ(cancel.bottom, 125);
    EXPECT_EQ(cancel.right, 480 - 16);
    EXPECT_GT(cancel.right - cancel.left, 40);
    EXPECT_LT(pause.right, cancel.left);
    // Half of the 480 width is 240, so both buttons stand in the right half, with pause to the
    // left of cancel.
    EXPECT_GT(pause.left, 240);
    // The drawn face is where the view hit-tests it: the button's colour differs from the card's.
    const QImage frame = *view->GetImage().Get();
    // Row 104 lies just inside the button, whose top is 102, and row 95 lies just above it.
    EXPECT_NE(frame.pixelColor(Centre(cancel).x(), 104), frame.pixelColor(Centre(cancel).x(), 95));
    EXPECT_EQ(view->HitTest(CGPoint{float(Centre(cancel).x()), 110}), TZivaProgressView::kButtonPart);
    EXPECT_EQ(view->HitTest(CGPoint{float(Centre(pause).x()), 110}), TZivaProgressView::kButtonPart);
    EXPECT_EQ(view->HitTest(CGPoint{100, 110}), 0);
    // Row 130 is below the bottom edge at 125, so the column of the button alone is not enough for
    // a hit.
    EXPECT_EQ(view->HitTest(CGPoint{float(Centre(cancel).x()), 130}), 0);
}

TEST_F(ProgressViewTest, CancelSendsItsCommandOnceAndAPressDraggedOutSendsNothing)
{
    const QPoint cancel = Centre(view->CancelRect());
    SendMouse(view->GetView(), QEvent::MouseButtonPress, cancel);
    EXPECT_EQ(Look("buttonState"), TZivaProgressView::kLookPressed);
    SendMouse(view->GetView(), QEvent::MouseMove, QPoint(cancel.x(), 20));
    // Leaving the button with the mouse still held takes back the pressed look, and the release
    // outside then counts for nothing.
    EXPECT_EQ(Look("buttonState"), TZivaProgressView::kLookNormal);
    SendMouse(view->GetView(), QEvent::MouseButtonRelease, QPoint(cancel.x(), 20));
    EXPECT_TRUE(sink->commands.empty());
    EXPECT_FALSE(view->IsAbortPressed());

    Click(cancel);
    EXPECT_THAT(sink->commands, testing::ElementsAre(TZivaProgressView::kCancelBurnCommand));
    EXPECT_TRUE(view->IsAbortPressed());
    // One accepted cancel makes both buttons inactive, which keeps a second click from sending the
    // command again.
    EXPECT_EQ(Look("buttonState"), TZivaProgressView::kLookInactive);
    EXPECT_EQ(Look("pause_buttonState"), TZivaProgressView::kLookInactive);
    // The burn went on: the next pass over the button makes both usable again.
    EXPECT_EQ(view->HitTest(CGPoint{float(cancel.x()), float(cancel.y())}), 0);
    // HitTest is not a plain query: after a cancel it answers 0 even over the button, and that
    // same call clears the abort state and restores the looks. The inactive looks therefore have
    // to be read before it.
    EXPECT_FALSE(view->IsAbortPressed());
    EXPECT_EQ(Look("buttonState"), TZivaProgressView::kLookNormal);
}

TEST_F(ProgressViewTest, PauseClickedTwicePausesThenResumes)
{
    // The texts come from the same table and keys that the fixture loads, so the test does not
    // depend on their wording.
    const QString pauseText =
        TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kPauseText).Ref();
    const QString resumeText =
        TCFString(TZivaProgressView::kProgressStrings, TZivaProgressView::kResumeText).Ref();
    Click(Centre(view->PauseRect()));
    EXPECT_TRUE(paused);
    EXPECT_EQ(PauseCaption(), resumeText);
    Click(Centre(view->PauseRect()));
    EXPECT_FALSE(paused);
    EXPECT_EQ(PauseCaption(), pauseText);
    // Pausing goes through the switch alone and sends no command to the container.
    EXPECT_TRUE(sink->commands.empty());
    // A fresh display starts unpaused.
    paused = true;
    // The flag was set behind the view's back, so only InitializeButtons writing through the
    // switch can clear it.
    view->InitializeButtons(480);
    EXPECT_FALSE(paused);
}

TEST_F(ProgressViewTest, DeactivatedButtonsTakeNoClicks)
{
    view->DeactivatePauseEncodeButton();
    EXPECT_EQ(view->HitTest(CGPoint{float(Centre(view->PauseRect()).x()), 110}), 0);
    Click(Centre(view->PauseRect()));
    EXPECT_FALSE(paused);
    view->DeactivateCancelZivaButton();
    EXPECT_EQ(Look("buttonState"), TZivaProgressView::kLookInactive);
    // Unlike the inactive state after a cancel click, this one is not lifted by the next HitTest.
    EXPECT_EQ(view->HitTest(CGPoint{float(Centre(view->CancelRect()).x()), 110}), 0);
    Click(Centre(view->CancelRect()));
    EXPECT_TRUE(sink->commands.empty());
    // A click beside it does not make it look usable again.
    Click(QPoint(100, 110));
    EXPECT_EQ(Look("buttonState"), TZivaProgressView::kLookInactive);
    // Without an encoder switch the pause button is inactive too, and looks it.
    UEncoderPauseSwitch::Install({});
    EXPECT_TRUE(view->IsPauseDeactivated());
    view->InitializeButtons(480);
    EXPECT_EQ(Look("pause_buttonState"), TZivaProgressView::kLookInactive);
}

TEST_F(ProgressViewTest, TurboOpensItsPageOnlyWhenItIsAvailable)
{
    std::vector<QString> opened;
    TZivaProgressView::SetURLOpener([&](const TCFString& url) { opened.push_back(url.Ref()); });
    view->SetNumberValueForInputKey(TCFNumber(1), TCFString("Turbo"));
    // The Turbo input is set first, and the button's place is read only after InitializeButtons
    // has run.
    view->InitializeButtons(480);
    const Rect turbo = view->TurboRect();
    EXPECT_EQ(turbo.top, 157);
    EXPECT_GT(turbo.right, turbo.left + 40);
    Click(Centre(turbo));
    // The button already has a place here, so it is the missing availability that swallows the
    // click. Once available it works at the same place, with no second InitializeButtons.
    EXPECT_TRUE(opened.empty());
    view->SetTurboAvailable(true);
    EXPECT_EQ(view->HitTest(CGPoint{float(Centre(turbo).x()), 165}), TZivaProgressView::kButtonPart);
    Click(Centre(turbo));
    // Stops the test if nothing was opened, since the next line reads the first element.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(opened[0].startsWith(QStringLiteral("https://")));
}

}  // namespace
