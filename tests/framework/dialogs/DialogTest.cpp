/*
 * Builds dialogs from item lists and drives them through their Qt widgets with simulated keys and
 * clicks, then reads back what the director, the panes and the alert log hold. Most cases share a
 * fixture that starts an application and makes dialog 1000 through a director. A modal call blocks
 * until a command dismisses the dialog, so the user's part is queued on a timer beforehand and
 * runs inside the modal loop. The parser is tested on its own, while the scrolling, modeless and
 * sheet cases set up their own objects. The global gGopher, the pane that has the keyboard, ties
 * the key events to the expected focus.
 */
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/CBartender.h"
#include "framework/app/CDesktop.h"
#include "framework/app/CDirector.h"
#include "framework/app/Commands.h"
#include "framework/controls/CButton.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CIconPane.h"
#include "framework/controls/CRadioControl.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/dialogs/CDLOGDialog.h"
#include "framework/dialogs/CDialogText.h"
#include "framework/dialogs/CDoubleText.h"
#include "framework/dialogs/CIntegerText.h"
#include "framework/dialogs/CPasswordField.h"
#include "framework/dialogs/DialogResource.h"
#include "framework/views/CPanorama.h"
#include "support/ui/AlertLog.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <optional>

namespace {

// Item numbers of the sample dialog's item list.
constexpr int32_t kOK = 1;
// The numbers skipped here are partly used as literals below: 2 is the Cancel button, 3 a static
// text and 15 the icon.
constexpr int32_t kCopies = 4;
constexpr int32_t kSpeed = 6;
constexpr int32_t kLabel = 8;
constexpr int32_t kPassword = 10;
constexpr int32_t kVerify = 11;
constexpr int32_t kDisc = 12;
constexpr int32_t kFormat = 14;
constexpr int16_t kSampleDialog = 1000;

// Gives a test a new application and its own dialog 1000. The two number fields start with values
// in range, but the required label stays empty, so a test that wants OK or the close box accepted
// must fill the label first.
class Dialogs : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
        // The fixture owns the director through a raw pointer and deletes it in TearDown, so a
        // test must not let it dispose of itself. fDialog is merely fetched from the director and
        // is not deleted here.
        fDirector = new CDLOGDirector;
        fDirector->IDLOGDirector(kSampleDialog, fApp.get(), false);
        fDialog = fDirector->GetDLOGDialog();
        // An empty number field means its default, 0, which is below these ranges.
        Item<CDoubleText>(kSpeed)->SetTextString(TCFString(QStringLiteral("1.5")));
        Item<CIntegerText>(kCopies)->SetTextString(TCFString(QStringLiteral("2")));
    }
    void TearDown() override
    {
        // The reverse of SetUp: the director goes while the application it was initialised with
        // still exists.
        delete fDirector;
        fApp.reset();
    }
    // The cast gives null for a missing item and for a pane of another type, so a check against
    // nullptr also tests the type. A base type works too: kCopies is found both as CIntegerText
    // and as CDialogText.
    template <class T>
    T* Item(int32_t id)
    {
        return dynamic_cast<T*>(fDialog->FindViewByID(id));
    }
    QLineEdit* Edit(int32_t id) { return Item<CDialogText>(id)->GetLineEdit(); }
    // Reads gGopher at the moment of the call, so in a loop a key goes to the field that the
    // previous key reached. The gopher must be a CDialogText, as the cast is not checked.
    static QLineEdit* GopherEdit() { return dynamic_cast<CDialogText*>(gGopher)->GetLineEdit(); }
    // Runs the dialog modally while `act` plays the user, once the loop turns.
    int32_t RunModal(std::function<void()> act)
    {
        // The timer has to be armed before DoModalDialog, which does not return until the dialog
        // is dismissed. `act` must therefore end in something that dismisses it, or the test
        // hangs. Callers can capture locals by reference because they are still waiting here when
        // the shot fires.
        QTimer::singleShot(50, [act = std::move(act)] { act(); });
        return fDirector->DoModalDialog(cmdOK);
    }

    std::unique_ptr<CApplication> fApp;
    CDLOGDirector* fDirector = nullptr;
    CDLOGDialog* fDialog = nullptr;
    // As a member it exists before SetUp and until after TearDown, so it covers the whole life of
    // the dialog.
    AlertLog fAlerts;
};

}  // namespace

