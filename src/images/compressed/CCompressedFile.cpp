/*
 * Presents a compressed disc image as a file of plain sectors, on top of the raw access of
 * CEncryptedFile. While fCompressedOpen is 0 the file methods pass straight to the base class;
 * otherwise they work on logical sectors. When reading, the block tables are merged into fGlobal,
 * and ReadCompressed copies out of fTransfer, which LoadChunkForOffset refills one run or window
 * at a time. When writing, bytes may only be appended, and unless fInPlace is set they go to a
 * file beside the target, which Close flushes and commits and Abandon drops.
 */
#include "images/compressed/CCompressedFile.h"

#include "core/CRC16.h"
#include "core/Failure.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/UFSSpec.h"
#include "images/compressed/CMemResource.h"
#include "images/compressed/RunCodecs.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstring>

using namespace udif;

namespace {

constexpr int64_t kSmallestImage = 4096;
// Resource data is read whole; a larger block belongs to no image this program reads.
constexpr int64_t kLargestResourceData = 256 * 1024 * 1024;
constexpr int64_t kLargestField = int64_t(1) << 48;

// The older block map's fields.
constexpr size_t kOldTotalSectors = 68;
constexpr size_t kOldEntryCount = 124;
constexpr size_t kOldEntries = 128;
constexpr size_t kOldEntrySize = 12;

uint32_t OldRunType(uint8_t type)
{
    switch (type) {
    case 0x00: return kRunZero;
    case 0x02: return kRunRaw;
    case 0x80: return kRunKC;
    case 0x81: return 0x80000002;
    case 0x82: return 0x80000003;
    case 0x83: return kRunADC;
    case 0xE0: return 0xE0000000;
    case 0xF0: return 0xF0000000;
    case 0xFF: return kRunEnd;
    default: return type;
    }
}

void Check(int32_t result)
{
    if (result != kNoErr)
        LException::Throw(result);
}

// A fork that cannot be opened gives an empty result, which ReadOldBlockMap takes as no map; a
// fork that is too large or fails to read still throws.
std::vector<uint8_t> ReadRealResourceFork(const TFSSpec& file)
{
    std::vector<uint8_t> bytes;
    CBigFile fork(file, false);
    try {
        fork.OpenResFork(kFileReadPermission);
    } catch (...) {
        LogCaught();
        return bytes;
    }
    const int64_t length = fork.GetLength();
    if (length > kLargestResourceData)
        FailDamaged(file.GetPOSIXPath(), "its resource data is larger than any image has");
    bytes.resize(size_t(length));
    if (length > 0)
        fork.Read(bytes.data(), int32_t(length), 0);
    fork.Close();
    return bytes;
}

}  // namespace

CCompressedFile::CCompressedFile(const TFSSpec& file, uint32_t format, const std::string& passphrase)
    : CEncryptedFile(file, passphrase), fFormat(format)
{
}

CCompressedFile::~CCompressedFile()
{
    // An image that was not finished never reaches its target.
    if (fWriting)
        Abandon();
    try {
        CCompressedFile::Close();
    } catch (...) {
        LogCaught();
    }
}

void CCompressedFile::OpenFork(int8_t permission, bool resourceFork)
{
    // Reopening goes through Close, so an image still being written is finished and committed
    // first.
    if (IsOpen())
        Close();
    const bool writing = fFormat != 0 && !resourceFork && permission != kFileReadPermission;
    if (writing) {
        // The image is written beside its target and takes its place only when it is finished.
        fWriting = true;
        // From here the object is opened under the path beside the target, and fTarget keeps the
        // real one until Close or RemoveTemporary puts it back. With fInPlace set there is no such
        // file and fAside is not created.
        if (!fInPlace) {
            fTarget = fSpec;
            fAside = std::make_unique<platform::AsideFile>();
            if (const int32_t error = fAside->Create(fTarget.GetPOSIXPath())) {
                fAside.reset();
                fWriting = false;
                LException::Throw(error);
            }
            Specify(TFSSpec::FromPOSIXPath(fAside->OpenablePath()));
        }
    }
    try {
        CEncryptedFile::OpenFork(permission, resourceFork);
        fOpenMode = resourceFork ? 2 : 1;
        fPermission = permission;
        DeallocateCompressionBuffers();
        fCompressedOpen = 0;
        fFinished = false;
        fFinishResult = kNoErr;
        UHDIChecksum::Init(fDataChecksum, this, kHDIChecksumCRC32);
        UHDIChecksum::Init(fMasterChecksum, this, kHDIChecksumCRC32);
        if (fFormat == 0 || resourceFork)
            return;
        if (writing)
            OpenForWriting();
        else
            OpenForReading();
        CEncryptedFile::SetMark(0);
    } catch (...) {
        // Undoes a half-done open: writing drops the new file through Abandon, reading closes the
        // file. The inner catch has ended by the time of the last throw, so that rethrows the
        // error that stopped the open, not one from closing.
        DeallocateCompressionBuffers();
        fCompressedOpen = 0;
        if (writing)
            Abandon();
        else if (IsOpen())
            try {
                CEncryptedFile::Close();
            } catch (...) {
                LogCaught();
            }
        throw;
    }
}

