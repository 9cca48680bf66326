#pragma once

#include "dvdcopy/ui/CVUIControllerQuilvar.h"

class CBinCueDisc;

// The burn of a bin/cue image (disc type 19). This product's disc factory makes no bin/cue disc, so
// the mode takes no source: it says so, and offers no options.
class CVUIControllerQuilvarBinCue : public CVUIControllerQuilvar {
public:
    CVUIControllerQuilvarBinCue(CV5Document& document);

    bool HasValidSource() const override;
    bool HasCopyOptions() const override { return false; }
    int32_t DoSelectSource() override;
    bool OpenFSSpec(const TFSSpec&) override { return false; }
    void DoClear() override;
    void UpdateSummary() override;
    TCFString GetUpdatedSummary() const override;
    // The document's disc of type 19 when it is a bin/cue disc; null in this product.
    CBinCueDisc* GetBinCueDisc() const;
};
