/*
 * Turns a sequential stream of bytes into a compressed image: stored runs, then resources, then a
 * trailer. Writes collect in fTransfer, and each full chunk is handed to EmptyBuffer, which takes
 * one run from the front and moves the remainder down for the next call. A run is stored straight
 * after the one before it and entered twice, in fGlobal for the whole image and in the table of
 * its partition in fTables. Flush drains what is left and closes the tables before building the
 * resources, because those hold the tables in their final form.
 */
#include "images/compressed/CCompressedFile.h"

#include "core/LException.h"
#include "core/Log.h"
#include "core/types/Utilities.h"
#include "images/compressed/CMemResource.h"
#include "images/compressed/RunCodecs.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace udif;

namespace {

constexpr size_t kBufferSize = 0x40400;
constexpr int64_t kPadding = 2048;
// Stands for a landmark that is absent. It is the highest 32-bit sector number, so the comparisons
// in CutAtLandmarks do not meet it in an image of ordinary size.
constexpr uint32_t kUnsetMark = 0xFFFFFFFF;
constexpr uint32_t kCommentBegin = platform::FourCharCode("+beg");
constexpr uint32_t kCommentEnd = platform::FourCharCode("+end");
constexpr uint32_t kDriverMapSignature = 0x4552;  // 'ER'
// Entries start here, directly after the 16-bit entry count at offset 518. Entry 2, for example,
// starts at 520 + 2 * 512 = 1544.
constexpr size_t kListEntries = 520;
constexpr size_t kListEntrySize = 512;
constexpr size_t kEntryName = 16;
constexpr size_t kEntryType = 48;
constexpr size_t kFieldSize = 32;

// The split marks a partition table keeps in its reserved words while it is written.
enum Mark : size_t {
    kHFSPlusStart,
    // Eight sectors before the end. The second HFS Plus volume header lies six sectors further on,
    // 1024 bytes before the end of the volume.
    kHFSPlusTail,
    kHFSPlusEnd,
    kHFSAllocationStart,
    kHFSAllocationEnd,
    // Unlike the other marks this one is not computed from the header: CutAtLandmarks finds it by
    // looking for the signature in the data.
    kHFSAlternate
};

// The caller must have checked that the bytes exist, because subspan does not check the range.
// U32At has the same precondition.
uint16_t U16At(std::span<const uint8_t> bytes, size_t offset)
{
    return platform::BigEndianReader(bytes.subspan(offset, 2)).U16();
}

uint32_t U32At(std::span<const uint8_t> bytes, size_t offset)
{
    return platform::BigEndianReader(bytes.subspan(offset, 4)).U32();
}

// A field that does not fit in the list is skipped without an error.
void Put32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    if (offset + 4 <= bytes.size())
        platform::BigEndianWriter(std::span<uint8_t>(bytes).subspan(offset, 4)).U32(value);
}

bool Begins(std::span<const uint8_t> sector, const char (&signature)[3])
{
    return sector.size() >= 2 && sector[0] == uint8_t(signature[0]) && sector[1] == uint8_t(signature[1]);
}

bool IsHFSPlusHeader(std::span<const uint8_t> sector)
{
    return Begins(sector, "H+") || Begins(sector, "HX");
}

// A sector that is not wholly in the buffer comes back as an empty span, which Begins then answers
// with false, so callers can test signatures without checking lengths first.
std::span<const uint8_t> Sector(std::span<const uint8_t> pending, int64_t index)
{
    const size_t at = size_t(index * kSectorSize);
    return at + size_t(kSectorSize) <= pending.size() ? pending.subspan(at, size_t(kSectorSize))
                                                      : std::span<const uint8_t>();
}

// The field need not be terminated: with no zero byte in it, the whole field is the text.
std::string FieldText(std::span<const uint8_t> field)
{
    const auto end = std::find(field.begin(), field.end(), uint8_t(0));
    return std::string(field.begin(), end);
}