void CCompressedFile::RemoveTemporary()
{
    if (!fWriting)
        return;
    fWriting = false;
    if (fAside) {
        fAside.reset();
        Specify(fTarget);
    }
}

// An error from closing is logged and not passed on, because this runs in the destructor and while
// another error is on its way out. The file is closed before its temporary is dropped.
void CCompressedFile::Abandon()
{
    DeallocateCompressionBuffers();
    fCompressedOpen = 0;
    fOpenMode = 0;
    try {
        // Nothing of the unfinished image is worth a header.
        CBigFile::Close();
    } catch (...) {
        LogCaught();
    }
    RemoveTemporary();
}

// There are three cases: a file that is not open only has a leftover temporary dropped, one opened
// for reading or plain access is just closed, and an image being written is flushed, closed and
// committed. An error in the last case drops the temporary and is thrown on.
void CCompressedFile::Close()
{
    if (!IsOpen()) {
        RemoveTemporary();
        return;
    }
    if (!fWriting) {
        DeallocateCompressionBuffers();
        fCompressedOpen = 0;
        fOpenMode = 0;
        CEncryptedFile::Close();
        return;
    }
    // Flush comes before the buffers are released, because the bytes still waiting in them would
    // otherwise be lost.
    const int32_t result = Flush();
    if (result != kNoErr) {
        Abandon();
        LException::Throw(result);
    }
    try {
        DeallocateCompressionBuffers();
        fCompressedOpen = 0;
        fOpenMode = 0;
        // The file has to be closed before Commit, so that nothing written at closing is missing
        // from the image that takes the target's place.
        CEncryptedFile::Close();
        if (fAside)
            Check(fAside->Commit());
    } catch (...) {
        RemoveTemporary();
        throw;
    }
    fWriting = false;
    if (fAside) {
        fAside.reset();
        Specify(fTarget);
    }
}

int64_t CCompressedFile::GetLength()
{
    if (!fCompressedOpen)
        return CEncryptedFile::GetLength();
    // While writing, fBufferCount is data accepted but not yet laid down, so it counts: 262,144
    // bytes done and 512 waiting make 262,656. While reading it is just the size of the loaded
    // window.
    return fLogicalLength + (IsReadOnly() ? 0 : fBufferCount);
}

void CCompressedFile::SetLength(int64_t length)
{
    if (!fCompressedOpen) {
        CEncryptedFile::SetLength(length);
        return;
    }
    // A compressed image only grows by appending.
    if (IsReadOnly() || length != GetLength())
        LException::Throw(kErrParam);
}

int64_t CCompressedFile::GetMark() const
{
    return fCompressedOpen ? fMark : CEncryptedFile::GetMark();
}

void CCompressedFile::SetMark(int64_t mark)
{
    if (!fCompressedOpen) {
        CEncryptedFile::SetMark(mark);
        return;
    }
    // A writer can only stand at the end. A reader may set any mark; a bad one is refused later,
    // when ReadCompressed gets it as its position.
    if (!IsReadOnly() && mark != fLogicalLength + fBufferCount)
        LException::Throw(kErrParam);
    fMark = mark;
}

void CCompressedFile::Read(void* buffer, int32_t count, int64_t offset)
{
    if (!fCompressedOpen) {
        CEncryptedFile::Read(buffer, count, offset);
        return;
    }
    if (!IsReadOnly())
        LException::Throw(kErrParam);
    ReadCompressed(static_cast<uint8_t*>(buffer), count, offset);
}

