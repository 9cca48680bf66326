/*
 * Finds files inside ISO 9660 volumes held in an image file, in memory or on a device, and reads
 * or writes their contents by position. Probing first works out how sectors are stored, giving a
 * SectorSpec; Locate then walks the directories through a StoredImage, which hides the kind of
 * source. Offsets that come out count stored bytes, while lengths and the positions given to Read
 * and Write count user bytes. A CISOEdit object needs Specify, then Open, before Read or Write,
 * and keeps one open file with one selected range.
 */
#include "builders/dvdvideo/CISOEdit.h"

#include "core/Failure.h"
#include "core/LException.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/scsi/SgTransport.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace {

constexpr int32_t kUserSector = 2048;
constexpr uint32_t kPregapSectors = 150;
// ISO 9660 reserves sectors 0 to 15 of a volume, so its descriptors begin here.
constexpr uint32_t kDescriptorSector = 16;
// One slot is kept for the end mark, so a path may have at most 99 components.
constexpr uint32_t kPathCapacity = 100;
constexpr size_t kMaxComponent = 255;
// Each size puts sector 16 at another byte: 32,768, 37,376, 37,632 and 39,168. That lets the probe
// tell the layouts apart by where a descriptor turns up.
constexpr int32_t kSectorSizes[] = {2048, 2336, 2352, 2448};

// Where this code reads both-endian fields it takes their big-endian half.
platform::BigEndianReader FieldsAt(std::span<const uint8_t> bytes, size_t at)
{
    // A both-endian 32-bit field stores its little-endian half first, so callers pass the field's
    // offset plus 4: the extent at byte 2 of a directory record is read at 6.
    platform::BigEndianReader reader(bytes);
    reader.Seek(at);
    return reader;
}

// The fields of a directory record found by GetISODirectoryRecord, which checked its length.
std::span<const uint8_t> RecordBytes(const uint8_t* record)
{
    return {record, record[0]};
}

bool IsSeparator(char c)
{
    return c == '/' || c == ':';
}

bool IsVolumeDescriptor(const uint8_t* bytes)
{
    // Type 1 is the primary volume descriptor; the identifier follows in bytes 1 to 5. The caller
    // must supply at least 6 bytes.
    return bytes[0] == 1 &&
           (std::memcmp(bytes + 1, "CD001", 5) == 0 || std::memcmp(bytes + 1, "CD-I ", 5) == 0);
}

// The stored bytes of an image, from a file or from memory. Reads are whole or fail: a short read is
// kErrEndOfFile.
class StoredImage {
public:
    virtual ~StoredImage() = default;
    virtual int32_t Size(int64_t& size) = 0;
    virtual int32_t ReadAt(int64_t offset, std::span<uint8_t> into) = 0;
};

class FileImage : public StoredImage {
public:
    explicit FileImage(platform::File& file) : fFile(file) {}
    int32_t Size(int64_t& size) override { return fFile.GetSize(size); }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override { return fFile.ReadAllAt(offset, into); }

private:
    // Borrowed, so the file must stay open and outlive this object.
    platform::File& fFile;
};

class MemoryImage : public StoredImage {
public:
    MemoryImage(const uint8_t* bytes, size_t size) : fBytes(bytes), fSize(size) {}
    int32_t Size(int64_t& size) override
    {
        size = int64_t(fSize);
        return kNoErr;
    }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        // The offset is compared first so that the subtraction cannot wrap. With 100 bytes held,
        // 20 bytes at offset 90 fail because only 10 remain.
        if (offset < 0 || uint64_t(offset) > fSize || into.size() > fSize - uint64_t(offset))
            return kErrEndOfFile;
        if (!into.empty())  // an empty span may have no storage at all
            std::memcpy(into.data(), fBytes + offset, into.size());
        return kNoErr;
    }

private:
    // Not owned; the caller's bytes must last as long as this object.
    const uint8_t* fBytes = nullptr;
    size_t fSize = 0;
};

// The user data of one stored sector, deblocked into `sector`.
int32_t ReadUserSector(StoredImage& image, uint64_t storedSector, const SectorSpec& spec,
                       std::vector<uint8_t>& sector)
{
    sector.assign(size_t(spec.sectorSize), 0);
    if (const int32_t error = image.ReadAt(int64_t(storedSector) * spec.sectorSize, sector))
        return error;
    // Source and target are the same buffer: with a data offset of 16, bytes 16 to 2063 slide down
    // to 0 to 2047, and the resize below drops the rest.
    CISOEdit::DeblockSectors(reinterpret_cast<const char*>(sector.data()),
                             reinterpret_cast<char*>(sector.data()), kUserSector, 0,
                             {spec.sectorSize, spec.dataOffset, kUserSector});
    sector.resize(kUserSector);
    return kNoErr;
}

