/*
 * Lets the user pick a start block and a count for reading a raw device, with the count in blocks
 * or megabytes. IRawSCSIBlocksDLOG must run first, as it finds the fields that DoRawSCSIBlocksDLOG
 * fills and reads back. A change of the popup arrives through ProviderChanged and reaches
 * UnitChanged, which converts the count field. fShowsBlocks records the unit the field holds at
 * the moment, and CountInBlocks relies on it.
 */
#include "mainwindow/CRawSCSIBlocksDLOG.h"

#include "core/LException.h"
#include "core/types/Formatting.h"
#include "framework/app/Commands.h"
#include "framework/controls/CControl.h"
#include "framework/controls/CStaticTextControl.h"
#include "framework/controls/CStdPopupControl.h"
#include "framework/dialogs/CIntegerText.h"
#include "mainwindow/IDialogAnswerer.h"
#include "platform/Errors.h"

#include <algorithm>
#include <limits>

namespace {

constexpr uint64_t kBytesPerMB = 1024 * 1024;
// The fields hold 32-bit numbers.
constexpr uint64_t kLargestField = uint64_t(std::numeric_limits<int32_t>::max());
constexpr int32_t kAlignLeft = 40;

// Caps a value at 2147483647, since a 32-bit block count can be larger and would turn negative in
// the field.
int32_t FieldValue(uint64_t value)
{
    return int32_t(std::min(value, kLargestField));
}

void SetText(CDLOGDialog* dialog, int32_t item, const QString& text)
{
    if (auto* label = dynamic_cast<CStaticTextControl*>(dialog->FindViewByID(item)))
        label->SetTitle(TCFString(text));
}

}  // namespace

// 333000 blocks of 2048 bytes are 650.39 MB and give 650.
uint64_t BlocksToMB(uint64_t blocks, uint64_t blockSize)
{
    // A device of 2^32 blocks of 64 KB still fits: the product stays below 2^48.
    return blocks * blockSize / kBytesPerMB;
}

uint64_t MBToBlocks(uint64_t megabytes, uint64_t blockSize)
{
    // Guards the division below. For 2048-byte blocks 650 MB give 332800 blocks, so a count that
    // was rounded down to megabytes does not come back whole.
    if (blockSize == 0)
        return 0;
    return megabytes * kBytesPerMB / blockSize;
}

void CRawSCSIBlocksDLOG::IRawSCSIBlocksDLOG(CDirectorOwner* owner)
{
    IDLOGDirector(kDLOG, owner, false);
    CDLOGDialog* dialog = GetDLOGDialog();
    for (int32_t label = 3; label <= 7; ++label)
        if (auto* text = dynamic_cast<CStaticTextControl*>(dialog->FindViewByID(label)))
            text->SetAlignCmd(kAlignLeft);
    fCount = dynamic_cast<CIntegerText*>(dialog->FindViewByID(kItemCount));
    fStart = dynamic_cast<CIntegerText*>(dialog->FindViewByID(kItemStart));
    fUnit = dynamic_cast<CStdPopupControl*>(dialog->FindViewByID(kItemUnit));
    // The three controls are used without further tests from here on.
    if (fCount == nullptr || fStart == nullptr || fUnit == nullptr)
        LException::Throw(kErrNilPointer);
    // Makes the popup's changes arrive in ProviderChanged.
    DependUpon(fUnit);
}

bool CRawSCSIBlocksDLOG::DoRawSCSIBlocksDLOG(const tRawDeviceInfo& device, uint32_t* count, uint32_t* start)
{
    if (count == nullptr || start == nullptr)
        LException::Throw(kErrNilPointer);
    fDevice = device;
    fShowsBlocks = true;
    CDLOGDialog* dialog = GetDLOGDialog();
    QString title = dialog->GetTitle().Ref();
    title.replace(QStringLiteral("^0"), device.name.Ref())
        .replace(QStringLiteral("^1"), device.identification.Ref());
    dialog->SetTitle(TCFString(title));

    const uint64_t blocks = device.blockCount;
    fInitialBlocks = *count != 0 ? *count : blocks;
    // Remembered with the exact block count, so that CountInBlocks can undo the rounding when the
    // megabytes were not edited.
    fInitialMB = BlocksToMB(fInitialBlocks, device.blockSize);
    fCount->SpecifyRange(0, FieldValue(blocks));
    fCount->SetIntValue(FieldValue(fInitialBlocks));
    fStart->SpecifyRange(0, FieldValue(blocks));
    fStart->SetIntValue(FieldValue(*start));
    // fShowsBlocks is already true, so a change message from this call finds nothing to convert in
    // UnitChanged.
    fUnit->SetValue(kUnitBlocks);
    SetText(dialog, kItemBlockSize, QString::number(device.blockSize));
    SetText(dialog, kItemCapacity, BytesToMBString(Int64(int64_t(blocks * device.blockSize)), 1).Ref());
    SetText(dialog, kItemBlockCount, QString::number(blocks));

    if (RunSourceDialog(kDLOG, *this) != cmdOK)
        return false;
    // A negative start counts as 0, and one past the end is pulled back to the device's block
    // count.
    const uint64_t first = std::min<uint64_t>(uint64_t(std::max(fStart->GetIntValue(), 0)), blocks);
    // A count of 0 means everything from the start on. On a device of 1000 blocks with start 900
    // it becomes 1000 and is then cut to the 100 that remain.
    uint64_t wanted = CountInBlocks();
    if (wanted == 0)
        wanted = blocks;
    *start = uint32_t(first);
    *count = uint32_t(std::min(wanted, blocks - first));
    return true;
}

uint64_t CRawSCSIBlocksDLOG::CountInBlocks() const
{
    const uint64_t value = uint64_t(std::max(fCount->GetIntValue(), 0));
    if (fShowsBlocks)
        return value;
    // An untouched megabyte count gives back the exact blocks it was made from.
    const uint64_t blocks = value == fInitialMB ? fInitialBlocks : MBToBlocks(value, fDevice.blockSize);
    return std::min<uint64_t>(blocks, fDevice.blockCount);
}

void CRawSCSIBlocksDLOG::UnitChanged()
{
    const bool blocks = fUnit->GetValue() == kUnitBlocks;
    // Choosing the same unit again must not convert the count a second time.
    if (blocks == fShowsBlocks)
        return;
    if (blocks) {
        // Read before the flag changes, because CountInBlocks takes the field as megabytes only
        // while fShowsBlocks is false.
        const uint64_t count = CountInBlocks();
        fShowsBlocks = true;
        fCount->SetIntValue(FieldValue(count));
    } else {
        const uint64_t value = uint64_t(std::max(fCount->GetIntValue(), 0));
        fShowsBlocks = false;
        fCount->SetIntValue(FieldValue(BlocksToMB(value, fDevice.blockSize)));
    }
    // Puts the user back in the converted field with its text selected, ready to be typed over.
    fCount->BecomeGopher(true);
    fCount->SelectAll(true);
}

void CRawSCSIBlocksDLOG::ProviderChanged(CCollaborator* provider, int32_t reason, void* info)
{
    if (provider == fUnit && reason == kControlValueChanged)
        UnitChanged();
    CDLOGDirector::ProviderChanged(provider, reason, info);
}
