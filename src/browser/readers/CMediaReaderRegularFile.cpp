/*
 * Reads a media file as one stream of bytes, either plainly or, for a DVD VOB set, one navigation
 * unit at a time. The plain reader maps a logical mark onto sorted byte ranges; with no ranges it
 * hands marks and reads to the file itself. The VOB reader builds on it: ReadSome copies from a
 * unit buffer, and CheckVOBU refills that buffer by finding the next navigation pack, choosing the
 * angle and reading the rest of the unit. Open must come before reading, since it cuts the ranges
 * to the file and makes the unit buffer.
 */
#include "browser/readers/CMediaReaderRegularFile.h"

#include "core/LException.h"
#include "media/convert/probe/CMediaBrowserFileInfo.h"
#include "platform/Errors.h"
#include "videodisc/VeskoMediaAssetMovie.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// Puts the bytes together most significant first, whatever the byte order of the machine: 00 00 01
// BA gives 0x000001BA.
uint32_t BE32(const uint8_t* p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint16_t BE16(const uint8_t* p)
{
    return uint16_t(p[0] << 8 | p[1]);
}

bool HasCode(const uint8_t* p, uint8_t code)
{
    return p[0] == 0 && p[1] == 0 && p[2] == 1 && p[3] == code;
}

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kPrivateStream2 = 0xBF;
// Byte offsets within a navigation pack.
constexpr size_t kPCIPacket = 38;
constexpr size_t kDSIPacket = 1024;
// Each general part starts 7 bytes after its packet: 38 + 7 = 45, and 1024 + 7 = 1031.
constexpr size_t kPCIGeneral = 45;
constexpr size_t kDSIGeneral = 1031;
constexpr size_t kUnitEndAddress = kDSIGeneral + 8;
constexpr uint16_t kInterleaved = 0x4000;
// Contains the kInterleaved bit as well, so a test for it has to compare the masked value with the
// whole constant.
constexpr uint16_t kInterleavedUnitEnd = 0x5000;

}  // namespace

CMediaReaderRegularFile::CMediaReaderRegularFile(const TFSSpec& file)
    : fSpec(file), fFile(file, CVOBFile::kLargestSegmentSize)
{
}

CMediaReaderRegularFile::CMediaReaderRegularFile(const TFSSpec& file,
                                                 const std::vector<OffsetSizePair>& ranges)
    : fSpec(file), fRanges(NormalizeRanges(ranges)), fFile(file, CVOBFile::kLargestSegmentSize)
{
    for (const OffsetSizePair& range : fRanges)
        fLogicalLength += range.size;
}

CMediaReaderRegularFile::~CMediaReaderRegularFile()
{
    // A derived part is already gone at this point, so this runs the Close of this class and not
    // an override.
    Close();
}

std::vector<OffsetSizePair> CMediaReaderRegularFile::NormalizeRanges(std::vector<OffsetSizePair> ranges)
{
    // The sort is stable, so of several ranges at one offset the last one given stays last; the
    // earlier ones are cut to 0 below and dropped.
    std::stable_sort(ranges.begin(), ranges.end(),
                     [](const OffsetSizePair& a, const OffsetSizePair& b) { return a.offset < b.offset; });
    // With {0, 100} and {60, 50} the first is cut to 60 bytes, so no byte appears twice in the
    // stream. Comparing with the difference of the offsets avoids adding offset and size, which
    // could overflow.
    for (size_t i = 0; i + 1 < ranges.size(); ++i)
        if (ranges[i].size > ranges[i + 1].offset - ranges[i].offset)
            ranges[i].size = ranges[i + 1].offset - ranges[i].offset;
    std::erase_if(ranges, [](const OffsetSizePair& range) { return range.size <= 0 || range.offset < 0; });
    return ranges;
}

void CMediaReaderRegularFile::Open()
{
    if (!fFile.IsOpen())
        fFile.Open(kFileReadPermission);
    // Ranges are cut to the bytes the file holds: a stream that claims more ends with the file rather
    // than failing part way.
    const int64_t fileLength = fFile.GetLength();
    fLogicalLength = 0;
    for (OffsetSizePair& range : fRanges) {
        // In a file of 1000 bytes a range {900, 300} keeps 100 bytes, and {1200, 50} comes to 0
        // and is dropped below.
        range.size = std::clamp<int64_t>(range.size, 0, std::max<int64_t>(fileLength - range.offset, 0));
        fLogicalLength += range.size;
    }
    std::erase_if(fRanges, [](const OffsetSizePair& range) { return range.size <= 0; });
}