void CCompressedFile::Write(const void* buffer, int32_t count, int64_t offset)
{
    if (!fCompressedOpen) {
        CEncryptedFile::Write(buffer, count, offset);
        return;
    }
    if (IsReadOnly() || fFinished)
        LException::Throw(kErrParam);
    WriteCompressed(static_cast<const uint8_t*>(buffer), count, offset);
}

void CCompressedFile::ReadSome(void* buffer, int32_t count)
{
    Read(buffer, count, GetMark());
}

void CCompressedFile::WriteSome(const void* buffer, int32_t count)
{
    Write(buffer, count, GetMark());
}

void CCompressedFile::Allocate(int64_t length)
{
    if (!fCompressedOpen)
        CEncryptedFile::Allocate(length);
    else if (IsReadOnly())
        LException::Throw(kErrParam);
}

// Three places are tried in turn: a trailer in the last kTrailerSize bytes, one at the start, and
// the older map in the resource fork. If none is there, fGlobal stays empty, the method returns
// normally and the file is read as it stands.
void CCompressedFile::OpenForReading()
{
    const int64_t length = CEncryptedFile::GetLength();
    if (length < kSmallestImage)
        FailDamaged(fSpec.GetPOSIXPath(), "it is too short to hold an image's trailer");
    std::vector<uint8_t> block(kTrailerSize);
    CEncryptedFile::Read(block.data(), int32_t(kTrailerSize), length - int64_t(kTrailerSize));
    Trailer trailer;
    bool found = Trailer::Parse(block, trailer);
    if (!found) {
        CEncryptedFile::Read(block.data(), int32_t(kTrailerSize), 0);
        found = Trailer::Parse(block, trailer);
    }
    if (found) {
        fDataForkOffset = trailer.dataForkOffset;
        if (trailer.segmentCount != 1)
            FailDamaged(fSpec.GetPOSIXPath(), "its trailer is not that of an image in one part");
        if (trailer.dataForkLength + trailer.resourceForkLength + int64_t(kTrailerSize) > length ||
            trailer.dataForkOffset + trailer.dataForkLength > length)
            FailDamaged(fSpec.GetPOSIXPath(), "its trailer places the image's data outside the file");
        std::vector<uint8_t> resources;
        if (uint32_t(trailer.resourceForkLength) != 0) {
            if (trailer.resourceForkOffset + trailer.resourceForkLength > length ||
                trailer.resourceForkLength > kLargestResourceData)
                FailDamaged(fSpec.GetPOSIXPath(), "its trailer places the resource data outside the file");
            resources.resize(size_t(trailer.resourceForkLength));
            CEncryptedFile::Read(resources.data(), int32_t(resources.size()), trailer.resourceForkOffset);
        } else {
            resources = ReadRealResourceFork(fSpec);
        }
        const CMemResource fork(resources);
        // The order matters: the first call fills fPartitionList and fTables, the second merges
        // the tables into fGlobal, and the third checks the merged table before a run of it is
        // used.
        Check(ReadUDIFResources(fork));
        Check(GenerateGlobalBlkx());
        Check(VerifyBlkx(*fGlobal));
        fDataLength = trailer.dataForkLength;
    } else {
        ReadOldBlockMap();
        if (!fGlobal)
            return;
        fDataLength = length;
    }
    fLogicalLength = fGlobal->sectorCount * kSectorSize;
    // The buffers grow to the largest run read: a small image is not given a quarter megabyte each.
    fTransfer.clear();
    fCompression.clear();
    // Set last, since from this moment Read and GetLength use the block table instead of the raw
    // file.
    fCompressedOpen = fFormat;
}

