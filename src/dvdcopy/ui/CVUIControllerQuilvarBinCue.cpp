#include "dvdcopy/ui/CVUIControllerQuilvarBinCue.h"

#include "core/ui/UMessenger.h"
#include "dvdcopy/ui/QuilvarUIStrings.h"

using namespace quilvarlabels;

// The bin/cue disc kind is not made by this product's disc factory; the class is only named here.
class CBinCueDisc;

namespace {
constexpr int16_t kBinCueDiscType = 19;
}

CVUIControllerQuilvarBinCue::CVUIControllerQuilvarBinCue(CV5Document& document)
    : CVUIControllerQuilvar(document, kBinCueDiscType, TCFString(QStringLiteral("BinCueSelector")),
                            GenericImageIcon())
{
    SetBackgroundAndTitleText(TCFString(kQuilvarLabelsList, kBinCueTitle),
                              TCFString(kQuilvarLabelsList, kBinCueEmpty), TCFString());
}

CBinCueDisc* CVUIControllerQuilvarBinCue::GetBinCueDisc() const
{
    // No disc of this product is a bin/cue disc.
    return nullptr;
}

bool CVUIControllerQuilvarBinCue::HasValidSource() const
{
    return GetBinCueDisc() != nullptr;
}

int32_t CVUIControllerQuilvarBinCue::DoSelectSource()
{
    UMessenger::PostError(kQuilvarLabelsList, kBinCueEmpty);
    return 0;
}

void CVUIControllerQuilvarBinCue::DoClear()
{
    AdjustButtons();
    UpdateSummary();
}

void CVUIControllerQuilvarBinCue::UpdateSummary()
{
    CVUIControllerQuilvar::UpdateSummary();
    SetIconRef(GetModeIcon());
}

TCFString CVUIControllerQuilvarBinCue::GetUpdatedSummary() const
{
    return TCFString();
}