// With `imageSize` and `descriptor`, also the image's stored size and the user bytes of the volume
// descriptor found.
int32_t SectorSpecOf(StoredImage& image, SectorSpec& spec, uint32_t& startSector, uint32_t& sectorCount,
                     int64_t* imageSize = nullptr, std::vector<uint8_t>* descriptor = nullptr)
{
    spec = {};
    startSector = sectorCount = 0;
    int64_t size = 0;
    if (const int32_t error = image.Size(size))
        return error;
    if (imageSize)
        *imageSize = size;
    std::vector<uint8_t> stored(CISOEdit::kMaxStoredSector);
    // Tries the volume at the start of the image first, then behind a stored pregap of 150
    // sectors. An image too short for the pregap ends the search.
    for (uint32_t start : {0u, kPregapSectors}) {
        if (size <= int64_t(start) * CISOEdit::kMaxStoredSector)
            break;
        for (int32_t sectorSize : kSectorSizes) {
            // A 2048-byte image counts a last part sector only when it holds more than 512 bytes.
            const int64_t count = sectorSize == kUserSector ? (size + 1535) / kUserSector : size / sectorSize;
            const std::span<uint8_t> sector(stored.data(), size_t(sectorSize));
            const int32_t error = image.ReadAt(int64_t(start + kDescriptorSector) * sectorSize, sector);
            if (error == kErrEndOfFile)
                continue;  // too short for this layout
            if (error)
                return error;
            int32_t dataOffset = 0;
            if (sectorSize == 2336) {
                // These sectors begin with the 8-byte subheader, whose byte 2 is the submode; bit
                // 0x20 marks Form 2.
                if (stored[2] & 0x20)
                    continue;  // Form 2 holds no volume descriptor
                dataOffset = 8;
            } else if (sectorSize > 2336) {
                // Raw sectors have 12 sync bytes, 3 address bytes and then the mode at byte 15.
                // Mode 2 adds an 8-byte subheader, so user data starts at 24 and the submode is
                // byte 18; otherwise data starts at 16.
                if (stored[15] == 2) {
                    if (stored[18] & 0x20)
                        continue;
                    dataOffset = 24;
                } else {
                    dataOffset = 16;
                }
            }
            if (!IsVolumeDescriptor(stored.data() + dataOffset))
                continue;
            spec = {sectorSize, dataOffset, kUserSector};
            // Handed back so that Locate need not read the descriptor a second time.
            if (descriptor)
                descriptor->assign(stored.begin() + dataOffset, stored.begin() + dataOffset + kUserSector);
            startSector = start;
            // The count covers the stored image from its first byte, so the pregap comes off:
            // 1,000 sectors with the volume at 150 leave 850.
            sectorCount = uint32_t(std::clamp<int64_t>(count - start, 0, UINT32_MAX));
            return kNoErr;
        }
    }
    return kErrNotISOImage;
}

// Rebuilds the root's directory record when the descriptor has no usable one. The first path table
// entry gives the root's extent, and the first record in that extent describes the directory
// itself. Sector numbers in the volume are relative to startSector.
int32_t RootViaPathTable(StoredImage& image, uint32_t startSector, uint32_t pathTableSector,
                         const SectorSpec& spec, ISODirectoryRecordBE* root)
{
    std::vector<uint8_t> sector;
    if (const int32_t error = ReadUserSector(image, uint64_t(startSector) + pathTableSector, spec, sector))
        return error;
    // A path table entry holds the extent at bytes 2 to 5 and its parent's number at 6 and 7; the
    // root is its own parent, number 1. Reading big-endian requires the big-endian path table.
    platform::BigEndianReader entry = FieldsAt(sector, 2);
    const uint32_t extent = entry.U32();
    if (entry.U16() != 1)
        return kErrParam;
    if (const int32_t error = ReadUserSector(image, uint64_t(startSector) + extent, spec, sector))
        return error;
    const uint8_t length = sector[0];
    // A record has 33 fixed bytes and at least one for its identifier. It must point back to the
    // extent it was read from, or this is not the root's own record.
    if (length < 34 || FieldsAt(sector, 6).U32() != extent)
        return kErrParam;
    *root = {};
    std::memcpy(root->bytes, sector.data(), length);
    return kNoErr;
}