BlockTable NewBlkx(int64_t firstSector, int64_t dataOffset, int32_t partitionId)
{
    BlockTable table;
    table.firstSector = firstSector;
    table.dataOffset = dataOffset;
    table.partitionId = partitionId;
    table.runs.reserve(100);
    return table;
}

// Appends a run, giving it its place from what the table already holds: firstSector counts from
// the table's first sector and storedOffset from its dataOffset. Neighbouring zero, raw or ignored
// runs of one kind are joined, so two raw runs of 512 sectors become one of 1024. Compressed runs
// stay apart, since each is decoded as a unit.
void AddRun(BlockTable& table, const Run& run)
{
    // Runs without stored bytes carry offset 0, so the end of the stored data has to be found by
    // walking back to the last run that has some.
    int64_t next = 0;
    for (auto entry = table.runs.rbegin(); entry != table.runs.rend(); ++entry) {
        if (entry->storedLength != 0) {
            next = entry->storedOffset + entry->storedLength;
            break;
        }
    }
    if (!table.runs.empty()) {
        Run& last = table.runs.back();
        if (last.type == run.type && last.comment == run.comment &&
            (run.type == kRunZero || run.type == kRunRaw || run.type == kRunIgnore)) {
            last.sectorCount += run.sectorCount;
            last.storedLength += run.storedLength;
            table.sectorCount += run.sectorCount;
            return;
        }
    }
    Run entry = run;
    entry.firstSector = table.sectorCount;
    entry.storedOffset = run.storedLength != 0 ? next : 0;
    table.runs.push_back(entry);
    table.sectorCount += run.sectorCount;
    // Raised once the table has stored data, and capped at 1024: a first run of 100 sectors gives
    // 612, one of 512 gives 1024.
    if (next + run.storedLength != 0)
        table.buffersNeeded = std::max<uint32_t>(table.buffersNeeded,
                                                 uint32_t(std::min<int64_t>(table.sectorCount + 512, 1024)));
}

void AddComment(BlockTable& table, uint32_t type, uint32_t comment)
{
    Run run;
    run.type = type;
    run.comment = comment;
    AddRun(table, run);
}

void TerminateRun(BlockTable& table)
{
    Run end;
    end.type = kRunEnd;
    AddRun(table, end);
}

}  // namespace

void CCompressedFile::OpenForWriting()
{
    // The qualified calls act on the file beneath. The overrides in this class deal in
    // uncompressed positions.
    CEncryptedFile::SetLength(0);
    CEncryptedFile::SetMark(0);
    fTransfer.assign(kBufferSize, 0);
    fCompression.assign(kBufferSize, 0);
    fGlobal = NewBlkx(0, 0, kWholeImageId);
    UHDIChecksum::Init(fGlobal->checksum, this, kHDIChecksumCRC32);
    fCompressedOpen = fFormat;
    fDataForkOffset = 0;
}

// Accepts data only at the current end, buffered bytes included, as stored runs are not revisited.
// Any other position throws before anything is changed.
void CCompressedFile::WriteCompressed(const uint8_t* data, int64_t count, int64_t position)
{
    if (count < 0 || position != fLogicalLength + fBufferCount)
        LException::Throw(kErrParam);
    while (count > 0) {
        // EmptyBuffer may remove only part of a chunk, so the room left varies and the loop tops
        // the buffer up again before the next call.
        const int64_t take = std::min(count, kChunkBytes - fBufferCount);
        std::memcpy(fTransfer.data() + fBufferCount, data, size_t(take));
        fBufferCount += take;
        data += take;
        count -= take;
        if (fBufferCount == kChunkBytes)
            if (const int32_t result = EmptyBuffer())
                LException::Throw(result);
    }
    fMark = fLogicalLength + fBufferCount;
}

