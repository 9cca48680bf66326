/*
 * Merges an ISO image and a Mac disk image into one track, with an Apple partition map laid over
 * its first sectors. BuildMergeMap prepares that map once, either by shifting the one the Mac
 * image has or by making a new one, and records how many sectors it covers. ReadMergedSectors then
 * serves any range of the track by asking one of two reader callbacks, or both in turn, and
 * copying the map over what the ISO reader returned. WriteMergedImage drives both steps from
 * files, while ClassifySource separately reports which volumes a candidate file holds. Apart from
 * the probing, lengths and positions count 2,048-byte sectors, whereas map entries count the map's
 * own blocks.
 */
#include "images/UHybridMerge.h"

#include "builders/UPartitionMap.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "images/UFileSystemDetector.h"
#include "platform/AsideFile.h"
#include "platform/Errors.h"
#include "recording/CReader.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace UHybridMerge {

namespace {

constexpr uint16_t kDriverDescriptorSignature = 0x4552;  // "ER"
constexpr int32_t kAppleBlock = 512;                     // the unit of a fresh map
constexpr int32_t kPCSignatureOffset = 510;

// Reads a big-endian number of `width` bytes, at most 4: the bytes 02 00 give 512. The index is
// not checked here, so callers must have bounded `at` first.
uint32_t Get(std::span<const uint8_t> bytes, size_t at, int width)
{
    uint32_t value = 0;
    for (int i = 0; i < width; ++i)
        value = value << 8 | bytes[at + i];
    return value;
}

// Stores the lowest byte last and works backwards, which gives the big-endian order that Get
// reads.
void Put32(std::span<uint8_t> bytes, size_t at, uint32_t value)
{
    for (int i = 3; i >= 0; --i, value >>= 8)
        bytes[at + i] = static_cast<uint8_t>(value);
}

// Moves every block number of an existing map past the ISO part.
int32_t ShiftExistingMap(std::span<uint8_t> map, int64_t isoSectors, int32_t& mapSectors)
{
    const uint32_t blockSize = Get(map, 2, 2);
    // A block size that is no multiple of 512, or leaves no room for the first entry, is no map we can
    // trust to walk.
    if (blockSize < 512 || blockSize % 512 != 0 || blockSize * 2 > map.size())
        return kErrParam;
    // The first entry's count is taken as the length of the whole map. The size is worked out in
    // 64 bits so that a huge count cannot wrap round and pass the limit, which also keeps the
    // entry loop below inside the buffer.
    const uint32_t entries = Get(map, blockSize + 4, 4);
    const uint64_t mapBytes = (uint64_t{entries} + 1) * blockSize;
    if (entries == 0 || mapBytes > kMapBufferSize)
        return kErrParam;
    // Rounded up, so a partly filled last sector is still carried: 63 entries of 512 bytes plus
    // block 0 make 32,768 bytes, or 16 sectors.
    mapSectors = static_cast<int32_t>((mapBytes + kMapSectorSize - 1) / kMapSectorSize);
    // Converts the ISO length to the map's own blocks: 1,000 sectors are 4,000 blocks of 512
    // bytes, but 1,000 blocks of 2,048.
    const uint64_t shift = static_cast<uint64_t>(isoSectors) * kMapSectorSize / blockSize;
    if (Get(map, 4, 4) + shift > UINT32_MAX)
        return kErrParam;
    // The device's block count in block 0 grows as well, since the device now includes the ISO
    // part.
    Put32(map, 4, static_cast<uint32_t>(Get(map, 4, 4) + shift));

    // The descriptors must stay inside block 0.
    const uint32_t drivers = std::min<uint32_t>(Get(map, 16, 2), (blockSize - 18) / 8);
    // With 512-byte blocks at most 61 driver descriptors of 8 bytes fit after offset 18, whatever
    // count block 0 states. A start of zero is left at zero rather than turned into a block
    // number.
    for (uint32_t k = 0; k < drivers; ++k) {
        const uint32_t start = Get(map, 18 + 8 * k, 4);
        if (start != 0)
            Put32(map, 18 + 8 * k, static_cast<uint32_t>(start + shift));
    }
    for (uint32_t i = 1; i <= entries; ++i) {
        const size_t at = size_t{i} * blockSize + 8;
        const uint32_t start = Get(map, at, 4);
        // With 63 entries and a shift of 4,000, the map's own partition at block 1 stays there,
        // while a volume at block 64 moves to 4,064.
        if (start > entries)  // partitions inside the map, its own entry among them, stay put
            Put32(map, at, static_cast<uint32_t>(start + shift));
    }
    return 0;
}

struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

int32_t SectorsOf(const std::filesystem::path& image, int64_t& sectors)
{
    std::error_code error;
    const auto size = std::filesystem::file_size(image, error);
    if (error)
        return kErrFileNotFound;
    // Both parts must end on a sector boundary, because the Mac part is addressed by whole sectors
    // counted from the end of the ISO part.
    if (size == 0 || size % kMapSectorSize != 0)
        return kErrParam;
    sectors = static_cast<int64_t>(size / kMapSectorSize);
    return 0;
}

// The returned reader borrows `file`, which must stay open as long as the reader is used. It seeks
// before each read, so calls may come in any order, and a short read counts as an error.
SectorReader FileReader(FILE* file)
{
    return [file](int64_t first, int64_t count, std::span<uint8_t> out) -> int32_t {
        if (fseeko(file, first * kMapSectorSize, SEEK_SET) != 0)
            return kErrIO;
        const size_t wanted = static_cast<size_t>(count) * kMapSectorSize;
        return std::fread(out.data(), 1, wanted, file) == wanted ? 0 : kErrIO;
    };
}

}  // namespace

