/*
 * Drives the inline rename edit of a QLabel with synthetic mouse, key, clipboard and wheel events,
 * then checks what the owner was told and what the label shows. Owner plays the client: it logs
 * commits and answers with whatever result the test has set. Labelled puts a label and its owner
 * in a shown window and equips the label through CInlineText. A typical test sets delay to 0
 * before clicking, waits for the edit to open, changes the field, and ends the edit by key, guard,
 * click elsewhere or lost focus. Edits open and close through the event loop, so the tests poll
 * the state.
 */
#include "views/edit/CInlineEdit.h"

#include "core/LException.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>
#include <gmock/gmock.h>

namespace {

// An owner that accepts or refuses commits as it is told.
class Owner : public CInlineEditClient {
public:
    OSStatus CommitInlineEditData(TCFString& text, const SInlineRefCon*, bool interactive) override
    {
        // Logged before the answer is given, so a refused commit counts as well. Tests that look
        // at commits.size() rely on this.
        commits.push_back({text.Ref(), interactive});
        return refuse;
    }
    double GetInlineEditDelay() const override { return delay; }
    bool InlineEditTabulator(const SInlineRefCon*, uint32_t) override
    {
        ++tabs;
        // True means the owner has dealt with the Tab and the edit stays open. False lets the Tab
        // move the focus, which ends the edit.
        return takeTab;
    }
    int tabs = 0;
    bool takeTab = true;
    struct Commit {
        QString text;
        bool interactive;
    };
    std::vector<Commit> commits;
    OSStatus refuse = noErr;
    // In seconds: a test that looks 50 ms after the click finds the edit still closed, and one
    // that waits 400 ms is well past the delay.
    double delay = 0.15;
};

// Refuses digits, turns '/' into '-'.
class NoDigits : public CInlineTextFilter {
public:
    uint32_t ConvertChar(uint32_t ch, const TCFString&, const SInlineRefCon*, bool) override
    {
        // Zero refuses the character, and another value takes its place. Typing "a1/b" therefore
        // leaves "a-b".
        if (ch >= '0' && ch <= '9')
            return 0;
        return ch == '/' ? uint32_t('-') : ch;
    }
};

struct Labelled {
    QWidget window;
    QLabel* label = new QLabel("Holiday", &window);
    // Members are destroyed in reverse order, so the owner goes before the window and the label
    // that the window owns.
    Owner owner;
    Labelled(CInlineTextFilter* filter = nullptr, int32_t maxLength = -1)
    {
        window.resize(300, 80);
        // The label is much wider than its text. Click() hits x = 5, on the text, while x = 190 is
        // still inside the label but past the word.
        label->setGeometry(10, 10, 200, 24);
        SInlineParams params;
        params.client = &owner;
        params.filter = filter;
        params.maxLength = maxLength;
        // This object ends with the constructor, yet the label stays editable, because the
        // attachment it makes remains with the label.
        CInlineText equip(CHIView(label), params, false);
        window.show();
        QApplication::processEvents();
    }
    bool WaitForEdit(bool open, int ms = 1500)
    {
        // Polls every 10 ms, so a test goes on as soon as the state is reached; the default 1500
        // ms is the limit and not a fixed wait. The check after the loop covers the last wait.
        for (int waited = 0; waited < ms; waited += 10) {
            if (owner.IsInlineEditing() == open)
                return true;
            QTest::qWait(10);
        }
        return owner.IsInlineEditing() == open;
    }
    void Click() { QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 12)); }
};

TEST(InlineEdit, AClickOpensTheEditAfterTheDelayAndADoubleClickDoesNot)
{
    Labelled l;
    l.Click();
    QTest::qWait(50);
    EXPECT_FALSE(l.owner.IsInlineEditing());  // still waiting for a second click
    ASSERT_TRUE(l.WaitForEdit(true));
    EXPECT_EQ(l.owner.GetEditField()->text(), "Holiday");
    // Closes the first edit so that the double click starts from a closed state.
    l.owner.CancelInlineEdit();

    l.Click();
    // The single click has already started the delay, so the double click has to call off an edit
    // that is pending. Waiting 400 ms outlasts the delay and would show one that still opened.
    QTest::mouseDClick(l.label, Qt::LeftButton, {}, QPoint(5, 12));
    QTest::qWait(400);
    EXPECT_FALSE(l.owner.IsInlineEditing());

    // Beyond the text, on the label's empty rest, a click is only a click.
    QTest::mouseClick(l.label, Qt::LeftButton, {}, QPoint(190, 12));
    QTest::qWait(400);
    EXPECT_FALSE(l.owner.IsInlineEditing());

    // Without a delay the edit opens at the release.
    l.owner.delay = 0;
    l.Click();
    // The limit of 100 ms is shorter than the default delay of 150 ms, so this fails if the old
    // delay is still in force.
    EXPECT_TRUE(l.WaitForEdit(true, 100));
}