// Works out the sectors at which runs of an Apple_HFS partition must start. The pending bytes have
// to begin at the partition's first sector, because the volume header is looked for two sectors
// in. Where there is no entry, another type or no known header, the marks stay unset and cause no
// cuts.
void CCompressedFile::SetTableMarks(BlockTable& table, int32_t id, std::span<const uint8_t> pending)
{
    table.reserved.fill(kUnsetMark);
    const size_t entry = kListEntries + kListEntrySize * size_t(id);
    if (id < 0 || entry + kListEntrySize > fPartitionList.size())
        return;
    if (FieldText(std::span<const uint8_t>(fPartitionList).subspan(entry + kEntryType, kFieldSize)) !=
        "Apple_HFS")
        return;
    const std::span<const uint8_t> header = Sector(pending, 2);
    if (header.empty())
        return;
    const uint32_t s = uint32_t(table.firstSector);
    if (Begins(header, "BD")) {
        const uint32_t blockSectors = U32At(header, 20) / uint32_t(kSectorSize);
        const uint32_t firstAllocation = U16At(header, 28);
        // An HFS Plus volume wrapped in an HFS one. With s = 64, blocks of 4096 bytes (8 sectors),
        // first allocation sector 16, and an inner volume at block 0 of 1000 blocks, a = 16 and e
        // = 8016, so the marks are 80, 8072 and 8080.
        if (IsHFSPlusHeader(header.subspan(124))) {
            const uint32_t a = firstAllocation + U16At(header, 126) * blockSectors;
            const uint32_t e = a + U16At(header, 128) * blockSectors;
            table.reserved[kHFSPlusStart] = s + a;
            table.reserved[kHFSPlusTail] = s + e - 8;
            table.reserved[kHFSPlusEnd] = s + e;
        }
        table.reserved[kHFSAllocationStart] = s + firstAllocation;
        table.reserved[kHFSAllocationEnd] = s + firstAllocation + blockSectors * U16At(header, 18);
    } else if (IsHFSPlusHeader(header)) {
        // A bare HFS Plus volume fills the partition from its start: 1000 blocks of 4096 bytes
        // give e = 8 * 1000 = 8000 sectors.
        const uint32_t e = (U32At(header, 40) / uint32_t(kSectorSize)) * U32At(header, 44);
        table.reserved[kHFSPlusStart] = s;
        table.reserved[kHFSPlusTail] = s + e - 8;
        table.reserved[kHFSPlusEnd] = s + e;
    }
}

// Shortens a run so that the partition's landmarks start runs of their own.
int64_t CCompressedFile::CutAtLandmarks(BlockTable& table, int64_t current, int64_t n)
{
    const std::span<const uint8_t> pending(fTransfer.data(), size_t(fBufferCount));
    const uint32_t cur = uint32_t(current);
    auto& marks = table.reserved;
    // Gives the second volume header a run of its own. With the tail at 8072 and the end at 8080,
    // the first call yields sectors 8072 to 8077 and the next yields 8078 alone.
    if (cur == marks[kHFSPlusTail] && n > 6 && IsHFSPlusHeader(Sector(pending, 6)))
        n = 6;
    if (cur == marks[kHFSPlusTail] + 6 && IsHFSPlusHeader(Sector(pending, 0)))
        n = 1;
    // Past the allocation blocks, the first sector with the HFS signature becomes the alternate
    // mark. The loop over the marks below then ends this run just before it, and the following
    // call takes it as a single sector.
    if (cur == marks[kHFSAllocationEnd]) {
        for (int64_t i = 0; i < n; ++i) {
            if (Begins(Sector(pending, i), "BD")) {
                marks[kHFSAlternate] = cur + uint32_t(i);
                break;
            }
        }
    }
    if (cur == marks[kHFSAlternate] && Begins(Sector(pending, 0), "BD"))
        n = 1;
    // The tests above compare for equality, so a run must stop at the next mark inside it or that
    // landmark would be passed over. The sum is made in 64 bits so that it cannot wrap.
    for (uint32_t mark : marks)
        if (cur < mark && uint64_t(mark) < uint64_t(cur) + uint64_t(n))
            n = int64_t(mark - cur);
    // When the alternate header follows the allocation blocks with no gap, an ignored run with no
    // data marks the place of the gap.
    if (cur == marks[kHFSAllocationEnd] && cur == marks[kHFSAlternate])
        AddComment(table, kRunIgnore, 0);
    // Entered before the run that starts here. EmptyBuffer adds the matching end comment after the
    // run that reaches kHFSPlusEnd.
    if (cur == marks[kHFSPlusStart])
        AddComment(table, kRunComment, kCommentBegin);
    return n;
}