TEST(DialogResources, ItemListsAreReadStrictly)
{
    const auto items =
        ParseDialogItems("button 1 2 21 82 OK#100\n-static 30 2 50 90 Hello there\npopup 60 2 80 200 1001\n");
    // A trailing newline adds no fourth item. The text after the bounds is kept whole, with the
    // #100 suffix and the inner space; a leading minus disables the item, and a popup's last word
    // is read as a number.
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].kind, DialogItem::Kind::kButton);
    EXPECT_EQ(items[0].bounds, (Rect{1, 2, 21, 82}));
    EXPECT_EQ(items[0].text.Ref(), QStringLiteral("OK#100"));
    EXPECT_FALSE(items[1].enabled);
    EXPECT_EQ(items[1].text.Ref(), QStringLiteral("Hello there"));
    EXPECT_EQ(items[2].resourceID, 1001);
    // Each line breaks one rule: an unknown kind, three coordinates instead of four, a first
    // coordinate of 9 beyond the third of 3, and a popup resource that is not a number.
    for (const char* bad : {"knob 1 2 3 4", "button 1 2 3", "button 9 2 3 4 OK", "popup 1 2 3 4 many"})
        EXPECT_THROW(ParseDialogItems(bad), LException) << bad;
    EXPECT_THROW(ParseDialogResource("bounds: 1 2 3\n"), LException);
    EXPECT_THROW(LoadDialogResource(31000), LException);
    EXPECT_EQ(PositionMethod(0x280A), 1);
    EXPECT_EQ(PositionMethod(0x780A), 6);
    EXPECT_EQ(PositionMethod(0), 0);
}

TEST_F(Dialogs, TheItemListMakesAPaneOfEachKindWithItsRules)
{
    EXPECT_EQ(fDialog->GetTitle().Ref(), QStringLiteral("Copies"));
    auto* ok = Item<CButton>(kOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->GetClickCmd(), cmdOK);
    EXPECT_EQ(ok->GetTitle().Ref(), QStringLiteral("OK"));
    // The lookup by command and the lookup by item number must lead to the same pane.
    EXPECT_EQ(fDialog->FindButton(cmdCancel), Item<CButton>(2));
    EXPECT_NE(Item<CStaticTextControl>(3), nullptr);
    auto* copies = Item<CIntegerText>(kCopies);
    ASSERT_NE(copies, nullptr);
    EXPECT_EQ(copies->GetMinimum(), 1);
    EXPECT_EQ(copies->GetMaximum(), 10);
    auto* speed = Item<CDoubleText>(kSpeed);
    ASSERT_NE(speed, nullptr);
    EXPECT_DOUBLE_EQ(speed->GetMaximum(), 4);
    auto* label = Item<CDialogText>(kLabel);
    EXPECT_TRUE(label->IsRequired());
    EXPECT_EQ(label->GetMaxLength(), 20);
    EXPECT_NE(Item<CPasswordField>(kPassword), nullptr);
    EXPECT_NE(Item<CCheckBox>(kVerify), nullptr);
    EXPECT_NE(Item<CRadioControl>(kDisc), nullptr);
    auto* format = Item<CStdPopupControl>(kFormat);
    ASSERT_NE(format, nullptr);
    EXPECT_EQ(format->GetMaxValue(), 3);
    EXPECT_NE(Item<CIconPane>(15), nullptr);
    EXPECT_EQ(fDialog->GetPanorama()->GetID(), CDialog::kPanoramaID);
}