int32_t BuildMergeMap(std::span<const uint8_t> macStart, int64_t isoSectors, int64_t macSectors,
                      tMergeMap& map)
{
    // Zero filling lets a Mac image shorter than 32,768 bytes be examined at fixed offsets. The
    // sector count stays 0 until everything has succeeded, so a failed build leaves a map that
    // overlays nothing.
    map.buffer.assign(kMapBufferSize, 0);
    std::copy_n(macStart.begin(), std::min(macStart.size(), kMapBufferSize), map.buffer.begin());
    map.mapSectors = 0;
    if (isoSectors <= 0 || macSectors <= 0)
        return kErrParam;

    int32_t sectors = 0;
    if (Get(map.buffer, 0, 2) == kDriverDescriptorSignature) {
        if (const int32_t code = ShiftExistingMap(map.buffer, isoSectors, sectors))
            return code;
    } else {
        // A PC-partitioned image has no place for an Apple map in front of it.
        if (map.buffer[kPCSignatureOffset] == 0x55 && map.buffer[kPCSignatureOffset + 1] == 0xAA)
            return kErrParam;
        // Four map blocks make one track sector, so the two parts together may have at most
        // 536,870,911 sectors before the signed 32-bit block numbers overflow. An ISO part of
        // 1,000 sectors puts the Mac partition at block 4,000.
        constexpr int64_t perSector = kMapSectorSize / kAppleBlock;
        if ((isoSectors + macSectors) * perSector > INT32_MAX)
            return kErrParam;
        try {
            UPartitionMap::CreatePartitionMap(
                map.buffer, nullptr, static_cast<int32_t>(isoSectors * perSector), 0,
                static_cast<int32_t>(macSectors * perSector), nullptr, kMaxMapSectors);
        } catch (...) {
            LogCaught();
            return kErrParam;
        }
        sectors = 1;
    }
    // Map data that no ISO sector would carry would be lost.
    if (sectors > isoSectors)
        return kErrParam;
    map.mapSectors = sectors;
    return 0;
}

// Raw CD sectors of 2,352 bytes open with 12 sync and 4 header bytes, and mode 2 adds an 8-byte
// subheader, hence 16 or 24. Sizes from 2,056 to 2,351, such as 2,336, are taken to start with the
// subheader alone.
int32_t UserDataOffset(int32_t sectorSize, uint8_t isoMode)
{
    if (sectorSize < 2056)
        return 0;
    if (sectorSize < 2352)
        return 8;
    return isoMode == 2 ? 24 : 16;
}

int32_t ReadMergedSectors(const tMergeMap& map, int64_t isoSectors, int32_t sectorSize, uint8_t isoMode,
                          const SectorReader& iso, const SectorReader& mac, int64_t first, int64_t count,
                          std::span<uint8_t> out)
{
    if (first < 0 || count < 0 || sectorSize < kMapSectorSize ||
        out.size() < static_cast<size_t>(count) * static_cast<size_t>(sectorSize))
        return kErrParam;
    const size_t stride = static_cast<size_t>(sectorSize);
    const int32_t userData = UserDataOffset(sectorSize, isoMode);
    int64_t done = 0;
    // Takes at most two passes, one for each part. With an ISO part of 1,000 sectors, a request
    // for 20 from sector 990 reads 10 from the ISO, then 10 from Mac sector 0.
    while (done < count) {
        const int64_t track = first + done;
        int64_t length = count - done;
        const auto piece = out.subspan(static_cast<size_t>(done) * stride);
        if (track >= isoSectors) {
            if (const int32_t code = mac(track - isoSectors, length, piece.first(length * stride)))
                return code;
        } else {
            length = std::min(length, isoSectors - track);
            if (const int32_t code = iso(track, length, piece.first(length * stride)))
                return code;
            // Must follow the ISO read, which would otherwise overwrite the map. For a map of 8
            // sectors and a request from sector 5, sectors 5 to 7 are patched; with 2,352-byte
            // mode 1 sectors, the data of sector 6 lands at byte 2,368 of `out`.
            for (int64_t j = track; j < std::min<int64_t>(track + length, map.mapSectors); ++j)
                std::copy_n(map.buffer.begin() + j * kMapSectorSize, kMapSectorSize,
                            out.begin() + static_cast<ptrdiff_t>((j - first) * sectorSize + userData));
        }
        done += length;
    }
    return 0;
}

