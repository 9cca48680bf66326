/*
 * Limits a disc-name field by character and by length, the length both in the filter's constraints
 * and, for a QLineEdit, in the widget itself.
 */
#include "dvdcopy/ui/CQuilvarDiscNameFilter.h"

#include "dvdcopy/CQuilvarDisc.h"

#include <QLineEdit>

CQuilvarDiscNameFilter::CQuilvarDiscNameFilter()
{
    SetConstraints(false, CQuilvarBaseDisc::kMaxDiscNameLength);
}

bool CQuilvarDiscNameFilter::IsValid(uint32_t ch)
{
    // The ranges are plain ASCII, so accented letters and non-Latin digits are refused.
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '_' ||
           ch == ' ';
}

void CQuilvarDiscNameFilter::Attach(const CHIView& field)
{
    // The attachment belongs to the field and goes with it.
    new CEditTextFilterAttachment(field, new CQuilvarDiscNameFilter);
    if (auto* edit = qobject_cast<QLineEdit*>(field.Get()))
        edit->setMaxLength(CQuilvarBaseDisc::kMaxDiscNameLength);
}
