/*
 * Builds and edits the fixed-size control files as plain byte buffers that the caller owns. The
 * New functions return zero-filled buffers with their headers set, and the others patch fields at
 * fixed offsets in a span of such a buffer. Nothing is kept between calls: AppendEntry, for one,
 * finds its place from the count stored in the buffer. Arguments or buffers that fail a check
 * throw kErrParam, while a search table that is too long throws kErrFormatLimit with a message.
 * The layout and scan-point functions only compute, and touch no file buffer.
 */
#include "authoring/vcd/UVCDControlFiles.h"

#include "core/LException.h"
#include "core/types/Formatting.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// INFO
constexpr size_t kAlbumOffset = 10;
constexpr size_t kAlbumLength = 16;
constexpr size_t kVolumeCountOffset = 26;
constexpr size_t kVolumeNumberOffset = 28;
constexpr size_t kPALFlagsOffset = 30;
// 13 bytes give 104 bits, enough for one flag for each of the 98 tracks SetPALFlag accepts.
constexpr size_t kPALFlagsLength = 13;
constexpr size_t kPSDSizeOffset = 44;
constexpr size_t kFirstSegmentOffset = 48;
constexpr size_t kOffsetMultiplierOffset = 51;
constexpr size_t kListCountOffset = 52;
constexpr size_t kSegmentCountOffset = 54;
constexpr size_t kSegmentContentsOffset = 56;
constexpr uint8_t kOffsetMultiplier = 8;
// ENTRIES
constexpr size_t kEntryCountOffset = 10;
constexpr size_t kEntryTableOffset = 12;
constexpr size_t kEntrySize = 4;
// TRACKS.SVD
constexpr size_t kTrackCountOffset = 10;
constexpr size_t kTrackTimesOffset = 11;
constexpr uint8_t kTrackAudioType = 1;
// The video types are shifted left by two before the audio type is merged in; see SetTrackContent.
constexpr uint8_t kTrackVideoNTSC = 3;
constexpr uint8_t kTrackVideoPAL = 7;
// SEARCH.DAT
constexpr size_t kScanCountOffset = 10;
constexpr size_t kScanPointsOffset = 13;
constexpr uint8_t kHalfSecondInterval = 1;

// The identifier, version and profile that open each file.
void Header(std::vector<uint8_t>& file, const char (&id)[9], uint8_t version)
{
    std::memcpy(file.data(), id, 8);
    file[8] = version;
    file[9] = 0;
}

void Need(std::span<uint8_t> file, size_t size)
{
    if (file.size() < size)
        LException::Throw(kErrParam);
}

// A field at a fixed offset of a whole file; the writer fails past the end.
void PutU16(std::span<uint8_t> file, size_t at, uint16_t value)
{
    Need(file, at + 2);
    platform::BigEndianWriter(file.subspan(at, 2)).U16(value);
}

void PutU32(std::span<uint8_t> file, size_t at, uint32_t value)
{
    Need(file, at + 4);
    platform::BigEndianWriter(file.subspan(at, 4)).U32(value);
}

// The size check comes first because std::copy_n into the span checks no bounds itself.
void PutBCDAddress(std::span<uint8_t> file, size_t at, int32_t sector)
{
    Need(file, at + 3);
    unsigned char msf[3] = {};
    Long2BCD(sector, msf);
    std::copy_n(msf, 3, file.begin() + static_cast<ptrdiff_t>(at));
}

}  // namespace

std::vector<uint8_t> UVCDControlFiles::NewInfo(bool superVideoCD, const std::string& album)
{
    std::vector<uint8_t> info(kInfoSize, 0);
    if (superVideoCD)
        Header(info, "SUPERVCD", 1);
    else
        Header(info, "VIDEO_CD", 2);
    // Unused album positions hold spaces, not zeros: a three-byte name is followed by 13 spaces.
    // The cut to 16 counts bytes of the string.
    std::fill_n(info.begin() + kAlbumOffset, kAlbumLength, uint8_t(' '));
    std::copy_n(album.begin(), std::min(album.size(), kAlbumLength), info.begin() + kAlbumOffset);
    PutU16(info, kVolumeCountOffset, 1);
    PutU16(info, kVolumeNumberOffset, 1);
    info[kOffsetMultiplierOffset] = kOffsetMultiplier;
    return info;
}

