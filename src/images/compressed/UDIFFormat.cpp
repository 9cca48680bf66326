/*
 * Turns the block tables and the trailer of a compressed image into structs and back, one
 * big-endian field after another. Parse and Serialise of each struct walk the fields in the same
 * order, so a change to one has to be made in the other as well. Offsets, lengths and sector
 * counts read from a file go through Bounded, which throws; the parsers catch that and report
 * failure. VerifyBlkx is a separate step for a table already parsed, and Parse does not call it.
 */
#include "images/compressed/UDIFFormat.h"

#include "core/LException.h"
#include "core/Log.h"

namespace udif {

namespace {

using platform::BigEndianReader;
using platform::BigEndianWriter;

// Sector numbers, lengths and offsets read from a file stay below 2^48, so that sums of a few of them
// and their byte counts cannot overflow.
constexpr uint64_t kLargestField = uint64_t(1) << 48;

int64_t Bounded(uint64_t value)
{
    // Refused while still unsigned, so a value with its top bit set cannot turn into a negative
    // int64_t. The largest value let through, 2^48 - 1 sectors, comes to just under 2^57 bytes,
    // well inside 63 bits.
    if (value >= kLargestField)
        LException::Throw(kErrParam);
    return int64_t(value);
}

constexpr size_t kTrailerReservedBytes = 120;
constexpr size_t kTrailerTailBytes = 12;

}  // namespace

int32_t BlockTable::Parse(std::span<const uint8_t> bytes, BlockTable& table)
{
    try {
        BigEndianReader in(bytes);
        if (in.U32() != kTableSignature)
            return kErrParam;
        // Reset only once the signature has matched: a wrong signature leaves the caller's table
        // as it was, while a later failure leaves it partly filled.
        table = BlockTable();
        table.version = in.U32();
        table.firstSector = Bounded(in.U64());
        table.sectorCount = Bounded(in.U64());
        table.dataOffset = Bounded(in.U64());
        table.buffersNeeded = in.U32();
        table.partitionId = in.S32();
        for (uint32_t& word : table.reserved)
            word = in.U32();
        table.checksum = HDIChecksumStructBE::Read(in);
        const uint32_t count = in.U32();
        // The count comes from the file, so it is held against the bytes left before memory is
        // taken for it. With 100 bytes left, 100 / 40 gives 2, and a count of 3 is refused.
        if (count > in.Remaining() / kRunSize)
            return kErrParam;
        table.runs.resize(count);
        for (Run& run : table.runs) {
            run.type = in.U32();
            run.comment = in.U32();
            run.firstSector = Bounded(in.U64());
            run.sectorCount = Bounded(in.U64());
            run.storedOffset = Bounded(in.U64());
            run.storedLength = Bounded(in.U64());
        }
        return kNoErr;
    } catch (...) {
        LogCaught();
        return kErrParam;
    }
}

std::vector<uint8_t> BlockTable::Serialise() const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(StoredSize());
    BigEndianWriter out(bytes);
    out.U32(kTableSignature);
    out.U32(version);
    out.U64(uint64_t(firstSector));
    out.U64(uint64_t(sectorCount));
    out.U64(uint64_t(dataOffset));
    out.U32(buffersNeeded);
    out.S32(partitionId);
    for (uint32_t word : reserved)
        out.U32(word);
    checksum.Write(out);
    out.U32(uint32_t(runs.size()));
    for (const Run& run : runs) {
        out.U32(run.type);
        out.U32(run.comment);
        out.U64(uint64_t(run.firstSector));
        out.U64(uint64_t(run.sectorCount));
        out.U64(uint64_t(run.storedOffset));
        out.U64(uint64_t(run.storedLength));
    }
    return bytes;
}

int32_t VerifyBlkx(const BlockTable& table)
{
    int64_t largestCount = 0;
    int64_t largestStored = 0;
    for (const Run& run : table.runs) {
        switch (run.type) {
        case kRunZero:
        case kRunRaw:
        case kRunIgnore:
        case kRunComment:
        case kRunUnused:
        case kRunADCOld:
        case kRunKC:
        case kRunADC:
        case kRunZlib:
        case kRunBZip2:
        case kRunEnd: break;
        default: return kErrParam;
        }
        // Zero, raw and ignored runs may have any length; the end entry, 0xFFFFFFFF, lies just
        // past the range tested here.
        if (IsStoredCompressed(run.type)) {
            largestCount = std::max(largestCount, run.sectorCount);
            largestStored = std::max(largestStored, run.storedLength);
        }
    }
    // Both limits are inclusive: kMaxRunSectors is 0x40000 / 512 = 512, so a compressed run of 512
    // sectors passes and one of 513 fails.
    return largestCount > kMaxRunSectors || largestStored > kChunkBytes ? kErrParam : kNoErr;
}

bool Trailer::Parse(std::span<const uint8_t> bytes, Trailer& trailer)
{
    if (bytes.size() < kTrailerSize)
        return false;
    BigEndianReader in(bytes.first(kTrailerSize));
    if (in.U32() != kTrailerSignature)
        return false;
    try {
        // As with the block table, a wrong signature leaves the caller's trailer untouched, but a
        // failure from here on leaves it partly filled.
        trailer = Trailer();
        trailer.version = in.U32();
        trailer.headerSize = in.U32();
        trailer.flags = in.U32();
        trailer.runningDataForkOffset = Bounded(in.U64());
        trailer.dataForkOffset = Bounded(in.U64());
        trailer.dataForkLength = Bounded(in.U64());
        trailer.resourceForkOffset = Bounded(in.U64());
        trailer.resourceForkLength = Bounded(in.U64());
        trailer.segmentNumber = in.U32();
        trailer.segmentCount = in.U32();
        std::copy_n(in.Bytes(16).begin(), 16, trailer.segmentId.begin());
        trailer.dataChecksum = HDIChecksumStructBE::Read(in);
        trailer.xmlOffset = Bounded(in.U64());
        trailer.xmlLength = Bounded(in.U64());
        // The fields after this gap are found by position alone, so it has to be stepped over
        // exactly. Serialise writes zeros here and in the last 12 bytes, so other content there is
        // lost on rewriting.
        in.Skip(kTrailerReservedBytes);
        trailer.masterChecksum = HDIChecksumStructBE::Read(in);
        trailer.imageVariant = in.U32();
        trailer.sectorCount = Bounded(in.U64());
        return true;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

std::vector<uint8_t> Trailer::Serialise() const
{
    std::vector<uint8_t> bytes;
    bytes.reserve(kTrailerSize);
    BigEndianWriter out(bytes);
    out.U32(kTrailerSignature);
    out.U32(version);
    out.U32(headerSize);
    out.U32(flags);
    out.U64(uint64_t(runningDataForkOffset));
    out.U64(uint64_t(dataForkOffset));
    out.U64(uint64_t(dataForkLength));
    out.U64(uint64_t(resourceForkOffset));
    out.U64(uint64_t(resourceForkLength));
    out.U32(segmentNumber);
    out.U32(segmentCount);
    out.Bytes(segmentId);
    dataChecksum.Write(out);
    out.U64(uint64_t(xmlOffset));
    out.U64(uint64_t(xmlLength));
    out.Zeros(kTrailerReservedBytes);
    masterChecksum.Write(out);
    out.U32(imageVariant);
    out.U64(uint64_t(sectorCount));
    out.Zeros(kTrailerTailBytes);
    return bytes;
}

}  // namespace udif
