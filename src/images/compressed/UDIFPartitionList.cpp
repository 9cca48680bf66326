/*
 * Builds the partition list of an image from its first bytes and later uses it to keep a request
 * inside one partition. MakeUDIFPartitionList makes up a single entry for an image without a
 * partition map; otherwise it copies the driver map and the map entries, sorted by first block,
 * counted in 512-byte blocks and resized so that each ends where the next begins. The result, a
 * driver map block, an 8-byte header and 512-byte entries, is held in fPartitionList.
 * GetMaxRequestInPartition relies on that order and returns a 1-based entry number, with 0 for the
 * driver map or no map.
 */
#include "images/compressed/CCompressedFile.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

using namespace udif;

namespace {

constexpr size_t kBlock = 512;
constexpr size_t kListHeader = 512;
constexpr size_t kListEntries = 520;
constexpr size_t kEntrySize = 512;
// The driver map block, the 8-byte header and two entry slots: 520 + 2 × 512 = 1544. With one
// entry, the second slot stays zero.
constexpr size_t kMadeUpListSize = 1544;
constexpr uint16_t kDriverMapSignature = 0x4552;  // 'ER'
constexpr uint16_t kPartitionSignature = 0x504D;  // 'PM'
constexpr uint16_t kListVersion = 0x0201;
constexpr size_t kMostMapEntries = 63;
// Descriptors take 8 bytes each from offset 18, so 61 of them end at 18 + 8 × 61 = 506, inside the
// 512-byte block; a 62nd would run into the list header.
constexpr size_t kMostDriverDescriptors = 61;
constexpr uint32_t kScaledStatus = 0x00400000;
constexpr uint32_t kSingleVolumeStatus = 0x00200010;
constexpr uint32_t kISOStatus = 0x00600010;
constexpr uint32_t kHybridISOStatus = 0x00601013;
constexpr int64_t kDetectionMinimum = 0x10000;
constexpr size_t kISODescriptor = 0x8000;
constexpr size_t kHybridISOLimit = 64;
const uint8_t kISOSignature[] = {0x01, 'C', 'D', '0', '0', '1'};

// Entry fields.
enum Field : size_t {
    kSignature = 0,
    kMapBlocks = 4,
    kFirstBlock = 8,
    kBlockCount = 12,
    kName = 16,
    kType = 48,
    kDataStart = 80,
    kDataCount = 84,
    kStatus = 88,
    kBootStart = 92,
    kPatchFactor = 108,
    kMarker = 468,
    kMapBlock = 470,
};
constexpr size_t kFieldSize = 32;

// Big-endian fields of a byte record; a field outside it reads as 0 and is not written.
class Record {
public:
    explicit Record(std::vector<uint8_t>& bytes) : fBytes(bytes) {}
    uint32_t Get(size_t offset, size_t width) const
    {
        uint32_t value = 0;
        if (offset + width > fBytes.size())
            return 0;
        for (size_t i = 0; i < width; ++i)
            value = value << 8 | fBytes[offset + i];
        return value;
    }
    void Put(size_t offset, size_t width, uint32_t value)
    {
        if (offset + width > fBytes.size())
            return;
        // Filled from the last byte back, so a value wider than the field keeps only its low
        // bytes.
        for (size_t i = width; i-- > 0; value >>= 8)
            fBytes[offset + i] = uint8_t(value);
    }
    void Text(size_t offset, const std::string& text)
    {
        if (offset + kFieldSize > fBytes.size())
            return;
        std::fill_n(fBytes.begin() + ptrdiff_t(offset), kFieldSize, uint8_t(0));
        // At most 31 characters are copied, which leaves the field ending in a zero.
        std::copy_n(text.begin(), std::min(text.size(), kFieldSize - 1), fBytes.begin() + ptrdiff_t(offset));
    }

private:
    std::vector<uint8_t>& fBytes;
};

uint32_t At(std::span<const uint8_t> bytes, size_t offset, size_t width)
{
    if (offset + width > bytes.size())
        return 0;
    uint32_t value = 0;
    for (size_t i = 0; i < width; ++i)
        value = value << 8 | bytes[offset + i];
    return value;
}

std::string TextAt(std::span<const uint8_t> bytes, size_t offset, size_t most)
{
    if (offset >= bytes.size())
        return std::string();
    const auto field = bytes.subspan(offset, std::min(most, bytes.size() - offset));
    return std::string(field.begin(), std::find(field.begin(), field.end(), uint8_t(0)));
}

bool Matches(std::span<const uint8_t> bytes, size_t offset, std::span<const uint8_t> signature)
{
    return offset + signature.size() <= bytes.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin() + ptrdiff_t(offset));
}