// Stores one run from the front of the buffer. Less than a whole sector is left where it is and
// reported as success, so a caller that loops until the buffer is empty must pad it first.
int32_t CCompressedFile::EmptyBuffer()
{
    try {
        const int64_t cur = fLogicalLength / kSectorSize;
        int64_t n = fBufferCount / kSectorSize;
        if (n <= 0)
            return kNoErr;
        // The list is built from the first chunk of the image and must exist before a sector can
        // be assigned to a partition.
        if (fPartitionList.empty())
            if (const int32_t result =
                    MakeUDIFPartitionList(std::span<const uint8_t>(fTransfer.data(), size_t(fBufferCount))))
                return result;
        const int32_t slot = GetMaxRequestInPartition(cur, n);
        // A list of more partitions than an image holds tables is refused, never written past.
        if (n <= 0 || slot < 0 || slot >= kMaxTables)
            return kErrParam;
        std::optional<BlockTable>& table = fTables[size_t(slot)];
        if (!table) {
            const bool fromMap =
                fPartitionList.size() >= 2 && U16At(fPartitionList, 0) == kDriverMapSignature;
            // A list that begins with a driver map gives slot 0 to the map itself, so partition
            // ids lag by one: slot 0 is id -1 and slot 3 is entry 2.
            const int32_t id = fromMap ? slot - 1 : slot;
            table = NewBlkx(cur, fDataLength, id);
            UHDIChecksum::Init(table->checksum, this, kHDIChecksumCRC32);
            SetTableMarks(*table, id, std::span<const uint8_t>(fTransfer.data(), size_t(fBufferCount)));
        }
        n = CutAtLandmarks(*table, cur, n);

        Run run;
        run.type = fFormat;
        run.sectorCount = n;
        const std::span<const uint8_t> data(fTransfer.data(), size_t(n * kSectorSize));
        // The type set above is a request. The run is tested again below because its type can come
        // back as zero or ignored, and storedLength tells how much of fCompression to write.
        if (const int32_t result = Compress(run, data, fCompression))
            return result;
        const std::span<const uint8_t> stored(fCompression.data(), size_t(run.storedLength));
        if (run.storedLength != 0)
            CEncryptedFile::Write(stored.data(), int32_t(stored.size()), fDataForkOffset + fDataLength);
        // Both tables get the same run, but AddRun works out separate offsets, since each table
        // counts from its own start.
        AddRun(*fGlobal, run);
        AddRun(*table, run);
        if (run.type == kRunZero) {
            UHDIChecksum::UpdateWithConstant(fGlobal->checksum, this, 0, uint64_t(n * kSectorSize));
            UHDIChecksum::UpdateWithConstant(table->checksum, this, 0, uint64_t(n * kSectorSize));
        } else if (run.type != kRunIgnore) {
            // The data checksum covers the stored bytes, the two table checksums the uncompressed
            // ones. A zero run leaves the data checksum alone, and an ignored run enters none of
            // them.
            UHDIChecksum::Update(fDataChecksum, this, stored);
            UHDIChecksum::Update(fGlobal->checksum, this, data);
            UHDIChecksum::Update(table->checksum, this, data);
        }
        fLogicalLength += n * kSectorSize;
        fDataLength += run.storedLength;
        // Source and destination can overlap, hence memmove. The remainder must start at offset 0,
        // where the next call expects sector cur + n.
        std::memmove(fTransfer.data(), fTransfer.data() + n * kSectorSize,
                     size_t(fBufferCount - n * kSectorSize));
        fBufferCount -= n * kSectorSize;
        if (uint32_t(cur + n) == table->reserved[kHFSPlusEnd])
            AddComment(*table, kRunComment, kCommentEnd);
        return kNoErr;
    } catch (...) {
        // Whatever was thrown, the caller receives kErrParam.
        LogCaught();
        return kErrParam;
    }
}