enum class FileKind { kData, kForm2, kAudio };

// The kind a CD-ROM XA system-use field gives, or `kind` when the record carries none.
FileKind KindOf(const uint8_t* record, FileKind kind)
{
    const uint32_t length = record[0];
    // The system-use area follows the identifier, padded to an even offset. An identifier of 11
    // bytes gives 33 + 11 = 44; one of 12 gives 45, moved up to 46. The XA field takes 14 bytes
    // there, with attributes at 4 and the letters "XA" at 6.
    uint32_t at = 33 + record[32];
    at += at % 2;
    if (length < at + 14 || record[at + 6] != 'X' || record[at + 7] != 'A')
        return kind;
    const uint16_t attributes = FieldsAt(RecordBytes(record), at + 4).U16();
    // Tested before the Form 2 bit, so a record with both bits set counts as audio.
    if (attributes & 0x4000)
        return FileKind::kAudio;
    return attributes & 0x1000 ? FileKind::kForm2 : FileKind::kData;
}

// With `known`, the stored layout is that one, with the volume at sector 0 (a device's); without it,
// the layouts of an image are tried.
int32_t Locate(StoredImage& image, const char* path, int64_t& offset, int64_t& length, SectorSpec& spec,
               const SectorSpec* known = nullptr)
{
    // The results are filled in only at the very end, so after an error they stay zero.
    offset = length = 0;
    spec = {};
    SectorSpec imageSpec;
    uint32_t start = 0;
    uint32_t count = 0;
    int64_t imageSize = 0;
    std::vector<uint8_t> descriptor;
    // Here the start sector stays 0, and the descriptor is read and checked without probing.
    if (known) {
        imageSpec = *known;
        if (const int32_t error = image.Size(imageSize))
            return error;
        if (const int32_t error = ReadUserSector(image, kDescriptorSector, imageSpec, descriptor))
            return error;
        if (!IsVolumeDescriptor(descriptor.data()))
            return kErrNotISOImage;
    } else if (const int32_t error = SectorSpecOf(image, imageSpec, start, count, &imageSize, &descriptor)) {
        return error;
    }
    // The root's directory record sits at byte 156 of the descriptor. Its big-endian extent is at
    // 6, followed by the little-endian half of the length, which is skipped.
    platform::BigEndianReader rootRecord = FieldsAt(descriptor, 156 + 6);
    uint32_t extent = rootRecord.U32();
    rootRecord.Skip(4);
    uint32_t dataLength = rootRecord.U32();
    // A zero in either field means the descriptor cannot lead to the root, so the big-endian path
    // table, whose sector number is at byte 148, is used instead.
    if (!extent || !dataLength) {
        ISODirectoryRecordBE root;
        if (const int32_t error =
                RootViaPathTable(image, start, FieldsAt(descriptor, 148).U32(), imageSpec, &root))
            return error;
        extent = root.Extent();
        dataLength = root.DataLength();
    }
    uint32_t starts[kPathCapacity];
    if (const int32_t error = GetDirArray(path, starts, kPathCapacity))
        return error;

    FileKind kind = FileKind::kData;
    std::vector<uint8_t> directory;
    // Each pass reads the directory described by extent and dataLength, looks up one component and
    // replaces both with the values found. After the last pass they describe the target. A path
    // that is null, empty or a lone separator runs no pass and yields the root directory itself.
    for (uint32_t component = 0; starts[component] != 0xFFFFFFFF; ++component) {
        const char* name = path + starts[component];
        size_t nameLength = 0;
        while (name[nameLength] && !IsSeparator(name[nameLength]))
            ++nameLength;
        // The lookup wants a length byte followed by the characters, so a longer component is cut
        // at 255.
        uint8_t pascal[kMaxComponent + 1] = {};
        pascal[0] = uint8_t(std::min(nameLength, kMaxComponent));
        std::memcpy(pascal + 1, name, pascal[0]);

        // Rounded up to whole sectors: a directory of 5,000 bytes takes 3.
        const uint64_t sectors = (uint64_t(dataLength) + kUserSector - 1) / kUserSector;
        const int64_t first = int64_t(start + uint64_t(extent)) * imageSpec.sectorSize;
        // A directory that would reach past the image is damaged; it is not read into memory.
        if (first + int64_t(sectors) * imageSpec.sectorSize > imageSize)
            return kErrEndOfFile;
        try {
            directory.assign(size_t(sectors * imageSpec.sectorSize), 0);
        } catch (const std::bad_alloc&) {
            return kErrNotEnoughMemory;
        }
        if (const int32_t error = image.ReadAt(first, directory))
            return error;
        // Closes the gaps between the sectors' user data in place, because the record search steps
        // through continuous 2048-byte blocks.
        CISOEdit::DeblockSectors(reinterpret_cast<const char*>(directory.data()),
                                 reinterpret_cast<char*>(directory.data()), int32_t(sectors * kUserSector), 0,
                                 imageSpec);
        const uint8_t* record = nullptr;
        if (const int32_t error = GetISODirectoryRecord(
                pascal, reinterpret_cast<const char*>(directory.data()), dataLength, &record))
            return error;
        // The record points into the directory buffer, so its fields are taken now, before the
        // next pass refills that buffer.
        platform::BigEndianReader fields = FieldsAt(RecordBytes(record), 6);
        extent = fields.U32();
        fields.Skip(4);
        dataLength = fields.U32();
        // A record without an XA field inherits the kind of the directory above it.
        kind = KindOf(record, kind);
    }

    // Points at the start of the stored sector, not at its user data; a reader adds
    // spec.dataOffset itself.
    offset = int64_t(start + uint64_t(extent)) * imageSpec.sectorSize;
    length = dataLength;
    spec = imageSpec;
    const int64_t storedSectors = (length + kUserSector - 1) / kUserSector;
    // The recorded length counts 2048 bytes for each sector, while audio uses all 2352. A length
    // of 6,144 means 3 sectors and becomes 7,056. Images that store less than 2352 bytes per
    // sector keep the plain layout.
    if (kind == FileKind::kAudio && imageSpec.sectorSize >= 2352) {
        spec.dataOffset = 0;
        spec.dataSize = 2352;
        length = storedSectors * 2352;
    } else if (kind == FileKind::kForm2 && imageSpec.sectorSize > 2323) {
        // Form 2 sectors carry 2324 user bytes, so the same 3 sectors become 6,972. The data
        // offset stays, as the subheader still comes first.
        spec.dataSize = 2324;
        length = storedSectors * 2324;
    }
    return kNoErr;
}