TEST_F(Dialogs, OKIsRefusedWhileAFieldIsWrongAndNamesTheField)
{
    // With the label filled, the copies field is the one thing left that can refuse OK.
    Item<CDialogText>(kLabel)->SetTextString(TCFString(QStringLiteral("Backup")));
    int step = 0;
    const int32_t answer = RunModal([&] {
        QLineEdit* copies = Edit(kCopies);
        // The field already holds 2; selecting it makes the typed 12 replace that value instead of
        // joining it. 12 is above the maximum of 10.
        copies->selectAll();
        QTest::keyClicks(copies, QStringLiteral("12"));
        QTest::mouseClick(qobject_cast<QAbstractButton*>(Item<CButton>(kOK)->GetControl()), Qt::LeftButton);
        step = 1;
        // Still up, with the field selected for the user.
        EXPECT_EQ(fDirector->GetDismissCommand(), 0);
        // The refused text is left selected, so the next key, 3, replaces 12 and gives a valid 3
        // rather than 123. Return then works as OK.
        EXPECT_EQ(copies->selectedText(), QStringLiteral("12"));
        EXPECT_EQ(gGopher, Item<CDialogText>(kCopies));
        QTest::keyClicks(copies, QStringLiteral("3"));
        QTest::keyClick(copies, Qt::Key_Return);
        step = 2;
    });
    // Shows that the queued actions ran to their end; without it a dialog that closed early could
    // slip past the checks inside the lambda.
    EXPECT_EQ(step, 2);
    EXPECT_EQ(answer, cmdOK);
    ASSERT_FALSE(fAlerts.messages.empty());
    EXPECT_EQ(fAlerts.messages[0], QStringLiteral("Please enter a number from 1 to 10."));
    EXPECT_EQ(Item<CIntegerText>(kCopies)->GetIntValue(), 3);
    EXPECT_FALSE(fDialog->GetMacWindow()->isVisible());
}

TEST_F(Dialogs, EscapeCancelsAndTheChangedFlagComesBack)
{
    // The flag is false before the loop and set to true inside it, so finding false afterwards
    // proves that cancelling restored the earlier value.
    fDirector->SetChanged(false);
    const int32_t answer = RunModal([&] {
        fDirector->SetChanged(true);
        QTest::keyClick(Edit(kCopies), Qt::Key_Escape);
    });
    EXPECT_EQ(answer, cmdCancel);
    EXPECT_FALSE(fDirector->GetChanged());
    EXPECT_TRUE(fAlerts.messages.empty());  // a cancel validates nothing
}

TEST_F(Dialogs, TabMovesThroughTheFieldsAndWraps)
{
    Item<CDialogText>(kLabel)->SetTextString(TCFString(QStringLiteral("Backup")));
    std::vector<CBureaucrat*> order;
    RunModal([&] {
        // The first entry is the field that gets the keyboard without any key being pressed.
        order.push_back(gGopher);
        for (int i = 0; i < 4; ++i) {
            QTest::keyClick(GopherEdit(), Qt::Key_Tab);
            order.push_back(gGopher);
        }
        // Four Tabs have led from copies over speed, label and password back to copies, so one
        // step backwards must wrap to password.
        QTest::keyClick(GopherEdit(), Qt::Key_Tab, Qt::ShiftModifier);
        order.push_back(gGopher);
        // A hidden field is passed over.
        Item<CDialogText>(kSpeed)->Hide();
        // Puts the focus back on copies, whose next field would be the hidden speed; the Tab must
        // land on label instead.
        Item<CDialogText>(kCopies)->BecomeGopher(true);
        QTest::keyClick(Edit(kCopies), Qt::Key_Tab);
        order.push_back(gGopher);
        fDirector->DoCommand(cmdCancel);
    });
    auto* copies = Item<CDialogText>(kCopies);
    auto* speed = Item<CDialogText>(kSpeed);
    auto* label = Item<CDialogText>(kLabel);
    auto* password = Item<CDialogText>(kPassword);
    EXPECT_THAT(order, testing::ElementsAre(copies, speed, label, password, copies, password, label));
}

