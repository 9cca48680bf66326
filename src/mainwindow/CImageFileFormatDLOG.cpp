/*
 * Runs the dialog for a raw image's layout and keeps the block counts within the file.
 * IImageFileFormatDLOG() must come first, since it finds the controls that the other methods use
 * unchecked. DoImageFileFormatDLOG() fills them from the layout, runs the dialog and reads them
 * back into a copy, which FitRawImageLayout() corrects before it reaches the caller. Meanwhile
 * changes of the block size popup arrive through ProviderChanged() and switch the scrambled box.
 */
#include "mainwindow/CImageFileFormatDLOG.h"

#include "core/LException.h"
#include "core/types/Formatting.h"
#include "framework/app/CApplication.h"
#include "framework/app/Commands.h"
#include "framework/app/Globals.h"
#include "framework/controls/CCheckBox.h"
#include "framework/controls/CControl.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/dialogs/CIntegerText.h"
#include "mainwindow/CBlocksizeDLOG.h"
#include "mainwindow/IDialogAnswerer.h"
#include "mainwindow/UControlState.h"
#include "platform/Errors.h"

#include <QApplication>

#include <algorithm>
#include <limits>

namespace {

constexpr int32_t kAlignLeft = 40;
constexpr int32_t kItemSizeLabel = 3;
constexpr int32_t kItemLastLabel = 5;

// The layout counts in 64 bits but the fields hold 32, so 3000000000 is shown as 2147483647 and a
// negative count as 0.
int32_t FieldValue(int64_t value)
{
    return int32_t(std::clamp<int64_t>(value, 0, std::numeric_limits<int32_t>::max()));
}

}  // namespace

bool FitRawImageLayout(tRawImageLayout& layout)
{
    if (layout.blockSize <= 0)
        LException::Throw(kErrParam);
    // Only whole blocks count: 5000 bytes in blocks of 2048 make 2.
    const int64_t blocks = std::max<int64_t>(layout.fileSize, 0) / layout.blockSize;
    // Negative counts become 0 even when the answer is false, so false does not mean that the
    // layout is untouched.
    layout.blocksBefore = std::max<int64_t>(layout.blocksBefore, 0);
    layout.blocksAfter = std::max<int64_t>(layout.blocksAfter, 0);
    if (layout.blocksBefore + layout.blocksAfter <= blocks)
        return false;
    // With 10 blocks in the file, 4 before and 8 after become 4 and 6, while 12 before and 3 after
    // become 10 and 0. The start wins over the end.
    layout.blocksAfter = layout.blocksBefore < blocks ? blocks - layout.blocksBefore : 0;
    layout.blocksBefore = std::min(layout.blocksBefore, blocks);
    return true;
}

void CImageFileFormatDLOG::IImageFileFormatDLOG()
{
    IDLOGDirector(kDLOG, gApplication, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    for (int32_t label = kItemSizeLabel; label <= kItemLastLabel; ++label)
        if (auto* text = dynamic_cast<CStaticTextControl*>(dialog->FindViewByID(label)))
            text->SetAlignCmd(kAlignLeft);
    fStart = dynamic_cast<CIntegerText*>(dialog->FindViewByID(kItemStart));
    fEnd = dynamic_cast<CIntegerText*>(dialog->FindViewByID(kItemEnd));
    fBlockSize = dynamic_cast<CStdPopupControl*>(dialog->FindViewByID(kItemBlockSize));
    fScrambled = dynamic_cast<CCheckBox*>(dialog->FindViewByID(kItemScrambled));
    // These four are used without further checks, so a missing one stops the setup here. The
    // labels and the size text are optional and are skipped when absent.
    if (fStart == nullptr || fEnd == nullptr || fBlockSize == nullptr || fScrambled == nullptr)
        LException::Throw(kErrNilPointer);
    // The sizes line up with the number fields above them.
    int32_t h = 0, v = 0;
    fStart->GetEnclosurePosition(&h, &v);
    fBlockSize->AlignPopup(int16_t(h - 2));
    // Makes this director hear of the popup's changes; BlockSizeChanged() depends on it while the
    // dialog runs.
    DependUpon(fBlockSize);
}

bool CImageFileFormatDLOG::DoImageFileFormatDLOG(const TCFString& fileName, tRawImageLayout& layout)
{
    CDLOGDialog* dialog = GetDLOGDialog();
    dialog->SetTitle(fileName);
    if (auto* size = dynamic_cast<CStaticTextControl*>(dialog->FindViewByID(kItemSize)))
        size->SetTitle(BytesToSmartMBString(Int64(layout.fileSize), true));
    fStart->SetIntValue(FieldValue(layout.blocksBefore));
    fEnd->SetIntValue(FieldValue(layout.blocksAfter));
    fScrambled->SetValue(layout.scrambled ? 1 : 0);
    fBlockSize->SetValue(BlockSizeItem(layout.blockSize));
    // Brings the scrambled box in line with the block size just set, without relying on a change
    // notice.
    BlockSizeChanged();

    if (RunSourceDialog(kDLOG, *this) != cmdOK)
        return false;
    // Working on a copy leaves the caller's layout alone until everything has succeeded, and
    // carries over the file size, which cannot be edited here.
    tRawImageLayout chosen = layout;
    chosen.blocksBefore = std::max(fStart->GetIntValue(), 0);
    chosen.blocksAfter = std::max(fEnd->GetIntValue(), 0);
    // Popup items count from 1 and the table from 0. The clamp keeps the index inside the table
    // even when no item is chosen: a value of 0 gives the first size.
    const int16_t item = std::clamp<int16_t>(fBlockSize->GetValue(), 1, int16_t(kSupportedBlockSizes.size()));
    chosen.blockSize = kSupportedBlockSizes[size_t(item - 1)];
    chosen.scrambled = fScrambled->GetValue() != 0 && chosen.blockSize >= kScrambledMinimum;
    // The dialog has already closed, so the beep is the only sign that the entered counts were cut
    // down.
    if (FitRawImageLayout(chosen))
        QApplication::beep();
    layout = chosen;
    return true;
}

void CImageFileFormatDLOG::BlockSizeChanged()
{
    const int16_t item = std::clamp<int16_t>(fBlockSize->GetValue(), 1, int16_t(kSupportedBlockSizes.size()));
    const bool canBeScrambled = kSupportedBlockSizes[size_t(item - 1)] >= kScrambledMinimum;
    // Going back to a larger block size enables the box again but leaves it unchecked.
    if (!canBeScrambled)
        fScrambled->SetValue(0);
    SetControlEnabled(fScrambled, canBeScrambled);
}

void CImageFileFormatDLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider == fBlockSize && reason == kControlValueChanged)
        BlockSizeChanged();
    // Every notice is passed on to the base class, including the one handled above.
    CDLOGDirector::ProviderChanged(provider, reason, info);
}