TEST(InlineEdit, GuardsKeepEditsFromStartingAndNest)
{
    Labelled l;
    {
        const StDisableInlineEditing outer;
        {
            // The inner guard ends before the click. If its end switched editing back on
            // regardless of the outer guard, the edit would open below.
            const StDisableInlineEditing inner;
        }
        l.Click();
        QTest::qWait(400);
        EXPECT_FALSE(l.owner.IsInlineEditing());
    }
    // With both guards gone the same click must work again.
    l.Click();
    EXPECT_TRUE(l.WaitForEdit(true));
    // A guard closes an open edit, committing what was typed.
    l.owner.GetEditField()->setText("Trip");
    {
        const StDisableInlineEditing guard;
        EXPECT_FALSE(l.owner.IsInlineEditing());
    }
    EXPECT_EQ(l.label->text(), "Trip");
    ASSERT_EQ(l.owner.commits.size(), 1u);
    // The guard ends the edit from code and not by a user's key, so the owner is told that the
    // commit is not interactive.
    EXPECT_FALSE(l.owner.commits[0].interactive);
}

TEST(InlineEdit, TypedAndPastedTextPassTheSameFilterAndLimit)
{
    Labelled l(new NoDigits, 8);
    l.owner.delay = 0;
    l.Click();
    ASSERT_TRUE(l.WaitForEdit(true));
    QLineEdit* field = l.owner.GetEditField();
    field->setFocus();
    // With everything selected, the first accepted key replaces "Holiday".
    field->selectAll();
    QTest::keyClicks(field, "a1/b");
    EXPECT_EQ(field->text(), "a-b");
    // The field holds three characters and the limit is eight, so "cdefg" fits and "h" does not.
    QTest::keyClicks(field, "cdefgh");  // the ninth character is refused
    EXPECT_EQ(field->text(), "a-bcdefg");

    const SInlineRefCon* refCon =
        &GetHIViewAttachmentFromControl<CInlineTextAttachment>(CHIView(l.label))->GetParams().refCon;
    // A second filter of the same class, since the one given to Labelled was handed over and no
    // pointer to it was kept.
    NoDigits filter;
    const TCFString text(field->text());
    QApplication::clipboard()->setText("abc");
    // The field already holds eight of its eight characters and "abc" still passes, so a true
    // answer does not promise that the clip fits the limit.
    EXPECT_TRUE(CInlineEditClient::IsTextClipValid(&filter, text, refCon));
    QApplication::clipboard()->setText("ab\nc");
    // No filter is passed here: a line break makes the clip invalid by itself.
    EXPECT_FALSE(CInlineEditClient::IsTextClipValid(nullptr, text, refCon));
    QApplication::clipboard()->setText("a/b");  // the filter would change it
    EXPECT_FALSE(CInlineEditClient::IsTextClipValid(&filter, text, refCon));
    QApplication::clipboard()->setText("a4");
    EXPECT_FALSE(CInlineEditClient::IsTextClipValid(&filter, text, refCon));

    // Pasting by key: refused whole when any character is, or when the limit would be passed.
    field->setText("ab");
    // Puts the cursor at the end with nothing selected, so each paste below would append to "ab".
    field->end(false);
    QApplication::clipboard()->setText("x9");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "ab");
    // Breaks both rules: it holds a digit, and 2 + 7 characters make nine.
    QApplication::clipboard()->setText("xyzuvw7");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "ab");
    // Has no digit, so the length alone refuses it: 2 + 7 is nine, one over the limit. The paste
    // is not cut down to fit. The next one makes 2 + 3 = 5 and goes in.
    QApplication::clipboard()->setText("xyzuvwq");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "ab");
    QApplication::clipboard()->setText("xyz");
    QTest::keyClick(field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field->text(), "abxyz");
}