// A device read in whole stored sectors of its layout, through ReadDeviceSectors.
class DeviceImage : public StoredImage {
public:
    DeviceImage(int descriptor, int32_t sectorSize, int64_t sectors)
        : fDescriptor(descriptor), fSectorSize(sectorSize), fSectors(sectors)
    {
    }
    int32_t Size(int64_t& size) override
    {
        size = fSectors * fSectorSize;
        return kNoErr;
    }
    int32_t ReadAt(int64_t offset, std::span<uint8_t> into) override
    {
        // Only whole sectors can be read, so offset and size must be multiples of the sector size
        // given at construction.
        if (offset < 0 || offset % fSectorSize != 0 || into.size() % size_t(fSectorSize) != 0)
            return kErrParam;
        const int64_t first = offset / fSectorSize;
        const int64_t count = int64_t(into.size()) / fSectorSize;
        if (first + count > fSectors)
            return kErrEndOfFile;
        for (int64_t done = 0; done < count;) {
            const int32_t n = int32_t(std::min<int64_t>(CISOEdit::kTransferSectors, count - done));
            // ReadDeviceSectors takes a 32-bit sector number, so this keeps the cast below from
            // wrapping.
            if (first + done > INT32_MAX)
                return kErrParam;
            if (const int32_t error = CISOEdit::ReadDeviceSectors(
                    fDescriptor, into.data() + done * fSectorSize, n, int32_t(first + done), fSectorSize))
                return error;
            done += n;
        }
        return kNoErr;
    }

private:
    int fDescriptor = -1;
    int32_t fSectorSize = 0;
    int64_t fSectors = 0;
};

constexpr int32_t kRawCDSector = 2352;
constexpr uint8_t kReadCdAllBytes = 0xF8;  // sync, headers, user data, EDC and ECC

