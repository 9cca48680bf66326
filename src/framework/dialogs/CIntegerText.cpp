/*
 * Turns a dialog field's text into a 32-bit whole number and back. ConvertToInteger reads the text
 * or supplies the default, Validate adds the range check and the message to the user, and
 * SetIntValue writes the new text first and lets Validate decide whether it stays. GetIntValue
 * does not look at the range, so a caller that needs a number within it validates first.
 */
#include "framework/dialogs/CIntegerText.h"

#include "core/LException.h"
#include "platform/ByteStream.h"

#include <QLineEdit>
#include <QRegularExpressionValidator>

bool ParseDialogInteger(const QString& text, int32_t* value)
{
    qsizetype at = 0;
    bool negative = false;
    if (at < text.size() && (text[at] == u'-' || text[at] == u'+'))
        negative = text[at++] == u'-';
    if (at == text.size())
        return false;
    int64_t number = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < u'0' || text[at] > u'9')
            return false;
        number = number * 10 + (text[at].unicode() - u'0');
        // Checked after each digit, so number is at most 2^31 before the next multiplication and
        // cannot overflow 64 bits, however long the text. 2^31 itself passes here because
        // "-2147483648" is a legal value; the test after the loop refuses it without the minus
        // sign.
        if (number > int64_t(1) << 31)
            return false;
    }
    if (number == int64_t(1) << 31 && !negative)
        return false;
    *value = int32_t(negative ? -number : number);
    return true;
}

CIntegerText::CIntegerText() = default;

CIntegerText::~CIntegerText() = default;

void CIntegerText::IIntegerText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                                int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                                int16_t lineWidth)
{
    IDialogText(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing, lineWidth);
}

void CIntegerText::IViewTemp(CView* enclosure, CBureaucrat* supervisor, const uint8_t* data, size_t length)
{
    // The last field, the 16-bit flag at 66, ends at byte 68. The check comes before the base
    // class reads, so a short template changes nothing in the field.
    if (length < 68)
        throw LException(-50);
    CDialogText::IViewTemp(enclosure, supervisor, data, length);
    platform::BigEndianReader reader(std::span<const uint8_t>(data, length));
    reader.Seek(54);
    int32_t minimum = reader.S32();
    int32_t maximum = reader.S32();
    if (minimum == maximum) {
        minimum = std::numeric_limits<int32_t>::min();
        maximum = std::numeric_limits<int32_t>::max();
    }
    fMinimum = minimum;
    fMaximum = maximum;
    fDefaultValue = reader.S32();
    fShowRange = reader.S16() != 0;
}

QValidator* CIntegerText::MakeValidator(QObject* parent)
{
    // The user types a sign and digits; the range is checked when the field is left.
    return new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[+-]?[0-9]*")), parent);
}

void CIntegerText::SpecifyRange(int32_t minimum, int32_t maximum)
{
    fMinimum = minimum;
    fMaximum = maximum;
    fShowRange =
        !(minimum == std::numeric_limits<int32_t>::min() && maximum == std::numeric_limits<int32_t>::max());
}

void CIntegerText::SpecifyDefaultValue(int32_t value)
{
    fDefaultValue = value;
    SetConstraints(false, fMaxLength);
}

void CIntegerText::ConvertToInteger(int32_t* value, bool* valid) const
{
    // Empty text gives the default even when it is reported as not valid. For text that does not
    // parse, *value keeps what the caller put there.
    const QString text = GetTextString().Ref();
    if (text.isEmpty()) {
        *valid = !IsRequired();
        *value = fDefaultValue;
        return;
    }
    *valid = ParseDialogInteger(text, value);
}

int32_t CIntegerText::GetIntValue() const
{
    int32_t value = fDefaultValue;
    bool valid = false;
    ConvertToInteger(&value, &valid);
    return valid ? value : fDefaultValue;
}

void CIntegerText::SetIntValue(int32_t value)
{
    // Validate looks only at the text in the field, so the new number has to be put there first.
    // With a range of 1 to 10, a value of 20 is written, reported to the user by Validate, and
    // then replaced by the saved text.
    const TCFString saved = GetTextString();
    SetTextString(TCFString(QString::number(value)));
    if (!Validate())
        SetTextString(saved);
}

bool CIntegerText::Validate()
{
    if (!CDialogText::Validate())
        return false;
    int32_t value = 0;
    bool valid = false;
    ConvertToInteger(&value, &valid);
    // The default of an empty field goes through the range check too: with a default of 0 and a
    // range of 1 to 10, an empty field does not validate.
    if (valid && value >= fMinimum && value <= fMaximum)
        return true;
    ReportBadNumber(fShowRange, TCFString(QString::number(fMinimum)), TCFString(QString::number(fMaximum)));
    return false;
}
