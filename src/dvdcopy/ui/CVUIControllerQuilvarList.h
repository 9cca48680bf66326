#pragma once

#include "dvdcopy/ui/CVUIControllerQuilvar.h"
#include "dvdcopy/ui/QuilvarListImages.h"

// What the modes that take a list of sources (batch and compilation) share: the list is the page, so
// the page's own background text would repeat what the empty list says; the mode has no single
// source whose picture or name the page could show; and a source counts only while copying is on.
class CVUIControllerQuilvarList : public CVUIControllerQuilvar {
public:
    CVUIControllerQuilvarList(CV5Document& document, int32_t discType);

    bool HasVideoTSSpec() const override;
    bool HasValidSource() const override { return CVUIControllerQuilvar::HasVideoTSSpec(); }
    bool QuilvarCompressionPossible() const override { return CVUIControllerQuilvar::HasVideoTSSpec(); }
    void SetBackgroundTextVisible(bool) override { CVUIControllerQuilvar::SetBackgroundTextVisible(false); }
    void SetIconRef(const QIcon&) override {}
    void SetDisplayName(const TCFString&) override {}
    void SelectLastSources(int32_t count) override;
    // The watermark shows while the list has something in it; each mode counts in its own way.
    virtual void UpdateControllerWatermark() = 0;
    // A DVD disc image is taken by its mounted volume, which stays mounted while a job uses it.
    bool OpenFSSpec(const TFSSpec& spec) override;

protected:
    // A source just taken from the disc image `image`, for a mode whose rows go by its name.
    virtual void TakenFromImage(const TFSSpec& /*image*/) {}
    // The source as the user gave it of a row's source `folder`: the image it was mounted from, when it
    // was.
    TFSSpec AsGiven(const TFSSpec& folder) const;

    // The disc images the list's sources were taken from, mounted while a job uses them.
    QuilvarListImages fImages;
};
