/*
 * Builds the on-disc bytes of the UDF structures, little-endian, field by field in disc order. A
 * descriptor writer that fills a whole sector calls Body, which clears the sector and skips the
 * tag's 16 bytes, then appends its fields and ends with WriteTag, whose CRC and checksum depend on
 * the finished body. AppendFileIdentifier instead grows a byte vector, so directory entries can
 * lie back to back. The small helpers for names, entity identifiers, times and extents produce
 * fixed-size fields, and the offsets of later fields rely on those sizes. No state is kept between
 * calls.
 */
#include "builders/udf/UDFDescriptors.h"

#include "core/CRC16.h"
#include "core/Failure.h"
#include "platform/ByteStream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace UDF {

namespace {

using Writer = platform::LittleEndianWriter;

// These lengths count the 16-byte tag and fix how many bytes the CRC covers, so they must change
// together with the fields written. For example, the logical volume's 446 bytes are 440 of fixed
// fields and one 6-byte partition map, and the integrity descriptor's 134 are 88 and 46 of
// implementation use.
constexpr uint32_t kPrimaryVolumeLength = 512;
constexpr uint32_t kLogicalVolumeLength = 446;
constexpr uint32_t kUnallocatedSpaceLength = 24;
constexpr uint32_t kIntegrityLength = 134;
constexpr uint32_t kFileIdentifierHeader = 38;
constexpr uint16_t kFilePermissions = 0x1084;       // read for owner, group and others
constexpr uint16_t kDirectoryPermissions = 0x14A5;  // read and search for owner, group and others
constexpr char kImplementationName[] = "*Vesko Disc Maker";
constexpr char kDomainName[] = "*OSTA UDF Compliant";

// UDF's permissions of POSIX ones: five bits a class (execute, write, read, then attributes and delete,
// which POSIX has not), others lowest, the owner highest. The set-ID and sticky bits go in the ICB flags.
uint32_t UDFPermissions(uint32_t mode)
{
    // Within a class the three POSIX bits already have UDF's order, so only the spacing changes,
    // from 3 bits to 5. Mode 0755 gives 5 for others, 5 << 5 for the group and 7 << 10 for the
    // owner, 0x1CA5 together.
    uint32_t permissions = 0;
    for (int kind = 0; kind < 3; ++kind)
        permissions |= ((mode >> (3 * kind)) & 07) << (5 * kind);
    return permissions;
}

// The ICB flags of the set-user-ID, set-group-ID and sticky bits.
uint16_t ModeFlags(uint32_t mode)
{
    return uint16_t(((mode & 04000) ? 0x0040 : 0) | ((mode & 02000) ? 0x0080 : 0) |
                    ((mode & 01000) ? 0x0100 : 0));
}

// Zeroes the sector and gives a writer over its first `length` bytes, past the tag.
Writer Body(std::span<uint8_t> sector, uint32_t length)
{
    if (sector.size() < length)
        Fail(kErrParam);
    // The whole sector is cleared, not just `length` bytes, so nothing from an earlier use of the
    // buffer reaches the disc. Fields a caller leaves out at the end of its descriptor are
    // therefore zero, and the CRC counts them as such.
    std::fill(sector.begin(), sector.end(), uint8_t(0));
    Writer out(sector.first(length));
    out.Zeros(16);
    return out;
}

// Byte 0 stays 0, the character set type CS0, and the text follows without its terminating NUL.
// The field takes 64 bytes.
void CharSpec(Writer& out)
{
    std::array<uint8_t, 64> field{};
    const char info[] = "OSTA Compressed Unicode";
    std::memcpy(field.data() + 1, info, sizeof(info) - 1);
    out.Bytes(field);
}

void DString(Writer& out, size_t size, const QString& text)
{
    std::vector<uint8_t> field(size);
    WriteDString(field, text);
    out.Bytes(field);
}

// An entity identifier with a UDF revision suffix (the domain identifier adds its flags byte, 0).
void EntityID(Writer& out, const char* identifier, bool revisionSuffix = true)
{
    // The 32 bytes are a flags byte, 23 of identifier and 8 of suffix. The copy stops at 23 so
    // that a long identifier cannot run into the suffix.
    std::array<uint8_t, 32> field{};
    std::memcpy(field.data() + 1, identifier, std::min<size_t>(std::strlen(identifier), 23));
    if (revisionSuffix) {
        // The revision is stored low byte first: 0x0102 becomes 02 01.
        field[24] = kUDFRevision & 0xFF;
        field[25] = kUDFRevision >> 8;
    } else {
        field[24] = 4;  // operating system class: Unix
        field[25] = 5;  // Linux
    }
    out.Bytes(field);
}

// Takes 12 bytes. The time is broken down as UTC, which is what makes the zero offset in the first
// field true.
void Timestamp(Writer& out, std::time_t when)
{
    std::tm parts{};
    gmtime_r(&when, &parts);
    out.U16(0x1000);  // local time with an offset of 0 minutes from UTC
    out.U16(static_cast<uint16_t>(parts.tm_year + 1900));
    out.U8(static_cast<uint8_t>(parts.tm_mon + 1));
    out.U8(static_cast<uint8_t>(parts.tm_mday));
    out.U8(static_cast<uint8_t>(parts.tm_hour));
    out.U8(static_cast<uint8_t>(parts.tm_min));
    // A tm may hold second 60 for a leap second, while the field ends at 59.
    out.U8(static_cast<uint8_t>(std::min(parts.tm_sec, 59)));
    out.Zeros(3);
}

void Extent(Writer& out, const ExtentAD& extent)
{
    out.U32(extent.length);
    out.U32(extent.location);
}

// Takes 16 bytes. Only the low 32 bits of the unique ID fit, in the last four bytes of the
// implementation use.
void LongAD(Writer& out, uint32_t length, uint32_t block, uint64_t uniqueID = 0)
{
    out.U32(length);
    out.U32(block);
    out.U16(0);  // partition reference
    out.U16(0);  // flags of the implementation use
    out.U32(static_cast<uint32_t>(uniqueID));
}

QString VolumeSetName(const VolumeIdentity& identity)
{
    if (!identity.volumeSetName.isEmpty())
        return identity.volumeSetName;
    // Readers tell volume sets apart by the first 8 characters; make them a unique hexadecimal stamp.
    return QString::asprintf("%08llX", static_cast<unsigned long long>(identity.recorded) & 0xFFFFFFFFull) +
           identity.volumeName;
}

void PrimaryVolume(std::span<uint8_t> sector, uint32_t location, uint32_t number,
                   const VolumeIdentity& identity)
{
    Writer out = Body(sector, kPrimaryVolumeLength);
    out.U32(number);  // volume descriptor sequence number
    out.U32(0);       // primary volume descriptor number
    // A 32-byte field has room for 30 one-byte characters or 15 UTF-16 units, so a longer name is
    // cut here although the 128-byte field of the logical volume may hold it whole.
    DString(out, 32, identity.volumeName);
    out.U16(1);  // volume sequence number
    out.U16(1);  // maximum volume sequence number
    out.U16(2);  // interchange level
    out.U16(2);
    out.U32(1);  // character set list: CS0
    out.U32(1);
    DString(out, 128, VolumeSetName(identity));
    CharSpec(out);
    CharSpec(out);
    Extent(out, {});  // volume abstract
    Extent(out, {});  // copyright notice
    out.Zeros(32);    // application identifier
    Timestamp(out, identity.recorded);
    EntityID(out, kImplementationName, false);
    out.Zeros(64);  // implementation use
    out.U32(0);     // predecessor volume descriptor sequence
    out.U16(0);     // flags
    WriteTag(sector, kPrimaryVolume, location, kPrimaryVolumeLength);
}

void ImplementationUse(std::span<uint8_t> sector, uint32_t location, uint32_t number,
                       const VolumeIdentity& identity)
{
    Writer out = Body(sector, kPrimaryVolumeLength);
    out.U32(number);
    EntityID(out, "*UDF LV Info");
    CharSpec(out);
    DString(out, 128, identity.volumeName);
    DString(out, 36, QString());
    DString(out, 36, QString());
    DString(out, 36, QString());
    EntityID(out, kImplementationName, false);
    WriteTag(sector, kImplementationUse, location, kPrimaryVolumeLength);
}

void Partition(std::span<uint8_t> sector, uint32_t location, uint32_t number, const VolumeLayout& layout)
{
    Writer out = Body(sector, kPrimaryVolumeLength);
    out.U32(number);
    out.U16(1);  // flags: space allocated
    out.U16(0);  // partition number
    // Byte 0 is the flags byte of an entity identifier, so the six characters start at 1.
    std::array<uint8_t, 32> contents{};
    std::memcpy(contents.data() + 1, "+NSR02", 6);
    out.Bytes(contents);
    out.Zeros(128);  // partition header: no space tables
    out.U32(1);      // access type: read only
    // Blocks in the file structures count from this sector: with a start of 257, block 0 is sector
    // 257 and block 10 is sector 267.
    out.U32(layout.partitionStart);
    out.U32(layout.partitionLength);
    EntityID(out, kImplementationName, false);
    WriteTag(sector, kPartition, location, kPrimaryVolumeLength);
}

void LogicalVolume(std::span<uint8_t> sector, uint32_t location, uint32_t number, const VolumeLayout& layout,
                   const VolumeIdentity& identity)
{
    Writer out = Body(sector, kLogicalVolumeLength);
    out.U32(number);
    CharSpec(out);
    DString(out, 128, identity.volumeName);
    out.U32(kSectorSize);
    EntityID(out, kDomainName);
    // Readers find the file set through this address, so the sector made by WriteFileSet has to
    // lie at block 0 of the partition.
    LongAD(out, kSectorSize, 0);  // the file set descriptor, at block 0
    out.U32(6);                   // map table length
    out.U32(1);                   // one partition map
    EntityID(out, kImplementationName, false);
    out.Zeros(128);
    // Two sectors, matching the indexes 0 and 1 that WriteIntegrityDescriptor accepts.
    Extent(out, {2 * kSectorSize, layout.integrity});
    out.U8(1);  // a type 1 partition map
    out.U8(6);
    out.U16(1);  // volume sequence number
    // Must equal the number written by Partition. The partition reference 0 in LongAD means this
    // first map, which leads to that partition.
    out.U16(0);  // partition number
    WriteTag(sector, kLogicalVolume, location, kLogicalVolumeLength);
}

void UnallocatedSpace(std::span<uint8_t> sector, uint32_t location, uint32_t number)
{
    Writer out = Body(sector, kUnallocatedSpaceLength);
    out.U32(number);
    // Zero extents follow, which is why the descriptor ends after 24 bytes.
    out.U32(0);
    WriteTag(sector, kUnallocatedSpace, location, kUnallocatedSpaceLength);
}

}  // namespace