// Fetches complete 2352-byte sectors with READ CD commands sent through the descriptor. The buffer
// must hold count x 2352 bytes; a failure part way leaves the earlier batches in it.
int32_t ReadRawCDSectors(int descriptor, uint8_t* buffer, int32_t count, int32_t first)
{
    std::unique_ptr<platform::scsi::Transport> transport;
    if (const int32_t error = platform::scsi::BorrowSgTransport(descriptor, transport))
        return error;
    // 27 x 2352 is 63,504 bytes; 28 would make 65,856 and pass the limit.
    constexpr int32_t kBatch = 27;  // blocks per command, under 64 KB
    for (int32_t done = 0; done < count;) {
        const int32_t blocks = std::min(kBatch, count - done);
        const std::span<uint8_t> data(buffer + size_t(done) * kRawCDSector, size_t(blocks) * kRawCDSector);
        using platform::scsi::Command;
        Command command = Command::Make(platform::mmc::kReadCd, platform::scsi::Direction::kFromDevice, data,
                                        platform::mmc::kTimeoutTransfer);
        // In this command the first sector goes in bytes 2 to 5, the number of sectors in 6 to 8
        // and the choice of sector parts in 9.
        command.Put32(2, uint32_t(first + done));
        command.Put24(6, uint32_t(blocks));
        command.block[9] = kReadCdAllBytes;
        const platform::scsi::Result result = transport->Execute(command);
        // First a failure to carry out the command, then a command that the drive answered without
        // success.
        if (result.error)
            return result.error;
        if (!result.Ok())
            return kErrDriveReadError;
        done += blocks;
    }
    return kNoErr;
}

// The device's layout, from its block size and the volume descriptor at sector 16.
int32_t DeviceSpecOf(int descriptor, SectorSpec& spec, uint32_t& sectorCount)
{
    spec = {};
    sectorCount = 0;
    int32_t blockSize = 0;
    int64_t blocks = 0;
    if (const int32_t error = platform::GetDeviceGeometry(descriptor, blockSize, blocks))
        return error;
    int32_t sectorSize = blockSize;
    // Small blocks are grouped into 2048-byte sectors and the count is rounded up: 1,001 blocks of
    // 512 bytes make 251 sectors.
    if (blockSize == 512 || blockSize == 1024) {
        sectorSize = kUserSector;
        const int64_t perSector = kUserSector / blockSize;
        blocks = (blocks + perSector - 1) / perSector;
    } else if (blockSize != kUserSector && blockSize != kRawCDSector) {
        return kErrNotISOImage;
    }
    std::vector<uint8_t> stored(size_t(sectorSize), 0);
    // kErrParam here covers a medium that ends before sector 16, which simply means there is no
    // volume on it.
    if (const int32_t error =
            CISOEdit::ReadDeviceSectors(descriptor, stored.data(), 1, int32_t(kDescriptorSector), sectorSize))
        return error == kErrParam ? kErrNotISOImage : error;
    int32_t dataOffset = 0;
    if (sectorSize == kRawCDSector) {
        if (stored[15] == 2) {
            if (stored[18] & 0x20)
                return kErrNotISOImage;  // Form 2 holds no volume descriptor
            dataOffset = 24;
        } else {
            dataOffset = 16;
        }
    }
    if (!IsVolumeDescriptor(stored.data() + dataOffset))
        return kErrNotISOImage;
    spec = {sectorSize, dataOffset, kUserSector};
    sectorCount = uint32_t(std::clamp<int64_t>(blocks, 0, UINT32_MAX));
    return kNoErr;
}

}  // namespace

uint32_t ISODirectoryRecordBE::Extent() const
{
    return FieldsAt(bytes, 6).U32();
}

uint32_t ISODirectoryRecordBE::DataLength() const
{
    return FieldsAt(bytes, 14).U32();
}

// Allocated once for the largest batch that Read asks for, so reading needs no further allocation.
CISOEdit::CISOEdit() : fTransfer(size_t(kTransferSectors) * kMaxStoredSector) {}

CISOEdit::~CISOEdit()
{
    Close();
}

void CISOEdit::Specify(const TFSSpec& image)
{
    // Closing first keeps the range selected in the old image from being applied to the new one.
    Close();
    fImage = image;
}

void CISOEdit::Close()
{
    if (fFork.IsOpen())
        fFork.Close();
    fFileOffset = fFileLength = 0;
    fSpec = {};
}

// Closes first, which also clears the selection. Select must therefore come after this call, as it
// does in Open.
void CISOEdit::OpenImage(int8_t permission)
{
    Close();
    const std::string imagePath = fImage.GetPOSIXPath();
    if (imagePath.empty())
        LException::Throw(kErrFileNotFound);
    FailOSErr(fFork.Open(imagePath, permission == kPermissionReadWrite ? platform::OpenMode::kReadWrite
                                                                       : platform::OpenMode::kRead));
}