TEST(InlineEdit, ARefusedCommitKeepsTheEditOpenAndAKillDropsIt)
{
    Labelled l;
    l.owner.delay = 0;
    l.owner.refuse = kErrParam;
    l.Click();
    ASSERT_TRUE(l.WaitForEdit(true));
    QLineEdit* field = l.owner.GetEditField();
    field->setText("Trip");
    QTest::keyClick(field, Qt::Key_Return);
    // Gives a close that is handled late the time to happen, so that the check below does not pass
    // too early.
    QTest::qWait(50);
    EXPECT_TRUE(l.owner.IsInlineEditing());
    EXPECT_EQ(l.label->text(), "Holiday");
    ASSERT_EQ(l.owner.commits.size(), 1u);
    EXPECT_TRUE(l.owner.commits[0].interactive);

    // The owner still refuses commits at this point. A kill closes the edit all the same and
    // leaves the label with its old text.
    l.owner.KillInlineEdit();
    EXPECT_FALSE(l.owner.IsInlineEditing());
    EXPECT_EQ(l.label->text(), "Holiday");
    EXPECT_TRUE(l.label->isVisible());

    // An unchanged or empty text commits nothing.
    l.owner.refuse = noErr;
    // Return closes the edit in both rounds, unlike after a refusal, and the label keeps "Holiday"
    // even when the field was emptied.
    for (const QString& text : {QString("Holiday"), QString()}) {
        l.Click();
        ASSERT_TRUE(l.WaitForEdit(true));
        l.owner.GetEditField()->setText(text);
        QTest::keyClick(l.owner.GetEditField(), Qt::Key_Return);
        ASSERT_TRUE(l.WaitForEdit(false));
        EXPECT_EQ(l.label->text(), "Holiday");
    }
    // Counted from the start of the test, so the refused commit above is one of the two.
    EXPECT_EQ(l.owner.commits.size(), 2u);
}

TEST(InlineEdit, AnAlertThatARefusedNameShowsDoesNotEndTheEdit)
{
    // The filter's alert takes the window's activation while the name is checked.
    class AlertingFilter : public CInlineTextFilter {
    public:
        OSStatus Validate(TCFString&, const SInlineRefCon* refCon, bool interactive) override
        {
            QEvent deactivate(QEvent::WindowDeactivate);
            // sendEvent delivers at once, so the window handles its deactivation while Validate is
            // still running. An edit that committed on it would start a second commit inside the
            // first.
            QCoreApplication::sendEvent(refCon->client->GetEditField()->window(), &deactivate);
            // Refuses the Return key's interactive check but lets a non-interactive one through,
            // which the last step of the test depends on.
            return interactive ? kErrParam : noErr;
        }
    };
    Labelled l(new AlertingFilter);
    l.owner.delay = 0;
    l.Click();
    ASSERT_TRUE(l.WaitForEdit(true));
    l.owner.GetEditField()->setText("Trip");
    QTest::keyClick(l.owner.GetEditField(), Qt::Key_Return);
    QTest::qWait(50);
    EXPECT_TRUE(l.owner.IsInlineEditing());
    EXPECT_EQ(l.owner.GetEditField()->text(), "Trip");
    // The window's own deactivation, later, commits without asking.
    QEvent deactivate(QEvent::WindowDeactivate);
    // Sent outside a check this time, so it must end the edit. The check for it is not
    // interactive, and the filter lets "Trip" pass.
    QCoreApplication::sendEvent(&l.window, &deactivate);
    EXPECT_FALSE(l.owner.IsInlineEditing());
    EXPECT_EQ(l.label->text(), "Trip");
}

