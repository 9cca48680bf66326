/*
 * Checks dialog text fields: how text is parsed and validated, which alert a refusal raises, and
 * what focus and listeners see of it. The parsing tests call free functions and need no window.
 * The others create fields in a fixture's window, set or type text, and compare the field's state
 * with the alerts collected in the log. The focus is a global, so a test that gives it to a field
 * clears it before the fixture goes.
 */
#include "core/ui/UMessenger.h"
#include "framework/dialogs/CDialogText.h"
#include "framework/dialogs/CDoubleText.h"
#include "framework/dialogs/CIntegerText.h"
#include "framework/dialogs/CPasswordField.h"
#include "framework/views/CWindow.h"
#include "support/ui/AlertLog.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <gmock/gmock.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

// Types as the keyboard does, characters beyond ASCII too.
void Type(QWidget* widget, const QString& text)
{
    for (const QChar c : text) {
        // The character travels as the event's text with key code 0, which is enough for QLineEdit
        // to insert it.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(widget, &press);
    }
}

class Fields : public testing::Test {
protected:
    void SetUp() override
    {
        fWindow = std::make_unique<CWindow>(&fBounds, false, CWindow::kDocumentProc, true, true, nullptr);
        fWindow->Select();
        fWindow->Activate();
    }
    // The caller names the field class, and all of them go through the same IDialogText. Only the
    // vertical place differs, so that two fields can lie below each other.
    template <class Field>
    Field* Make(int16_t v)
    {
        auto* field = new Field;
        field->IDialogText(fWindow.get(), fWindow.get(), 120, 24, 10, v, kSizingKeepLeft, kSizingKeepTop);
        return field;
    }

    const Rect fBounds{100, 100, 400, 500};
    std::unique_ptr<CWindow> fWindow;
    AlertLog fAlerts;
};

}  // namespace