// A missing fork or map is no error, since the file may simply be of another kind; a map that
// exists but does not hold together throws.
void CCompressedFile::ReadOldBlockMap()
{
    const std::vector<uint8_t> bytes = ReadRealResourceFork(fSpec);
    if (bytes.size() < CMemResource::kEmptyForkSize)
        return;
    const CMemResource fork(bytes);
    std::span<const uint8_t> map;
    if (fork.GetResource(kOldBlockMapType, kOldBlockMapId, map) != kNoErr)
        return;
    platform::BigEndianReader in(map);
    if (map.size() < kOldEntries)
        FailDamaged(fSpec.GetPOSIXPath(), "its table of blocks is cut short");
    in.Skip(kOldTotalSectors);
    const int64_t total = in.U32();
    in.Skip(kOldEntryCount - kOldTotalSectors - 4);
    const uint32_t count = in.U32();
    // Dividing what remains avoids a product that could overflow with a count from the file.
    if (count > in.Remaining() / kOldEntrySize)
        FailDamaged(fSpec.GetPOSIXPath(), "its table of blocks lists more entries than it holds");
    BlockTable table;
    table.sectorCount = total;
    table.buffersNeeded = 1024;
    table.partitionId = kWholeImageId;
    for (uint32_t i = 0; i < count; ++i) {
        Run run;
        run.firstSector = in.U24();
        run.type = OldRunType(in.U8());
        run.storedOffset = in.U32();
        run.storedLength = in.U32();
        table.runs.push_back(run);
    }
    for (size_t i = 0; i < table.runs.size(); ++i) {
        // The old map stores no sector counts: each run reaches to the start of the next, the last
        // one to the total. Starts of 0, 80 and 200 with a total of 300 give 80, 120 and 100
        // sectors.
        const int64_t next = i + 1 < table.runs.size() ? table.runs[i + 1].firstSector : total;
        if (next < table.runs[i].firstSector)
            FailDamaged(fSpec.GetPOSIXPath(), "its table of blocks runs backwards");
        table.runs[i].sectorCount = next - table.runs[i].firstSector;
    }
    Check(VerifyBlkx(table));
    fGlobal = std::move(table);
    fDamagedRunStart = -1;
}

int32_t CCompressedFile::ReadUDIFResources(const CMemResource& resources)
{
    std::span<const uint8_t> list;
    if (const int32_t result = resources.GetResource(kPartitionListType, 0, list))
        return result;
    constexpr size_t kListHeader = 520;
    constexpr size_t kListEntry = 512;
    if (list.size() < kListHeader)
        return kErrParam;
    // A 16-bit big-endian count in the header's last two bytes; 3 entries need 520 + 3 * 512 =
    // 2056 bytes.
    const size_t entries = size_t(list[518]) << 8 | list[519];
    if (list.size() < kListHeader + kListEntry * entries)
        return kErrParam;
    // Copied, because list is a view into data that goes away when OpenForReading is done.
    fPartitionList.assign(list.begin(), list.end());
    int16_t count = 0;
    if (const int32_t result = resources.CountResources(kTableResourceType, count))
        return result;
    if (count < 1 || count > kMaxTables)
        return kErrParam;
    for (int16_t index = 1; index <= count; ++index) {
        std::span<const uint8_t> bytes;
        if (const int32_t result = resources.GetIndResource(kTableResourceType, index, bytes))
            return result;
        BlockTable table;
        if (BlockTable::Parse(bytes, table) != kNoErr)
            return kErrParam;
        fTables[size_t(index - 1)] = std::move(table);
    }
    return kNoErr;
}

int32_t CCompressedFile::GenerateGlobalBlkx()
{
    if (fPartitionList.empty() || !fTables[0])
        return kErrParam;
    BlockTable global;
    global.partitionId = kWholeImageId;
    int64_t stored = 0;
    for (const std::optional<BlockTable>& table : fTables) {
        if (!table)
            break;
        // The last run of each table is left out as its end mark, and a single new one is added
        // after all tables. Writing i + 1 < size also copes with a table without runs, where size
        // - 1 would wrap.
        for (size_t i = 0; i + 1 < table->runs.size(); ++i) {
            Run run = table->runs[i];
            // Runs count sectors from their table's start: sector 10 in a table that starts at 64
            // becomes 74. Stored offsets move likewise, but just for runs that have stored data.
            run.firstSector += table->firstSector;
            if (run.storedLength != 0)
                run.storedOffset += table->dataOffset;
            global.sectorCount += run.sectorCount;
            stored += run.storedLength;
            // Sums of stored fields stay in range, so nothing later overflows.
            if (global.sectorCount >= kLargestField || stored >= kLargestField ||
                run.firstSector >= kLargestField || run.storedOffset >= kLargestField)
                return kErrParam;
            global.runs.push_back(run);
        }
        global.buffersNeeded = std::max(global.buffersNeeded, table->buffersNeeded);
    }
    Run end;
    end.type = kRunEnd;
    end.firstSector = global.sectorCount;
    end.storedOffset = stored;
    global.runs.push_back(end);
    fGlobal = std::move(global);
    fDamagedRunStart = -1;
    return kNoErr;
}

