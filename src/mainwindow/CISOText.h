#pragma once

#include "framework/dialogs/CDialogText.h"
#include "views/filters/ISONameFilters.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QLineEdit;

// The edit text for ISO 9660 names and identifiers. It owns one filter of each kind and lets one of them
// vet every character that reaches the field, typed or pasted: a character the filter changes arrives
// changed (small letters as capitals), one it refuses does not arrive at all, and the text never grows
// past its longest length.
class CISOText : public CDialogText {
public:
    enum class EKind : uint8_t {
        kMacChars,  // anything but ':'
        kDChars,    // capitals, digits and '_'
        kFileName,  // d-characters, one '.' and a ';' version
        kAChars,    // d-characters, space and common punctuation
    };

    CISOText();
    ~CISOText() override;

    // Puts the filter of `kind` and the length on a line edit of a nib dialog. The field keeps the
    // attachment until it goes; the CISOText must outlive it.
    void AttachTo(QLineEdit* field, EKind kind, int32_t maxLength);
    // What the filter makes of a whole text: null when it refuses a character.
    std::optional<QString> Filtered(EKind kind, const QString& text) const;
    CInlineTextFilter& FilterOf(EKind kind) const;

private:
    // Made in this order and destroyed in the reverse one.
    std::unique_ptr<CMacCharsFilterX> fMacChars;
    std::unique_ptr<CISODCharsFilterX> fDChars;
    std::unique_ptr<CISOFileNameFilterX> fFileName;
    std::unique_ptr<CISOACharsFilterX> fAChars;
};
