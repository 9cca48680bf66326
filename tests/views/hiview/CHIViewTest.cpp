/*
 * Exercises CHIView, a counted handle on a QWidget, both on plain Qt widgets and on views made by
 * CreateTView. Many checks wrap the same widget in a fresh temporary handle, so what one handle
 * sets, such as an identifier, a feature or a command, has to be found through the next. A view
 * from CreateTView starts with a creation reference that the test gives up with Release, after
 * which the remaining handles or the parent window keep it alive. Failures show up as a null
 * handle, a status value or an exception that ErrorOf turns into its code.
 */
#include "views/hiview/CHIView.h"

#include "../ChildAt.h"
#include "support/ErrorOf.h"
#include "views/hiview/TViewRegistrar.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <gmock/gmock.h>

namespace {

// The reference to an array of five characters takes only a four-character literal with its
// terminator; a code of another length does not compile.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

TEST(CHIView, HandlesCountReferencesAndTheLastOneFreesADetachedView)
{
    // Qt clears a QPointer when its widget is destroyed, so the end of the view can be checked
    // without touching freed memory.
    QPointer<QWidget> watched;
    {
        const CHIView created = CreateTView<TContainerViewClass>(nullptr, nullptr);
        watched = created.Get();
        EXPECT_EQ(created.RetainCount(), 2);  // the creation reference and the handle's
        CHIView copy = created;
        const CHIView& itself = copy;
        // Assigning a handle to itself must not drop the reference before taking it again. The
        // count stays at 3: the creation reference, created and copy.
        copy = itself;
        EXPECT_EQ(created.RetainCount(), 3);
        EXPECT_EQ(CHIView(), CHIView::Null);
        CHIView released = created;
        // This spends the creation reference, not the handle's own. The three handles left go at
        // the closing brace, taking the count from 3 to 0, and with no parent the widget is
        // deleted.
        released.Release();  // 4 -> 3: the handle keeps the view
        EXPECT_TRUE(released);
        EXPECT_EQ(created.RetainCount(), 3);
    }
    EXPECT_TRUE(watched.isNull());
}

TEST(CHIView, AViewInAWindowStaysWithItsWindow)
{
    QWidget window;
    QPointer<QWidget> watched;
    {
        CHIView view = CreateTView<TContainerViewClass>(nullptr, &window);
        watched = view.Get();
        // With this and the end of the handle no counted reference is left, yet the view lives on
        // because the window is its Qt parent.
        view.Release();
    }
    EXPECT_FALSE(watched.isNull());
    // Passing true destroys the view at once: the pointer is already null on the next line, with
    // no turn of the event loop between.
    CHIView(watched.data()).RemoveFromSuperview(true);
    EXPECT_TRUE(watched.isNull());
}

TEST(CHIView, TheFirstSubviewIsTheFrontmost)
{
    QWidget parent;
    // Qt stacks a later child above an earlier one, so the widget created second is the first
    // subview. The order runs front to back: GetNextView goes towards the back, GetPreviousView
    // towards the front.
    auto* back = new QWidget(&parent);
    auto* front = new QWidget(&parent);
    const CHIView view(&parent);
    EXPECT_EQ(view.GetFirstSubview().Get(), front);
    EXPECT_EQ(view.GetLastSubview().Get(), back);
    EXPECT_EQ(view.GetFirstSubview().GetNextView().Get(), back);
    EXPECT_EQ(CHIView(back).GetPreviousView().Get(), front);
    CHIView(back).MoveToFront();
    EXPECT_EQ(view.GetFirstSubview().Get(), back);
    CHIView(front).SetZOrder(kHIViewZOrderAbove, CHIView(back));
    EXPECT_EQ(view.GetFirstSubview().Get(), front);
}

TEST(CHIView, FindsViewsByIdentifierFlatOrDeep)
{
    QWidget window;
    auto* box = new QWidget(&window);
    auto* deep = new QLineEdit(box);
    CHIView(deep).SetHIViewID(THIViewID{Sig("name"), 3});
    auto* named = new QLabel(&window);
    // An object name made of a signature, an underscore and a number serves as an identifier too:
    // this label is found as {titl, 2} though SetHIViewID was never called on it.
    named->setObjectName(QStringLiteral("titl_2"));
    const CHIView root(&window);
    EXPECT_EQ(root.FindSubview(THIViewID{Sig("name"), 3}, true).Get(), deep);
    // The field lies inside box, not directly in the window, so the flat search misses it. The
    // last argument decides what a miss does: false gives a null handle, true throws.
    EXPECT_FALSE(root.FindSubviewFlat(THIViewID{Sig("name"), 3}, false));
    EXPECT_EQ(ErrorOf([&] {
                  root.FindSubviewFlat(THIViewID{Sig("name"), 3}, true);
              }),
              cd::kErrUnknownControl);
    EXPECT_EQ(root.FindSubviewFlat(THIViewID{Sig("titl"), 2}, true).Get(), named);
    EXPECT_EQ(CHIView(box).FindSibling(THIViewID{Sig("titl"), 2}, false).Get(), named);
}

TEST(CHIView, TheClickableSubviewSkipsOnesThatIgnoreClicks)
{
    QWidget parent;
    parent.resize(100, 100);
    QWidget* lower = ChildAt(&parent, QRect(0, 0, 50, 50));
    QWidget* upper = ChildAt(&parent, QRect(0, 0, 50, 50));
    // Both children cover the same square with upper in front. Once upper ignores clicks, a hit at
    // (10, 10) goes through to lower, while (80, 80) lies on neither and gives a null handle, not
    // the parent.
    CHIView(upper).ChangeFeatures(features::kIgnoresClicks, 0);
    EXPECT_EQ(CHIView(&parent).FindSubviewHitThatCaresAboutClicks(CGPoint{10, 10}).Get(), lower);
    // The parent is never shown, so this holds for a view that is not on the screen.
    EXPECT_TRUE(CHIView(upper).IsLatentlyVisible());
    EXPECT_FALSE(CHIView(&parent).FindSubviewHitThatCaresAboutClicks(CGPoint{80, 80}));
}

TEST(CHIView, TextAndValuesFollowTheKindOfControl)
{
    QLineEdit edit;
    const CHIView field(&edit);
    EXPECT_TRUE(field.IsControlKind(kinds::kEditUnicodeText));
    field.SetDescriptor(TCFString("12abc"));
    // The value of a text field is the number its text begins with; the letters after it are
    // passed over.
    EXPECT_EQ(field.GetValue(), 12);
    field.SetValue(-40);
    EXPECT_EQ(edit.text(), QStringLiteral("-40"));
    // The range is given as offsets with the end left out: 1 to 2 of "-40" is the single character
    // "4".
    field.SelectTextRange(1, 2);
    EXPECT_EQ(edit.selectedText(), QStringLiteral("4"));

    QSlider slider;
    slider.setRange(0, 100);
    CHIView(&slider).SetValue(30);
    EXPECT_EQ(CHIView(&slider).GetValue(), 30);
    EXPECT_EQ(CHIView(&slider).GetMaximum(), 100);

    QPlainTextEdit text;
    CHIView(&text).SetDescriptor(TCFString("a long text"));
    // Offsets 2 up to 6 of "a long text" hold "long", and only that word is replaced.
    CHIView(&text).SetHITextViewText(TCFString("short"), 2, 6);
    EXPECT_EQ(CHIView(&text).GetDescriptor(), TCFString("a short text"));
    EXPECT_FALSE(text.document()->isUndoAvailable());
}

TEST(CHIView, TheTitleIsReturnedAsStoredNeverSwapped)
{
    QPushButton button;
    // 0x4100 is the letter A, 0x0041, with its two bytes exchanged. Such a title must come back
    // unchanged, just as the plain "AB" does.
    const char16_t swapped[] = {0x4100, 0x4200, 0};  // what a title with its bytes swapped would hold
    for (const QString& title : {QString::fromUtf16(swapped), QStringLiteral("AB")}) {
        CHIView(&button).SetTitle(TCFString(title));
        EXPECT_EQ(CHIView(&button).GetTitle().Ref(), title);
    }
}

TEST(CHIView, ControlDataOfTheWrongTypeIsASizeMismatch)
{
    QLabel label(QStringLiteral("static"));
    const CHIView view(&label);
    EXPECT_TRUE(view.IsControlKind(kinds::kStaticText));
    // The alternative held by the variant says which type is asked for, here a 16-bit integer
    // where the data is text.
    ControlDataValue wrong = int16_t(0);
    OSStatus status = noErr;
    view.GetData(cd::kText, 0, wrong, &status);
    EXPECT_EQ(status, cd::kErrDataSizeMismatch);
    view.Truncate(kTruncMiddle);
    EXPECT_FALSE(label.wordWrap());
    EXPECT_FALSE(view.GetWantsClicks());
    EXPECT_EQ(ErrorOf([&] { view.GetControlMenuRef(0); }), cd::kErrDataNotSupported);
}

TEST(CHIView, ReallyVisibleNeedsTheFrameToMeetTheSuperview)
{
    QWidget window;
    window.resize(100, 100);
    auto* child = new QWidget(&window);
    child->setGeometry(10, 10, 20, 20);
    window.show();
    EXPECT_TRUE(CHIView(child).ReallyVisible());
    // At x 200 the child lies wholly outside the window, which is 100 wide, though Qt has not
    // hidden it. A window has no superview to meet, so it passes by itself.
    child->move(200, 10);
    EXPECT_FALSE(CHIView(child).ReallyVisible());
    EXPECT_TRUE(CHIView(&window).ReallyVisible());
    child->move(90, 90);
    // The child is 20 by 20 at (90, 90), so 10 by 10 of it lies inside the window. The result is
    // in the child's own coordinates and starts at 0, 0.
    EXPECT_EQ(CHIView(child).GetVisibleBounds(), TRect(0, 0, 10, 10));
}

TEST(CHIView, SendCommandWithoutACommandSendsTheSignature)
{
    QWidget window;
    auto* button = new QWidget(&window);
    CHIView(button).SetHIViewID(THIViewID{Sig("Strt"), 0});
    uint32_t heard = 0;
    class Hearer : public views::ViewEventHandler {
    public:
        explicit Hearer(uint32_t& heard) : fHeard(heard) {}
        OSStatus HandleEvent(views::HICallRef, TCarbonEvent& event) override
        {
            HICommandExtended command;
            event.GetParameter(ev::kParamDirectObject, command);
            fHeard = command.commandID;
            return noErr;
        }
        // Refers to the test's own variable, which is declared before the handler and so outlives
        // it.
        uint32_t& fHeard;
    } hearer(heard);
    hearer.Install(&window, {{ev::kClassCommand, kEventCommandProcess}});
    // No command is set yet, so the signature of the view's identifier goes out, and the handler
    // on the window hears it from the child. Once SetCommandID has been called, that command takes
    // its place.
    CHIView(button).SendCommand(-1);
    EXPECT_EQ(heard, Sig("Strt"));
    CHIView(button).SetCommandID(Sig("Stop"));
    CHIView(button).SendCommand(-1);
    EXPECT_EQ(heard, Sig("Stop"));

    // A view of ours that leaves its hit to the standard handling sends its command when clicked.
    CHIView simulated = CreateTView<TContainerViewClass>(nullptr, &window);
    simulated.SetCommandID(Sig("Simu"));
    simulated.SimulateClick(0);
    EXPECT_EQ(heard, Sig("Simu"));
    simulated.Release();
}

}  // namespace