uint16_t CRC(std::span<const uint8_t> bytes)
{
    return CRC16(bytes.data(), static_cast<int32_t>(bytes.size()), 0);
}

std::vector<uint8_t> CompressedUnicode(const QString& text)
{
    // A single character above 0xFF makes the whole name wide: "Ab" is 08 41 62, but "A" with
    // U+03A9 is 10 00 41 03 A9. Halves of surrogate pairs are above 0xFF too, so they always take
    // the wide form. Empty text still yields the ID byte 8.
    const bool wide = std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() > 0xFF; });
    std::vector<uint8_t> out;
    out.reserve(1 + text.size() * (wide ? 2 : 1));
    out.push_back(wide ? 16 : 8);
    for (QChar c : text) {
        if (wide)
            out.push_back(static_cast<uint8_t>(c.unicode() >> 8));
        out.push_back(static_cast<uint8_t>(c.unicode() & 0xFF));
    }
    return out;
}

QString FitIdentifier(const QString& name, const QString& mark)
{
    const auto fits = [](const QString& text) {
        return CompressedUnicode(text).size() <= kMaxIdentifierBytes;
    };
    // With a mark the name is rebuilt even when it fits, since the mark has to be inserted.
    if (mark.isEmpty() && fits(name))
        return name;
    // A dot at position 0 does not start an extension, so a name such as ".profile" is all base.
    const qsizetype dot = name.lastIndexOf('.');
    // An extension too long to keep beside a little of the base is cut with the rest.
    const bool keepExtension = dot > 0 && fits(name.left(1) + mark + name.mid(dot));
    const QString extension = keepExtension ? name.mid(dot) : QString();
    QString base = keepExtension ? name.left(dot) : name;
    // The size is measured anew after each cut, because losing the last wide character halves the
    // bytes of the rest. A base of 300 letters "a" with ".txt" stops at 250 letters: 1 + 250 + 4 =
    // 255 bytes.
    while (!base.isEmpty() && !fits(base + mark + extension)) {
        base.chop(1);
        // The unit just removed was the low half of a pair, so its high half must go as well.
        if (!base.isEmpty() && base.back().isHighSurrogate())
            base.chop(1);
    }
    return base + mark + extension;
}

