/*
 * Adds a number, a range and a default value to the text field. The text stays the one store of
 * the value: setting formats into it, and reading and validating parse it again through
 * ConvertToDouble.
 */
#include "framework/dialogs/CDoubleText.h"

#include <QLocale>

#include <charconv>
#include <cmath>

bool ParseDialogDouble(const QString& text, double* value)
{
    const std::string bytes = text.toStdString();
    size_t at = 0;
    // std::from_chars takes neither leading spaces nor a plus sign, so both are handled here. "
    // +2.5" gives 2.5, "+-3" is refused, and *value stays untouched on failure.
    while (at < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[at])))
        ++at;
    bool negative = false;
    if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-'))
        negative = bytes[at++] == '-';
    // A second sign is no number.
    if (at < bytes.size() && (bytes[at] == '+' || bytes[at] == '-'))
        return false;
    double number = 0;
    const auto [end, error] = std::from_chars(bytes.data() + at, bytes.data() + bytes.size(), number);
    if (error != std::errc() || end == bytes.data() + at)
        return false;
    *value = negative ? -number : number;
    return true;
}

CDoubleText::CDoubleText() = default;

CDoubleText::~CDoubleText() = default;

void CDoubleText::IDoubleText(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                              int16_t hEncl, int16_t vEncl, SizingOption hSizing, SizingOption vSizing,
                              int16_t lineWidth)
{
    IDialogText(enclosure, supervisor, width, height, hEncl, vEncl, hSizing, vSizing, lineWidth);
}

void CDoubleText::SpecifyRange(double minimum, double maximum)
{
    fMinimum = minimum;
    fMaximum = maximum;
    // The range is left out of the message only when both ends are infinite; 0 to infinity is
    // still quoted.
    fShowRange = !(std::isinf(minimum) && minimum < 0 && std::isinf(maximum) && maximum > 0);
}

void CDoubleText::SpecifyDefaultValue(double value)
{
    fDefaultValue = value;
    // An empty field must count as valid for the default to stand in for it, so the field becomes
    // optional.
    SetConstraints(false, fMaxLength);
}

void CDoubleText::ConvertToDouble(double* value, bool* valid) const
{
    const QString text = GetTextString().Ref();
    if (text.isEmpty()) {
        *valid = !IsRequired();
        *value = fDefaultValue;
        return;
    }
    *valid = ParseDialogDouble(text, value);
}

double CDoubleText::GetDoubleValue() const
{
    double value = fDefaultValue;
    bool valid = false;
    ConvertToDouble(&value, &valid);
    return valid ? value : fDefaultValue;
}

void CDoubleText::SetDoubleValue(double value)
{
    const TCFString saved = GetTextString();
    // The shortest text that reads back as the same number: decimals are kept.
    SetTextString(TCFString(QString::number(value, 'g', QLocale::FloatingPointShortest)));
    // Validate shows its alert before the old text returns: with a range of 0 to 10, setting 12
    // reports and restores.
    if (!Validate())
        SetTextString(saved);
}

bool CDoubleText::Validate()
{
    if (!CDialogText::Validate())
        return false;
    double value = 0;
    bool valid = false;
    ConvertToDouble(&value, &valid);
    // An empty optional field is tested by its default: 0 fails a range of 1 to 10.
    if (valid && value >= fMinimum && value <= fMaximum)
        return true;
    ReportBadNumber(fShowRange, TCFString(QString::asprintf("%5.4f", fMinimum)),
                    TCFString(QString::asprintf("%5.4f", fMaximum)));
    return false;
}
