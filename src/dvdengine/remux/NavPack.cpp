/*
 * Reads and writes big-endian fields of a navigation pack at offsets counted from the start of the
 * pack. Each access builds a short-lived reader or writer, so no position carries over between
 * calls and they may come in any order. The VOBU flags, the elapsed-time test and the DSI summary
 * are all built on these accessors.
 */
#include "dvdengine/remux/NavPack.h"

#include "media/streams/video/DVDUtils.h"
#include "platform/ByteStream.h"

#include <algorithm>

namespace dvdengine::remux {

namespace {

platform::BigEndianReader ReaderAt(ConstPack pack, size_t offset)
{
    platform::BigEndianReader reader(pack);
    reader.Seek(offset);
    return reader;
}

platform::BigEndianWriter WriterAt(MutablePack pack, size_t offset)
{
    // The writer sees only the tail of the pack, so its own position 0 is `offset`.
    return platform::BigEndianWriter(std::span<uint8_t>(pack).subspan(offset));
}

}  // namespace

bool IsNavPack(ConstPack pack)
{
    return dvdutils::DVDUtils::IsNavPack(pack);
}

uint8_t NavU8(ConstPack pack, size_t offset)
{
    return ReaderAt(pack, offset).U8();
}
uint16_t NavU16(ConstPack pack, size_t offset)
{
    return ReaderAt(pack, offset).U16();
}
uint32_t NavU32(ConstPack pack, size_t offset)
{
    return ReaderAt(pack, offset).U32();
}
void SetNavU16(MutablePack pack, size_t offset, uint16_t value)
{
    WriterAt(pack, offset).U16(value);
}
void SetNavU32(MutablePack pack, size_t offset, uint32_t value)
{
    WriterAt(pack, offset).U32(value);
}
void ClearNav(MutablePack pack, size_t offset, size_t count)
{
    WriterAt(pack, offset).Zeros(count);
}

uint8_t VobuFlags(ConstPack pack)
{
    // The bits are renumbered, not copied: 0x60 becomes kVobuInterleaved | kVobuUnitStart, or
    // 0x05. kVobuEndMarker has no source bit here and is never set.
    const uint8_t category = NavU8(pack, nav::kSeamlessCategory);
    uint8_t flags = 0;
    if (category & 0x40)
        flags |= kVobuInterleaved;
    if (category & 0x80)
        flags |= kVobuPreUnit;
    if (category & 0x20)
        flags |= kVobuUnitStart;
    if (category & 0x10)
        flags |= kVobuUnitEnd;
    return flags;
}

bool CellElapsedIsZero(ConstPack pack)
{
    // Hours and minutes are read together, then seconds, then frames. A last byte of 0xC0 holds
    // only frame-rate bits and still counts as zero, while 0xC1 is one frame in.
    return NavU16(pack, nav::kCellElapsed) == 0 && NavU8(pack, nav::kCellElapsed + 2) == 0 &&
           (NavU8(pack, nav::kCellElapsed + 3) & 0x3F) == 0;
}

DsiInfo ReadDsi(ConstPack pack)
{
    DsiInfo info;
    info.pciLbn = NavU32(pack, nav::kPciLbn);
    info.startPtm = NavU32(pack, nav::kVobuStartPtm);
    info.endPtm = NavU32(pack, nav::kVobuEndPtm);
    info.dsiLbn = NavU32(pack, nav::kDsiLbn);
    info.vobuEnd = NavU32(pack, nav::kVobuEndAddress);
    for (size_t i = 0; i < info.referenceEnds.size(); ++i)
        info.referenceEnds[i] = NavU32(pack, nav::kReferenceEnds + 4 * i);
    info.vobId = NavU16(pack, nav::kVobId);
    info.cellId = NavU8(pack, nav::kCellId);
    // Both tables are copied raw, in the order of the pack, with their flag bits and "none" values
    // left in place.
    for (int i = 0; i < nav::kSearchEntries; ++i) {
        info.forward[size_t(i)] = NavU32(pack, nav::kForwardSearch + 4 * size_t(i));
        info.backward[size_t(i)] = NavU32(pack, nav::kBackwardSearch + 4 * size_t(i));
    }
    return info;
}

}  // namespace dvdengine::remux