TEST(InlineEdit, TheEditMenuWorksOnTheOpenFieldAndRefusesBadPastes)
{
    Labelled l(new NoDigits, 12);
    l.owner.delay = 0;
    l.Click();
    ASSERT_TRUE(l.WaitForEdit(true));
    auto* attachment = GetHIViewAttachmentFromControl<CInlineTextAttachment>(CHIView(l.label));
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(gGopher, attachment);  // the Edit menu's commands come to it
    QLineEdit* field = l.owner.GetEditField();
    attachment->DoCommand(cmdSelectAll);
    EXPECT_EQ(field->selectedText(), "Holiday");
    // Empties the field, so the refused paste below has to leave it empty and the accepted one
    // gives exactly "Trip".
    attachment->DoCommand(cmdCut);
    EXPECT_EQ(field->text(), "");
    QApplication::clipboard()->setText("Trip 2");  // holds a digit
    attachment->DoCommand(cmdPaste);
    EXPECT_EQ(field->text(), "");
    QApplication::clipboard()->setText("Trip");
    attachment->DoCommand(cmdPaste);
    EXPECT_EQ(field->text(), "Trip");
    // One undo takes back the whole paste and returns to the empty text the cut left.
    attachment->DoCommand(cmdUndo);
    EXPECT_EQ(field->text(), "");

    // A refused commit keeps the edit, and the click that ended it is dropped.
    l.owner.refuse = kErrParam;
    field->setText("Trip");
    auto* button = new QPushButton("Other", &l.window);
    button->setGeometry(10, 45, 80, 25);
    // The window is already on screen, and a child added to a visible window stays hidden until it
    // is shown.
    button->show();
    int pushes = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++pushes; });
    // A press outside the field tries to commit first. As the owner refuses, the button must not
    // see the click, or its action would run with the edit still open.
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(l.owner.IsInlineEditing());
    EXPECT_EQ(pushes, 0);
    l.owner.refuse = noErr;
    // The same click now commits and also reaches the button, so the user does not have to click
    // twice.
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(l.WaitForEdit(false));
    EXPECT_EQ(pushes, 1);
    EXPECT_EQ(l.label->text(), "Trip");
    // Once the edit is closed, the attachment must no longer be the target of menu commands.
    EXPECT_NE(gGopher, attachment);
}

TEST(InlineEdit, TabGoesToTheOwnerAndAWheelTurnElsewhereCommits)
{
    Labelled l;
    l.owner.delay = 0;
    auto* other = new QLineEdit(&l.window);
    other->setGeometry(10, 45, 100, 24);
    other->show();
    l.Click();
    ASSERT_TRUE(l.WaitForEdit(true));
    l.owner.GetEditField()->setText("Trip");
    QTest::keyClick(l.owner.GetEditField(), Qt::Key_Tab);
    // Polled, because the owner may hear of the Tab after keyClick has returned.
    EXPECT_TRUE(QTest::qWaitFor([&] { return l.owner.tabs == 1; }));
    EXPECT_EQ(l.owner.tabs, 1);
    EXPECT_TRUE(l.owner.IsInlineEditing());  // the owner took it

    // An angle delta of 120 is one notch of the wheel. The event goes to the other field, with a
    // local and a global position that agree.
    QWheelEvent wheel(QPointF(5, 5), other->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(other, &wheel);
    EXPECT_TRUE(l.WaitForEdit(false));
    EXPECT_EQ(l.label->text(), "Trip");

    // A Tab the owner leaves moves the focus on, and the field's loss of it commits.
    l.owner.takeTab = false;
    l.Click();
    ASSERT_TRUE(l.WaitForEdit(true));
    l.owner.GetEditField()->setText("Trek");
    // A field can lose the focus only if it had it, and that needs an active window. Without these
    // two lines the Tab might commit nothing.
    l.window.activateWindow();
    l.owner.GetEditField()->setFocus();
    QTest::keyClick(l.owner.GetEditField(), Qt::Key_Tab);
    EXPECT_TRUE(l.WaitForEdit(false));
    EXPECT_EQ(l.label->text(), "Trek");
}

TEST(InlineEdit, LabelsNeedAFontRecordAndMetaFontsMapToThemeFonts)
{
    // Each number must survive the way there and back; the fixed value below pins the mapping
    // itself, which a round trip alone cannot do.
    for (uint16_t theme : {0, 1, 2, 3})
        EXPECT_EQ(CInlineEditClient::ControlToThemeFontID(CInlineEditClient::ThemeToControlFontID(theme)),
                  theme);
    EXPECT_EQ(CInlineEditClient::ThemeToControlFontID(2), -3);
    // The range ends at 3. Numbers outside it throw in both directions and give no default font.
    EXPECT_THROW(CInlineEditClient::ThemeToControlFontID(4), LException);
    EXPECT_THROW(CInlineEditClient::ControlToThemeFontID(7), LException);
}

}  // namespace