size_t EntryAt(size_t index)
{
    return kListEntries + kEntrySize * index;
}

// The name and type of a volume that is not behind a partition map.
void DetectVolume(std::span<const uint8_t> start, std::string& name, std::string& type, uint32_t& status)
{
    // Past this check the fixed offsets below all lie inside `start`, so bytes such as start[510]
    // are indexed directly. Shorter input keeps the caller's defaults.
    if (int64_t(start.size()) <= kDetectionMinimum)
        return;
    const auto sig = [&](size_t offset, const char* text) {
        return Matches(start, offset,
                       std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text), std::strlen(text)));
    };
    constexpr size_t kVolumeHeader = 1024;
    constexpr size_t kHFSName = kVolumeHeader + 36;
    constexpr size_t kUFSLabel = 7168;
    constexpr size_t kUFSName = 7186;
    constexpr size_t kFATLabel = 43;
    // The first match wins: an image with both HFS and ISO 9660 signatures is listed as HFS, and
    // its status stays the caller's.
    if (sig(kVolumeHeader, "BD")) {
        const size_t length = std::min<size_t>(start[kHFSName], 27);
        name = std::string(start.begin() + ptrdiff_t(kHFSName + 1),
                           start.begin() + ptrdiff_t(kHFSName + 1 + length));
        type = "Apple_HFS";
    } else if (sig(kVolumeHeader, "H+") || sig(kVolumeHeader, "HX")) {
        // No name is read for these volumes, so the caller's default stays.
        type = "Apple_HFS";
    } else if (sig(kUFSLabel, "LABL")) {
        name = TextAt(start, kUFSName, kFieldSize);
        type = "Apple_UFS";
    } else if (start[0] == 0xEB && start[510] == 0x55 && start[511] == 0xAA) {
        name = TextAt(start, kFATLabel, 11);
        while (!name.empty() && uint8_t(name.back()) <= 0x20)
            name.pop_back();
        type = "DOS";
    } else if (Matches(start, kISODescriptor, kISOSignature)) {
        name = TextAt(start, kISODescriptor + 40, kFieldSize);
        type = "Apple_ISO";
        status = kISOStatus;
    }
}

}  // namespace

