/*
 * Drives ProbeView, a TViewPlus that records the calls reaching it, and compares its records and
 * the returned statuses with what each event should cause. Events come in two ways: Send hands a
 * Carbon event straight to the view, while the mouse, key and drag tests give Qt events to its
 * widget and rely on their translation. The drag, typing and tracking tests switch on the matching
 * interface with ActivateInterface before sending anything. Probes are raw pointers owned through
 * their window, so they are good only while that window lives. Some state is static, namely
 * sFailWith and the count behind DragEnteredViews, and has to be back at 0 for the tests that
 * follow.
 */
#include "views/hiview/TViewPlus.h"

#include "support/ErrorOf.h"
#include "views/hiview/TViewRegistrar.h"

#include "platform/windowing/MenuUtils.h"

#include <QDir>
#include <QEnterEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <gmock/gmock.h>

#include <fstream>

namespace {

// Being constexpr, it can build kControlKind below at compile time.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// A view with one part over its left half that records what reaches it.
class ProbeView : public TViewPlus {
public:
    static constexpr const char* kClassID = "com.quilvar.test.ProbeView";
    static constexpr ControlKind kControlKind{Sig("Test"), Sig("Prob")};
    static constexpr bool kDragFlag = true;
    // Static because it has to be set before there is an object. A test that sets it must put it
    // back to 0, or each later probe fails to construct as well.
    static inline int32_t sFailWith = 0;

    ProbeView(QWidget* view, bool dragAndDrop) : TViewPlus(view, dragAndDrop)
    {
        // Throws when the base class is already built, so creation has to undo a half-made view.
        if (sFailWith != 0)
            LException::Throw(sFailWith);
    }
    // With the frame MakeProbe gives, 100 wide, x below 50 is part 1 and the rest is 0, no part.
    int16_t HitTest(const CGPoint& where) override { return where.x < Bounds().Width() / 2 ? 1 : 0; }
    OSStatus ControlHit(int16_t part, uint32_t) override
    {
        hits.push_back(part);
        return noErr;
    }
    void Draw(const QRegion&, CGContext*) override
    {
        if (throwInDraw)
            LException::Throw(kErrParam);
    }
    OSStatus SetFocusPart(int16_t part, bool, int16_t* outPart) override
    {
        focusCalls.push_back(part);
        *outPart = part;
        return noErr;
    }
    OSStatus TextInput(TCarbonEvent& event) override
    {
        EventParamValue text;
        event.GetParameter(ev::kParamText, ev::kTypeText, text);
        typed += std::get<TCFString>(text).Ref();
        return noErr;
    }
    // Counts the click without claiming it, so the caller still gets eventNotHandledErr.
    OSStatus InterceptSubviewClick(views::HICallRef, TCarbonEvent&) override
    {
        ++intercepted;
        return eventNotHandledErr;
    }
    QMenu* CopyContextualMenu(CGPoint) override
    {
        // Made without a parent, so Qt does not delete it along with some other object.
        auto* menu = new QMenu;
        SetActionCommand(menu->addAction(QStringLiteral("One")), 1);
        SetActionCommand(menu->addAction(QStringLiteral("Two")), 2);
        return menu;
    }
    // Permits a single command. At its initial 0 both items of the menu above are refused, as they
    // carry 1 and 2.
    bool ValidateHICommand(const HICommandExtended& command) override { return allowed == command.commandID; }
    void HandleMouseEntered(views::HICallRef, TCarbonEvent&, void*) override { ++entered; }
    void HandleMouseExited(views::HICallRef, TCarbonEvent&, void*) override { ++exited; }