void CISOEdit::Select(int64_t offset, int64_t length, const SectorSpec& spec)
{
    fFileOffset = offset;
    fFileLength = length;
    fSpec = spec;
}

// Selects one file of the volume, or the whole volume when the path is null or empty. A file is
// located through a separate handle before the image is opened, so a failed search leaves this
// object closed.
void CISOEdit::Open(const char* path, int8_t permission)
{
    Close();
    int64_t offset = 0;
    int64_t length = 0;
    SectorSpec spec;
    if (path && *path)
        FailOSErr(LocateISOFileInImage(fImage, path, offset, length, spec));
    OpenImage(permission);
    if (!path || !*path) {
        uint32_t start = 0;
        uint32_t count = 0;
        // The image is already open at this point, so it is closed again before the error is
        // raised.
        if (const int32_t error = GetISOImageSectorSpec(fFork, spec, start, count)) {
            Close();
            LException::Throw(error);
        }
        offset = int64_t(start) * spec.sectorSize;
        // Positions count user bytes, so the whole volume is its sectors' user data.
        length = int64_t(count) * spec.dataSize;
    }
    Select(offset, length, spec);
}

void CISOEdit::Read(void* buffer, int32_t length, int64_t position)
{
    if (!fFork.IsOpen() || position < 0 || length < 0 || position + length > fFileLength)
        LException::Throw(kErrParam);
    char* out = static_cast<char*>(buffer);
    // Without headers between the sectors, positions map straight to stored bytes and no
    // deblocking is needed.
    if (fSpec.sectorSize == fSpec.dataSize) {
        FailOSErr(fFork.ReadAllAt(fFileOffset + position, {reinterpret_cast<uint8_t*>(out), size_t(length)}));
        return;
    }
    // With 2048 user bytes per sector, 3,000 bytes at position 5,000 start in sector 2 with 904
    // bytes to skip. The count is (3,000 + 904 + 2,047) / 2,048 = 2 sectors, which hold 3,192
    // bytes from there on, so one batch is enough.
    int64_t sector = position / fSpec.dataSize;
    int32_t skip = int32_t(position % fSpec.dataSize);
    // Locate and Open set the offset to a multiple of the sector size, so this division is exact.
    const int64_t base = fFileOffset / fSpec.sectorSize;
    int64_t remaining = length;
    while (remaining > 0) {
        const int64_t count =
            std::min<int64_t>((remaining + skip + fSpec.dataSize - 1) / fSpec.dataSize, kTransferSectors);
        const std::span<uint8_t> stored(reinterpret_cast<uint8_t*>(fTransfer.data()),
                                        size_t(count * fSpec.sectorSize));
        FailOSErr(fFork.ReadAllAt((base + sector) * fSpec.sectorSize, stored));
        const int32_t bytes = int32_t(std::min<int64_t>(remaining, count * fSpec.dataSize - skip));
        DeblockSectors(fTransfer.data(), out, bytes, skip, fSpec);
        out += bytes;
        remaining -= bytes;
        sector += count;
        // A further pass follows a batch that was used to its end, so it begins on a sector
        // boundary.
        skip = 0;
    }
}

void CISOEdit::Write(const void* buffer, int32_t length, int64_t position)
{
    // Writing is limited to layouts whose sectors are user data throughout; elsewhere the headers
    // and error correction around the data would no longer match it. The range check keeps a write
    // inside the selected file, so it cannot grow.
    if (!fFork.IsOpen() || position < 0 || length < 0 || position + length > fFileLength ||
        fSpec.sectorSize != fSpec.dataSize)
        LException::Throw(kErrParam);
    FailOSErr(fFork.WriteAt(fFileOffset + position, {static_cast<const uint8_t*>(buffer), size_t(length)}));
}

// Gathers user data from consecutive stored sectors. With sectors of 2352, data at 16 and 2048
// user bytes, offset 100 and length 3,000 copy 1,948 bytes from 116, then 1,052 from 2,368.
// `stored` must begin at the sector that holds the offset, as only the remainder within a sector
// is used.
void CISOEdit::DeblockSectors(const char* stored, char* data, int32_t length, int32_t offset,
                              const SectorSpec& spec)
{
    int32_t position = offset % spec.dataSize;
    while (length > 0) {
        const int32_t count = std::min(length, spec.dataSize - position);
        // Callers pass one buffer as both source and target. The target never runs ahead of the
        // source, so going forward with memmove does not overwrite sectors still to be read.
        std::memmove(data, stored + spec.dataOffset + position, size_t(count));
        data += count;
        length -= count;
        stored += spec.sectorSize;
        position = 0;
    }
}

