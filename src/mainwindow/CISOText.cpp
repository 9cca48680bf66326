/*
 * Filters text for line edits through one of four character filters. AttachTo() puts a
 * FilterValidator on the field; at each change the validator passes the whole text to
 * CISOText::Filtered(), which converts it unit by unit with the filter FilterOf() picks. The
 * validator then either replaces the input with the converted text or refuses the change with a
 * beep.
 */
#include "mainwindow/CISOText.h"

#include "builders/ISONames.h"
#include "views/filters/ISONameFilters.h"

#include <QApplication>
#include <QLineEdit>
#include <QValidator>

namespace {

// The ISO 9660 name rules of the builders, for the file-name filter.
class BuilderNamingRules : public CISONamingRules {
public:
    bool IsISOFileName(const TCFString& name, bool dosNames) const override
    {
        return IsISODFileName(name, dosNames);
    }
    // The call inside needs its leading :: because this method hides the global function of the
    // same name and would otherwise call itself.
    void CreateISOName(const TCFString& name, TCFString& base, TCFString& extension,
                       bool dosNames) const override
    {
        ::CreateISOName(name, base, extension, dosNames);
    }
};

// Answers only Invalid or Acceptable, so a half-typed name is judged like a finished one. A
// maxLength of 0 or less means no limit.
class FilterValidator : public QValidator {
public:
    FilterValidator(const CISOText& text, CISOText::EKind kind, int32_t maxLength, QObject* parent)
        : QValidator(parent), fText(text), fKind(kind), fMaxLength(maxLength)
    {
    }
    State validate(QString& input, int& /*pos*/) const override
    {
        std::optional<QString> filtered = fText.Filtered(fKind, input);
        if (!filtered || (fMaxLength > 0 && filtered->size() > fMaxLength)) {
            QApplication::beep();
            return Invalid;
        }
        // The line edit takes over the changed input. The cursor position can stay as it is,
        // because the filter yields exactly one unit for each unit it is given.
        input = *filtered;
        return Acceptable;
    }

private:
    const CISOText& fText;
    CISOText::EKind fKind;
    int32_t fMaxLength;
};

}  // namespace

CISOText::CISOText()
    : fMacChars(std::make_unique<CMacCharsFilterX>()), fDChars(std::make_unique<CISODCharsFilterX>()),
      fFileName(std::make_unique<CISOFileNameFilterX>(std::make_shared<BuilderNamingRules>(), false)),
      fAChars(std::make_unique<CISOACharsFilterX>())
{
}

CISOText::~CISOText() = default;

CInlineTextFilter& CISOText::FilterOf(EKind kind) const
{
    switch (kind) {
    case EKind::kMacChars: return *fMacChars;
    case EKind::kDChars: return *fDChars;
    case EKind::kFileName: return *fFileName;
    // Leaves the switch for the return below, so that the function returns a filter for any value
    // of kind.
    case EKind::kAChars: break;
    }
    return *fAChars;
}

std::optional<QString> CISOText::Filtered(EKind kind, const QString& text) const
{
    CInlineTextFilter& filter = FilterOf(kind);
    QString out;
    out.reserve(text.size());
    const TCFString whole(text);
    // Each unit is converted on its own, but the filter also sees the whole unconverted text for
    // rules that span the name. One refused unit refuses everything; an empty text passes as
    // empty.
    for (const QChar unit : text) {
        // No beep per character: the field beeps once for a refused change.
        const uint32_t converted = filter.ConvertChar(unit.unicode(), whole, nullptr, false);
        if (converted == 0)
            return std::nullopt;
        out.append(QChar(char16_t(converted)));
    }
    return out;
}

void CISOText::AttachTo(QLineEdit* field, EKind kind, int32_t maxLength)
{
    if (maxLength > 0)
        field->setMaxLength(maxLength);
    // The line edit does not own its validator, so the field is made its parent and deletes it.
    field->setValidator(new FilterValidator(*this, kind, maxLength, field));
}
