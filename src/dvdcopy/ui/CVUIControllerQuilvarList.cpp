#include "dvdcopy/ui/CVUIControllerQuilvarList.h"

CVUIControllerQuilvarList::CVUIControllerQuilvarList(CV5Document& document, int32_t discType)
    : CVUIControllerQuilvar(document, discType, TCFString(), GenericFolderIcon())
{
}

bool CVUIControllerQuilvarList::HasVideoTSSpec() const
{
    return HasValidSource() && QuilvarModeEnabled();
}