int32_t CISOEdit::GetISOImageSectorSpec(platform::File& fork, SectorSpec& spec, uint32_t& startSector,
                                        uint32_t& sectorCount)
{
    FileImage image(fork);
    return SectorSpecOf(image, spec, startSector, sectorCount);
}

// Reports failures of every kind as false with both results 0. The size returned is that of a
// stored sector, for example 2352, not of its user data.
bool CISOEdit::IsValidISOImage(const TFSSpec& image, uint32_t& sectorSize, uint32_t& sectorCount)
{
    sectorSize = sectorCount = 0;
    platform::File fork;
    const std::string path = image.GetPOSIXPath();
    if (path.empty() || fork.Open(path, platform::OpenMode::kRead))
        return false;
    SectorSpec spec;
    uint32_t start = 0;
    uint32_t count = 0;
    if (GetISOImageSectorSpec(fork, spec, start, count))
        return false;
    sectorSize = uint32_t(spec.sectorSize);
    sectorCount = count;
    return true;
}

int32_t CISOEdit::GetISOImageRootDirViaPathTable(platform::File& fork, uint32_t startSector,
                                                 uint32_t pathTableSector, const SectorSpec& spec,
                                                 ISODirectoryRecordBE* root)
{
    FileImage image(fork);
    return RootViaPathTable(image, startSector, pathTableSector, spec, root);
}

int32_t CISOEdit::LocateISOFileInImage(const TFSSpec& image, const char* path, int64_t& offset,
                                       int64_t& length, SectorSpec& spec)
{
    offset = length = 0;
    spec = {};
    const std::string imagePath = image.GetPOSIXPath();
    if (imagePath.empty())
        return kErrFileNotFound;
    platform::File fork;
    if (const int32_t error = fork.Open(imagePath, platform::OpenMode::kRead))
        return error;
    return LocateISOFileInImage(fork, path, offset, length, spec);
}

int32_t CISOEdit::LocateISOFileInImage(platform::File& image, const char* path, int64_t& offset,
                                       int64_t& length, SectorSpec& spec)
{
    FileImage stored(image);
    return Locate(stored, path, offset, length, spec);
}

// The offset returned is relative to `bytes`, which is read only during the call.
int32_t CISOEdit::LocateISOFileInBytes(const uint8_t* bytes, size_t size, const char* path, int64_t& offset,
                                       int64_t& length, SectorSpec& spec)
{
    MemoryImage image(bytes, size);
    return Locate(image, path, offset, length, spec);
}

int32_t CISOEdit::GetISODeviceSectorSpec(int descriptor, SectorSpec& spec, uint32_t& sectorCount)
{
    return DeviceSpecOf(descriptor, spec, sectorCount);
}

// Reads whole sectors of a device into a buffer of count x sectorSize bytes. Sectors of 2352 bytes
// go through drive commands; sizes that are multiples of 512 use an ordinary read at a byte
// offset.
int32_t CISOEdit::ReadDeviceSectors(int descriptor, void* buffer, int32_t count, int32_t firstSector,
                                    int32_t sectorSize)
{
    if (!buffer || count < 0 || firstSector < 0 || sectorSize <= 0)
        return kErrParam;
    auto* bytes = static_cast<uint8_t*>(buffer);
    if (sectorSize == kRawCDSector)
        return ReadRawCDSectors(descriptor, bytes, count, firstSector);
    if (sectorSize % 512 != 0)
        return kErrParam;
    size_t arrived = 0;
    const std::span<uint8_t> into(bytes, size_t(count) * size_t(sectorSize));
    const int32_t error =
        platform::ReadDescriptorAt(descriptor, int64_t(firstSector) * sectorSize, into, arrived);
    if (error)
        return error;
    // A read that ends inside the medium's last sectors is short, but the sectors asked for are there.
    if (arrived < 512 && !into.empty())
        return kErrParam;
    // The missing tail is zeroed so that the caller sees no old buffer contents: when 6,144 of
    // 8,192 bytes arrive, the last 2,048 become 0.
    std::fill(into.begin() + arrived, into.end(), 0);
    return kNoErr;
}