    std::vector<int16_t> hits;
    std::vector<int16_t> focusCalls;
    bool throwInDraw = false;
    int intercepted = 0;
    uint32_t allowed = 0;
    int entered = 0;
    int exited = 0;
    QString typed;
};

// Gives a probe in a frame of 100 by 40 at the window's corner. Releasing the creation reference
// leaves the window as the lasting owner, so the returned pointer must not be used after the
// window is gone.
ProbeView* MakeProbe(QWidget* window)
{
    const TRect frame(0, 0, 100, 40);
    CHIView view = CreateTView<ProbeView>(&frame, window);
    view.Release();
    return GetTViewFromControl<ProbeView>(view, true);
}

// The status of a data request that asks for the wrong type.
OSStatus MismatchOf(const CHIView& view, uint32_t tag, ControlDataValue asked)
{
    // The request writes into its value argument, which is why asked is a copy: callers pass
    // temporaries.
    OSStatus status = noErr;
    view.GetData(tag, 0, asked, &status);
    return status;
}

OSStatus Send(QWidget* view, TCarbonEvent& event)
{
    // Without propagation the event stops at this view, so the status is the view's own answer and
    // not that of a handler further up.
    return views::SendEventToEventTarget(event, view, views::kEventTargetDontPropagate);
}

TEST(TViewRegistrar, RegistersOnceAndReportsTheTableKind)
{
    QWidget window;
    const int before = TObject::RegistrationCount();
    ProbeView* first = MakeProbe(&window);
    MakeProbe(&window);
    // An earlier test in the same process may already have registered the class, so the difference
    // is 0 or 1. Two probes must never make it 2.
    EXPECT_LE(TObject::RegistrationCount() - before, 1);
    EXPECT_EQ(first->GetCHIView().GetControlKind(), ProbeView::kControlKind);
    ControlDataValue kind = ControlKind{};
    first->GetCHIView().GetData(cd::kKind, 0, kind);
    EXPECT_EQ(std::get<ControlKind>(kind), ProbeView::kControlKind);
    EXPECT_EQ(MismatchOf(first->GetCHIView(), cd::kKind, int32_t(0)), cd::kErrDataSizeMismatch);
}

TEST(TViewRegistrar, FindsObjectsByClassAndRefusesOthers)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    const CHIView view = probe->GetCHIView();
    // Asking for a base class finds the same object. For a class the object does not belong to,
    // false gives a null pointer and true throws.
    EXPECT_EQ(GetTViewFromControl<TViewPlus>(view, true), probe);
    EXPECT_EQ(GetTViewFromControl<TContainerView>(view, false), nullptr);
    EXPECT_EQ(ErrorOf([&] { GetTViewFromControl<TContainerView>(view, true); }), kErrNilPointer);
    QWidget plain;
    // A plain widget has no view object to ask for, and that is told apart from an object of the
    // wrong class by a different error.
    EXPECT_EQ(ErrorOf([&] { GetTViewFromControl<TViewPlus>(CHIView(&plain), true); }),
              cd::kErrDataNotSupported);
    // The static_cast hides the probe's class from the compiler, so the refusal has to come from a
    // check of the real type at run time.
    EXPECT_EQ(ErrorOf([&] { TDebugCast<TContainerView>(static_cast<TViewPlus*>(probe)); }), kErrNilPointer);
}

TEST(TViewRegistrar, AFailingConstructorFailsTheCreationAndLeavesNothing)
{
    ProbeView::sFailWith = kErrNotEnoughMemory;
    QWidget* view = nullptr;
    // This form of CreateTView returns the constructor's error as a status instead of throwing,
    // and leaves the output pointer null.
    EXPECT_EQ(CreateTView<ProbeView>(&view, nullptr, nullptr), kErrNotEnoughMemory);
    EXPECT_EQ(view, nullptr);
    ProbeView::sFailWith = 0;
    // With neither frame nor window the view is still created, just with no superview and no
    // owner.
    const CHIView unplaced = CreateTView<ProbeView>(nullptr, nullptr);
    EXPECT_FALSE(unplaced.GetSuperview());
    EXPECT_EQ(unplaced.GetOwner(), nullptr);
    EXPECT_EQ(GetTViewFromControl<ProbeView>(unplaced, true)->GetViewMouse(), (CGPoint{0, 0}));
}

TEST(TView, AnExceptionInDrawIsSwallowedAndNotHandled)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    probe->throwInDraw = true;
    TCarbonEvent draw(ev::kClassControl, ev::kControlDraw);
    // The exception ends at the event handling and becomes a status. The same event object is sent
    // again below, so the failed draw must leave it usable.
    EXPECT_EQ(Send(probe->GetView(), draw), eventNotHandledErr);
    probe->throwInDraw = false;
    EXPECT_EQ(Send(probe->GetView(), draw), noErr);
}

TEST(TView, RefusedDragAndPartlessFocusAreNotHandled)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    probe->ActivateInterface(TView::kDragAndDrop);
    probe->ActivateInterface(TView::kKeyboardFocus);
    TCarbonEvent enter(ev::kClassControl, ev::kControlDragEnter);
    // The drag is empty and the probe has named no flavors it accepts, so the view refuses. A
    // refused drag must set no reply parameter and must not count as having entered.
    enter.SetParameter(ev::kParamDrag, ev::kTypeDragRef, std::make_shared<DragContext>());
    EXPECT_EQ(Send(probe->GetView(), enter), eventNotHandledErr);
    EXPECT_FALSE(enter.HasParameter(ev::kParamLikesDrag));
    EXPECT_EQ(TViewPlus::DragEnteredViews(), 0);

    TCarbonEvent focus(ev::kClassControl, ev::kControlSetFocusPart);
    // The event carries no part. That is noticed while its parameters are read, before
    // SetFocusPart is called, so focusCalls stays empty.
    EXPECT_EQ(Send(probe->GetView(), focus), ev::kParameterNotFound);
    EXPECT_TRUE(probe->focusCalls.empty());
}