void CMediaReaderRegularFile::Close()
{
    if (fFile.IsOpen())
        fFile.Close();
}

int64_t CMediaReaderRegularFile::GetLength() const
{
    // Before Open this is the sum of the ranges as given; Open replaces it with what the file
    // really holds.
    if (!fRanges.empty())
        return fLogicalLength;
    if (fFile.IsOpen())
        return fFile.GetLength();
    // A closed reader can be asked too: the file is opened just for the question, which is why
    // fFile is mutable.
    fFile.Open(kFileReadPermission);
    const int64_t length = fFile.GetLength();
    fFile.Close();
    return length;
}

void CMediaReaderRegularFile::SetMark(int64_t mark)
{
    mark = std::max<int64_t>(mark, 0);
    // With ranges just the logical mark moves; the file is positioned by the next ReadSome.
    if (!fRanges.empty())
        fMark = std::min(mark, fLogicalLength);
    else
        fFile.SetMark(std::min(mark, fFile.GetLength()));
}

int64_t CMediaReaderRegularFile::GetMark() const
{
    return fRanges.empty() ? fFile.GetMark() : fMark;
}

int32_t CMediaReaderRegularFile::ReadSome(void* buffer, int32_t length)
{
    auto* into = static_cast<uint8_t*>(buffer);
    if (length <= 0)
        return 0;
    if (fRanges.empty()) {
        const int64_t mark = fFile.GetMark();
        // Clamped to what is left, so a read at the end of the file returns 0 and does not touch
        // the file.
        const auto count = int32_t(std::clamp<int64_t>(fFile.GetLength() - mark, 0, length));
        if (count > 0)
            fFile.ReadSome(into, count);
        return count;
    }
    int32_t done = 0;
    while (done < length) {
        int64_t start = 0;
        const OffsetSizePair* holder = nullptr;
        for (const OffsetSizePair& range : fRanges) {
            if (fMark >= start && fMark < start + range.size) {
                holder = &range;
                break;
            }
            start += range.size;
        }
        // Past the last range the stream has ended: what was read is all there is.
        if (!holder)
            break;
        // With ranges {100, 50} and {300, 100}, mark 60 lies 10 bytes into the second, at file
        // position 310; at most 90 bytes can come from it before the loop looks for the next
        // range.
        const int64_t physical = holder->offset + (fMark - start);
        const auto count =
            int32_t(std::min<int64_t>(holder->offset + holder->size - physical, length - done));
        // Consecutive reads of one range cost no seek.
        if (fFile.GetMark() != physical)
            fFile.SetMark(physical);
        fFile.ReadSome(into + done, count);
        done += count;
        fMark = std::min(fMark + count, fLogicalLength);
    }
    return done;
}

int64_t CMediaReaderRegularFile::GetLogicalRange(int64_t start, int64_t distance) const
{
    if (fRanges.empty())
        return distance;
    // Gives the index of the range that holds a logical position, or -1 when none does.
    const auto holding = [this](int64_t position) -> int64_t {
        int64_t at = 0;
        for (size_t i = 0; i < fRanges.size(); ++i) {
            if (position >= at && position < at + fRanges[i].size)
                return int64_t(i);
            at += fRanges[i].size;
        }
        return -1;
    };
    const int64_t first = holding(start);
    const int64_t second = holding(start + distance);
    if (first < 0 || second <= first)
        return distance;
    // With ranges {0, 4096} and {6144, 8192}, start 2048 and distance 6144, the gap is 6144 - 4096
    // = 2048 and the result 4096. Logical position 6144 is then file position 8192, just 6144
    // bytes past the start.
    const int64_t gap =
        fRanges[size_t(second)].offset - (fRanges[size_t(first)].offset + fRanges[size_t(first)].size);
    return gap > 0 && gap <= distance ? distance - gap : distance;
}

CMediaReaderVOBFile::~CMediaReaderVOBFile() = default;

bool CMediaReaderVOBFile::SectorIsMPEGSector(const void* sector)
{
    return HasCode(static_cast<const uint8_t*>(sector), kPackStart);
}

bool CMediaReaderVOBFile::SectorIsNV_PCK(const void* sector, bool strict)
{
    // The tests reach to byte 1042, so the caller must pass a buffer at least that long; the
    // callers here pass a whole sector.
    const auto* p = static_cast<const uint8_t*>(sector);
    if (!HasCode(p, kPackStart) || !HasCode(p + kPCIPacket, kPrivateStream2) ||
        !HasCode(p + kDSIPacket, kPrivateStream2))
        return false;
    return !strict || BE32(p + kUnitEndAddress) != 0;
}

