#pragma once

#include "views/filters/EditTextFilters.h"

// The disc-name field of the copy modes: a DVD's volume name holds letters, digits and underscores, at
// most CQuilvarBaseDisc::kMaxDiscNameLength of them. Letters of either case and spaces may be typed
// (the name takes them as upper case and underscores); anything else is refused as it is typed or
// pasted, and the field takes no more than the limit.
class CQuilvarDiscNameFilter : public CEditTextFilter {
public:
    CQuilvarDiscNameFilter();
    bool IsValid(uint32_t ch) override;

    // Hangs the filter and the limit on the field.
    static void Attach(const CHIView& field);
};