TEST(TViewPlus, InterfacesNeedTheirBehavioursAndTheOverlayComesAndGoes)
{
    QWidget window;
    const TRect frame(0, 0, 50, 50);
    CHIView plain = CreateTView<TContainerViewClass>(&frame, &window);
    auto* container = GetTViewFromControl<TContainerView>(plain, true);
    // The container does not have the drag behaviour yet, so activation throws. After
    // SetAdditionalBehaviors the same call succeeds and brings the overlay view with it.
    EXPECT_EQ(ErrorOf([&] { container->ActivateInterface(TView::kDragAndDrop); }), kErrAssertion);
    container->SetAdditionalBehaviors(TViewPlus::kDragAndDropBehavior);
    EXPECT_EQ(container->ActivateInterface(TView::kDragAndDrop), noErr);
    int overlays = 0;
    // Walks the subviews from front to back; GetNextView gives a null handle after the last one,
    // which ends the loop.
    for (CHIView child = plain.GetFirstSubview(); child; child = child.GetNextView())
        overlays += child.GetHIViewID() == TViewPlus::kPostDrawViewID ? 1 : 0;
    EXPECT_EQ(overlays, 1);
    EXPECT_EQ(plain.GetFirstSubview().GetHIViewID(), TViewPlus::kPostDrawViewID);
    // Qt puts a new child on top of its siblings, so the overlay has to be raised again for the
    // next check to hold.
    new QWidget(plain.Get());  // a subview added later goes behind the overlay
    EXPECT_EQ(plain.GetFirstSubview().GetHIViewID(), TViewPlus::kPostDrawViewID);
    EXPECT_EQ(container->DeactivateInterface(TViewPlus::kPostDraw), noErr);
    EXPECT_FALSE(container->GetPostDrawEnablerView());
    // An unknown interface code comes back as a status here and does not throw.
    EXPECT_EQ(container->DeactivateInterface(Sig("What")), kErrParam);
    plain.Release();
}

TEST(TViewPlus, ASubviewClickSeenTwiceIsInterceptedOnce)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    // One press is wrapped in a new intercept event on each pass. Only the press inside is the
    // same, so the view has to recognise the repeat by it and not by the outer event.
    TCarbonEvent press(kEventClassMouse, kEventMouseDown);
    for (int delivery = 0; delivery < 2; ++delivery) {
        TCarbonEvent intercept(ev::kClassControl, ev::kControlInterceptSubviewClick);
        intercept.SetParameter(ev::kParamMouseDownEvent, ev::kTypeEventRef, press.Ref());
        EXPECT_EQ(Send(probe->GetView(), intercept), eventNotHandledErr);
    }
    EXPECT_EQ(probe->intercepted, 1);
}

TEST(TViewPlus, AContextualMenuWithEveryItemRefusedIsNotShown)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    TCarbonEvent click(ev::kClassControl, ev::kControlContextualMenuClick);
    click.SetParameter(ev::kParamWindowMouseLocation, CGPoint{5, 5});
    // The probe's allowed command is still 0, so both items are refused and the click is left
    // unhandled.
    EXPECT_EQ(Send(probe->GetView(), click), eventNotHandledErr);

    QMenu menu;
    SetActionCommand(menu.addAction(QStringLiteral("One")), 1);
    QAction* sub = menu.addMenu(new QMenu(QStringLiteral("Empty"), &menu));
    probe->allowed = 1;
    // The one item that counts is "One", whose command is now allowed. The submenu holds nothing
    // that could be chosen, so it is hidden and not counted.
    EXPECT_EQ(ValidateMenuItemsInMenu(&menu, *probe, true), 1);
    EXPECT_FALSE(sub->isVisible());
}

TEST(TViewPlus, MouseTrackingTellsTheViewOfTheMouseComingAndGoing)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    probe->ActivateInterface(TViewPlus::kMouseTracking);
    probe->ActivateInterface(TViewPlus::kMouseTracking);  // one attachment, however often
    // Sent by hand, so the test depends neither on a shown window nor on where the real pointer
    // is. A second attachment would make both counts 2.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(probe->GetView(), &enter);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(probe->GetView(), &leave);
    EXPECT_EQ(probe->entered, 1);
    EXPECT_EQ(probe->exited, 1);
}

