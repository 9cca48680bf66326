/*
 * Parses the common part of a transport stream section and picks the class that parses the rest.
 * CreateSection chooses by table_id; the base constructor then copies the bytes, reads the header
 * and leaves the shared reader at the first byte of the body, where a derived class can go on.
 * Descriptor loops are read through FillDescriptors, which keeps them within the loop and the
 * bytes held. The sort key computed at construction serves to recognise the same section when it
 * arrives again, whatever its version. Conversions for DVB times and texts complete the code.
 */
#include "media/streams/ts/TSSection.h"

#include "core/types/Formatting.h"
#include "media/streams/ts/DVBText.h"
#include "media/streams/ts/TSSectionATSC_PIM.h"
#include "media/streams/ts/TSSectionATSC_PNM.h"
#include "media/streams/ts/TSSectionBAT.h"
#include "media/streams/ts/TSSectionCAT.h"
#include "media/streams/ts/TSSectionDIT.h"
#include "media/streams/ts/TSSectionEIT.h"
#include "media/streams/ts/TSSectionKRT.h"
#include "media/streams/ts/TSSectionMGT.h"
#include "media/streams/ts/TSSectionNIT.h"
#include "media/streams/ts/TSSectionPAT.h"
#include "media/streams/ts/TSSectionPMT.h"
#include "media/streams/ts/TSSectionRST.h"
#include "media/streams/ts/TSSectionSDT.h"
#include "media/streams/ts/TSSectionSIT.h"
#include "media/streams/ts/TSSectionTDT.h"
#include "media/streams/ts/TSSectionTOT.h"
#include "media/streams/ts/TSSectionTSDT.h"
#include "media/streams/ts/TSSectionTVCT.h"
#include "media/streams/video/UCRC.h"
#include "platform/CivilDays.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The CRC is counted in section_length, so it has to be subtracted to get the length of the data.
constexpr int64_t kCRCSize = 4;
constexpr uint32_t kCRCStart = 0xFFFFFFFF;

// A null pointer or a count of zero or less becomes an empty span, so the callers need no checks
// of their own.
std::span<const uint8_t> BytesOf(const void* bytes, int64_t count)
{
    return count > 0 && bytes ? std::span(static_cast<const uint8_t*>(bytes), size_t(count))
                              : std::span<const uint8_t>();
}

// Days from 1904-01-01 to a date of the proleptic Gregorian calendar.
int64_t DaysFrom1904(int64_t year, int64_t month, int64_t day)
{
    return platform::DaysFromCivil(year, month, day) - platform::DaysFromCivil(1904, 1, 1);
}

}  // namespace

// With a null payload only the tag and length are set; FillDescriptors uses this to create the
// entry first and then read the payload straight into it.
TSSectionDescriptor::TSSectionDescriptor(uint8_t tag, uint8_t length, const void* payload)
    : tag(tag), length(length)
{
    if (payload && length > 0)
        std::memcpy(data, payload, length);
}

// Consumes 40 bits: the Modified Julian Date, then hours, minutes and seconds as six BCD digits.
// Both are kept raw; DVBTime2Secs converts them.
DVBUTCTime DVBUTCTime::Read(BitIO& reader)
{
    DVBUTCTime time;
    time.mjd = uint16_t(reader.GetBits(16));
    time.bcdTime = reader.GetBits(24);
    return time;
}