int32_t CISOEdit::GetISODeviceRootDirViaPathTable(int descriptor, uint32_t pathTableSector,
                                                  const SectorSpec& spec, ISODirectoryRecordBE* root)
{
    SectorSpec device;
    uint32_t count = 0;
    if (const int32_t error = DeviceSpecOf(descriptor, device, count))
        return error;
    // Reads go by the device's own sector size, so the caller's spec must use the same one;
    // DeviceImage refuses requests that are not whole sectors.
    DeviceImage image(descriptor, device.sectorSize, count);
    return RootViaPathTable(image, 0, pathTableSector, spec, root);
}

int32_t CISOEdit::LocateISOFileInDevice(const char* devicePath, const char* path, int64_t& offset,
                                        int64_t& length, SectorSpec& spec)
{
    offset = length = 0;
    spec = {};
    platform::File device;
    if (!devicePath || !*devicePath || device.Open(devicePath, platform::OpenMode::kRead) != kNoErr)
        return kErrFileNotFound;
    SectorSpec layout;
    uint32_t count = 0;
    if (const int32_t error = DeviceSpecOf(device.Descriptor(), layout, count))
        return error;
    DeviceImage image(device.Descriptor(), layout.sectorSize, count);
    return Locate(image, path, offset, length, spec, &layout);
}

// Records where each path component begins and leaves the unused slots at 0xFFFFFFFF.
// "/VIDEO_TS/VIDEO_TS.IFO" gives 1 and 10. One separator at the front or the end is allowed; a
// doubled one is an error.
int32_t GetDirArray(const char* path, uint32_t* starts, uint32_t capacity)
{
    std::fill(starts, starts + capacity, 0xFFFFFFFF);
    if (!path)
        return kNoErr;
    uint32_t at = IsSeparator(path[0]) ? 1 : 0;
    uint32_t components = 0;
    while (path[at]) {
        if (IsSeparator(path[at]))
            return kErrParam;  // two separators in a row
        // Keeps the last slot free as the end mark on which the caller's loop stops.
        if (components + 1 >= capacity)
            return kErrParam;
        starts[components++] = at;
        while (path[at] && !IsSeparator(path[at]))
            ++at;
        if (path[at])
            ++at;  // the separator; one at the very end closes the path
    }
    return kNoErr;
}

namespace {

// Whether the identifier (with an optional ";version") names the file `name` (likewise).
bool SameISOName(const uint8_t* name, size_t n, const uint8_t* identifier, size_t m)
{
    for (size_t i = 0; i < std::min(n, m); ++i) {
        // From a semicolon on the names count as equal, so "A.TXT;1" also finds "A.TXT;2".
        if (name[i] == ';')
            return identifier[i] == ';';
        // Setting bit 0x20 folds upper and lower case ASCII letters together.
        if ((name[i] | 0x20) != (identifier[i] | 0x20))
            return false;
    }
    if (n == m)
        return true;
    // The longer name may differ only by a version: "README.TXT" matches "README.TXT;1" but not
    // "README.TXT2".
    return n < m ? identifier[n] == ';' : name[m] == ';';
}

}  // namespace

// Searches a deblocked directory for a name given as a length byte and characters. The record
// returned points into `directory` and is valid only as long as that buffer is.
int32_t GetISODirectoryRecord(const uint8_t* name, const char* directory, uint32_t directoryLength,
                              const uint8_t** record)
{
    if (!name || !directory || !record || !name[0])
        return kErrFileNotFound;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(directory);
    uint32_t offset = 0;
    while (offset < directoryLength) {
        const uint32_t length = bytes[offset];
        if (!length) {
            // Records do not cross sectors, so a zero length byte means the rest of this one is
            // unused: from offset 1,990 the search goes on at 2,048.
            offset = (offset / kUserSector + 1) * kUserSector;
            continue;
        }
        // The order matters: the identifier length at byte 32 is read only after the record is
        // known to lie inside the directory. A malformed record ends the search, as there is no
        // reliable way to step over it.
        if (length < 34 || offset + length > directoryLength || 33u + bytes[offset + 32] > length)
            return kErrFileNotFound;
        if (SameISOName(name + 1, name[0], bytes + offset + 33, bytes[offset + 32])) {
            *record = bytes + offset;
            return kNoErr;
        }
        offset += length;
    }
    return kErrFileNotFound;
}
