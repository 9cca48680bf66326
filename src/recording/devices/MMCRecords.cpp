/*
 * Converts drive answers between their big-endian bytes and the record structs. Each Read pads the
 * answer to the record's fixed size, then takes the fields strictly in byte order; the matching
 * Write puts them out in the same order, so a field added or moved in one must change in the other
 * too. Where a record carries a list, Read bounds it by the declared length and by the bytes
 * present, and Write derives the length from the list.
 */
#include "recording/devices/MMCRecords.h"

#include "platform/ByteStream.h"

#include <algorithm>

namespace {

using Reader = platform::BigEndianReader;
using Writer = platform::BigEndianWriter;

// A record shorter than its full length reads as if padded with zeros, so a drive that sends less
// leaves the remaining fields 0 instead of failing the whole answer.
std::vector<uint8_t> Padded(std::span<const uint8_t> bytes, size_t length)
{
    // The larger of the two sizes: a short answer gains zeros at its end, a longer one keeps its
    // extra bytes, which the lists that follow a fixed part need.
    std::vector<uint8_t> padded(std::max(length, bytes.size()));
    std::copy(bytes.begin(), bytes.end(), padded.begin());
    return padded;
}

}  // namespace

void tDiscInformationBlockBE::Read(std::span<const uint8_t> bytes)
{
    // 34 is the sum of the fields read below: 2 + 10 single bytes + 3 x 4 + 8 + 2. With that much
    // padding no read can run past the end, even for an empty answer.
    const std::vector<uint8_t> padded = Padded(bytes, 34);
    Reader r(padded);
    fLength = r.U16();
    fStatus = r.U8();
    fFirstTrack = r.U8();
    fSessionsLSB = r.U8();
    fFirstTrackLastSessionLSB = r.U8();
    fLastTrackLastSessionLSB = r.U8();
    fFlags = r.U8();
    fDiscType = r.U8();
    fSessionsMSB = r.U8();
    fFirstTrackLastSessionMSB = r.U8();
    fLastTrackLastSessionMSB = r.U8();
    fDiscIdentification = r.U32();
    fLastSessionLeadInStart = r.U32();
    fLastPossibleLeadOutStart = r.U32();
    std::ranges::copy(r.Bytes(8), fDiscBarCode.begin());
    fDiscApplicationCode = r.U8();
    fOPCTables = r.U8();
}

std::vector<uint8_t> tDiscInformationBlockBE::Write() const
{
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    // Written as stored, not recomputed, so whoever builds a record by hand sets the length too.
    w.U16(fLength);
    w.U8(fStatus);
    w.U8(fFirstTrack);
    w.U8(fSessionsLSB);
    w.U8(fFirstTrackLastSessionLSB);
    w.U8(fLastTrackLastSessionLSB);
    w.U8(fFlags);
    w.U8(fDiscType);
    w.U8(fSessionsMSB);
    w.U8(fFirstTrackLastSessionMSB);
    w.U8(fLastTrackLastSessionMSB);
    w.U32(fDiscIdentification);
    w.U32(fLastSessionLeadInStart);
    w.U32(fLastPossibleLeadOutStart);
    w.Bytes(fDiscBarCode);
    w.U8(fDiscApplicationCode);
    w.U8(fOPCTables);
    return bytes;
}

void tTrackInformationBlockBE::Read(std::span<const uint8_t> bytes)
{
    const std::vector<uint8_t> padded = Padded(bytes, 48);
    Reader r(padded);
    fLength = r.U16();
    fTrackLSB = r.U8();
    fSessionLSB = r.U8();
    fLayerJump = r.U8();
    fTrackFlags = r.U8();
    fDataFlags = r.U8();
    fValidFlags = r.U8();
    fTrackStart = r.U32();
    fNextWritableAddress = r.U32();
    fFreeBlocks = r.U32();
    fFixedPacketSize = r.U32();
    fTrackSize = r.U32();
    fLastRecordedAddress = r.U32();
    fTrackMSB = r.U8();
    fSessionMSB = r.U8();
    // Two bytes without a field; Write puts zeros in their place so that the addresses after them
    // keep their offsets.
    r.Skip(2);
    fReadCompatibilityLBA = r.U32();
    fNextLayerJumpAddress = r.U32();
    fLastLayerJumpAddress = r.U32();
}

std::vector<uint8_t> tTrackInformationBlockBE::Write() const
{
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    w.U16(fLength);
    w.U8(fTrackLSB);
    w.U8(fSessionLSB);
    w.U8(fLayerJump);
    w.U8(fTrackFlags);
    w.U8(fDataFlags);
    w.U8(fValidFlags);
    w.U32(fTrackStart);
    w.U32(fNextWritableAddress);
    w.U32(fFreeBlocks);
    w.U32(fFixedPacketSize);
    w.U32(fTrackSize);
    w.U32(fLastRecordedAddress);
    w.U8(fTrackMSB);
    w.U8(fSessionMSB);
    w.Zeros(2);
    w.U32(fReadCompatibilityLBA);
    w.U32(fNextLayerJumpAddress);
    w.U32(fLastLayerJumpAddress);
    return bytes;
}