// The outcome is kept, failure included, so a second call returns the same code instead of
// appending another trailer. A throw that carries no error code is turned into kErrParam and
// cannot pass for success.
int32_t CCompressedFile::Flush()
{
    if (!fCompressedOpen || IsReadOnly())
        return kNoErr;
    if (!fFinished) {
        try {
            fFinishResult = FinishImage();
        } catch (...) {
            LogCaught();
            fFinishResult = CurrentExceptionCode();
            if (fFinishResult == kNoErr)
                fFinishResult = kErrParam;
        }
        fFinished = true;
    }
    return fFinishResult;
}

int32_t CCompressedFile::FinishImage()
{
    // Rounds the image up with zeros: 5000 bytes leave 904 over, so 1144 are added to reach 6144,
    // or 12 sectors.
    const int64_t r = (fLogicalLength + fBufferCount) % kPadding;
    if (r != 0) {
        std::fill_n(fTransfer.begin() + fBufferCount, size_t(kPadding - r), uint8_t(0));
        fBufferCount += kPadding - r;
    }
    // Ends because the padding left whole sectors, of which each successful call removes at least
    // one.
    while (fBufferCount > 0)
        if (const int32_t result = EmptyBuffer())
            return result;
    UHDIChecksum::Finalize(fDataChecksum, this);

    const int64_t sectors = (fLogicalLength + kSectorSize - 1) / kSectorSize;
    if (fPartitionList.size() >= kListEntries) {
        // The list was made from the first chunk, before the length was known. Now the total is
        // entered and the last partition is stretched to the end: 20000 sectors with a start at 64
        // give 19936.
        Put32(fPartitionList, 4, uint32_t(sectors));
        const uint16_t entries = U16At(fPartitionList, 518);
        // With no entries the unsigned arithmetic wraps round to 8, which would pass the size
        // test, so entries > 0 has to be checked as well.
        const size_t last = kListEntries + kListEntrySize * (size_t(entries) - 1);
        if (entries > 0 && last + kListEntrySize <= fPartitionList.size()) {
            const uint32_t first = U32At(fPartitionList, last + 8);
            Put32(fPartitionList, last + 12, uint32_t(sectors) - first);
            if (U16At(fPartitionList, 0) == 0)
                Put32(fPartitionList, last + 84, uint32_t(sectors) - first);
        }
    }
    // The reserved words served as marks while writing and must be zero in the stored table. The
    // checksum is finalised here because the master checksum reads its value next.
    const auto finish = [&](BlockTable& table) {
        TerminateRun(table);
        table.reserved.fill(0);
        UHDIChecksum::Finalize(table.checksum, this);
    };
    finish(*fGlobal);
    // Taken over the checksum values of the partition tables, in slot order. The whole-image table
    // is not part of it.
    UHDIChecksum::Init(fMasterChecksum, this, kHDIChecksumCRC32);
    for (std::optional<BlockTable>& table : fTables) {
        if (!table)
            break;
        finish(*table);
        UHDIChecksum::Update(fMasterChecksum, this, table->checksum.Value());
    }
    UHDIChecksum::Finalize(fMasterChecksum, this);

    std::vector<uint8_t> resources;
    if (const int32_t result = MakeUDIFResourceData(resources))
        return result;
    std::vector<uint8_t> xml;
    // Without the XML the image is still completed, with XML offset and length 0 in the trailer,
    // but the failure is returned at the end.
    const int32_t xmlResult = CMemResource(resources).GetForkAsXML(xml);
    if (xmlResult != kNoErr)
        xml.clear();
    const int64_t xmlOffset = fDataForkOffset + fDataLength;
    if (!xml.empty())
        CEncryptedFile::Write(xml.data(), int32_t(xml.size()), xmlOffset);
    const int64_t resourceOffset = xmlOffset + int64_t(xml.size());
    CEncryptedFile::Write(resources.data(), int32_t(resources.size()), resourceOffset);

    Trailer trailer;
    trailer.dataForkOffset = fDataForkOffset;
    trailer.dataForkLength = fDataLength;
    trailer.resourceForkOffset = resourceOffset;
    trailer.resourceForkLength = int64_t(resources.size());
    SmartCreateGuid(trailer.segmentId.data());
    trailer.dataChecksum = fDataChecksum;
    trailer.xmlOffset = xml.empty() ? 0 : xmlOffset;
    trailer.xmlLength = int64_t(xml.size());
    trailer.masterChecksum = fMasterChecksum;
    const bool fromMap = fPartitionList.size() >= 2 && U16At(fPartitionList, 0) == kDriverMapSignature;
    trailer.imageVariant = fromMap ? 1 : 2;
    trailer.sectorCount = fLogicalLength / kSectorSize;
    const std::vector<uint8_t> bytes = trailer.Serialise();
    // The trailer goes to the front only when the data fork leaves exactly its size free there.
    // OpenForWriting sets the offset to 0, so it follows the resources.
    const int64_t trailerOffset =
        fDataForkOffset == int64_t(kTrailerSize) ? 0 : resourceOffset + int64_t(resources.size());
    CEncryptedFile::Write(bytes.data(), int32_t(bytes.size()), trailerOffset);
    return xmlResult;
}