bool CMediaReaderVOBFile::IsVOBFile(const TFSSpec& file)
{
    if (CMediaBrowserFileInfo().LoadTrustedFromXMLFile(file))
        return false;
    // The plain reader is used on purpose: the first sector is wanted as it stands, without any
    // search for units.
    CMediaReaderRegularFile reader(file);
    reader.Open();
    const int64_t length = reader.GetLength();
    if (length < kSectorSize || length % kSectorSize != 0)
        return false;
    uint8_t sector[kSectorSize];
    reader.SetMark(0);
    if (reader.ReadSome(sector, kSectorSize) != kSectorSize)
        return false;
    return SectorIsNV_PCK(sector, true);
}

void CMediaReaderVOBFile::Open()
{
    CMediaReaderRegularFile::Open();
    // A unit never holds more than the stream, and its first sector is read whole even from a shorter one.
    ReserveUnit(int32_t(std::clamp<int64_t>(GetLength(), kSectorSize, kUnitCapacity)));
    // Everything that CheckVOBU carries from unit to unit starts over here, so a reader opened
    // again begins at the first unit with no leftover angle, time or cell.
    fUnitSize = 0;
    fReadPosition = 0;
    fUnitStart = 0;
    fNextUnit = 0;
    fUnitMode = fSequentialOnly;
    fSkipInterleaved = false;
    fPlayTime = 0;
    fVOBID = 0;
    fCellID = 0;
    // Otherwise a second pass over the stream would add its scene marks to those of the first.
    if (fMovieAsset)
        fMovieAsset->ClearSceneIndexTimes();
}

void CMediaReaderVOBFile::ReserveUnit(int32_t bytes)
{
    // The buffer grows but does not shrink here. Growing may move it, so pointers into it do not
    // outlive this call.
    if (fUnit.size() >= size_t(bytes))
        return;
    try {
        fUnit.resize(size_t(bytes));
    } catch (const std::bad_alloc&) {
        LException::Throw(kErrNilPointer);
    }
}

void CMediaReaderVOBFile::Close()
{
    CMediaReaderRegularFile::Close();
    // Assigning a new vector gives the memory back, where clear() would keep it.
    fUnit = std::vector<uint8_t>();
}

int64_t CMediaReaderVOBFile::GetMark() const
{
    // In unit mode the base class's mark already stands behind the buffered unit, so the position
    // is worked out from the unit's start and the bytes handed out.
    return fUnitMode ? fUnitStart + fReadPosition : CMediaReaderRegularFile::GetMark();
}

void CMediaReaderVOBFile::SetMark(int64_t mark)
{
    // Once unit mode is off, Open is the one place here that can turn it on again. The base mark
    // is set below in either case, so plain reading goes on from the requested position.
    if (fUnitMode && mark != GetMark() && mark != 0)
        fUnitMode = false;
    CMediaReaderRegularFile::SetMark(mark);
}

int32_t CMediaReaderVOBFile::ReadSome(void* buffer, int32_t length)
{
    if (!fUnitMode)
        return CMediaReaderRegularFile::ReadSome(buffer, length);
    auto* into = static_cast<uint8_t*>(buffer);
    int32_t done = 0;
    while (done < length) {
        // When CheckVOBU returns true it leaves at least one sector unread, so each pass moves on;
        // false makes the read come back short.
        if (fReadPosition >= fUnitSize && !CheckVOBU())
            break;
        const int32_t count = std::min(length - done, fUnitSize - fReadPosition);
        std::memcpy(into + done, fUnit.data() + fReadPosition, size_t(count));
        fReadPosition += count;
        done += count;
    }
    return done;
}

