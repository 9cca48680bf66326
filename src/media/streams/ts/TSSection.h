#pragma once

// The sections of MPEG-2 transport streams: the program tables of ISO/IEC 13818-1, the service
// information of ETSI EN 300 468, the ATSC tables of A/65 and the recorder's private table. A section is
// made from the complete bytes of one section (table_id to the end, CRC_32 included) and keeps its own
// copy. The table classes read their bodies from the reader the base leaves after the common header.
//
// Nothing here trusts the bytes: every loop and every descriptor ends at the bytes held, whatever a
// length field says, so a section cut short gives fewer entries or zero fields and never reads outside.

#include "core/BitIO.h"
#include "core/types/TCFString.h"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

class TSDebugEntry;

// The PID a section reports until SetPID gives it one.
constexpr int32_t kTSSectionNoPID = -2;

// table_id values that the factory knows.
enum : uint8_t {
    kTableIDPAT = 0x00,
    kTableIDCAT = 0x01,
    kTableIDPMT = 0x02,
    kTableIDTSDT = 0x03,
    kTableIDEIT = 0x12,
    kTableIDRST = 0x13,
    kTableIDST = 0x14,
    kTableIDNITActual = 0x40,
    kTableIDNITOther = 0x41,
    kTableIDSDTActual = 0x42,
    kTableIDSDTOther = 0x46,
    kTableIDBAT = 0x4A,
    kTableIDEITActual = 0x4E,
    kTableIDEITOther = 0x4F,
    kTableIDEITActualScheduleFirst = 0x50,
    kTableIDEITActualScheduleLast = 0x59,
    kTableIDEITOtherScheduleFirst = 0x60,
    kTableIDEITOtherScheduleLast = 0x69,
    kTableIDTDT = 0x70,
    kTableIDTOT = 0x73,
    kTableIDDIT = 0x7E,
    kTableIDSIT = 0x7F,
    kTableIDATSCPIM = 0xC0,
    kTableIDATSCPNM = 0xC1,
    kTableIDMGT = 0xC7,
    kTableIDTVCT = 0xC8,
    kTableIDSTT = 0xCD,
    kTableIDKRT = 0xFE,
};

// The largest section: section_length has 12 bits.
constexpr int64_t kTSMaxSectionSize = 3 + 4095;
// The bytes of the common header: 3 for every section, 8 with the extended header.
constexpr int64_t kTSShortHeaderSize = 3;
constexpr int64_t kTSLongHeaderSize = 8;

// One descriptor of a descriptor loop: tag, length and a copy of its payload. A plain value, kept by
// value in the lists of the tables; the typed classes (TSSectionDescriptors.h) decode the payload into
// fields and are made only to show them.
class TSSectionDescriptor {
public:
    static constexpr int kMaxPayload = 255;

    TSSectionDescriptor() = default;
    // Copies `length` bytes from `data`.
    TSSectionDescriptor(uint8_t tag, uint8_t length, const void* data);
    TSSectionDescriptor(const TSSectionDescriptor&) = default;
    TSSectionDescriptor& operator=(const TSSectionDescriptor&) = default;
    virtual ~TSSectionDescriptor() = default;

    // The typed object for the tag (a plain descriptor for a tag without a class). The caller owns it.
    static std::unique_ptr<TSSectionDescriptor> CreateDescriptor(uint8_t tag, uint8_t length,
                                                                 const void* data);

    std::span<const uint8_t> Payload() const { return {data, length}; }

    // Renders the descriptor alone.
    virtual void Dump(int32_t level) const;
    // Adds the tag, the typed fields and the raw view to `entry`.
    virtual void DumpToEntry(TSDebugEntry* entry) const;
    // Adds the descriptor's fields to `entry`; here the raw view (length and payload).
    virtual void DumpDetailsToEntry(TSDebugEntry* entry) const;

    uint8_t tag = 0;
    uint8_t length = 0;
    uint8_t data[kMaxPayload + 1] = {};
};

using TSSectionDescriptorList = std::vector<TSSectionDescriptor>;

// The base of the sub-records of the tables (a program map's stream, a service ...). Sub-records are
// values: copying one copies its fields, descriptors and strings.
class TSSectionPart {
public:
    TSSectionPart() = default;
    TSSectionPart(const TSSectionPart&) = default;
    TSSectionPart& operator=(const TSSectionPart&) = default;
    virtual ~TSSectionPart() = default;

    virtual void Dump(int32_t level) const;
    virtual void DumpToEntry(TSDebugEntry*) const {}
};

// A UTC_time field of EN 300 468: a 16-bit Modified Julian Date and the time of day as six BCD digits
// (hh mm ss).
struct DVBUTCTime {
    uint16_t mjd = 0;
    uint32_t bcdTime = 0;  // 24 bits

    // The 40 bits at the reader's position.
    static DVBUTCTime Read(BitIO& reader);
};

// Seconds from 1904-01-01 00:00 to the time, with no time-zone conversion.
uint32_t DVBTime2Secs(const DVBUTCTime& time);
// Seconds of a 24-bit BCD hhmmss.
uint32_t DVBHMS2Seconds(uint32_t bcd);
// Minutes of a 16-bit BCD hhmm.
uint32_t DVBHM2Minutes(uint32_t bcd);

