/*
 * Lets a list mode take folders and disc images alike: both go through fImages, which mounts an
 * image and passes its volume to the base class's OpenFSSpec as an ordinary folder.
 */
#include "dvdcopy/ui/CVUIControllerQuilvarList.h"

#include "dvdcopy/ui/CQuilvarSourceTable.h"

CVUIControllerQuilvarList::CVUIControllerQuilvarList(CV5Document& document, int32_t discType)
    : CVUIControllerQuilvar(document, discType, TCFString(), GenericFolderIcon())
{
}

bool CVUIControllerQuilvarList::HasVideoTSSpec() const
{
    return HasValidSource() && QuilvarModeEnabled();
}

void CVUIControllerQuilvarList::SelectLastSources(int32_t count)
{
    CQuilvarSourceTable* const table = GetTable();
    if (table == nullptr || count <= 0)
        return;
    const int32_t rows = table->GetNumItems();
    table->DeselectAll(false);
    // Rows count from 1, so with 5 rows and a count of 2 the selection starts at row 4. A count
    // above the number of rows leaves nothing selected.
    if (count <= rows)
        table->SelectCells(rows - count + 1, count, false, true);
}

bool CVUIControllerQuilvarList::OpenFSSpec(const TFSSpec& spec)
{
    return fImages.OpenSource(
        spec, [this](const TFSSpec& folder) { return CVUIControllerQuilvar::OpenFSSpec(folder); },
        [this](const TFSSpec& image) { TakenFromImage(image); }, GetQuilvarItemList());
}

TFSSpec CVUIControllerQuilvarList::AsGiven(const TFSSpec& folder) const
{
    const TFSSpec image = fImages.ImageOf(folder);
    return image.IsValid() ? image : folder;
}