// The result counts seconds from 1904-01-01. For MJD 45218, y1 is 82, m1 is 10 and the day is
// 45218 - 14956 - 29950 - 306 = 6, which gives 6 September 1982.
uint32_t DVBTime2Secs(const DVBUTCTime& time)
{
    // The conversion of EN 300 468 Annex C; each int() truncates toward zero.
    const double mjd = time.mjd;
    const int64_t y1 = int64_t((mjd - 15078.2) / 365.25);
    const int64_t m1 = int64_t((mjd - 14956.1 - double(int64_t(double(y1) * 365.25))) / 30.6001);
    const int64_t day = int64_t(mjd) - 14956 - int64_t(double(y1) * 365.25) - int64_t(double(m1) * 30.6001);
    // The formula counts January and February as months 14 and 15 of the year before, and k moves
    // them into the right year. MJD 51544 gives y1 = 99 and m1 = 14, so k = 1 yields year 2000,
    // month 1.
    const int64_t k = (m1 == 14 || m1 == 15) ? 1 : 0;
    const int64_t year = 1900 + y1 + k;
    const int64_t month = m1 - 1 - k * 12;
    const int64_t seconds = DaysFrom1904(year, month, day) * 86400 + DVBHMS2Seconds(time.bcdTime);
    // The sum is formed in 64 bits and only its low 32 bits are kept, which reach to early
    // February 2040.
    return uint32_t(seconds);
}

// Each byte holds two decimal digits: 0x123456 is 12:34:56, or (12 * 60 + 34) * 60 + 56 = 45296
// seconds. Bits above the low 24 are ignored.
uint32_t DVBHMS2Seconds(uint32_t bcd)
{
    return (uint32_t(BCD2Decimal(uint8_t(bcd >> 16))) * 60 + BCD2Decimal(uint8_t(bcd >> 8))) * 60 +
           BCD2Decimal(uint8_t(bcd));
}

// Takes hours and minutes from the low 16 bits: 0x0130 is 1:30, or 90 minutes.
uint32_t DVBHM2Minutes(uint32_t bcd)
{
    return uint32_t(BCD2Decimal(uint8_t(bcd >> 8))) * 60 + BCD2Decimal(uint8_t(bcd));
}

// The caller states whether there is a long header and a CRC; the syntax bit in the data is stored
// but does not decide it.
TSSection::TSSection(const void* bytes, int64_t count, bool longHeader, bool hasCRC)
    : fLongHeader(longHeader), fHasCRC(hasCRC)
{
    const std::span<const uint8_t> given = BytesOf(bytes, count);
    // The reader works on the section's own copy, so the caller's buffer may go away after
    // construction. The copy must be complete before the reader is attached, since a later
    // reallocation would leave the reader pointing at freed memory.
    fBytes.assign(given.begin(), given.end());
    fReader.Specify(std::span<const uint8_t>(fBytes));
    fTableID = uint8_t(fReader.GetBits(8));
    fSectionSyntaxIndicator = uint8_t(fReader.GetBits(1));
    fReader.SkipBits(3);
    fSectionLength = uint16_t(fReader.GetBits(12));
    fReader.SetBytePosition(kTSShortHeaderSize);
    if (longHeader) {
        fID = uint16_t(fReader.GetBits(16));
        fReader.SkipBits(2);
        fVersionNumber = uint8_t(fReader.GetBits(5));
        fCurrentNextIndicator = uint8_t(fReader.GetBits(1));
        fSectionNumber = uint8_t(fReader.GetBits(8));
        fLastSectionNumber = uint8_t(fReader.GetBits(8));
        fReader.SetBytePosition(kTSLongHeaderSize);
    }
    fDataLength = fSectionLength;
    // section_length counts the bytes after the short header. With a length of 13 and a CRC, 9
    // bytes are data and the CRC starts at byte 3 + 9 = 12. A length of 4 or less leaves no room
    // for data and a CRC, so none is read.
    if (hasCRC && fSectionLength > kCRCSize) {
        fDataLength = fSectionLength - kCRCSize;
        // A second reader fetches the CRC so that fReader stays at the start of the body for
        // derived classes.
        BitIO crc = BitIO::ForReading(fBytes);
        crc.SetBytePosition(kTSShortHeaderSize + fDataLength);
        fCRC32 = crc.GetBits(32);
    }
    fSortKey = CalculateSortKey(fBytes.data(), int64_t(fBytes.size()));
}

TSSection::~TSSection() = default;