namespace {

void GrowTo(std::vector<uint8_t>& buffer, int64_t size)
{
    // The buffer is not shrunk between reads, so it may hold old bytes past the window;
    // fBufferCount tells how many are valid.
    if (size > 0 && buffer.size() < size_t(size))
        buffer.resize(size_t(size));
}

}  // namespace

int32_t CCompressedFile::LoadChunkForOffset(int64_t offset)
{
    // Emptied first, so that after an error ReadCompressed finds no window and cannot hand out
    // bytes left from an earlier run.
    fChunkStart = 0;
    fBufferCount = 0;
    if (!fGlobal || offset < 0 || offset >= fGlobal->sectorCount * kSectorSize)
        return kErrParam;
    const Run* found = nullptr;
    for (const Run& run : fGlobal->runs) {
        if (run.type == kRunComment || run.sectorCount == 0)
            continue;
        if (run.firstSector * kSectorSize <= offset &&
            offset < (run.firstSector + run.sectorCount) * kSectorSize) {
            found = &run;
            break;
        }
    }
    if (!found)
        return kErrParam;
    const int64_t runStart = found->firstSector * kSectorSize;
    const int64_t runBytes = found->sectorCount * kSectorSize;
    switch (found->type) {
    case kRunZero:
    case kRunRaw:
    case kRunIgnore:
    case kRunUnused: {
        // These runs can be longer than the buffer, so just the piece of kChunkBytes around the
        // offset is loaded. In a run of two and a half pieces, an offset in the last gives window
        // 2 and a length of half a piece.
        const int64_t window = (offset - runStart) / kChunkBytes;
        const int64_t start = runStart + window * kChunkBytes;
        const int64_t length = std::min(kChunkBytes, runBytes - window * kChunkBytes);
        GrowTo(fTransfer, length);
        if (found->type == kRunRaw) {
            // With fewer stored bytes than the run covers, the read would go on into data that is
            // not the run's.
            if (found->storedLength < runBytes)
                return kErrParam;
            CEncryptedFile::Read(fTransfer.data(), int32_t(length),
                                 fDataForkOffset + found->storedOffset + window * kChunkBytes);
        } else {
            std::fill_n(fTransfer.begin(), size_t(length), uint8_t(0));
        }
        fChunkStart = start;
        fBufferCount = length;
        return kNoErr;
    }
    default:
        // A compressed run is decoded whole, so its size on both sides is bounded before the
        // buffers grow to it.
        if (runBytes > kChunkBytes || found->storedLength > kChunkBytes)
            return kErrParam;
        // The last run that failed to decode is remembered, so asking for it again returns the
        // same error without reading and decoding once more. A read that throws is not remembered
        // and is tried again.
        if (found->firstSector == fDamagedRunStart)
            return fDamagedRunResult;
        GrowTo(fCompression, found->storedLength);
        GrowTo(fTransfer, runBytes);
        CEncryptedFile::Read(fCompression.data(), int32_t(found->storedLength),
                             fDataForkOffset + found->storedOffset);
        if (const int32_t result =
                Decompress(*found, std::span<const uint8_t>(fCompression).first(size_t(found->storedLength)),
                           fTransfer)) {
            fDamagedRunStart = found->firstSector;
            fDamagedRunResult = result;
            return result;
        }
        fChunkStart = runStart;
        fBufferCount = runBytes;
        return kNoErr;
    }
}

void CCompressedFile::ReadCompressed(uint8_t* buffer, int64_t count, int64_t position)
{
    // A position at the very end passes, which allows a read of 0 bytes there. A read that crosses
    // the end copies what exists and then throws, with the mark left at the end.
    if (position < 0 || count < 0 || position > fLogicalLength)
        LException::Throw(kErrParam);
    fMark = position;
    while (count > 0) {
        if (fMark < fChunkStart || fMark >= fChunkStart + fBufferCount) {
            Check(LoadChunkForOffset(fMark));
            if (fMark < fChunkStart || fMark >= fChunkStart + fBufferCount)
                LException::Throw(kErrIO);
        }
        // With bytes 1000 to 1999 loaded and the mark at 1900, a request for 300 takes 100 here
        // and the rest from the next window.
        const int64_t take = std::min(count, fChunkStart + fBufferCount - fMark);
        std::memcpy(buffer, fTransfer.data() + (fMark - fChunkStart), size_t(take));
        buffer += take;
        count -= take;
        fMark += take;
    }
}