TEST_F(Dialogs, CloseBoxEndsTheLoopWithCloseOnlyWhenTheFieldsAreRight)
{
    // Starts at -1 so that the expected 0, meaning not dismissed, cannot be mistaken for a lambda
    // that did not run.
    int32_t dismissAfterFirstClose = -1;
    const int32_t answer = RunModal([&] {
        fDialog->UserClose();  // the required label is empty
        dismissAfterFirstClose = fDirector->GetDismissCommand();
        Item<CDialogText>(kLabel)->SetTextString(TCFString(QStringLiteral("Backup")));
        fDialog->UserClose();
    });
    EXPECT_EQ(dismissAfterFirstClose, 0);
    EXPECT_EQ(answer, cmdClose);
    // Exactly one alert: the first close complained about the label and the second, with the label
    // filled, did not complain.
    EXPECT_THAT(fAlerts.messages, testing::ElementsAre(QStringLiteral("Please fill in this field.")));
}

TEST_F(Dialogs, ModalDialogDimsTheMenusButEditAndReturnNeedsADefault)
{
    Item<CDialogText>(kLabel)->SetTextString(TCFString(QStringLiteral("Backup")));
    // Both flags start at the opposite of what is expected, so the test fails if the lambda does
    // not run.
    bool fileMenuOn = true;
    bool editMenuOn = false;
    int32_t afterReturn = -1;
    // RunModal is not used because it passes cmdOK, while this test opens the dialog with a
    // default command of 0.
    QTimer::singleShot(50, [&] {
        fileMenuOn = gBartender->FindMacMenu(2)->isEnabled();
        editMenuOn = gBartender->FindMacMenu(3)->isEnabled();  // a field has the keyboard
        // Without a default button Return dismisses nothing, so afterReturn stays 0. Setting the
        // default again by command lets the keypad's Enter end the loop with cmdOK.
        fDialog->SetDefaultButton(nullptr);
        QTest::keyClick(Edit(kCopies), Qt::Key_Return);
        afterReturn = fDirector->GetDismissCommand();
        fDialog->SetDefaultCmd(cmdOK);
        QTest::keyClick(Edit(kCopies), Qt::Key_Enter);
    });
    // Taken before the loop dims the menus, to compare with the state once the dialog is gone.
    const uint32_t before = gBartender->GetMenuBarState();
    EXPECT_EQ(fDirector->DoModalDialog(0), cmdOK);
    EXPECT_FALSE(fileMenuOn);
    EXPECT_TRUE(editMenuOn);
    EXPECT_EQ(afterReturn, 0);
    EXPECT_EQ(gBartender->GetMenuBarState(), before);
}

TEST(ScrollingDialog, AFieldThatBecomesTheGopherScrollsIntoView)
{
    const Rect bounds{100, 100, 300, 400};
    CDialog dialog;
    dialog.INewDialog(&bounds, false, CWindow::kDocumentProc, true, nullptr, nullptr);
    dialog.MakePanorama(true, true, true);
    EXPECT_TRUE(dialog.IsScrollable());
    CPanorama* panorama = dialog.GetPanorama();
    ASSERT_NE(panorama, nullptr);
    EXPECT_NE(dialog.FindViewByID(CDialog::kScrollPaneID), nullptr);
    // Top, left, bottom, right: the content is 900 high, so a field at 700 lies below a window
    // that is 200 high.
    const LongRect content{0, 0, 900, 300};
    panorama->SetBounds(&content);
    auto* near = new CDialogText;
    near->IDialogText(panorama, panorama, 120, 24, 10, 10, kSizingKeepLeft, kSizingKeepTop);
    auto* far = new CDialogText;
    far->IDialogText(panorama, panorama, 120, 24, 10, 700, kSizingKeepLeft, kSizingKeepTop);
    dialog.Select();
    dialog.Activate();
    ASSERT_TRUE(far->BecomeGopher(true));
    LongPt position;
    panorama->GetPosition(&position);
    int16_t hSpan = 0;
    int16_t vSpan = 0;
    panorama->GetFrameSpan(&hSpan, &vSpan);
    // The far field ends at 700 + 24 = 724. The panorama scrolls just until that edge plus a
    // margin of 2 meets the bottom of the frame, so its top is 726 less the visible height.
    EXPECT_EQ(position.v, 700 + 24 + 2 - vSpan);
    ASSERT_TRUE(near->BecomeGopher(true));
    panorama->GetPosition(&position);
    // Going back up, the field's top edge decides: 10 less the margin of 2 gives 8, not 0.
    EXPECT_EQ(position.v, 10 - 2);
    // gGopher is global and outlives the local dialog, so it must not keep pointing at one of its
    // fields.
    gGopher = nullptr;
}