int32_t CCompressedFile::MakeUDIFPartitionList(std::span<const uint8_t> start)
{
    // Filled again only just before a successful return, so a failure leaves an empty list, which
    // GetMaxRequestInPartition treats as no map.
    fPartitionList.clear();
    size_t factor = 0;
    if (At(start, 0, 2) == kDriverMapSignature)
        for (size_t offset : {512u, 1024u, 2048u, 4096u})
            if (At(start, offset, 2) == kPartitionSignature) {
                // The number of 512-byte blocks in one map block: a signature first found at 2048
                // gives 4. It stays 0 without a driver map, even if a partition signature is
                // present.
                factor = offset / kBlock;
                break;
            }

    if (factor == 0) {
        std::string name = "Single Volume";
        std::string type = "Apple_XXX";
        uint32_t status = kSingleVolumeStatus;
        DetectVolume(start, name, type, status);
        std::vector<uint8_t> list(kMadeUpListSize, 0);
        Record record(list);
        // Rounded up, so a length of 1000 bytes counts as 2 sectors.
        const uint32_t sectors = uint32_t((fLogicalLength + kSectorSize - 1) / kSectorSize);
        // Bytes 0 and 1 stay zero. The absent driver map signature is how GetMaxRequestInPartition
        // tells this list from one made from a map.
        record.Put(2, 2, uint32_t(kBlock));
        record.Put(4, 4, sectors);
        record.Put(kListHeader, 2, kListVersion);
        record.Put(kListHeader + 2, 2, uint32_t(kBlock));
        record.Put(kListHeader + 6, 2, 1);
        const size_t e = EntryAt(0);
        record.Put(e + kSignature, 2, kPartitionSignature);
        record.Put(e + kBlockCount, 4, sectors);
        record.Text(e + kName, name);
        record.Text(e + kType, type);
        record.Put(e + kDataCount, 4, sectors);
        record.Put(e + kStatus, 4, status);
        record.Put(e + kMarker, 2, 0xFFFF);
        record.Put(e + kMapBlock, 2, 0xFFFF);
        fPartitionList = std::move(list);
        return kNoErr;
    }

    const size_t mapStart = factor * kBlock;
    const size_t mapBlocks = At(start, mapStart + kMapBlocks, 4);
    const size_t buffered = start.size() / kBlock;
    // The entry count comes from the image, so it is limited to the 512-byte blocks buffered after
    // block 0 and to 63.
    size_t m = std::min({mapBlocks, buffered > 0 ? buffered - 1 : 0, kMostMapEntries});
    // Fixed before m can grow for a hybrid image, whose added entry has no block in the map to
    // scan.
    const size_t candidates = std::min(m, mapBlocks);
    std::vector<uint8_t> list(kMadeUpListSize + kEntrySize * m, 0);
    Record record(list);
    std::copy_n(start.begin(), std::min(kBlock, start.size()), list.begin());
    const uint32_t blockSize = record.Get(2, 2);
    // The driver map counts in its own block size, which need not equal the spacing of the map
    // entries, hence g beside factor. For 2048, g is 4: the size becomes 512, and the block count
    // and each descriptor's start and length are multiplied by 4.
    if (blockSize == 1024 || blockSize == 2048 || blockSize == 4096) {
        const uint32_t g = blockSize / uint32_t(kBlock);
        record.Put(2, 2, blockSize / g);
        record.Put(4, 4, record.Get(4, 4) * g);
        const size_t descriptors = std::min<size_t>(record.Get(16, 2), kMostDriverDescriptors);
        for (size_t d = 0; d < descriptors; ++d) {
            const size_t at = 18 + 8 * d;
            record.Put(at, 4, record.Get(at, 4) * g);
            record.Put(at + 4, 2, record.Get(at + 4, 2) * g);
        }
    }
    record.Put(kListHeader, 2, kListVersion);
    record.Put(kListHeader + 2, 2, uint32_t(factor * kBlock));
    record.Put(kListHeader + 4, 2, At(start, mapStart + kBlockCount, 4) & 0xFFFF);

    uint32_t last = 0;  // in the map's own blocks
    size_t count = 0;
    // Sets the length of entry k - 1 so that it ends where entry k starts: starts of 1 and 64 give
    // 63. Both starts must already be in 512-byte blocks, so it is called after scaling. The
    // header repeats the low 16 bits of the first entry's length and is renewed with it.
    const auto reachesNext = [&](size_t k) {
        const size_t previous = EntryAt(k - 1);
        record.Put(previous + kBlockCount, 4,
                   record.Get(EntryAt(k) + kFirstBlock, 4) - record.Get(previous + kFirstBlock, 4));
        if (k == 1)
            record.Put(kListHeader + 4, 2, record.Get(EntryAt(0) + kBlockCount, 4) & 0xFFFF);
    };
    for (size_t k = 0; k < m;) {
        // The next map entry by first block; the earliest in the map on equal values.
        size_t chosen = 0;
        uint32_t chosenFirst = 0;
        for (size_t i = 1; i <= candidates; ++i) {
            const size_t at = i * factor * kBlock;
            if (At(start, at, 2) != kPartitionSignature)
                break;
            const uint32_t first = At(start, at + kFirstBlock, 4);
            // Selection by first block: only entries beyond the last one taken qualify, so none is
            // taken twice. Of several with the same first block just one is listed, and an entry
            // starting at block 0 is passed over.
            if (first > last && (chosen == 0 || first < chosenFirst)) {
                chosen = i;
                chosenFirst = first;
            }
        }
        const size_t source = chosen * factor * kBlock;
        if (chosen == 0 || source + kEntrySize > start.size())
            break;
        const size_t e = EntryAt(k);
        std::copy_n(start.begin() + ptrdiff_t(source), kEntrySize, list.begin() + ptrdiff_t(e));
        if (factor != 1) {
            // A map whose blocks, counted in 512-byte blocks, pass what 32 bits hold cannot be listed:
            // wrapped values would put the partitions out of order.
            for (size_t field :
                 {size_t(kFirstBlock), size_t(kBlockCount), size_t(kDataStart), size_t(kBootStart)}) {
                const uint64_t scaled = uint64_t(record.Get(e + field, 4)) * factor;
                if (scaled > UINT32_MAX)
                    return kErrParam;
                record.Put(e + field, 4, uint32_t(scaled));
            }
            record.Put(e + kStatus, 4, record.Get(e + kStatus, 4) | kScaledStatus);
        }
        record.Put(e + kMarker, 2, 0xFFFF);
        // The entry's own place in the map in 512-byte blocks, less one: entry 3 with a factor of
        // 4 gives 11.
        record.Put(e + kMapBlock, 2, uint32_t(chosen * factor - 1));
        record.Put(kListHeader + 6, 2, uint32_t(++count));
        last = chosenFirst;
        if (k > 0) {
            reachesNext(k);
            if (TextAt(list, e + kType, kFieldSize) == "Apple_Patches")
                record.Put(e + kPatchFactor, 4, uint32_t(factor));
            ++k;
            continue;
        }
        // The first entry is moved to start at block 1, right after the driver map, with its end
        // unchanged: first block 64 and length 36 end at 100, so the new length is 99. The first
        // block is at least 1 here, so the subtraction cannot go below zero.
        const uint64_t firstCount = uint64_t(record.Get(e + kFirstBlock, 4)) + record.Get(e + kBlockCount, 4);
        if (firstCount - 1 > UINT32_MAX)
            return kErrParam;
        record.Put(e + kBlockCount, 4, uint32_t(firstCount - 1));
        record.Put(e + kFirstBlock, 4, 1);
        record.Put(kListHeader + 4, 2, record.Get(e + kBlockCount, 4) & 0xFFFF);
        k = 1;
        // Tested once, after the first map entry is placed. With 63 map entries this addition
        // brings the count to 64, which the check after the loop refuses.
        if (int64_t(start.size()) > kDetectionMinimum && Matches(start, kISODescriptor, kISOSignature)) {
            // A hybrid image: its ISO 9660 volume follows the map as an entry of its own.
            ++m;
            const size_t iso = EntryAt(1);
            // Summed wide: a first partition that reaches the end of 32 bits would wrap to block 0.
            const auto end = uint32_t(std::min<uint64_t>(
                uint64_t(record.Get(e + kFirstBlock, 4)) + record.Get(e + kBlockCount, 4), kHybridISOLimit));
            // Converts the ISO volume's size to 512-byte blocks: a logical block size of 2048
            // gives q = 4, so 1000 blocks become z = 4000. The entry starts at `end` and runs up
            // to z until a following map entry resets its length.
            const uint32_t q = At(start, kISODescriptor + 130, 2) / uint32_t(kBlock);
            const uint32_t z = At(start, kISODescriptor + 84, 4) * q;
            record.Put(iso + kSignature, 2, kPartitionSignature);
            record.Put(iso + kFirstBlock, 4, end);
            record.Put(iso + kBlockCount, 4, z - end);
            record.Text(iso + kName, TextAt(start, kISODescriptor + 40, kFieldSize));
            record.Text(iso + kType, "Apple_ISO");
            record.Put(iso + kDataCount, 4, z);
            record.Put(iso + kStatus, 4, kHybridISOStatus);
            record.Put(iso + kMarker, 2, 0xFFFF);
            record.Put(iso + kMapBlock, 2, 0xFFFF);
            record.Put(kListHeader + 6, 2, uint32_t(++count));
            reachesNext(1);
            // `end` is in 512-byte blocks but `last` is in map blocks, hence the division: 64 with
            // a factor of 4 gives 16. Map entries starting at or before that block are then
            // skipped, which keeps the list in order behind the ISO entry.
            last = std::max<uint32_t>(last, end / uint32_t(factor));
            k = 2;
        }
    }
    // Slot 0 is the driver map, so the image's 64 tables hold 63 partitions at most.
    if (count > kMostMapEntries)
        return kErrParam;
    // Leaves m entry slots and one empty slot, so m = 1 gives 1544 bytes, the size of a made-up
    // list. If the scan stopped early, the unused slots stay zero and the header's count tells how
    // many are filled.
    list.resize(kMadeUpListSize - kEntrySize + kEntrySize * m);
    fPartitionList = std::move(list);
    return kNoErr;
}