class TSSection {
public:
    // Copies `count` bytes. `longHeader`: the section carries the five bytes of the extended header;
    // `hasCRC`: it ends with a CRC_32.
    TSSection(const void* bytes, int64_t count, bool longHeader, bool hasCRC);
    TSSection(const TSSection&) = delete;
    TSSection& operator=(const TSSection&) = delete;
    virtual ~TSSection();

    // The class that the first byte selects; a plain section for a table_id without one. The caller owns
    // it. Null for no bytes at all.
    static std::unique_ptr<TSSection> CreateSection(const void* bytes, int64_t count);
    static std::unique_ptr<TSSection> CreateSection(std::span<const uint8_t> bytes)
    {
        return CreateSection(bytes.data(), int64_t(bytes.size()));
    }

    // A new section of the same bytes, typed by its table_id, with this one's PID.
    virtual std::unique_ptr<TSSection> Clone() const;
    // For each of the first `length` bytes whose mask is not 0, (byte AND mask) equals value; bytes
    // beyond those held read as 0.
    virtual bool ApplyFilter(const uint8_t* value, const uint8_t* mask, int32_t length) const;
    virtual void SetPID(int32_t pid) { fPID = pid; }
    // The table's name, into a buffer of at least 90 bytes.
    virtual void GetSectionName(char* buffer) const;
    // Equal sort keys: same table_id, ID, current_next_indicator, section_number and last_section_number.
    virtual bool IsSameSection(const TSSection* other) const;
    // The same section and the same version_number.
    virtual bool IsSameVersion(const TSSection* other) const;
    virtual uint64_t GetSortKey() const { return fSortKey; }
    virtual uint8_t GetVersion() const { return fVersionNumber; }
    // One line with the name and the header fields.
    virtual void DumpCompact(char* buffer) const;
    // Renders the section field by field.
    virtual void Dump(int32_t level) const;
    virtual void DumpToEntry(TSDebugEntry* entry) const;

    // The key of IsSameSection, from the bytes of a section.
    static uint64_t CalculateSortKey(const void* bytes, int64_t count);
    // Reads a descriptor loop of `loopLength` bytes, bounded by the reader's bytes, into `list`, and
    // leaves the reader at the loop's end. A descriptor that claims more than the loop holds keeps only
    // the bytes that lie inside it.
    static void FillDescriptors(TSSectionDescriptorList& list, BitIO& reader, int64_t loopLength);
    // A DVB text (the bytes after its 8-bit length field), in the character table its first byte
    // selects.
    static void GetName(const void* text, TCFString& result, uint32_t length);
    static TCFString GetName(std::span<const uint8_t> text);
    // The name of a descriptor tag, into a buffer of at least 32 bytes.
    static char* GetDescriptorName(uint8_t tag, char* buffer);

    uint8_t GetTableID() const { return fTableID; }
    uint8_t GetSectionSyntaxIndicator() const { return fSectionSyntaxIndicator; }
    uint16_t GetSectionLength() const { return fSectionLength; }
    uint16_t GetID() const { return fID; }
    uint8_t GetCurrentNextIndicator() const { return fCurrentNextIndicator; }
    uint8_t GetSectionNumber() const { return fSectionNumber; }
    uint8_t GetLastSectionNumber() const { return fLastSectionNumber; }
    uint32_t GetCRC32() const { return fCRC32; }
    // section_length, less the CRC_32 when the section has one.
    int64_t GetDataLength() const { return fDataLength; }
    int32_t GetPID() const { return fPID; }
    bool HasLongHeader() const { return fLongHeader; }
    bool HasCRC() const { return fHasCRC; }
    std::span<const uint8_t> GetBytes() const { return fBytes; }
    int64_t GetByteCount() const { return int64_t(fBytes.size()); }
    // Whether all 3 + section_length bytes are held and their CRC-32 checks (0 over the whole).
    bool CRCChecks() const;

protected:
    // Where an entry loop without a count ends: the data length, but never past the bytes held.
    int64_t BodyEnd() const;
    // Whether another entry of a loop that ends at `end` starts at the reader's position.
    bool MoreBefore(int64_t end) const { return fReader.GetBytePosition() < end; }

    BitIO fReader;  // over fBytes, after the header once the base is built
    uint8_t fVersionNumber = 0;
    uint16_t fID = 0;

private:
    std::vector<uint8_t> fBytes;
    int32_t fPID = kTSSectionNoPID;
    bool fLongHeader = false;
    bool fHasCRC = false;
    uint8_t fTableID = 0;
    uint8_t fSectionSyntaxIndicator = 0;
    uint16_t fSectionLength = 0;
    uint8_t fCurrentNextIndicator = 0;
    uint8_t fSectionNumber = 0;
    uint8_t fLastSectionNumber = 0;
    uint32_t fCRC32 = 0;
    int64_t fDataLength = 0;
    uint64_t fSortKey = 0;
};