std::vector<uint8_t> UVCDControlFiles::NewEntries(bool superVideoCD)
{
    std::vector<uint8_t> entries(kEntriesSize, 0);
    // A Super Video CD's entries keep the Video CD identifier; only the version tells them apart.
    Header(entries, "ENTRYVCD", superVideoCD ? 1 : 2);
    return entries;
}

std::vector<uint8_t> UVCDControlFiles::NewTracks()
{
    std::vector<uint8_t> tracks(kTracksSize, 0);
    Header(tracks, "TRACKSVD", 1);
    return tracks;
}

std::vector<uint8_t> UVCDControlFiles::NewSearch()
{
    std::vector<uint8_t> search(kSearchSize, 0);
    Header(search, "SEARCHSV", 1);
    // WriteScanPoints leaves this byte alone, so the interval has to be set here.
    search[12] = kHalfSecondInterval;
    return search;
}

void UVCDControlFiles::ClearPALFlags(std::span<uint8_t> info)
{
    Need(info, kInfoSize);
    std::fill_n(info.begin() + kPALFlagsOffset, kPALFlagsLength, uint8_t(0));
}

void UVCDControlFiles::SetPALFlag(std::span<uint8_t> info, int32_t mpegTrack)
{
    Need(info, kInfoSize);
    if (mpegTrack < 0 || mpegTrack >= kMaxPALTracks)
        LException::Throw(kErrParam);
    // Eight tracks share a byte, lowest bit first: track 0 is bit 0 of byte 30, track 97 is bit 1
    // of byte 42. The OR keeps flags set earlier, so ClearPALFlags has to come first when a buffer
    // is reused.
    info[kPALFlagsOffset + size_t(mpegTrack) / 8] |= uint8_t(1u << (mpegTrack % 8));
}

void UVCDControlFiles::WritePlaybackControl(std::span<uint8_t> info, int64_t psdSize,
                                            int32_t firstSegmentSector, int32_t listCount,
                                            std::span<const uint8_t> segmentContents)
{
    Need(info, kInfoSize);
    // The arguments are checked against the field widths before the first write, so a rejected
    // call leaves INFO as it was. With 1,980 segments the content bytes end at offset 2036, inside
    // the sector.
    if (segmentContents.size() > size_t(kMaxSegmentItems) || psdSize < 0 || psdSize > INT32_MAX ||
        listCount < 0 || listCount > 0xFFFF)
        LException::Throw(kErrParam);
    PutU32(info, kPSDSizeOffset, static_cast<uint32_t>(psdSize));
    PutBCDAddress(info, kFirstSegmentOffset, firstSegmentSector);
    info[kOffsetMultiplierOffset] = kOffsetMultiplier;
    PutU16(info, kListCountOffset, static_cast<uint16_t>(listCount));
    PutU16(info, kSegmentCountOffset, static_cast<uint16_t>(segmentContents.size()));
    std::copy(segmentContents.begin(), segmentContents.end(), info.begin() + kSegmentContentsOffset);
}

uint8_t UVCDControlFiles::SegmentContentByte(bool superVideoCD, bool pal)
{
    if (superVideoCD)
        return pal ? 20 : 4;
    return pal ? 24 : 8;
}

void UVCDControlFiles::ClearEntries(std::span<uint8_t> entries)
{
    Need(entries, kEntriesSize);
    // Clears the two count bytes and all 500 slots but not the header, so the next AppendEntry
    // starts again at the first slot.
    std::fill_n(entries.begin() + kEntryCountOffset, 2 + kMaxEntries * kEntrySize, uint8_t(0));
}

void UVCDControlFiles::AppendEntry(std::span<uint8_t> entries, int32_t track, int32_t startSector)
{
    Need(entries, kEntriesSize);
    platform::BigEndianReader r(entries.subspan(kEntryCountOffset, 2));
    const uint16_t count = r.U16();
    // The track number is stored as one BCD byte, which holds two digits, hence the limit of 99.
    if (count >= kMaxEntries || track < 1 || track > 99)
        LException::Throw(kErrParam);
    // With two entries present the new one starts at 12 + 2 * 4 = 20: one byte of track number,
    // then three of address.
    const size_t at = kEntryTableOffset + size_t(count) * kEntrySize;
    entries[at] = Decimal2BCD(static_cast<unsigned char>(track));
    PutBCDAddress(entries, at + 1, startSector);
    PutU16(entries, kEntryCountOffset, uint16_t(count + 1));
}

void UVCDControlFiles::ClearTracks(std::span<uint8_t> tracks)
{
    Need(tracks, kTracksSize);
    std::fill(tracks.begin() + kTrackCountOffset, tracks.end(), uint8_t(0));
}