TEST(DialogInteger, TheTextRule)
{
    struct Case {
        const char* text;
        bool valid;
        int32_t value;
    };
    // The rows hold both ends of the 32-bit range and the first number beyond each, then signs,
    // stray letters and a number too long for 64 bits.
    const Case cases[] = {
        {"-2147483648", true, std::numeric_limits<int32_t>::min()},
        {"2147483647", true, std::numeric_limits<int32_t>::max()},
        {"2147483648", false, 0},
        {"-2147483649", false, 0},
        {"+7", true, 7},
        {"+-1", false, 0},
        {"-", false, 0},
        {"12a", false, 0},
        {"99999999999999999999", false, 0},
        {"", false, 0},
    };
    for (const Case& c : cases) {
        int32_t value = 0;
        EXPECT_EQ(ParseDialogInteger(QString::fromLatin1(c.text), &value), c.valid) << c.text;
        // The value is compared only for valid text, so the 0 in the refused rows promises nothing
        // about what the parser leaves there.
        if (c.valid) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(DialogDouble, ReadsTheNumberAtTheStart)
{
    double value = 0;
    // Text after the number is ignored here, whereas the integer rule refuses "12a".
    EXPECT_TRUE(ParseDialogDouble(QStringLiteral("2.5kg"), &value));
    EXPECT_DOUBLE_EQ(value, 2.5);
    EXPECT_TRUE(ParseDialogDouble(QStringLiteral("  -0.125"), &value));
    EXPECT_DOUBLE_EQ(value, -0.125);
    EXPECT_TRUE(ParseDialogDouble(QStringLiteral("+1e3"), &value));
    EXPECT_DOUBLE_EQ(value, 1000);
    EXPECT_FALSE(ParseDialogDouble(QStringLiteral("kg"), &value));
    EXPECT_FALSE(ParseDialogDouble(QStringLiteral(""), &value));
    // Only one sign may stand before the digits.
    EXPECT_FALSE(ParseDialogDouble(QStringLiteral("+-2"), &value));
}

TEST_F(Fields, IntegerFieldSaysWhatIsWrongAndWithWhichLimits)
{
    auto* field = Make<CIntegerText>(10);
    field->SpecifyRange(1, 10);
    field->SetFieldName(TCFString(QStringLiteral("Copies")));
    field->SetTextString(TCFString(QStringLiteral("11")));
    EXPECT_FALSE(field->Validate());
    // The refused text is left selected, so the next typing replaces it.
    EXPECT_EQ(field->GetLineEdit()->selectedText(), QStringLiteral("11"));
    field->SetTextString(TCFString(QStringLiteral("7")));
    EXPECT_TRUE(field->Validate());
    EXPECT_EQ(field->GetIntValue(), 7);
    // One alert for two validations: 11 was refused and 7 passed without a word.
    ASSERT_EQ(fAlerts.messages.size(), 1u);
    EXPECT_EQ(fAlerts.messages[0], QStringLiteral("Please enter a number from 1 to 10."));
    EXPECT_EQ(fAlerts.explanations[0], QStringLiteral("This is about the field \u201cCopies\u201d."));

    // Over the full range a letter is simply no number; the limits of the alert before are gone.
    auto* plain = Make<CIntegerText>(50);
    plain->SetTextString(TCFString(QStringLiteral("x")));
    EXPECT_FALSE(plain->Validate());
    EXPECT_EQ(fAlerts.messages.back(), QStringLiteral("Please enter a number."));
    // This field has no name, so the explanation is empty and must not repeat "Copies" from the
    // alert before.
    EXPECT_EQ(fAlerts.explanations.back(), QString());

    // An empty field with a default means the default.
    plain->SpecifyDefaultValue(3);
    plain->SetTextString(TCFString());
    EXPECT_TRUE(plain->Validate());
    EXPECT_EQ(plain->GetIntValue(), 3);

    // A value that does not validate leaves the text before.
    field->SetIntValue(50);
    EXPECT_EQ(field->GetTextString().Ref(), QStringLiteral("7"));
    field->SetIntValue(4);
    EXPECT_EQ(field->GetTextString().Ref(), QStringLiteral("4"));
}

TEST_F(Fields, RequiredAndLengthLimitedFields)
{
    auto* field = Make<CDialogText>(10);
    field->SetConstraints(true, 5);
    EXPECT_FALSE(field->Validate());
    EXPECT_EQ(fAlerts.messages.back(), QStringLiteral("Please fill in this field."));
    field->SetTextString(TCFString(QStringLiteral("\u00e9t\u00e9s ok")));  // six characters
    EXPECT_FALSE(field->Validate());
    EXPECT_EQ(fAlerts.messages.back(), QStringLiteral("The text can be at most 5 characters long."));
    // Five characters but seven bytes in UTF-8, so passing shows that the limit counts characters.
    field->SetTextString(TCFString(QStringLiteral("\u00e9t\u00e9s!")));
    EXPECT_TRUE(field->Validate());

    // Texts longer than 255 bytes are kept whole.
    const QString longText(300, u'a');
    field->SetConstraints(false, CDialogText::kNoMaxLength);
    field->SetTextString(TCFString(longText));
    EXPECT_EQ(field->GetTextString().Ref(), longText);
}

TEST_F(Fields, ARequiredEmptyFieldKeepsTheFocusUntilItHasText)
{
    auto* required = Make<CDialogText>(10);
    required->SetConstraints(true, 10);
    auto* next = Make<CDialogText>(50);
    ASSERT_TRUE(required->BecomeGopher(true));
    // The field that has the focus is asked to give it up first. Being required and empty it
    // refuses, with one alert, and gGopher does not move.
    EXPECT_FALSE(next->BecomeGopher(true));
    EXPECT_EQ(gGopher, required);
    EXPECT_EQ(fAlerts.messages.size(), 1u);
    Type(required->GetLineEdit(), QStringLiteral("a"));
    EXPECT_TRUE(next->BecomeGopher(true));
    EXPECT_EQ(gGopher, next);
    // The field goes with the fixture's window, so the global must not keep pointing to it.
    gGopher = nullptr;
}

TEST_F(Fields, DecimalFieldKeepsItsDecimals)
{
    auto* field = Make<CDoubleText>(10);
    field->SetDoubleValue(2.5);
    EXPECT_EQ(field->GetTextString().Ref(), QStringLiteral("2.5"));
    EXPECT_DOUBLE_EQ(field->GetDoubleValue(), 2.5);
    field->SetDoubleValue(0.1);
    EXPECT_DOUBLE_EQ(field->GetDoubleValue(), 0.1);
    field->SpecifyRange(0.5, 4);
    field->SetDoubleValue(7.25);
    // 7.25 is above 4 and is refused. The 0.1 stays although it lies below the new minimum,
    // because setting a range does not check the text already there.
    EXPECT_EQ(field->GetTextString().Ref(), QStringLiteral("0.1"));
    // The limits are written with four decimals, unlike the field's own text, which showed 2.5 as
    // "2.5".
    EXPECT_EQ(fAlerts.messages.back(), QStringLiteral("Please enter a number from 0.5000 to 4.0000."));
    field->SetTextString(TCFString(QStringLiteral("letters")));
    EXPECT_FALSE(field->Validate());
}

TEST_F(Fields, PasswordFieldHidesAndKeepsEveryCharacter)
{
    auto* field = new CPasswordField;
    field->IPasswordField(fWindow.get(), fWindow.get(), 160, 24, 10, 10, kSizingKeepLeft, kSizingKeepTop);
    QLineEdit* edit = field->GetLineEdit();
    Type(edit, QStringLiteral("p\u00e4ss\u20ac\u65e5"));
    EXPECT_EQ(field->GetTextString().Ref(), QStringLiteral("p\u00e4ss\u20ac\u65e5"));
    // One bullet for each character, not for each byte: the six typed here take ten bytes in
    // UTF-8.
    EXPECT_EQ(field->ShownBullets(), 6);
    EXPECT_FALSE(edit->displayText().contains(u'p'));
    EXPECT_EQ(field->GetMaxLength(), CPasswordField::kDefaultMaxLength);
    // Forward delete empties it.
    EventRecord record;
    // A classic Mac OS key-down record: what is 3, and message holds the key code above the
    // character, here 117 and 0x7F, making 0x757F.
    record.what = 3;
    record.message = (uint32_t(117) << 8) | 0x7F;
    field->DoKeyDown(char(0x7F), 117, record);
    EXPECT_TRUE(field->GetTextString().IsEmpty());
    EXPECT_EQ(field->ShownBullets(), 0);
}

TEST_F(Fields, TypingIsAnnouncedWithTheFieldsID)
{
    auto* field = Make<CDialogText>(10);
    field->SetID(42);
    struct Heard : CCollaborator {
        void ProviderChanged(CCollaborator*, int32_t reason, void* info) override
        {
            // The reason is checked before info is read, since another kind of broadcast need not
            // carry an int32_t.
            if (reason == kDialogTextChanged)
                ids.push_back(*static_cast<int32_t*>(info));
        }
        std::vector<int32_t> ids;
    } heard;
    heard.DependUpon(field);
    Type(field->GetLineEdit(), QStringLiteral("ab"));
    // Each key is announced by itself, so two letters give the ID twice.
    EXPECT_THAT(heard.ids, testing::ElementsAre(42, 42));
}
