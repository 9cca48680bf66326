#pragma once

#include "views/dialogs/CNibDialog.h"
#include "views/filters/EditTextFilters.h"

#include <QLineEdit>

// The edit field of a nib dialog by its signature (number 1).
inline QLineEdit* NibField(CNibDialog* dialog, const char (&signature)[5])
{
    const THIViewID id{uint32_t(platform::FourCharCode(signature)), 1};
    return qobject_cast<QLineEdit*>(dialog->FindHIView(id, true).Get());
}

// Gives the field an integer filter with the range 1 to 99, the copies field's range.
inline void LimitToCopies(QLineEdit* field)
{
    auto* range = new CIntegerEditTextFilter;
    range->fRangeEnabled = true;
    range->fMinimum = 1;
    range->fMaximum = 99;
    new CEditTextFilterAttachment(CHIView(field), range);
}