bool tProfileListBE::HasProfile(uint16_t profile) const
{
    return std::ranges::any_of(fProfiles, [&](const Profile& p) { return p.fNumber == profile; });
}

uint16_t tProfileListBE::CurrentProfile() const
{
    // The first profile marked current wins if a drive marks several.
    for (const Profile& p : fProfiles)
        if (p.fCurrent)
            return p.fNumber;
    return 0;
}

void tProfileListBE::Read(std::span<const uint8_t> bytes)
{
    const std::vector<uint8_t> padded = Padded(bytes, 4);
    Reader r(padded);
    fFeatureCode = r.U16();
    fFlags = r.U8();
    fAdditionalLength = r.U8();
    fProfiles.clear();
    // The descriptors the header declares, as far as the answer holds them.
    size_t count = std::min<size_t>(fAdditionalLength, r.Remaining()) / 4;
    // Whole descriptors of 4 bytes only: a header that declares 40 bytes in an answer of 14 leaves
    // 10 to read, which gives two profiles and ignores the last 2 bytes.
    while (count-- > 0) {
        Profile p;
        p.fNumber = r.U16();
        p.fCurrent = (r.U8() & 0x01) != 0;
        r.Skip(1);
        fProfiles.push_back(p);
    }
}

std::vector<uint8_t> tProfileListBE::Write() const
{
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    w.U16(fFeatureCode);
    w.U8(fFlags);
    // Taken from the list, not from fAdditionalLength, so profiles added since Read are counted.
    // The byte has room for 63 profiles (252).
    w.U8(uint8_t(fProfiles.size() * 4));
    for (const Profile& p : fProfiles) {
        w.U16(p.fNumber);
        w.U8(p.fCurrent ? 1 : 0);
        w.U8(0);
    }
    return bytes;
}

void tCDCapabilitiesAndStatusPageBE::Read(std::span<const uint8_t> bytes)
{
    const std::vector<uint8_t> padded = Padded(bytes, 32);
    Reader r(padded);
    // The low six bits are the page code; the upper two are flags, which are dropped here and so
    // are not written back.
    fPageCode = r.U8() & 0x3F;
    fPageLength = r.U8();
    fReadCaps = r.U8();
    fWriteCaps = r.U8();
    fCaps4 = r.U8();
    fCaps5 = r.U8();
    fCaps6 = r.U8();
    fCaps7 = r.U8();
    fMaxReadSpeed = r.U16();
    fVolumeLevels = r.U16();
    fBufferSize = r.U16();
    fCurrentReadSpeed = r.U16();
    r.Skip(1);
    fCaps17 = r.U8();
    fMaxWriteSpeed = r.U16();
    fCurrentWriteSpeed = r.U16();
    fCopyManagementRevision = r.U16();
    r.Skip(3);
    fRotationControl = r.U8();
    fCurrentWriteSpeedSelected = r.U16();
    const uint16_t descriptors = r.U16();
    fWriteSpeeds.clear();
    // The page's own length bounds the list as much as the buffer does.
    const size_t pageEnd = std::min<size_t>(padded.size(), size_t(fPageLength) + 2);
    // The page length does not count its own first two bytes, hence the 2 added above. With a page
    // length of 38 the page ends at 40, so descriptors at 32 and 36 are read and a declared count
    // of 5 still stops at two.
    for (uint16_t i = 0; i < descriptors && r.Position() + 4 <= pageEnd; ++i) {
        // Passes over a reserved byte and the descriptor's own rotation control; only the speed is
        // kept.
        r.Skip(2);
        fWriteSpeeds.push_back(r.U16());
    }
}

std::vector<uint8_t> tCDCapabilitiesAndStatusPageBE::Write() const
{
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    w.U8(fPageCode);
    // The fixed part is 32 bytes, less the code and length bytes themselves: 30. Two speeds give
    // 38, the length Read expects for them.
    w.U8(uint8_t(30 + 4 * fWriteSpeeds.size()));
    w.U8(fReadCaps);
    w.U8(fWriteCaps);
    w.U8(fCaps4);
    w.U8(fCaps5);
    w.U8(fCaps6);
    w.U8(fCaps7);
    w.U16(fMaxReadSpeed);
    w.U16(fVolumeLevels);
    w.U16(fBufferSize);
    w.U16(fCurrentReadSpeed);
    w.U8(0);
    w.U8(fCaps17);
    w.U16(fMaxWriteSpeed);
    w.U16(fCurrentWriteSpeed);
    w.U16(fCopyManagementRevision);
    w.Zeros(3);
    w.U8(fRotationControl);
    w.U16(fCurrentWriteSpeedSelected);
    w.U16(uint16_t(fWriteSpeeds.size()));
    for (uint16_t speed : fWriteSpeeds) {
        w.U8(0);
        // Read keeps no rotation control for single descriptors, so each gets the page's.
        w.U8(fRotationControl);
        w.U16(speed);
    }
    return bytes;
}