// The result is never null: empty input gives a plain section without bytes, and a table_id
// without a class of its own gives a plain section with only the short header parsed.
std::unique_ptr<TSSection> TSSection::CreateSection(const void* bytes, int64_t count)
{
    const std::span<const uint8_t> given = BytesOf(bytes, count);
    if (given.empty())
        return std::make_unique<TSSection>(nullptr, 0, false, false);
    const void* at = given.data();
    count = int64_t(given.size());
    const uint8_t tableID = given[0];
    switch (tableID) {
    case kTableIDPAT: return std::make_unique<TSSectionPAT>(at, count);
    case kTableIDCAT: return std::make_unique<TSSectionCAT>(at, count);
    case kTableIDPMT: return std::make_unique<TSSectionPMT>(at, count);
    case kTableIDTSDT: return std::make_unique<TSSectionTSDT>(at, count);
    case kTableIDEIT:
    case kTableIDEITActual:
    case kTableIDEITOther: return std::make_unique<TSSectionEIT>(at, count);
    case kTableIDRST: return std::make_unique<TSSectionRST>(at, count);
    case kTableIDNITActual:
    case kTableIDNITOther: return std::make_unique<TSSectionNIT>(at, count);
    case kTableIDSDTActual:
    case kTableIDSDTOther: return std::make_unique<TSSectionSDT>(at, count);
    case kTableIDBAT: return std::make_unique<TSSectionBAT>(at, count);
    case kTableIDTDT: return std::make_unique<TSSectionTDT>(at, count);
    case kTableIDTOT: return std::make_unique<TSSectionTOT>(at, count);
    case kTableIDDIT: return std::make_unique<TSSectionDIT>(at, count);
    case kTableIDSIT: return std::make_unique<TSSectionSIT>(at, count);
    case kTableIDATSCPIM: return std::make_unique<TSSectionATSC_PIM>(at, count);
    case kTableIDATSCPNM: return std::make_unique<TSSectionATSC_PNM>(at, count);
    case kTableIDMGT: return std::make_unique<TSSectionMGT>(at, count);
    case kTableIDTVCT: return std::make_unique<TSSectionTVCT>(at, count);
    case kTableIDKRT: return std::make_unique<TSSectionKRT>(at, count);
    default: break;
    }
    // The schedule tables cover ranges of ids, which are tested here rather than listed as cases.
    if ((tableID >= kTableIDEITActualScheduleFirst && tableID <= kTableIDEITActualScheduleLast) ||
        (tableID >= kTableIDEITOtherScheduleFirst && tableID <= kTableIDEITOtherScheduleLast))
        return std::make_unique<TSSectionEIT>(at, count);
    return std::make_unique<TSSection>(at, count, false, false);
}

// Parsing the bytes again recreates the right derived class without a copy method in each. The PID
// is not part of the bytes and has to be carried over separately.
std::unique_ptr<TSSection> TSSection::Clone() const
{
    std::unique_ptr<TSSection> copy = CreateSection(fBytes.data(), int64_t(fBytes.size()));
    copy->SetPID(fPID);
    return copy;
}

// Bytes with a zero mask are skipped. Elsewhere the value must have no bits outside the mask, or
// it can never match: mask 0xF0 with value 0x42 fails for every byte. Positions past the end of
// the section compare as zero. Both arrays must hold `length` bytes.
bool TSSection::ApplyFilter(const uint8_t* value, const uint8_t* mask, int32_t length) const
{
    for (int32_t i = 0; i < length; ++i) {
        const uint8_t byte = size_t(i) < fBytes.size() ? fBytes[size_t(i)] : uint8_t(0);
        if (mask[i] != 0 && (byte & mask[i]) != value[i])
            return false;
    }
    return true;
}

bool TSSection::IsSameSection(const TSSection* other) const
{
    return other && GetSortKey() == other->GetSortKey();
}

bool TSSection::IsSameVersion(const TSSection* other) const
{
    return IsSameSection(other) && GetVersion() == other->GetVersion();
}