// Packs the partition list and the partition tables into a resource fork. The tables must already
// be finished, as they are serialised as they stand; fGlobal is not stored.
int32_t CCompressedFile::MakeUDIFResourceData(std::vector<uint8_t>& data)
{
    data.clear();
    size_t capacity = fPartitionList.size() + 1024;
    for (const std::optional<BlockTable>& table : fTables) {
        if (!table)
            break;
        capacity += table->StoredSize() + 512;
    }
    CMemResource fork(capacity);
    if (!fPartitionList.empty())
        if (const int32_t result =
                fork.AddResource(fPartitionList, kPartitionListType, 0, "", kResourceAttributes))
            return result;
    const uint16_t entries = fPartitionList.size() >= kListEntries ? U16At(fPartitionList, 518) : 0;
    // Slots are filled from 0 upwards, so the first empty one ends the list.
    for (const std::optional<BlockTable>& table : fTables) {
        if (!table)
            break;
        std::string name;
        if (table->partitionId == kWholeImageId) {
            name = "device";
        } else if (table->partitionId == kDriverMapId) {
            name = "DDM";
        } else if (table->partitionId >= 0 && table->partitionId < entries) {
            const size_t entry = kListEntries + kListEntrySize * size_t(table->partitionId);
            if (entry + kListEntrySize <= fPartitionList.size()) {
                std::string partition = FieldText(
                    std::span<const uint8_t>(fPartitionList).subspan(entry + kEntryName, kFieldSize));
                // Drops trailing spaces and control characters used as padding, so the name reads
                // like "disk image (Apple_HFS : 2)".
                while (!partition.empty() && uint8_t(partition.back()) <= 0x20)
                    partition.pop_back();
                const std::string type = FieldText(
                    std::span<const uint8_t>(fPartitionList).subspan(entry + kEntryType, kFieldSize));
                char text[128];
                std::snprintf(text, sizeof text, "%.32s (%.32s : %d)", partition.c_str(), type.c_str(),
                              int(table->partitionId));
                name = text;
            }
        }
        if (const int32_t result = fork.AddResource(table->Serialise(), kTableResourceType,
                                                    int16_t(table->partitionId), name, kResourceAttributes))
            return result;
    }
    data = fork.GetForkData();
    return kNoErr;
}
