/*
 * Drives nib dialogs, sheets and drawers inside the test process, with key events sent straight to
 * the widgets by QTest. The fixture owns the application and one director at a time; a test makes
 * a dialog from a named nib window, then plays the user from a timer while the modal loop runs. A
 * sheet or drawer needs a document window in front before it is made. The key and drawer-room
 * tests at the end of their groups call static functions and need no dialog at all.
 */
#include "NibFields.h"
#include "core/ui/UMessenger.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "platform/windowing/Events.h"
#include "support/ui/AlertLog.h"
#include "views/dialogs/CNibDialog.h"
#include "views/filters/EditTextFilters.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gmock/gmock.h>

namespace {

// Takes four-character literals only; the fifth element is the terminator.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

class NibDialogs : public testing::Test {
protected:
    void SetUp() override
    {
        fApp = std::make_unique<CApplication>();
        fApp->InitializeApp();
    }
    // The order matters: the timer holds a plain pointer to the director, so it goes first, and
    // the director goes before the application it was set up with. Deleting a null director is
    // harmless for tests that made none.
    void TearDown() override
    {
        fGiveUp.reset();
        delete fDirector;
        fApp.reset();
    }
    // Stores the new director in fDirector, where RunModal and TearDown find it. A test that wants
    // a second dialog has to delete the first director beforehand, as the pointer is simply
    // overwritten.
    CNibDialog* Make(const char* window)
    {
        fDirector = new CNibDialogDirector;
        return fDirector->INibDialogDirector(TCFString("Dialogs"), TCFString(window), fApp.get());
    }
    QLineEdit* Field(CNibDialog* dialog, const char (&signature)[5])
    {
        return qobject_cast<QLineEdit*>(dialog->FindHIView(THIViewID{Sig(signature), 1}, true).Get());
    }
    // A dialog that the keys fail to end is cancelled after a while, so that the test fails and ends.
    int32_t RunModal(std::function<void()> act)
    {
        // Fires inside the modal loop started below. The actions may capture the test's locals by
        // reference, because RunModal does not return before the dialog has ended.
        QTimer::singleShot(50, [act = std::move(act)] { act(); });
        // Owned by the fixture, so that it cannot fire into a later test once this director is gone.
        fGiveUp = std::make_unique<QTimer>();
        fGiveUp->setSingleShot(true);
        QObject::connect(fGiveUp.get(), &QTimer::timeout,
                         [director = fDirector] { director->EndDialog(-1, false); });
        fGiveUp->start(3000);
        // Returns the command that ended the dialog, or -1 when the timer above had to end it
        // after three seconds.
        return fDirector->DoModalDialog(cmdOK);
    }

    // A document window in front, for sheets and drawers to belong to.
    CWindow* FrontDocument()
    {
        const Rect bounds{100, 100, 400, 600};
        auto* owner = new CDirector(fApp.get());
        auto* document = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, owner);
        owner->SetWindow(document);
        document->Select();
        return document;
    }

    std::unique_ptr<CApplication> fApp;
    // Set by Make and deleted by TearDown; null while there is no dialog.
    CNibDialogDirector* fDirector = nullptr;
    std::unique_ptr<QTimer> fGiveUp;
};

TEST_F(NibDialogs, ValuesGoInAndComeBackOutWhenReturnConfirms)
{
    CNibDialog* dialog = Make("DiscSettings");
    EXPECT_TRUE(dialog->IsNibWindow());
    EXPECT_EQ(dialog->GetKind(), CNibDialog::Kind::kDialog);
    // The static pointer is no longer set once the dialog has been built.
    EXPECT_EQ(CNibDialog::sFetalNibDialog, nullptr);
    EXPECT_EQ(fDirector->GetNibDialog(), dialog);
    // The field inside the group box, after the other one, is found too; a second walk adds none.
    EXPECT_EQ(fDirector->EditFieldCount(), 2u);
    // Walks the same content again: the count has to stay at 2, so fields already known must be
    // recognised.
    fDirector->InstallEditFieldHandlers(dialog->FindContentHIView());
    EXPECT_EQ(fDirector->EditFieldCount(), 2u);
    EXPECT_EQ(dialog->GetDefaultHIButton().GetHIViewID().signature, Sig("okay"));
    EXPECT_EQ(dialog->GetCancelHIButton().GetHIViewID().signature, Sig("cncl"));

    QLineEdit* name = Field(dialog, "name");
    name->setText("Holiday");
    const int32_t answer = RunModal([name] {
        // With the old text selected, the first typed letter replaces "Holiday" instead of adding
        // to it.
        name->setFocus();
        name->selectAll();
        QTest::keyClicks(name, "Summer");
        QTest::keyClick(name, Qt::Key_Return);
    });
    EXPECT_EQ(answer, cmdOK);
    EXPECT_EQ(name->text(), "Summer");
}