// This also forgets the block tables, so each caller sets fCompressedOpen to 0 along with it.
void CCompressedFile::DeallocateCompressionBuffers()
{
    fTransfer.clear();
    fTransfer.shrink_to_fit();
    fCompression.clear();
    fCompression.shrink_to_fit();
    fPartitionList.clear();
    fGlobal.reset();
    for (std::optional<BlockTable>& table : fTables)
        table.reset();
    fBufferCount = 0;
    fDataForkOffset = 0;
    fMark = 0;
    fChunkStart = 0;
    fDamagedRunStart = -1;
    fDamagedRunResult = 0;
    fLogicalLength = 0;
    fDataLength = 0;
}

bool CCompressedFile::IsValidCompressedFile(const TFSSpec& file, int64_t* length,
                                            const std::string& passphrase)
{
    try {
        CCompressedFile image(file, kFormatRead, passphrase);
        image.OpenFork(kFileReadPermission, false);
        // A plain file opens without error too, so a successful open is not enough: a block table
        // must have been found, or the file must be encoded. The length is written just for a
        // valid file.
        const bool valid = image.IsCompressedOpen() || image.IsOpenEncoded();
        if (valid && length)
            *length = image.GetLength();
        image.Close();
        return valid;
    } catch (...) {
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
}

bool CCompressedFile::IsValidAppleSingleHeader(std::span<const uint8_t> header, int64_t fileLength)
{
    constexpr uint32_t kAppleSingle = 0x00051600;
    constexpr uint32_t kAppleDouble = 0x00051607;
    // AppleSingle and AppleDouble files begin with a fixed header of 26 bytes, so a shorter file
    // is neither.
    if (fileLength <= 25 || header.size() < 4)
        return false;
    const uint32_t magic = platform::BigEndianReader(header.first(4)).U32();
    return magic == kAppleSingle || magic == kAppleDouble;
}

bool CCompressedFile::IsValidMacBinaryHeader(std::span<const uint8_t> header, int64_t fileLength)
{
    constexpr size_t kHeader = 128;
    constexpr uint8_t kNewestReadable = 129;
    if (fileLength < int64_t(kHeader) || header.size() < kHeader)
        return false;
    const auto at32 = [&](size_t offset) {
        return platform::BigEndianReader(header.subspan(offset, 4)).U32();
    };
    const uint16_t crc = CRC16(header.data(), 124, 0);
    const bool crcMatches = crc == (uint16_t(header[124]) << 8 | header[125]);
    // Three generations of the format are told apart: the newest has the mark and must have a
    // matching checksum, the second has a matching checksum without the mark, and the first has
    // neither and must show zeros in byte 82 and bytes 101 to 125.
    if (std::memcmp(header.data() + 102, "mBIN", 4) == 0) {
        if (!crcMatches || header[123] > kNewestReadable)
            return false;
    } else {
        if (header[74] != 0)
            return false;
        if (crcMatches) {
            if (header[123] > kNewestReadable)
                return false;
        } else if (header[82] != 0 || std::any_of(header.begin() + 101, header.begin() + 126,
                                                  [](uint8_t b) { return b != 0; })) {
            return false;
        }
    }
    const uint32_t dataLength = at32(83);
    const uint32_t resourceLength = at32(87);
    const uint16_t secondary = uint16_t(header[120] << 8 | header[121]);
    // The name must have 1 to 31 bytes and the file must have room for both forks: 1,000 data and
    // 500 resource bytes need at least 128 + 1,500 = 1,628. Starting the sum with an int64_t keeps
    // it from wrapping at 32 bits.
    return header[1] >= 1 && header[1] <= 31 && dataLength < 0x80000000u && resourceLength < 0x80000000u &&
           secondary == 0 && fileLength >= int64_t(kHeader) + dataLength + resourceLength;
}
