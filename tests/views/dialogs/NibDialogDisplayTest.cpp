// A nib dialog and a sheet on a real display, driven by real keys and clicks. Each runs in a child of
// this program under Xvfb and openbox of its own; run on their own, without a display, they skip.
#include "NibFields.h"
#include "framework/app/CApplication.h"
#include "framework/app/CDesktop.h"
#include "framework/app/Commands.h"
#include "support/ui/EventLoopTools.h"
#include "support/ui/XDisplay.h"
#include "views/dialogs/CNibDialog.h"
#include "views/filters/EditTextFilters.h"

#include "support/ui/AlertLog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <gmock/gmock.h>

namespace {

using namespace xdisplay;

// The array reference takes a literal of exactly four characters plus its terminator; a longer or
// shorter signature does not compile.
constexpr uint32_t Sig(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// Looks up the control with the given signature and number 1. The cast gives null when the control
// found is not a line edit, and the callers use the result unchecked.
QLineEdit* Field(CNibDialog* dialog, const char (&signature)[5])
{
    return qobject_cast<QLineEdit*>(dialog->FindHIView(THIViewID{Sig(signature), 1}, true).Get());
}

// Runs the dialog modally while `act` plays the user; a dialog the user fails to end is cancelled.
int32_t RunModal(CNibDialogDirector* director, std::function<void()> act)
{
    QWidget* window = director->GetNibDialog()->GetMacWindow();
    // Queued before DoModalDialog, because that call returns only once the dialog has ended; the
    // user's actions have to run from inside its event loop.
    QTimer::singleShot(1000, [act = std::move(act), window] {
        // The window manager maps and focuses the window first.
        WaitUntil([window] { return window->isVisible(); });
        WaitUntilSettled(window);
        window->activateWindow();
        RunEventsFor(500);
        act();
    });
    // The window is the timer's context, so Qt drops the call if the window is destroyed within
    // the 20 seconds and the director pointer is not used after that. The answer -1 matches
    // neither test's expectation.
    QTimer::singleShot(20000, director->GetNibDialog()->GetMacWindow(),
                       [director] { director->EndDialog(-1, false); });
    return director->DoModalDialog(cmdOK);
}

TEST(OnNibDialogDisplay, ANibDialogTakesTypedValuesRefusesBadPastesAndConfirmsWithReturn)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("NIB_DIALOG_DISPLAY");
    AlertLog alerts;
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    auto* director = new CNibDialogDirector;
    CNibDialog* dialog =
        director->INibDialogDirector(TCFString("Dialogs"), TCFString("DiscSettings"), app.get());
    QLineEdit* name = Field(dialog, "name");
    QLineEdit* copies = Field(dialog, "copy");
    LimitToCopies(copies);
    // No character filter here, just the length limit of 12.
    new CTextFilterAttachment(CHIView(name), nullptr, 12);
    name->setText("Holiday");

    QString copiesBefore, nameAfterPaste;
    const int32_t answer = RunModal(director, [&] {
        ClickAt(copies, 10, 10);
        // The filter drops "x" and "-" as they are typed, so the field reads 42.
        TypeText("4x-2");
        copiesBefore = copies->text();
        // The digit would be acceptable; the line break is not, and the paste is refused whole
        // instead of being trimmed to 7.
        QApplication::clipboard()->setText("7\n");
        PressKey("ctrl+v");
        ClickAt(name, 10, 10);
        PressKey("End");
        // "Holiday" has 7 characters and this text 14, so the result would be 21. The " 24" typed
        // later makes 10 and fits.
        QApplication::clipboard()->setText(" and more days");
        PressKey("ctrl+v");
        nameAfterPaste = name->text();
        TypeText(" 24");
        WaitUntilSettled(dialog->GetMacWindow());
        Screenshot("nib-dialog.png");
        PressKey("Return");
    });
    EXPECT_EQ(copiesBefore, "42");
    EXPECT_EQ(copies->text(), "42");
    EXPECT_EQ(nameAfterPaste, "Holiday");  // the paste would pass the limit of 12
    EXPECT_EQ(name->text(), "Holiday 24");
    EXPECT_EQ(answer, cmdOK);
    EXPECT_TRUE(alerts.messages.empty());
    // The expectations above still read the dialog's fields, so the director goes only after them,
    // and before the application it was given.
    delete director;
}

TEST(OnNibSheetDisplay, ASheetKeepsAWrongNumberAndCancelsWithEscape)
{
    if (!OnX())
        GTEST_SKIP();
    UseChildDisplay("NIB_SHEET_DISPLAY");
    AlertLog alerts;
    auto app = std::make_unique<CApplication>();
    app->InitializeApp();
    const Rect bounds{80, 80, 420, 620};
    auto* owner = new CDirector(app.get());
    auto* document = new CWindow(&bounds, false, CWindow::kDocumentProc, true, true, owner);
    owner->SetWindow(document);
    document->SetTitle(TCFString("Project"));
    // The document has to be in front before the sheet is made, since a sheet takes the front
    // window as its parent.
    document->Select();
    document->GetMacWindow()->show();
    WaitUntilSettled(document->GetMacWindow());
    auto* director = new CNibDialogDirector;
    CNibDialog* sheet =
        director->INibDialogDirector(TCFString("Dialogs"), TCFString("TitleSheet"), app.get());
    document->GetMacWindow()->show();
    ASSERT_TRUE(sheet->IsSheet());
    QLineEdit* copies = Field(sheet, "copy");
    LimitToCopies(copies);

    // Starts at a value other than the expected 0, so the test cannot pass if the actions never
    // ran.
    int32_t dismissAfterReturn = -2;
    const int32_t answer = RunModal(director, [&] {
        ClickAt(copies, 10, 10);
        TypeText("100");
        WaitUntilSettled(sheet->GetMacWindow());
        Screenshot("nib-sheet.png");
        PressKey("Return");
        // Read between the two keys: 0 means that Return, with 100 outside 1 to 99, has not
        // dismissed the sheet.
        dismissAfterReturn = director->GetDismissCommand();
        PressKey("Escape");
    });
    EXPECT_EQ(dismissAfterReturn, 0);
    // One alert in all: Return raised it, and Escape leaves without checking the field again. The
    // assertion also guards the index below.
    ASSERT_EQ(alerts.params.size(), 1u);
    EXPECT_EQ(alerts.params[0][0], TCFString(CEditTextFilter::kMessagesID, CEditTextFilter::kOutOfRange));
    EXPECT_EQ(answer, cmdCancel);
    delete director;
}

TEST(NibDialogDisplay, UnderXvfbWithAWindowManager)
{
    // The filter names the suite with the "On" prefix, which does not match this test, so the
    // child does not start a child of its own.
    RunChildOnXvfb("OnNibDialogDisplay.*", "NIB_DIALOG_DISPLAY", 500, {"Xvfb", "openbox", "xdotool"});
}

TEST(NibSheetDisplay, UnderXvfbWithAWindowManager)
{
    RunChildOnXvfb("OnNibSheetDisplay.*", "NIB_SHEET_DISPLAY", 600, {"Xvfb", "openbox", "xdotool"});
}

}  // namespace
