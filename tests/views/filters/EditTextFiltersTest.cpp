/*
 * Checks two families of text filters attached to a QLineEdit, feeding them real key events and
 * clipboard pastes. One family tests characters as they arrive and the finished text in Validate,
 * which reports a refusal through an alert. The other converts or refuses characters and keeps a
 * length limit. AlertLog collects the alerts and their parameters so that a test can read them.
 * Text put in with setText goes past the typing checks, which is how the tests bring bad text to
 * the final validation.
 */
#include "views/filters/EditTextFilters.h"
#include "core/ui/UMessenger.h"
#include "support/ui/AlertLog.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <gmock/gmock.h>

namespace {

// Records the alerts instead of showing them, with the parameter texts they were given.

struct Field {
    QWidget window;
    QLineEdit* edit = new QLineEdit(&window);
    Field()
    {
        window.show();
        // Key events are meant for the focused field of a shown window, as they would be in use.
        edit->setFocus();
    }
};

CIntegerEditTextFilter* Integer(bool range, int64_t minimum, int64_t maximum)
{
    auto* filter = new CIntegerEditTextFilter;
    // With the range off, the two bounds have no effect. The caller hands the filter on to an
    // attachment.
    filter->fRangeEnabled = range;
    filter->fMinimum = minimum;
    filter->fMaximum = maximum;
    return filter;
}

void Paste(QLineEdit* edit, const QString& text)
{
    QApplication::clipboard()->setText(text);
    // Pastes by the key and not through QLineEdit::paste(), so the text takes the route the filter
    // has to watch.
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

TEST(EditTextFilter, FinalValidationReportsTheRightMessage)
{
    const TCFString tooLong(CEditTextFilter::kMessagesID, CEditTextFilter::kTextTooLong);
    const TCFString required(CEditTextFilter::kMessagesID, CEditTextFilter::kTextRequired);
    const TCFString notANumber(CEditTextFilter::kMessagesID, CEditTextFilter::kNotANumber);
    const TCFString outOfRange(CEditTextFilter::kMessagesID, CEditTextFilter::kOutOfRange);
    struct Case {
        bool integer;
        bool require;
        int32_t maxLength;
        QString text;
        bool valid;
        TCFString message;
        // The values expected in the alert's second and third parameters. An empty string means
        // that the parameter is not checked.
        QString p1, p2;
    } cases[] = {
        {false, true, 0, "", false, required, "", ""},
        {false, false, 0, "", true, {}, "", ""},
        {false, false, 8, "123456789", false, tooLong, "8", ""},
        {false, false, 8, "12345678", true, {}, "", ""},
        {true, false, 0, "0", false, outOfRange, "1", "99"},
        {true, false, 0, "100", false, outOfRange, "1", "99"},
        {true, false, 0, "99", true, {}, "", ""},
        {true, false, 0, "abc", false, notANumber, "", ""},
        {true, false, 0, "", false, notANumber, "", ""},
        // Decimal, never octal: 010 is ten and 09 is nine.
        {true, false, 0, "010", true, {}, "", ""},
        {true, false, 0, "09", true, {}, "", ""},
        {true, false, 0, "0100", false, outOfRange, "1", "99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // A fresh log for each case, so the count of one below belongs to this text alone.
        AlertLog alerts;
        Field field;
        CEditTextFilter* filter = c.integer ? Integer(true, 1, 99) : new CEditTextFilter;
        // A maximum length of 0 means no limit: "99" and "0100" are never reported as too long.
        // With 8, eight characters pass and nine do not.
        filter->SetConstraints(c.require, c.maxLength);
        auto* attachment = new CEditTextFilterAttachment(CHIView(field.edit), filter);
        field.edit->setText(c.text);
        EXPECT_EQ(attachment->Validate(), c.valid);
        if (c.valid) {
            EXPECT_TRUE(alerts.messages.empty());
            continue;
        }
        // Asserted, because the lines below index the first entry.
        ASSERT_EQ(alerts.params.size(), 1u);
        EXPECT_EQ(alerts.params[0][0], c.message);
        if (!c.p1.isEmpty()) {
            EXPECT_EQ(alerts.params[0][1].Ref(), c.p1);
        }
        if (!c.p2.isEmpty()) {
            EXPECT_EQ(alerts.params[0][2].Ref(), c.p2);
        }
        EXPECT_TRUE(alerts.messages[0].contains(c.message.Ref())) << alerts.messages[0].toStdString();
        // The refused text is selected whole, so the next key replaces it.
        EXPECT_EQ(field.edit->selectedText(), c.text);
    }
}

TEST(EditTextFilter, TypedAndPastedTextMeetTheSameCharacterTest)
{
    Field field;
    new CEditTextFilterAttachment(CHIView(field.edit), Integer(true, 1, 99));
    // "a" is no digit and "-" is refused, which leaves "42".
    QTest::keyClicks(field.edit, "4a-2");
    EXPECT_EQ(field.edit->text(), "42");  // the minus is refused: the minimum is not negative
    // One bad character refuses the whole paste; the "17" in front of it is not kept.
    Paste(field.edit, "17\n");
    EXPECT_EQ(field.edit->text(), "42");
    Paste(field.edit, "1x");
    EXPECT_EQ(field.edit->text(), "42");
    // The result, 4217, is far above the maximum of 99. The range is a matter for Validate, since
    // a number may pass through values outside it while it is being typed.
    Paste(field.edit, "17");
    EXPECT_EQ(field.edit->text(), "4217");
    // Editing keys must pass the character test: Backspace gives "421", and Delete at the start
    // gives "21".
    QTest::keyClick(field.edit, Qt::Key_Backspace);
    QTest::keyClick(field.edit, Qt::Key_Home);
    QTest::keyClick(field.edit, Qt::Key_Delete);
    EXPECT_EQ(field.edit->text(), "21");
}

TEST(EditTextFilter, AnIntegerFieldWithoutRangeTakesAMinusAndAnyNumber)
{
    AlertLog alerts;
    Field field;
    auto* attachment = new CEditTextFilterAttachment(CHIView(field.edit), Integer(false, 0, 0));
    QTest::keyClicks(field.edit, "-5");
    EXPECT_EQ(field.edit->text(), "-5");
    field.edit->setText("--");
    // With the range off, Validate does not test for a number either, so "--" passes and no alert
    // comes up.
    EXPECT_TRUE(attachment->Validate());
    EXPECT_TRUE(alerts.messages.empty());
}

TEST(EditTextFilter, TheMonitorSeesEveryAcceptedChange)
{
    struct Watcher : CEditTextFilter {
        // Receives the whole text after the change, not the character that was added.
        void Monitor(const TCFString& text) override { seen.push_back(text.Ref()); }
        std::vector<QString> seen;
    };
    Field field;
    auto* watcher = new Watcher;
    new CEditTextFilterAttachment(CHIView(field.edit), watcher);
    QTest::keyClicks(field.edit, "ab");
    Paste(field.edit, "c");
    // Two keys and one paste make three calls.
    EXPECT_THAT(watcher->seen, testing::ElementsAre("a", "ab", "abc"));
}

TEST(EditTextFilter, ValidateViewStopsAtTheFirstRefusal)
{
    AlertLog alerts;
    QWidget window;
    auto* box = new QWidget(&window);
    auto* first = new QLineEdit(box);
    auto* second = new QLineEdit(&window);
    auto* plain = new QLineEdit(&window);
    plain->setText("anything");
    // No field has a filter yet, so there is nothing to refuse.
    EXPECT_TRUE(ValidateView(CHIView(&window)));
    auto* a = new CEditTextFilter;
    a->SetConstraints(true, 0);
    // This field sits one level deeper, inside box, so the walk has to go into children to find
    // it.
    new CEditTextFilterAttachment(CHIView(first), a);
    auto* b = new CEditTextFilter;
    b->SetConstraints(true, 0);
    new CEditTextFilterAttachment(CHIView(second), b);
    EXPECT_FALSE(ValidateView(CHIView(&window)));
    // Both fields are empty and required, yet one alert appears. Going on after the first refusal
    // would show two.
    EXPECT_EQ(alerts.messages.size(), 1u);
    first->setText("x");
    second->setText("y");
    EXPECT_TRUE(ValidateView(CHIView(&window)));
}

TEST(TextFilter, DigitsAndALengthLimitHoldForKeysAndPastes)
{
    Field field;
    new CTextFilterAttachment(CHIView(field.edit), new CDigitTextFilter, 3);
    // The refused "x" does not use up a place, so "123" still fits the limit of three.
    QTest::keyClicks(field.edit, "1x23");
    EXPECT_EQ(field.edit->text(), "123");
    QTest::keyClick(field.edit, Qt::Key_4);
    EXPECT_EQ(field.edit->text(), "123");
    field.edit->clear();
    Paste(field.edit, "12a");
    EXPECT_EQ(field.edit->text(), "");
    // Four characters against a limit of three: the paste is refused and not cut to "123".
    Paste(field.edit, "1234");
    EXPECT_EQ(field.edit->text(), "");
    Paste(field.edit, "12");
    EXPECT_EQ(field.edit->text(), "12");
}

TEST(TextFilter, ConvertedCharactersReplaceTypedAndPastedOnes)
{
    struct Upper : CTextFilter {
        uint32_t ConvertChar(uint32_t ch, const TCFString&, bool) override
        {
            // Capitals lie 32 below the small letters, so 'a', 97, becomes 'A', 65.
            return ch >= 'a' && ch <= 'z' ? ch - 32 : ch;
        }
        // A nonzero result refuses the change. The text it sees is already converted, so it looks
        // for capitals.
        OSStatus Monitor(const TCFString& text) override { return text.Ref().contains("XX") ? 1 : 0; }
    };
    Field field;
    new CTextFilterAttachment(CHIView(field.edit), new Upper, 0);
    QTest::keyClicks(field.edit, "ab");
    Paste(field.edit, "cd");
    EXPECT_EQ(field.edit->text(), "ABCD");
    // The first "x" gives "ABCDX". The second would make "ABCDXX", which Monitor refuses, and the
    // field keeps what it had. The paste below fails in the same way.
    QTest::keyClicks(field.edit, "xx");
    EXPECT_EQ(field.edit->text(), "ABCDX");
    Paste(field.edit, "x");
    EXPECT_EQ(field.edit->text(), "ABCDX");
}

TEST(TextFilter, AFieldWithoutFilterOnlyKeepsItsLimit)
{
    Field field;
    // A null filter is allowed: characters pass unchanged and the limit of two still holds.
    auto* attachment = new CTextFilterAttachment(CHIView(field.edit), nullptr, 2);
    QTest::keyClicks(field.edit, "abc");
    EXPECT_EQ(field.edit->text(), "ab");
    EXPECT_EQ(GetHIViewAttachmentFromControl<CTextFilterAttachment>(CHIView(field.edit)), attachment);
}

}  // namespace