bool CMediaReaderVOBFile::CheckVOBU()
{
    const int64_t length = GetLength();
    for (;;) {
        fUnitStart = fNextUnit;
        fUnitSize = 0;
        fReadPosition = 0;
        // A last unit that claimed more than the data holds ends the stream at the data's end.
        if (fUnitStart >= length) {
            fUnitStart = length;
            return false;
        }
        uint8_t* sector = fUnit.data();
        const auto readSector = [&] {
            CMediaReaderRegularFile::SetMark(fUnitStart);
            return CMediaReaderRegularFile::ReadSome(sector, kSectorSize) == kSectorSize;
        };
        // Sectors ahead of the next navigation pack are stepped over one at a time, and their
        // bytes are not delivered. The search stops at the last sector at the latest.
        bool whole = readSector();
        while ((!whole || !SectorIsNV_PCK(sector, false)) && fUnitStart < length - kSectorSize) {
            fUnitStart += kSectorSize;
            whole = readSector();
        }
        if (!whole)
            return false;
        // Its unit end address is not looked at, and neither its times nor its cell are counted.
        if (SectorIsNV_PCK(sector, false) && fUnitStart >= length - kSectorSize) {
            // The last sector of the data: it is delivered alone.
            fUnitSize = kSectorSize;
            fNextUnit = length;
            return true;
        }
        // Fails when the search ran to the end without finding a navigation pack, or when the pack
        // has no unit end address.
        if (!SectorIsNV_PCK(sector, true))
            LException::Throw(kErrIO);
        // All fields are copied out now, because ReserveUnit may move the buffer that `sector`
        // points into.
        const uint32_t startTime = BE32(sector + kPCIGeneral + 12);
        const uint32_t endTime = BE32(sector + kPCIGeneral + 16);
        const uint32_t unitEnd = BE32(sector + kDSIGeneral + 8);
        const auto vobID = int32_t(BE16(sector + kDSIGeneral + 24));
        const auto cellID = int32_t(sector[kDSIGeneral + 27]);
        const uint16_t category = BE16(sector + kDSIGeneral + 32);
        const uint32_t nextInterleaved = BE32(sector + kDSIGeneral + 38);
        // The end address is that of the unit's last sector, counted from the pack: 99 means 100
        // sectors, or 204800 bytes. The sum is made in 64 bits because the address can fill all
        // 32.
        const int64_t unitBytes = (int64_t(unitEnd) + 1) * kSectorSize;
        fNextUnit = fUnitStart + unitBytes;

        bool deliver = true;
        // The first unit outside an interleaved block ends the skipping; until then interleaved
        // units are read but not delivered.
        if ((category & kInterleaved) == 0) {
            fSkipInterleaved = false;
        } else if (fSkipInterleaved) {
            deliver = false;
        } else if ((category & kInterleavedUnitEnd) == kInterleavedUnitEnd) {
            // The end of the first angle's interleaved unit: on to its next one, or past the block.
            if (nextInterleaved == 0 || nextInterleaved == 0xFFFFFFFF)
                fSkipInterleaved = true;
            else  // a damaged address never leads back into the unit itself
                fNextUnit =
                    std::max(fNextUnit, fUnitStart + GetLogicalRange(fUnitStart,
                                                                     int64_t(nextInterleaved) * kSectorSize));
        }
        // Must come before the size is narrowed to int32_t below. The capacity is 1024 sectors, so
        // the highest end address that passes is 1023.
        if (unitBytes > kUnitCapacity)
            LException::Throw(kErrIO);
        // A unit cut short by the end of the data gives the bytes that exist.
        const int32_t rest = fUnitStart + unitBytes <= length
                                 ? int32_t(unitBytes) - kSectorSize
                                 : std::max(int32_t(length - fUnitStart - kSectorSize), 0);
        // If a unit claims 5 sectors but the data ends after 2, `rest` is 2048 and the unit 4096
        // bytes.
        fUnitSize = kSectorSize + rest;
        // Only a file that grew since it was opened holds a unit larger than the buffer made then.
        ReserveUnit(fUnitSize);
        // Needs no seek: reading the first sector left the base mark right behind it.
        if (rest > 0 && CMediaReaderRegularFile::ReadSome(fUnit.data() + kSectorSize, rest) != rest)
            LException::Throw(kErrIO);
        if (!deliver) {
            // Going on before the lines below keeps skipped units out of the play time and the
            // cell comparison.
            fUnitSize = 0;
            continue;
        }
        // The mark is set before this unit's own time is added, so it falls on the start of the
        // new cell: after two units of 45000 each it is 90000. Both ids are 0 after Open, so the
        // first unit sets no mark.
        if ((vobID != fVOBID || cellID != fCellID) && fVOBID > 0 && fCellID > 0 && fMovieAsset)
            fMovieAsset->AddSceneIndexTime(fPlayTime);
        fVOBID = vobID;
        fCellID = cellID;
        // Summing each unit's length, rather than taking its start time, keeps the total running
        // on when the times in the packs start over.
        fPlayTime += int64_t(endTime) - int64_t(startTime);
        return true;
    }
}
