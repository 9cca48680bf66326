#pragma once

#include "dvdcopy/ui/CVUIControllerQuilvar.h"

// The copy of a VIDEO_TS folder on disk (disc type 24, and 28 for a device export).
class CVUIControllerQuilvarFolder : public CVUIControllerQuilvar {
public:
    CVUIControllerQuilvarFolder(CV5Document& document, int32_t discType);

    bool HasValidSource() const override { return CVUIControllerQuilvar::HasVideoTSSpec(); }
    bool HasVideoTSSpec() const override { return HasValidSource() && QuilvarModeEnabled(); }
    bool QuilvarCompressionPossible() const override { return CVUIControllerQuilvar::HasVideoTSSpec(); }
};