tMergeSourceKind ClassifySource(const std::filesystem::path& image)
{
    tMergeSourceKind kind;
    std::error_code error;
    const auto size = std::filesystem::file_size(image, error);
    if (error || size < 1024)
        return kind;
    try {
        auto file = std::make_unique<CBigFile>(TFSSpec::FromPOSIXPath(image.string()), false);
        file->Open(kFileReadPermission);
        CImageFileReader reader(file.release(), 512, 0, static_cast<int64_t>(size), true);
        std::array<uint8_t, UFileSystemDetector::kBufferSize> buffer{};
        UFileSystemDetector::PartitionScheme scheme = UFileSystemDetector::kNoScheme;
        // The result can be ignored because `scheme` starts as kNoScheme, which leaves `pc` false.
        UFileSystemDetector::GetPartitionScheme(&reader, buffer.data(), scheme, 0);
        kind.pc = scheme == UFileSystemDetector::kPCBootSector;
        std::array<uint8_t, 28> hfsName{};
        TCFString name;
        int32_t start = 0;
        // The tests stop at the first Mac volume found, and the names and start they return are
        // not used.
        kind.mac = UFileSystemDetector::FindHFSVolume(&reader, buffer.data(), hfsName, start, 0) ||
                   UFileSystemDetector::FindHFSPlusVolume(&reader, buffer.data(), name, start, 0) ||
                   UFileSystemDetector::FindUFSVolume(&reader, buffer.data(), name, start, 0);
        uint32_t isoKind = 0;
        // An ISO 9660 volume has its first descriptor in sector 16, so a file of fewer than 17
        // sectors cannot hold one.
        kind.iso =
            size >= 17 * 2048 && UFileSystemDetector::FindISOVolume(&reader, buffer.data(), name, isoKind, 0);
        kind.readable = true;
    } catch (...) {
        // A fresh result drops flags set before the exception, so an unreadable file never reports
        // a partial finding.
        LogCaught();
        return tMergeSourceKind();
    }
    return kind;
}

int32_t WriteMergedImage(const std::filesystem::path& isoImage, const std::filesystem::path& macImage,
                         const std::filesystem::path& output)
{
    int64_t isoSectors = 0;
    int64_t macSectors = 0;
    if (const int32_t code = SectorsOf(isoImage, isoSectors))
        return code;
    if (const int32_t code = SectorsOf(macImage, macSectors))
        return code;
    // Checked before the output is created, so that a source is never replaced by the merge.
    for (const std::filesystem::path& input : {isoImage, macImage})
        if (const int32_t same = platform::RefuseOutputThatIsInput(input.string(), output.string()))
            return same;

    File iso(std::fopen(isoImage.c_str(), "rb"));
    File mac(std::fopen(macImage.c_str(), "rb"));
    if (!iso || !mac)
        return kErrFileNotFound;
    const SectorReader readISO = FileReader(iso.get());
    const SectorReader readMac = FileReader(mac.get());

    // Only as much as the Mac image has is read, since asking for 16 sectors of a smaller one
    // would fail as a short read.
    std::vector<uint8_t> start(static_cast<size_t>(std::min<int64_t>(macSectors, kMaxMapSectors)) *
                               kMapSectorSize);
    if (const int32_t code = readMac(0, static_cast<int64_t>(start.size() / kMapSectorSize), start))
        return code;
    tMergeMap map;
    if (const int32_t code = BuildMergeMap(start, isoSectors, macSectors, map))
        return code;

    // Written beside the output and renamed over it only once whole.
    platform::AsideFile side;
    if (side.Create(output.string(), 0644) != kNoErr)
        return kErrIO;
    fchmod(side.Descriptor(), 0644);  // an image for anyone to read, as any other file we write
    // The stream gets a duplicate descriptor, so closing it leaves the one held by `side` open for
    // the commit.
    File target(fdopen(fcntl(side.Descriptor(), F_DUPFD_CLOEXEC, 0), "wb"));
    if (!target)
        return kErrIO;
    constexpr int64_t kChunk = 256;
    std::vector<uint8_t> chunk(kChunk * kMapSectorSize);
    int32_t code = 0;
    for (int64_t at = 0; code == 0 && at < isoSectors + macSectors; at += kChunk) {
        const int64_t count = std::min(kChunk, isoSectors + macSectors - at);
        // With 2,048-byte sectors the user data starts at byte 0, so the mode passed here makes no
        // difference.
        code = ReadMergedSectors(map, isoSectors, kMapSectorSize, 1, readISO, readMac, at, count, chunk);
        const size_t bytes = static_cast<size_t>(count) * kMapSectorSize;
        if (code == 0 && std::fwrite(chunk.data(), 1, bytes, target.get()) != bytes)
            code = kErrIO;
    }
    // Closing flushes what is still buffered, so a full disk may show up only here. It must
    // therefore come before the commit, and release() keeps the stream from being closed a second
    // time. An earlier error code is kept.
    if (std::fclose(target.release()) != 0 && code == 0)
        code = kErrIO;
    if (code == 0 && side.Commit() != kNoErr)
        code = kErrIO;
    return code;
}

}  // namespace UHybridMerge