// Cuts `count` so that a request starting at `sector` stays in one partition. With a first entry
// covering blocks 1 to 63, sector 60 and a count of 10 give a count of 4 and return 1. Without a
// driver map in the list, `count` is left alone.
int32_t CCompressedFile::GetMaxRequestInPartition(int64_t sector, int64_t& count) const
{
    if (fPartitionList.size() < kListEntries || At(fPartitionList, 0, 2) != kDriverMapSignature)
        return 0;
    // The driver map is a single block, so a request starting there is cut to one sector.
    if (sector == 0) {
        count = 1;
        return 0;
    }
    const size_t entries = At(fPartitionList, kListHeader + 6, 2);
    for (size_t i = 0; i < entries && EntryAt(i) + kEntrySize <= fPartitionList.size(); ++i) {
        const int64_t first = At(fPartitionList, EntryAt(i) + kFirstBlock, 4);
        if (sector < first)
            continue;
        int64_t end = first + At(fPartitionList, EntryAt(i) + kBlockCount, 4);
        // The last partition is treated as open-ended, so sectors past its recorded end still
        // belong to it and the request is not shortened.
        if (i + 1 == entries)
            end = std::max(end, sector + count);
        if (sector < end) {
            count = std::min(end, sector + count) - sector;
            return int32_t(i + 1);
        }
    }
    return int32_t(entries);
}
