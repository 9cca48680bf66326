/*
 * Builds an alias record in memory from a path of names and ids. The constructor refuses an empty
 * path, then FillV2Record writes a fixed 150-byte header, a run of tagged entries and an end tag
 * through one big-endian writer. Header fields carry no tags, so the order of the writes is the
 * layout. fRecord is set only after the finished size has been checked.
 */
#include "images/CAlias.h"

#include "images/UTF8Text.h"

#include "core/LException.h"
#include "core/types/UTCDateTime.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"

#include <ctime>

namespace {

using BigEndianWriter = platform::Writer<platform::ByteOrder::kBigEndian>;

constexpr uint16_t kAliasVersion = 2;
constexpr uint16_t kVolumeTypeOther = 5;
constexpr uint32_t kVolumeAttributes = 0x00000902;
constexpr size_t kVolumeNameField = 28, kMaxVolumeName = 27;
constexpr size_t kItemNameField = 64, kMaxItemName = 31;
constexpr size_t kReservedSize = 10;
constexpr size_t kMaxUTF8Entry = 1023;
constexpr uint32_t kParentOfVolumeRoot = 1;

enum AliasTag : uint16_t {
    kTagParentName = 0,
    kTagParentIDs = 1,
    kTagClassicPath = 2,
    kTagItemUnicodeName = 14,
    kTagVolumeUnicodeName = 15,
    kTagVolumeDate = 16,
    kTagItemDate = 17,
    kTagPOSIXPath = 18,
    kTagVolumeMountPath = 19,
    kTagEnd = 0xFFFF,
};

bool IsSet(const UTCDateTime& date)
{
    // Only the low 32 bits decide: 0 and 0xFFFFFFFF there mean no date, whatever highSeconds
    // holds.
    return date.lowSeconds != 0 && date.lowSeconds != 0xFFFFFFFF;
}

// A name as the header keeps it: a length byte and at most `limit` bytes in the system's 8-bit form.
std::string ShortName(const TCFString& name, size_t limit)
{
    std::string bytes = name.Bytes(kCFStringEncodingMacRoman);
    // Mac Roman has one byte per character, so the cut cannot split one.
    if (bytes.size() > limit)
        bytes.resize(limit);
    return bytes;
}

void FixedName(BigEndianWriter& out, const std::string& name, size_t field)
{
    // The name must have at most field - 1 bytes, or the unsigned padding count would wrap. "Disc"
    // in a field of 28 gives the byte 4, four letters and 23 zeros.
    out.U8(uint8_t(name.size()));
    out.Bytes({reinterpret_cast<const uint8_t*>(name.data()), name.size()});
    out.Zeros(field - 1 - name.size());
}

// One extra entry: its tag, the length of its data, the data, and a pad byte after an odd length.
void Entry(BigEndianWriter& out, AliasTag tag, std::span<const uint8_t> data)
{
    if (data.size() > 0xFFFF)
        LException::Throw(kErrFileTooLarge);
    out.U16(tag);
    // The stored length leaves out the pad byte: three bytes of data have length 3 but take up
    // four.
    out.U16(uint16_t(data.size()));
    out.Bytes(data);
    if (data.size() & 1)
        out.U8(0);
}

void TextEntry(BigEndianWriter& out, AliasTag tag, const std::string& text)
{
    Entry(out, tag, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
}

void UnicodeEntry(BigEndianWriter& out, AliasTag tag, const TCFString& name)
{
    const std::string units = name.Bytes(kCFStringEncodingUTF16BE);
    std::vector<uint8_t> data;
    BigEndianWriter in(data);
    // The count is in 16-bit units, not bytes: "AB" is stored as 2 and then four bytes, an entry
    // of length 6.
    in.U16(uint16_t(units.size() / 2));
    in.Bytes({reinterpret_cast<const uint8_t*>(units.data()), units.size()});
    Entry(out, tag, data);
}

void DateEntry(BigEndianWriter& out, AliasTag tag, const UTCDateTime& date)
{
    std::vector<uint8_t> data;
    BigEndianWriter in(data);
    // Eight bytes that stay in UTC and keep the fraction, unlike the header's dates.
    in.U16(date.highSeconds);
    in.U32(date.lowSeconds);
    in.U16(date.fraction);
    Entry(out, tag, data);
}

}  // namespace

uint32_t UTCToLocal(const UTCDateTime& date)
{
    if (!IsSet(date))
        return date.lowSeconds;
    const int64_t seconds1904 = date.Seconds();
    const time_t utc = time_t(seconds1904 - kSecondsFrom1904To1970);
    struct tm local = {};
    if (!::localtime_r(&utc, &local))
        return date.lowSeconds;
    // The offset is the one in force at that date, daylight saving included: one hour east of UTC
    // adds 3600.
    return uint32_t(seconds1904 + local.tm_gmtoff);
}

CAlias::CAlias(const std::vector<AliasPathComponent>& path, const AliasParams& params)
{
    if (path.empty())
        LException::Throw(kErrParam);
    FillV2Record(path, params);
}

std::string CAlias::GetLegacyPath(const std::vector<AliasPathComponent>& path)
{
    std::string joined;
    for (size_t i = 0; i < path.size(); ++i) {
        if (i)
            joined += ':';
        joined += path[i].name.Bytes(kCFStringEncodingMacRoman);
    }
    return joined;
}

void CAlias::FillV2Record(const std::vector<AliasPathComponent>& path, const AliasParams& params)
{
    const size_t n = path.size();
    const AliasPathComponent& volume = path.front();
    const AliasPathComponent& item = path.back();
    // The volume itself has no level above it and n - 2 would wrap, so it stands as its own
    // parent.
    const AliasPathComponent& parent = n == 1 ? path[0] : path[n - 2];

    std::vector<uint8_t> record;
    BigEndianWriter out(record);
    out.U32(0);  // user type
    out.U16(0);  // the record's length, once known
    out.U16(kAliasVersion);
    out.U16(params.kind);
    FixedName(out, ShortName(volume.name, kMaxVolumeName), kVolumeNameField);
    out.U32(UTCToLocal(params.volumeCreated));
    out.U16(params.volumeSignature);
    out.U16(kVolumeTypeOther);
    out.U32(n == 1 ? kParentOfVolumeRoot : parent.nodeID);
    FixedName(out, ShortName(item.name, kMaxItemName), kItemNameField);
    out.U32(item.nodeID);
    out.U32(UTCToLocal(params.itemCreated));
    out.U32(params.fileType);
    out.U32(params.creator);
    out.U16(params.levelsFrom);
    out.U16(params.levelsTo);
    out.U32(kVolumeAttributes);
    out.U16(params.volumeFileSystemID);
    out.Zeros(kReservedSize);

    TextEntry(out, kTagParentName, ShortName(parent.name, 255));
    if (n > 1) {
        std::vector<uint8_t> ids;
        BigEndianWriter idsOut(ids);
        // Folders from the nearest up, without the volume or the item: for Disc, A, B, file the
        // ids are B's, then A's. An item directly in the root gets an entry with no data.
        for (size_t i = n - 2; i >= 1; --i)
            idsOut.U32(path[i].nodeID);
        Entry(out, kTagParentIDs, ids);
    }
    TextEntry(out, kTagClassicPath, GetLegacyPath(path));
    UnicodeEntry(out, kTagItemUnicodeName, item.name);
    UnicodeEntry(out, kTagVolumeUnicodeName, volume.name);
    if (IsSet(params.volumeCreated))
        DateEntry(out, kTagVolumeDate, params.volumeCreated);
    if (IsSet(params.itemCreated))
        DateEntry(out, kTagItemDate, params.itemCreated);
    std::string posix;
    // Starts after the volume, so the path is relative to it: "/A/B/file", or empty for the volume
    // itself.
    for (size_t i = 1; i < n; ++i)
        posix += "/" + path[i].name.UTF8();
    TextEntry(out, kTagPOSIXPath, CutUTF8(posix, kMaxUTF8Entry));
    TextEntry(out, kTagVolumeMountPath, CutUTF8("/Volumes/" + volume.name.UTF8(), kMaxUTF8Entry));
    out.U16(kTagEnd);
    out.U16(0);

    if (record.size() > kMaxRecordSize)
        LException::Throw(kErrFileTooLarge);
    // The length includes the end tag, so it can be filled in only now, at offset 4 behind the
    // user type. The limit checked above keeps it within 16 bits.
    out.PatchU16(4, uint16_t(record.size()));
    fRecord = std::move(record);
}
