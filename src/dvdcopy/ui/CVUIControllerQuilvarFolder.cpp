/*
 * Gives the shared copy mode its folder selector name, icon and background texts; choosing,
 * checking and clearing the source are left to the base class.
 */
#include "dvdcopy/ui/CVUIControllerQuilvarFolder.h"

#include "dvdcopy/ui/QuilvarUIStrings.h"

using namespace quilvarlabels;

CVUIControllerQuilvarFolder::CVUIControllerQuilvarFolder(CV5Document& document, int32_t discType)
    : CVUIControllerQuilvar(document, discType, TCFString(QStringLiteral("FolderSelector")),
                            GenericFolderIcon())
{
    SetBackgroundAndTitleText(TCFString(kQuilvarLabelsList, kFolderTitle),
                              TCFString(kQuilvarLabelsList, kFolderEmpty), TCFString());
}