void WriteDString(std::span<uint8_t> field, const QString& text)
{
    std::fill(field.begin(), field.end(), uint8_t(0));
    // An empty name leaves the field all zero, its length byte included, rather than holding a
    // lone compression ID.
    if (text.isEmpty() || field.size() < 2)
        return;
    std::vector<uint8_t> bytes = CompressedUnicode(text);
    const size_t unit = bytes[0] == 16 ? 2 : 1;
    size_t room = field.size() - 1;
    if (bytes.size() > room) {
        // Rounds down to whole characters after the ID byte. In a 32-byte field, room is 31, so a
        // wide name keeps 1 + 30 / 2 * 2 = 31 bytes, 15 units. The check for keep >= 3 below makes
        // sure there is a last unit to look at.
        size_t keep = 1 + (room - 1) / unit * unit;
        // Never leave half of a surrogate pair.
        if (unit == 2 && keep >= 3 &&
            QChar::isHighSurrogate(uint16_t((bytes[keep - 2] << 8) | bytes[keep - 1])))
            keep -= 2;
        bytes.resize(keep);
    }
    std::copy(bytes.begin(), bytes.end(), field.begin());
    // The count includes the ID byte: "AB" stores 3. The text was held to one byte less than the
    // field, so this never overwrites a character.
    field.back() = static_cast<uint8_t>(bytes.size());
}