TEST(TViewPlus, TheFontStyleIsControlDataAndTheSameRecordChangesNothing)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    ControlFontStyleRec style;
    // The flags say which fields of the record are meant, here only the size.
    style.flags = ControlFontStyleRec::kSize;
    style.size = 18;
    probe->GetCHIView().SetFontStyle(style);
    EXPECT_EQ(probe->GetCHIView().GetFontStyle().size, 18);
    EXPECT_EQ(MismatchOf(probe->GetCHIView(), cd::kFontStyle, int32_t(3)), cd::kErrDataSizeMismatch);
}

TEST(TView, TrackingFollowsPressAndReleaseWithoutALoopOfItsOwn)
{
    QWidget window;
    window.resize(200, 100);
    ProbeView* probe = MakeProbe(&window);
    window.show();
    // The press lands in part 1, the left half. It must return while the button is still down; a
    // tracking loop inside it would wait for a release that this thread sends only afterwards.
    QTest::mousePress(probe->GetView(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(probe->GetCHIView().GetHilite(), 1);  // the press returned with the part hilited
    QTest::mouseRelease(probe->GetView(), Qt::LeftButton, {}, QPoint(12, 10));
    // The release at x 12 is still in part 1, so the hit is reported, and the hilite goes back to
    // 0.
    EXPECT_THAT(probe->hits, testing::ElementsAre(1));
    EXPECT_EQ(probe->GetCHIView().GetHilite(), 0);
    QTest::mousePress(probe->GetView(), Qt::LeftButton, {}, QPoint(10, 10));
    // x 90 is past the middle at 50, so the hit test gives 0 there and no second hit is added to
    // the list.
    QTest::mouseRelease(probe->GetView(), Qt::LeftButton, {}, QPoint(90, 10));  // released off the part
    EXPECT_THAT(probe->hits, testing::ElementsAre(1));
}

TEST(TView, KeysArriveAsTextInput)
{
    QWidget window;
    ProbeView* probe = MakeProbe(&window);
    probe->ActivateInterface(TView::kKeyboardFocus);
    // Each character is a key press and release of its own. TextInput appends, so the two events
    // together make "ok".
    QTest::keyClicks(probe->GetView(), QStringLiteral("ok"));
    EXPECT_EQ(probe->typed, QStringLiteral("ok"));
}

// Takes the drops a view hands its window.
class DropHearer : public views::ViewEventHandler {
public:
    OSStatus HandleEvent(views::HICallRef, TCarbonEvent& event) override
    {
        HICommandExtended command;
        event.GetParameter(ev::kParamDirectObject, command);
        // Leaves every other command to the handlers after it.
        if (command.commandID != TViewPlus::kDropCommand)
            return eventNotHandledErr;
        EventParamValue value;
        event.GetParameter(ev::kParamDropData, ev::kTypeDropData, value);
        // Sharing ownership keeps the drop data alive after the event that brought it is gone.
        data = std::get<std::shared_ptr<CDropData>>(value);
        enteredWhenDropped = TViewPlus::DragEnteredViews();
        return noErr;
    }
    std::shared_ptr<CDropData> data;
    // Starts at -1, so a drop that was never heard cannot pass for one heard with a count of 0.
    int enteredWhenDropped = -1;
};

TEST(TViewPlus, DroppedFilesArriveAfterTheDragHasLeft)
{
    QWidget window;
    window.resize(200, 100);
    ProbeView* probe = MakeProbe(&window);
    // Files have to be named as accepted, or the drag would be refused as in the test of refused
    // drags above.
    probe->AcceptFlavors({flavors::kFiles});
    probe->ActivateInterface(TView::kDragAndDrop);
    window.show();
    DropHearer hearer;
    hearer.Install(&window, {{ev::kClassCommand, kEventCommandProcess}});
    const std::string path = QDir::temp().filePath(QStringLiteral("dropped.txt")).toStdString();
    // The temporary stream closes at the end of this statement, so the file is complete before it
    // is dropped.
    std::ofstream(path) << "x";

    // Qt's drag events keep only a pointer to this data, so it has to outlive both of them.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(probe->GetView(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(probe->HasDragHilite());
    EXPECT_EQ(TViewPlus::DragEnteredViews(), 1);
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, {});
    QCoreApplication::sendEvent(probe->GetView(), &drop);
    EXPECT_FALSE(probe->HasDragHilite());
    EXPECT_EQ(TViewPlus::DragEnteredViews(), 0);  // the leave Qt does not send came all the same
    // The drop command is put off to the event loop. Without this call the hearer would still be
    // empty; with it, the command arrives once the drag's leave has been dealt with.
    QCoreApplication::processEvents();
    ASSERT_TRUE(hearer.data);
    EXPECT_EQ(hearer.enteredWhenDropped, 0);
    ASSERT_EQ(hearer.data->files.size(), 1u);
    EXPECT_EQ(hearer.data->files[0].GetPOSIXPath(), path);
    std::remove(path.c_str());
}

}  // namespace