void UVCDControlFiles::SetTrackPlayingTime(std::span<uint8_t> tracks, int32_t k, int32_t sectors)
{
    // Times are packed three bytes per track from offset 11, so track 2 starts at 17.
    const size_t at = kTrackTimesOffset + 3 * size_t(k);
    Need(tracks, at + 3);
    unsigned char msf[3] = {};
    Long2BCDOffset(std::max(sectors, 0), msf);
    std::copy_n(msf, 3, tracks.begin() + static_cast<ptrdiff_t>(at));
}

void UVCDControlFiles::SetTrackContent(std::span<uint8_t> tracks, int32_t k, int32_t m, bool pal)
{
    if (k < 0 || k >= m)
        LException::Throw(kErrParam);
    // The content bytes follow the table of all m times, so m must be the final track count:
    // another m moves them. For k = 1 of m = 3 the byte is at 11 + 9 + 1 = 21.
    const size_t at = kTrackTimesOffset + 3 * size_t(m) + size_t(k);
    Need(tracks, at + 1);
    // The shift binds tighter than the OR: PAL gives 1 | 7 << 2 = 29 and NTSC 1 | 3 << 2 = 13.
    tracks[at] = uint8_t(kTrackAudioType | (pal ? kTrackVideoPAL : kTrackVideoNTSC) << 2);
}

void UVCDControlFiles::SetTrackCount(std::span<uint8_t> tracks, int32_t count)
{
    Need(tracks, kTrackTimesOffset);
    tracks[kTrackCountOffset] = static_cast<uint8_t>(count);
}

int32_t UVCDControlFiles::FirstSegmentSector(int32_t psdSectors)
{
    // Adding 74 before the division rounds up: a PSD of 41 sectors ends at 225 and stays there,
    // one of 42 ends at 226 and gives 300.
    return (kPSDSector + psdSectors + kSectorsPerSecond - 1) / kSectorsPerSecond * kSectorsPerSecond;
}

int32_t UVCDControlFiles::SegmentItemEnd(int32_t sectors)
{
    // Adding 151 is the two spare sectors plus 149 to round up: 148 sectors give 150, but 149 give
    // 300.
    return (sectors + 151) / 150 * 150;
}

// Walks the entries in time order, holding the latest as pending until the next one is farther
// from the grid point. Times 0, 30000, 60000 and 90000 yield the addresses of the first and third:
// 30000 and 60000 are equally far from 45000, and a tie goes to the later entry. The fourth is
// still pending at the end.
std::vector<int32_t> UVCDControlFiles::ScanPoints(std::span<const tScanEntry> entries)
{
    std::vector<int32_t> points;
    int64_t grid = 0;
    bool pending = false;
    int64_t pendingDistance = 0;
    int32_t pendingAddress = 0;
    for (const tScanEntry& entry : entries) {
        int64_t distance = std::llabs(entry.time - grid);
        if (pending && distance > pendingDistance) {
            // The entry before was the nearest to this grid point, and to every later one it is still
            // within half an interval of.
            do {
                points.push_back(pendingAddress);
                if (points.size() >= size_t(kMaxScanPoints))
                    return points;
                grid += kScanInterval;
                pendingDistance -= kScanInterval;
            } while (pendingDistance >= 0);
            // The grid has moved, so this entry's distance is measured again before it becomes the
            // pending one.
            distance = std::llabs(entry.time - grid);
        }
        pending = true;
        pendingDistance = distance;
        pendingAddress = entry.address;
    }
    return points;
}

void UVCDControlFiles::WriteScanPoints(std::span<uint8_t> search, std::span<const int32_t> points)
{
    Need(search, kSearchSize);
    // ScanPoints stops at the same limit, so the list from a single call of it passes. The limit
    // fills the file exactly: 13 + 3 * 32767 = 98314 bytes.
    if (points.size() > size_t(kMaxScanPoints))
        LException::Throw(
            kErrFormatLimit,
            TCFString::CFPrintf("The Video CD's movies need %zu search points, and its search table "
                                "holds at most %d (four and a half hours).",
                                points.size(), kMaxScanPoints));
    PutU16(search, kScanCountOffset, static_cast<uint16_t>(points.size()));
    for (size_t i = 0; i < points.size(); ++i)
        PutBCDAddress(search, kScanPointsOffset + 3 * i, points[i]);
}