TEST_F(NibDialogs, EscapeCancelsAndAWrongFieldKeepsTheDialogOpen)
{
    AlertLog alerts;
    CNibDialog* dialog = Make("DiscSettings");
    QLineEdit* copies = Field(dialog, "copy");
    LimitToCopies(copies);
    // Set from code, the text gets in although it is out of range; it is the check on Return that
    // refuses it.
    copies->setText("100");
    bool stayedOpen = false;
    const int32_t answer = RunModal([&] {
        QTest::keyClick(copies, Qt::Key_Return);
        // Has to be taken inside the loop, between the keys: no dismiss command yet and exactly
        // one alert. After Escape the command would no longer be 0.
        stayedOpen = fDirector->GetDismissCommand() == 0 && alerts.messages.size() == 1;
        QTest::keyClick(copies, Qt::Key_Escape);
    });
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(answer, cmdCancel);
    ASSERT_EQ(alerts.params.size(), 1u);
    EXPECT_EQ(alerts.params[0][0], TCFString(CEditTextFilter::kMessagesID, CEditTextFilter::kOutOfRange));
    // The refused text is left selected, so that the user can type over it.
    EXPECT_EQ(copies->selectedText(), "100");
}

TEST_F(NibDialogs, NumericFieldsAreCheckedInDecimalWithTheRangeShown)
{
    AlertLog alerts;
    CNibDialog* dialog = Make("DiscSettings");
    const CHIView copies(Field(dialog, "copy"));
    // The message is an index into the director's message list: 4 when the range is to be shown, 3
    // when it is not. For valid text it is a mere filler, since no alert is expected. "099" passes
    // as 99, so a leading zero must not switch to octal; "x1" and the empty text count as wrong
    // numbers.
    struct Case {
        const char* text;
        bool showRange;
        bool valid;
        int16_t message;
    } cases[] = {{"100", true, false, 4}, {"100", false, false, 3}, {"1", true, true, 0},
                 {"099", true, true, 0},  {"x1", true, false, 4},   {"", false, false, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // One log serves all the cases, so the previous case's alert has to go before the next
        // check.
        alerts.params.clear();
        copies.SetDescriptor(TCFString(c.text));
        EXPECT_EQ(fDirector->ValidateNumericTextField(copies, 1, 99, c.showRange), c.valid);
        if (c.valid) {
            EXPECT_TRUE(alerts.params.empty());
            continue;
        }
        ASSERT_EQ(alerts.params.size(), 1u);
        EXPECT_EQ(alerts.params[0][0], TCFString(CNibDialogDirector::kMessagesID, c.message));
        // The alert then also carries the limits as text, after the message itself.
        if (c.showRange) {
            EXPECT_EQ(alerts.params[0][1].Ref(), "1");
            EXPECT_EQ(alerts.params[0][2].Ref(), "99");
        }
    }
}

TEST_F(NibDialogs, EditCommandsGoToTheFocusedFieldOnly)
{
    CNibDialog* dialog = Make("DiscSettings");
    dialog->GetMacWindow()->show();
    QLineEdit* name = Field(dialog, "name");
    name->setText("abc");
    // The name field has text but no focus yet, so the command is not handled and the paste below
    // must not reach it.
    EXPECT_FALSE(fDirector->DoHICommand(cmdSelectAll));
    QApplication::clipboard()->setText("zz");
    fDirector->DoCommand(cmdPaste);
    EXPECT_EQ(name->text(), "abc");
    dialog->GetMacWindow()->activateWindow();
    name->setFocus();
    // Lets the activation and focus changes take effect before the director is asked for the
    // focused field.
    QApplication::processEvents();
    ASSERT_EQ(fDirector->GetFocusedEditField().Get(), name);
    fDirector->DoCommand(cmdSelectAll);
    fDirector->DoCommand(cmdCopy);
    EXPECT_EQ(QApplication::clipboard()->text(), "abc");
    fDirector->DoCommand(cmdClear);
    EXPECT_EQ(name->text(), "");
    // Brings back "abc", which shows that Clear emptied the field without touching the clipboard.
    fDirector->DoCommand(cmdPaste);
    EXPECT_EQ(name->text(), "abc");
}

TEST(NibDialogKeys, ReturnStopsAtAModalDialogAndTravelsOnFromAModelessOne)
{
    // Characters 13 and 3 are Return and Enter, 27 is Escape and 9 is Tab. Return gives 0 in a
    // modal dialog but -9874, the Carbon code for an event not handled, in a modeless one. With
    // cmdKey it gives -9880 like the plain letter, while modifier 0x200 leaves the result at 0.
    struct Case {
        uint32_t character;
        uint32_t modifiers;
        bool modal;
        OSStatus result;
    } cases[] = {{13, 0, false, -9874}, {13, 0, true, 0},     {3, 0, true, 0},
                 {27, 0, false, -9874}, {9, 0, false, 0},     {13, cmdKey, true, -9880},
                 {13, 0x200, true, 0},  {'a', 0, true, -9880}};
    for (const Case& c : cases)
        EXPECT_EQ(CNibDialog::KeyDisposition(c.character, c.modifiers, c.modal), c.result) << c.character;
}

TEST_F(NibDialogs, ASheetBelongsToTheWindowInFront)
{
    // Made before the sheet, which picks its parent from the window in front.
    CWindow* document = FrontDocument();
    CNibDialog* sheet = Make("TitleSheet");
    document->GetMacWindow()->show();
    EXPECT_EQ(sheet->GetKind(), CNibDialog::Kind::kSheet);
    EXPECT_TRUE(sheet->IsSheet());
    EXPECT_EQ(sheet->GetSheetWindowParent(), document);
    QLineEdit* name = Field(sheet, "name");
    const int32_t answer = RunModal([name] {
        QTest::keyClicks(name, "Intro");
        QTest::keyClick(name, Qt::Key_Enter);
    });
    EXPECT_EQ(answer, cmdOK);
    EXPECT_EQ(name->text(), "Intro");
}

TEST_F(NibDialogs, ADrawerOpensBesideItsParentAndTogglesByState)
{
    CWindow* document = FrontDocument();
    CNibDialog* drawer = Make("Inspector");
    document->GetMacWindow()->show();
    ASSERT_TRUE(drawer->IsDrawerWindow());
    EXPECT_EQ(drawer->GetDrawerParent(), document);
    EXPECT_FALSE(drawer->IsDrawerOpen());
    // The same call both opens and closes: the drawer's present state decides, so the second one
    // below closes it.
    drawer->ToggleDrawerWindow(CNibDialog::kEdgeDefault, false, false);
    EXPECT_TRUE(drawer->IsDrawerOpen());
    EXPECT_TRUE(drawer->GetMacWindow()->isVisible());
    // QRect::right() is the last column inside the frame (left + width - 1), so one more is the
    // first column beside it.
    EXPECT_EQ(drawer->GetMacWindow()->x(), document->GetMacWindow()->frameGeometry().right() + 1);
    drawer->ToggleDrawerWindow(CNibDialog::kEdgeDefault, false, false);
    EXPECT_EQ(drawer->GetDrawerState(), uint32_t(CNibDialog::kDrawerClosed));
    EXPECT_FALSE(drawer->GetMacWindow()->isVisible());
    // A plain dialog has no drawer to open.
    delete fDirector;
    // Make stores a new director here, so the old one is deleted first and the pointer cleared in
    // case Make throws.
    fDirector = nullptr;
    EXPECT_THROW(Make("DiscSettings")->OpenDrawerWindow(0, false, false), LException);
}

TEST(DrawerRoom, AParentAtTheScreenEdgeMovesAsideByTheDrawer)
{
    const QRect screen(0, 0, 1000, 800);
    const QRect drawer(0, 0, 200, 300);
    // The parent ends at 600 + 400 = 1000, the screen's edge, and the drawer is 200 wide, so the
    // parent moves 200 left. In the next case 100 + 400 + 200 = 700 fits and nothing moves.
    EXPECT_EQ(CNibDialog::RoomShift(CNibDialog::kEdgeRight, QRect(600, 100, 400, 300), drawer, screen),
              QPoint(-200, 0));
    EXPECT_EQ(CNibDialog::RoomShift(CNibDialog::kEdgeRight, QRect(100, 100, 400, 300), drawer, screen),
              QPoint());
    // Only 50 of the 200 needed are free on the left, hence a shift of 150.
    EXPECT_EQ(CNibDialog::RoomShift(CNibDialog::kEdgeLeft, QRect(50, 100, 400, 300), drawer, screen),
              QPoint(150, 0));
    // Top and bottom go by the drawer's height: 300 needed less 100 free gives 200 down. Below,
    // 600 + 100 + 300 = 1000 passes the screen's 800 by 200, so the parent moves up.
    EXPECT_EQ(CNibDialog::RoomShift(CNibDialog::kEdgeTop, QRect(50, 100, 400, 300), drawer, screen),
              QPoint(0, 200));
    EXPECT_EQ(CNibDialog::RoomShift(CNibDialog::kEdgeBottom, QRect(50, 600, 400, 100), drawer, screen),
              QPoint(0, -200));
}

}  // namespace