// Packs table_id, id, current_next, section number and last section number from high to low, with
// the lowest byte zero. Table 0x02 with id 0x0065, current, section 0 of 0, gives
// 0x0002006501000000. The version bits are skipped on purpose: a new version keeps its key, and
// IsSameVersion compares the version separately.
uint64_t TSSection::CalculateSortKey(const void* bytes, int64_t count)
{
    BitIO reader = BitIO::ForReading(BytesOf(bytes, count));
    const uint64_t tableID = reader.GetBits(8);
    const uint32_t syntax = reader.GetBits(1);
    reader.SkipBits(3 + 12);
    uint64_t id = 0, currentNext = 0, section = 0, lastSection = 0;
    // Without the long header these fields do not exist and stay zero, so such sections are told
    // apart by table_id alone. The stuffing table is treated this way even when its syntax bit is
    // set.
    if (syntax == 1 && tableID != kTableIDST) {
        id = reader.GetBits(16);
        reader.SkipBits(2 + 5);
        currentNext = reader.GetBits(1);
        section = reader.GetBits(8);
        lastSection = reader.GetBits(8);
    }
    if (tableID == kTableIDATSCPNM) {
        // The program name message has a short header; its program number follows four more bytes.
        reader.SetBytePosition(kTSShortHeaderSize + 4);
        id = reader.GetBits(16);
    }
    return tableID << 48 | id << 32 | currentNext << 24 | section << 16 | lastSection << 8;
}

// Appends to the list without clearing it. The loop's end is clamped to the bytes the reader has,
// and a negative length counts as an empty loop.
void TSSection::FillDescriptors(TSSectionDescriptorList& list, BitIO& reader, int64_t loopLength)
{
    const int64_t start = reader.GetBytePosition();
    const int64_t held = start + std::max<int64_t>(0, reader.GetBytesAvailable());
    const int64_t end = std::max(start, std::min(start + std::max<int64_t>(0, loopLength), held));
    reader.SetBytePosition(start);
    // A descriptor needs its tag and length inside the loop, and keeps only the payload that lies there.
    while (reader.GetBytePosition() + 2 <= end) {
        const uint8_t tag = uint8_t(reader.GetBits(8));
        const uint8_t length = uint8_t(reader.GetBits(8));
        const int64_t payload = reader.GetBytePosition();
        // If a 6-byte loop holds a descriptor that claims 10 bytes, only 4 are kept and its stored
        // length becomes 4. The position still advances by the claimed length, which ends the
        // loop.
        const int64_t kept = std::min<int64_t>(length, end - payload);
        TSSectionDescriptor& descriptor = list.emplace_back(tag, uint8_t(kept), nullptr);
        reader.GetBytes(descriptor.data, kept);
        reader.SetBytePosition(payload + length);
    }
    // Leaves the reader right behind the loop, even after an overlong descriptor or a stray last
    // byte, so the caller can read the next field.
    reader.SetBytePosition(end);
}

void TSSection::GetName(const void* text, TCFString& result, uint32_t length)
{
    // At most 255 bytes are decoded, however large the length given; the overload that takes a
    // span has no such limit.
    result = DecodeDVBText(BytesOf(text, std::min<int64_t>(length, 255)));
}

TCFString TSSection::GetName(std::span<const uint8_t> text)
{
    return DecodeDVBText(text);
}

// Running the CRC over the section together with its stored CRC leaves zero when both agree. The
// size test comes before the calculation so that a section cut short returns false instead of
// being read past its end. Bytes after the section's stated length are not included.
bool TSSection::CRCChecks() const
{
    const int64_t size = kTSShortHeaderSize + fSectionLength;
    return fHasCRC && fSectionLength > kCRCSize && size <= int64_t(fBytes.size()) &&
           UCRC::CalculateCRC32(fBytes.data(), size, kCRCStart) == 0;
}

int64_t TSSection::BodyEnd() const
{
    return std::min(fDataLength, int64_t(fBytes.size()));
}