QString DecodeCompressedUnicode(std::span<const uint8_t> bytes)
{
    QString text;
    if (bytes.empty())
        return text;
    if (bytes[0] == 16) {
        // The bound i + 1 leaves out an odd last byte instead of reading past the end.
        for (size_t i = 1; i + 1 < bytes.size(); i += 2)
            text.append(QChar(static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1])));
    } else if (bytes[0] == 8) {
        for (size_t i = 1; i < bytes.size(); ++i)
            text.append(QChar(static_cast<char16_t>(bytes[i])));
    } else {
        Fail(kErrParam);
    }
    return text;
}

// Call this after the last body byte is in place, with the same length the body was laid out for;
// a later change to the body makes the CRC wrong.
void WriteTag(std::span<uint8_t> descriptor, uint16_t id, uint32_t location, uint32_t length)
{
    // The lower bound also keeps length - 16 from wrapping around.
    if (length < 16 || descriptor.size() < length)
        Fail(kErrParam);
    Writer out(descriptor.first(16));
    out.U16(id);
    out.U16(kDescriptorVersion);
    out.U8(0);  // checksum, below
    out.U8(0);
    out.U16(0);  // serial number
    out.U16(CRC(descriptor.subspan(16, length - 16)));
    out.U16(static_cast<uint16_t>(length - 16));
    out.U32(location);
    // The checksum is the sum modulo 256 of the other 15 tag bytes. It comes last because it
    // covers the CRC, the CRC length and the location, and it skips byte 4, where it is stored
    // itself.
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
        if (i != 4)
            sum = static_cast<uint8_t>(sum + descriptor[i]);
    descriptor[4] = sum;
}

void WriteVolumeStructure(std::span<uint8_t> sector, std::string_view identifier)
{
    if (identifier.size() != 5)
        Fail(kErrParam);
    // These structures have no tag, so the bytes Body skipped are patched directly: "NSR02" gives
    // 00 4E 53 52 30 32 01, then zeros.
    Writer out = Body(sector, kSectorSize);
    out.PatchU8(0, 0);  // structure type
    for (size_t i = 0; i < 5; ++i)
        out.PatchU8(1 + i, static_cast<uint8_t>(identifier[i]));
    out.PatchU8(6, 1);  // structure version
}

void WriteAnchor(std::span<uint8_t> sector, uint32_t location, const VolumeLayout& layout)
{
    Writer out = Body(sector, 512);
    // Both extents are given at their full room of 16 * 2048 = 32768 bytes, not at the length of
    // the six descriptors in use. Anchors of one layout differ only in their tags.
    Extent(out, {kVDSSectors * kSectorSize, layout.mainVDS});
    Extent(out, {kVDSSectors * kSectorSize, layout.reserveVDS});
    WriteTag(sector, kAnchorPointer, location, 512);
}

