/*
 * Writes play lists and selection lists as big-endian records, field by field in the order the
 * disc format fixes. A list holds its links as list IDs, which become offsets only in DumpToBuffer
 * through the factory, so the factory's offset table must be filled before a list that names
 * others is dumped.
 */
#include "authoring/vcd/CVCDList.h"

#include "authoring/vcd/CVCDListFactory.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

namespace {

// A count byte holds at most this many items.
constexpr size_t kMaxItems = 255;

void CheckRoom(std::span<uint8_t> out, int32_t size)
{
    // Checked before the first write, so a buffer that is too short is left unchanged.
    if (out.size() < static_cast<size_t>(size))
        LException::Throw(kErrParam);
}

}  // namespace

uint16_t CVCDList::OnDiskListID() const
{
    if (fListID < 0 || fListID > kHighestListID)
        LException::Throw(kErrParam);
    // List 1 is written as 0x0001, list 2 as 0x8002.
    return static_cast<uint16_t>(fListID | (fRejected ? kRejectedBit : 0));
}

void CVCDList::SetListID(int32_t id)
{
    fListID = id;
    fRejected = id != 1;
}

void CVCDPlayList::AddPlayItemID(int32_t id)
{
    if (fItems.size() >= kMaxItems)
        LException::Throw(kErrParam);
    fItems.push_back(id);
}

void CVCDPlayList::DumpToBuffer(const CVCDListFactory& factory, std::span<uint8_t> out) const
{
    CheckRoom(out, SizeOnDisk());
    platform::BigEndianWriter w(out);
    w.U8(kHeader);
    w.U8(NumberOfItems());
    w.U16(OnDiskListID());
    w.U16(factory.OffsetOfList(fPreviousListID));
    w.U16(factory.OffsetOfList(fNextListID));
    w.U16(factory.OffsetOfList(fReturnListID));
    // Playing, wait and auto-pause times are left to the player.
    w.U16(0);
    w.U8(0);
    w.U8(0);
    // Play items go out as plain numbers, whereas a selection list's entries are list IDs that
    // must be turned into offsets.
    for (const int32_t item : fItems)
        w.U16(static_cast<uint16_t>(item));
}

uint8_t CVCDSelectionList::TimeoutCode(int32_t seconds)
{
    if (seconds < 0)
        return 255;
    if (seconds <= 60)
        return static_cast<uint8_t>(seconds);
    // The division drops the remainder: 69 seconds gives 60, 70 gives 61, and 2,000 gives 60 + 194
    // = 254, the code that longer times share.
    if (seconds <= 2000)
        return static_cast<uint8_t>(60 + (seconds - 60) / 10);
    return 254;
}

void CVCDSelectionList::AddSelectionID(int32_t id)
{
    if (fItems.size() >= kMaxItems)
        LException::Throw(kErrParam);
    fItems.push_back(id);
}

void CVCDSelectionList::DumpToBuffer(const CVCDListFactory& factory, std::span<uint8_t> out) const
{
    CheckRoom(out, SizeOnDisk());
    platform::BigEndianWriter w(out);
    w.U8(kHeader);
    w.U8(0);
    w.U8(NumberOfSelections());
    w.U8(fBaseOfSelectionNumber);
    w.U16(OnDiskListID());
    w.U16(factory.OffsetOfList(fPreviousListID));
    w.U16(factory.OffsetOfList(fNextListID));
    w.U16(factory.OffsetOfList(fReturnListID));
    w.U16(factory.OffsetOfList(fDefaultListID));
    w.U16(factory.OffsetOfList(fTimeoutListID));
    w.U8(TimeoutCode(fWaitTime));
    w.U8(kLoopAndJump);
    w.U16(fPlayItem);
    for (const int32_t selection : fItems)
        w.U16(factory.OffsetOfList(selection));
}
