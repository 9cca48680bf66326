/*
 * Lets the user pick a block size from a popup that starts at the caller's current size, and
 * writes the choice back only on OK. List positions and popup items differ by one, which both
 * conversions allow for.
 */
#include "mainwindow/CBlocksizeDLOG.h"

#include "core/LException.h"
#include "framework/app/Commands.h"
#include "framework/controls/CStdPopupControl.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/UControlState.h"
#include "platform/Errors.h"

#include <algorithm>

int16_t BlockSizeItem(int32_t blockSize)
{
    const auto found = std::find(kSupportedBlockSizes.begin(), kSupportedBlockSizes.end(), blockSize);
    // 2352 is at index 4 and gives item 5; an unknown 2000 gives item 1.
    return found == kSupportedBlockSizes.end() ? 1 : int16_t(found - kSupportedBlockSizes.begin() + 1);
}

void CBlocksizeDLOG::IBlocksizeDLOG(CDirectorOwner* owner)
{
    IDLOGDirector(kDLOG, owner, false);
}

bool CBlocksizeDLOG::DoBlocksizeDLOG(int16_t* blockSize)
{
    auto* popup = dynamic_cast<CStdPopupControl*>(GetDLOGDialog()->FindViewByID(kItemPopup));
    if (popup == nullptr || blockSize == nullptr)
        LException::Throw(kErrNilPointer);
    popup->SetValue(BlockSizeItem(*blockSize));
    // The one choice of the dialog has the keyboard: arrows pick a size, Return confirms.
    FocusOnceShown(popup->GetWidget());
    if (RunSourceDialog(kDLOG, *this) != cmdOK)
        return false;
    // Clamped so that the index below stays within the list, whatever the popup reports.
    const int16_t item = std::clamp<int16_t>(popup->GetValue(), 1, int16_t(kSupportedBlockSizes.size()));
    *blockSize = kSupportedBlockSizes[size_t(item - 1)];
    return true;
}