void WriteVDSDescriptor(std::span<uint8_t> sector, uint32_t start, uint32_t index, const VolumeLayout& layout,
                        const VolumeIdentity& identity)
{
    // The index serves both as the sector offset and as the descriptor sequence number. The main
    // and reserve sequences thus have equal bodies and differ only in the tag's location and
    // checksum. A new case needs kVDSDescriptors raised with it.
    const uint32_t location = start + index;
    switch (index) {
    case 0: PrimaryVolume(sector, location, index, identity); break;
    case 1: ImplementationUse(sector, location, index, identity); break;
    case 2: Partition(sector, location, index, layout); break;
    case 3: LogicalVolume(sector, location, index, layout, identity); break;
    case 4: UnallocatedSpace(sector, location, index); break;
    case 5: WriteTerminatingDescriptor(sector, location); break;
    default: Fail(kErrParam);
    }
}

void WriteIntegrityDescriptor(std::span<uint8_t> sector, uint32_t index, const VolumeLayout& layout,
                              const VolumeIdentity& identity)
{
    const uint32_t location = layout.integrity + index;
    if (index == 1)
        return WriteTerminatingDescriptor(sector, location);
    if (index != 0)
        Fail(kErrParam);
    Writer out = Body(sector, kIntegrityLength);
    Timestamp(out, identity.recorded);
    out.U32(1);       // a closed volume
    Extent(out, {});  // no next integrity extent
    out.U64(layout.nextUniqueID);
    out.Zeros(24);
    out.U32(1);   // one partition
    // Counts the 32-byte entity identifier, two 4-byte totals and three 2-byte revisions below.
    out.U32(46);  // bytes of the implementation use
    out.U32(0);   // free space
    out.U32(layout.partitionLength);
    EntityID(out, kImplementationName, false);
    out.U32(layout.numFiles);
    out.U32(layout.numDirectories);
    out.U16(kUDFRevision);  // minimum read revision
    out.U16(kUDFRevision);  // minimum write revision
    out.U16(kUDFRevision);  // maximum write revision
    WriteTag(sector, kLogicalVolumeIntegrity, location, kIntegrityLength);
}

void WriteFileSet(std::span<uint8_t> sector, uint32_t block, uint32_t rootBlock,
                  const VolumeIdentity& identity)
{
    Writer out = Body(sector, 512);
    Timestamp(out, identity.recorded);
    out.U16(3);  // interchange level
    out.U16(3);
    out.U32(1);  // character set list
    out.U32(1);
    out.U32(0);  // file set number
    out.U32(0);  // file set descriptor number
    CharSpec(out);
    DString(out, 128, identity.volumeName);
    CharSpec(out);
    DString(out, 32, identity.volumeName);
    DString(out, 32, QString());  // copyright file
    DString(out, 32, QString());  // abstract file
    // The root's file entry takes one sector, and its address is a block of the partition. The
    // tag's location is likewise a block here, not a volume sector.
    LongAD(out, kSectorSize, rootBlock);
    EntityID(out, kDomainName);
    WriteTag(sector, kFileSet, block, 512);
}

void WriteTerminatingDescriptor(std::span<uint8_t> sector, uint32_t location)
{
    // Called for its clearing alone; the body of a terminator is all zeros.
    Body(sector, 512);
    WriteTag(sector, kTerminating, location, 512);
}