namespace {

// Reports its own destruction through a flag of the test, because a director that disposes of
// itself cannot be asked afterwards. The flag must outlive the director.
class WatchedDirector : public CDLOGDirector {
public:
    explicit WatchedDirector(bool* gone) : fGone(gone) {}
    ~WatchedDirector() override { *fGone = true; }
    bool* fGone = nullptr;
};

}  // namespace

TEST(ModelessDialog, OKArrivesAsACommandAndAnAutoDisposedDirectorGoes)
{
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    AlertLog alerts;
    bool gone = false;
    // The test does not delete this director. Once OK is accepted below it is gone, and from then
    // on neither `director` nor `dialog` may be used.
    auto* director = new WatchedDirector(&gone);
    director->IDLOGDirector(kSampleDialog, app.get(), false);
    director->SetAutoDisposeDialog(true);
    // Unlike DoModalDialog this returns at once, so the test goes on without a timer.
    director->BeginDialog(cmdOK);
    CDialog* dialog = director->GetDialog();
    EXPECT_FALSE(director->IsInModal());
    EXPECT_EQ(dialog->GetDefaultButton(), dialog->FindButton(cmdOK));
    // The system's OK command is the dialog's OK; with the fields wrong it stays.
    EXPECT_EQ(director->ProcessHICommand(CDialogDirector::kHICommandOK), 0);
    // The 0 returned above does not mean that the dialog closed: the fields were refused, which
    // raised an alert and kept the director alive.
    EXPECT_FALSE(gone);
    EXPECT_FALSE(alerts.messages.empty());
    dynamic_cast<CIntegerText*>(dialog->FindViewByID(kCopies))->SetTextString(TCFString(QStringLiteral("2")));
    dynamic_cast<CDoubleText*>(dialog->FindViewByID(kSpeed))->SetTextString(TCFString(QStringLiteral("1")));
    dynamic_cast<CDialogText*>(dialog->FindViewByID(kLabel))
        ->SetTextString(TCFString(QStringLiteral("Backup")));
    director->DoCommand(cmdOK);
    EXPECT_TRUE(gone);
}

TEST_F(Dialogs, APositionCodeCentresTheDialogOnTheMainScreen)
{
    // Nothing is moved here; the place comes from the dialog's own resource. The frame is compared
    // with the usable area of the screen, and 2 pixels are allowed for rounding.
    QWidget* widget = fDialog->GetMacWindow();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect placed = widget->frameGeometry();
    EXPECT_NEAR(placed.center().x(), screen.center().x(), 2);
    EXPECT_NEAR(placed.center().y(), screen.center().y(), 2);
}

TEST(SheetDialog, BelongsToTheWindowInFront)
{
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    const Rect bounds{100, 100, 400, 600};
    auto* owner = new CDirector(app.get());
    auto* document = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, owner);
    owner->SetWindow(document);
    // The document must be in front before the sheet is made, since the sheet takes the front
    // window as its parent.
    document->Select();
    ASSERT_EQ(gDesktop->GetTopWindow(), document);
    auto* sheet = new CDLOGDirector;
    sheet->IDLOGDirector(kSampleDialog, app.get(), true);
    EXPECT_TRUE(sheet->GetDialog()->IsSheet());
    EXPECT_EQ(sheet->GetDialog()->GetSheetWindowParent(), document);
    const int32_t answer = [&] {
        QTimer::singleShot(50, [sheet] { sheet->DoCommand(cmdCancel); });
        return sheet->DoModalDialog(cmdOK);
    }();
    EXPECT_EQ(answer, cmdCancel);
    // The modal loop ends without disposing of the director, so the test does it.
    delete sheet;
}