uint64_t tDVDStructurePhysicalDataBE::Layer0Sectors() const
{
    if (fLayers < 2 || fOppositeTrackPath || fEndPSNLayer0 < fStartPSN)
        return 0;
    // Both ends belong to the layer, hence the one added: 0x30000 to 0x30FFF gives 4,096 sectors.
    // The test above has ruled out an end below the start, so the subtraction cannot wrap.
    return uint64_t(fEndPSNLayer0) - fStartPSN + 1;
}

void tDVDStructurePhysicalDataBE::Read(std::span<const uint8_t> bytes)
{
    const std::vector<uint8_t> padded = Padded(bytes, kLength);
    Reader r(padded);
    fLength = r.U16();
    r.Skip(2);
    const uint8_t b0 = r.U8();
    fBookType = b0 >> 4;
    fPartVersion = b0 & 0x0F;
    const uint8_t b1 = r.U8();
    fDiscSize = b1 >> 4;
    fMaximumRate = b1 & 0x0F;
    const uint8_t b2 = r.U8();
    // The field holds the number of layers less one. A byte of 0x31 reads as two layers, opposite
    // track path and layer type 1.
    fLayers = uint8_t(((b2 >> 5) & 0x03) + 1);
    fOppositeTrackPath = (b2 & 0x10) != 0;
    fLayerType = b2 & 0x0F;
    fDensity = r.U8();
    r.Skip(1);
    fStartPSN = r.U24();
    r.Skip(1);
    fEndPSN = r.U24();
    r.Skip(1);
    fEndPSNLayer0 = r.U24();
    fBCA = (r.U8() & 0x80) != 0;
    // 21 bytes have been read by now, header included, so this takes the other 2,031; anything
    // past kLength is ignored.
    const std::span<const uint8_t> rest = r.Bytes(kLength - r.Position());
    fMediaSpecific.assign(rest.begin(), rest.end());
}

std::vector<uint8_t> tDVDStructurePhysicalDataBE::Write() const
{
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    w.U16(fLength);
    w.Zeros(2);
    w.U8(uint8_t((fBookType << 4) | (fPartVersion & 0x0F)));
    w.U8(uint8_t((fDiscSize << 4) | (fMaximumRate & 0x0F)));
    // A record never filled in has 0 layers; without this test the subtraction would turn it into
    // 3 in the two-bit field. It reads back as one layer.
    const uint8_t layers = fLayers > 0 ? uint8_t(fLayers - 1) : 0;
    w.U8(uint8_t(((layers & 0x03) << 5) | (fOppositeTrackPath ? 0x10 : 0) | (fLayerType & 0x0F)));
    w.U8(fDensity);
    w.U8(0);
    w.U24(fStartPSN);
    w.U8(0);
    w.U24(fEndPSN);
    w.U8(0);
    w.U24(fEndPSNLayer0);
    w.U8(fBCA ? 0x80 : 0);
    w.Bytes(fMediaSpecific);
    // The min keeps the unsigned difference from wrapping when fMediaSpecific is too long; the
    // resize then cuts the excess, so the result is kLength bytes either way.
    w.Zeros(kLength - std::min(kLength, bytes.size()));
    bytes.resize(kLength);
    return bytes;
}

std::array<char, 3> tBDStructurePhysicalDataBE::DiscTypeIdentifier() const
{
    std::array<char, 3> type{};
    // The type is bytes 8 to 10 of the first unit, so 11 bytes must be there. Without the
    // signature the answer is three zero characters.
    if (fUnits.size() >= 11 && fUnits[0] == 'D' && fUnits[1] == 'I')
        std::copy(fUnits.begin() + 8, fUnits.begin() + 11, type.begin());
    return type;
}

uint8_t tBDStructurePhysicalDataBE::Layers() const
{
    if (fUnits.size() < 13 || fUnits[0] != 'D' || fUnits[1] != 'I')
        return 0;
    // Byte 12 of a unit: the number of layers in its upper nibble.
    return uint8_t(fUnits[12] >> 4);
}

void tBDStructurePhysicalDataBE::Read(std::span<const uint8_t> bytes)
{
    const std::vector<uint8_t> padded = Padded(bytes, kLength);
    Reader r(padded);
    fLength = r.U16();
    r.Skip(2);
    // After a Read the units fill 4,096 bytes whatever the drive sent, so it is the "DI"
    // signature, not the size, that tells whether a first unit is present.
    const std::span<const uint8_t> units = r.Bytes(kLength - 4);
    fUnits.assign(units.begin(), units.end());
}

std::vector<uint8_t> tBDStructurePhysicalDataBE::Write() const
{
    std::vector<uint8_t> bytes;
    Writer w(bytes);
    w.U16(fLength);
    w.Zeros(2);
    // Units beyond the record's room are cut off; fewer are filled up with zeros by the resize.
    w.Bytes(std::span<const uint8_t>(fUnits).first(std::min(fUnits.size(), kLength - 4)));
    bytes.resize(kLength);
    return bytes;
}