void WriteFileEntry(std::span<uint8_t> sector, uint32_t block, const FileEntryInfo& info)
{
    // One sector holds (2048 - 176) / 8 = 234 extents. There is no continuation to a second
    // sector, so a longer list fails before anything is written.
    if (info.extents.size() > kShortADsPerEntry)
        Fail(kErrParam);
    const uint32_t length = kFileEntryHeader + static_cast<uint32_t>(info.extents.size()) * 8;
    Writer out = Body(sector, length);
    out.U32(0);  // ICB tag: no prior entries
    out.U16(4);  // strategy 4
    out.U16(0);
    out.U16(1);  // one entry
    out.U8(0);
    out.U8(info.directory ? 4 : 5);
    out.Zeros(6);                   // parent ICB
    out.U16(ModeFlags(info.mode));  // and short allocation descriptors (0)
    out.U32(0xFFFFFFFF);            // user and group: not recorded
    out.U32(0xFFFFFFFF);
    // Mode 0 selects the defaults, so it cannot express a file that nobody may read.
    out.U32(info.mode != 0   ? UDFPermissions(info.mode)
            : info.directory ? kDirectoryPermissions
                             : kFilePermissions);
    out.U16(info.linkCount);
    out.U8(0);  // record format
    out.U8(0);
    out.U32(0);
    out.U64(info.length);
    uint64_t recorded = 0;
    // Rounds up for each extent on its own: 2049 bytes take 2 blocks.
    for (const ShortAD& extent : info.extents)
        recorded += (uint64_t(extent.length) + kSectorSize - 1) / kSectorSize;
    out.U64(recorded);
    // The access, modification and attribute times all get the one time that is known.
    for (int i = 0; i < 3; ++i)
        Timestamp(out, info.modified);
    out.U32(1);  // checkpoint
    // A zero length means there is no extended attribute ICB.
    LongAD(out, 0, 0);
    EntityID(out, kImplementationName, false);
    out.U64(info.uniqueID);
    out.U32(0);  // extended attributes
    out.U32(static_cast<uint32_t>(info.extents.size()) * 8);
    for (const ShortAD& extent : info.extents) {
        out.U32(extent.length);
        out.U32(extent.block);
    }
    WriteTag(sector, kFileEntry, block, length);
}

std::vector<ShortAD> SplitExtent(uint32_t block, uint64_t length)
{
    std::vector<ShortAD> extents;
    // The top two bits of an extent length are its type, and keeping below 2^30 leaves them 0,
    // recorded data. One GiB at block 1000 becomes 1073739776 bytes there and 2048 bytes at block
    // 1000 + 524287 = 525287. Only the last piece can end inside a sector, so the division loses
    // nothing that a later piece needs. A length of 0 gives no extents.
    while (length > 0) {
        const uint32_t piece = static_cast<uint32_t>(std::min<uint64_t>(length, kMaxExtentLength));
        extents.push_back({piece, block});
        block += piece / kSectorSize;
        length -= piece;
    }
    return extents;
}

uint32_t FileIdentifierLength(const QString& name)
{
    // An empty name counts 0 bytes, not the one ID byte CompressedUnicode would give. The parent
    // entry is thus 38 rounded up to 40, and "README" is 38 + 7 = 45 rounded up to 48.
    const uint32_t nameLength = name.isEmpty() ? 0 : static_cast<uint32_t>(CompressedUnicode(name).size());
    return (kFileIdentifierHeader + nameLength + 3) / 4 * 4;
}

void AppendFileIdentifier(std::vector<uint8_t>& out, uint32_t block, uint8_t characteristics,
                          const QString& name, uint32_t entryBlock, uint64_t uniqueID)
{
    const std::vector<uint8_t> identifier = name.isEmpty() ? std::vector<uint8_t>() : CompressedUnicode(name);
    // Checked before the vector grows, so a refused name leaves `out` as it was. It also
    // guarantees that the size fits the one-byte length field below.
    if (identifier.size() > kMaxIdentifierBytes)
        LException::Throw(kErrBadName, TCFString("The name ^0 is longer than a UDF volume holds.")
                                           .PlugParams(QuotedName(TCFString(name))));
    const uint32_t length = FileIdentifierLength(name);
    const size_t start = out.size();
    // The new bytes are zero, which provides the padding after the name. The span is taken only
    // afterwards, because growing may move the data.
    out.resize(start + length);
    std::span<uint8_t> descriptor(out.data() + start, length);
    Writer fields(descriptor);
    fields.Zeros(16);
    fields.U16(1);  // file version number
    fields.U8(characteristics);
    fields.U8(static_cast<uint8_t>(identifier.size()));
    LongAD(fields, kSectorSize, entryBlock, uniqueID);
    fields.U16(0);  // no implementation use
    fields.Bytes(identifier);
    // The CRC covers the padding too. Descriptors are not aligned to sectors, so one may run into
    // the next block; its tag still names the block where it begins.
    WriteTag(descriptor, kFileIdentifier, block, length);
}

}  // namespace UDF
