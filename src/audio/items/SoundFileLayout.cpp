/*
 * Turns the description of a PCM file into the layout its source plays from, and holds helpers for
 * the readers that build such descriptions. DescribeFile runs a reader passed as a function
 * pointer and throws when it refuses the file. WholeFileLayout copies the result into a layout,
 * and RegionLayout narrows such a layout to one region. The functions of SoundChunks work on lists
 * that the caller owns: Begin empties them, others add to them or discard regions that do not fit
 * the sound.
 */
#include "audio/items/SoundFileLayout.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <algorithm>
#include <limits>

namespace {

constexpr int64_t kSmallestFile = 4096;
constexpr int64_t kLargestCopy = 65536;
constexpr size_t kRegionRecordSize = 88;
constexpr size_t kRegionStart = 16;
constexpr size_t kRegionName = 56;
constexpr size_t kRegionNameLimit = 31;
constexpr int64_t kLargestFrame = std::numeric_limits<int32_t>::max();

// Takes three 64-bit positions from byte 16 of each 88-byte record and the name from byte 56,
// which leaves 32 bytes: a length byte and 31 characters. `records` must hold `count` times 88
// bytes, as subspan does not check. After false, the regions read so far are still in the list,
// and AppendRegions clears them.
template <platform::ByteOrder order>
bool ReadRegions(std::span<const uint8_t> records, uint32_t count, std::vector<QelRegionRec>& regions)
{
    for (uint32_t n = 0; n < count; ++n) {
        platform::Reader<order> record(records.subspan(n * kRegionRecordSize, kRegionRecordSize));
        record.Seek(kRegionStart);
        const int64_t start = record.S64();
        const int64_t end = record.S64();
        const int64_t extra = record.S64();
        // The start needs no upper limit of its own: it is at most the end, which has one. An
        // empty region, with start equal to end, passes.
        if (start < 0 || end > kLargestFrame || start > end || extra < 0 || extra > kLargestFrame)
            return false;
        QelRegionRec region;
        region.number = int16_t(n);
        region.start = uint32_t(start);
        region.end = uint32_t(end);
        region.extraFrame = uint32_t(extra);
        record.Seek(kRegionName);
        SoundChunks::PascalName(record.Bytes(record.Remaining()), kRegionNameLimit).HFSUniStr(region.name);
        regions.push_back(region);
    }
    return true;
}

}  // namespace

SoundFileDescription DescribeFile(DescribeSoundFile describe, CBigFile& file)
{
    SoundFileDescription description;
    if (!describe(&file, description.info, description.regions, description.markers))
        LException::Throw(kErrBadFileFormat);
    return description;
}

SoundFileLayout WholeFileLayout(const SoundFileDescription& file)
{
    SoundFileLayout layout;
    layout.sampleType = CSampleType(CSampleType::Type(file.info.sampleType));
    layout.channels = file.info.channels;
    layout.sampleRate = file.info.sampleRate;
    layout.dataOffset = int64_t(file.info.dataOffset);
    layout.frameCount = file.info.frameCount;
    layout.markers = file.markers;
    return layout;
}

// With data at byte 54 and 4 bytes a frame, a region from frame 1,000 to 5,000 begins at byte
// 4,054 and has 4,000 frames. Its markers still count from the start of the file, so startFrame is
// needed to relate them to the region.
SoundFileLayout RegionLayout(const SoundFileDescription& file, int32_t index, const TCFString& title)
{
    if (index < 0 || size_t(index) >= file.regions.size())
        LException::Throw(kErrBadFileFormat);
    const QelRegionRec& region = file.regions[size_t(index)];
    SoundFileLayout layout = WholeFileLayout(file);
    layout.regionName = title.IsEmpty() ? TCFString(region.name) : title;
    // Widened before multiplying, since a byte offset can exceed 32 bits.
    layout.dataOffset += int64_t(region.start) * file.info.bytesPerFrame;
    layout.frameCount = int32_t(region.end - region.start);
    layout.startFrame = int32_t(region.start);
    layout.markers = MarkersWithin(file.markers, region.start, region.end);
    return layout;
}

std::vector<QelMarkerRec> MarkersWithin(const std::vector<QelMarkerRec>& markers, uint32_t start,
                                        uint32_t end)
{
    std::vector<QelMarkerRec> within;
    // The end is excluded, so a marker where two regions meet belongs to the second one only.
    std::copy_if(markers.begin(), markers.end(), std::back_inserter(within), [&](const QelMarkerRec& marker) {
        return start <= marker.position && marker.position < end;
    });
    return within;
}

namespace SoundChunks {

int64_t Begin(CBigFile& file, QelAIFFInfo& info, std::vector<QelRegionRec>& regions,
              std::vector<QelMarkerRec>& markers, uint8_t (&head)[12])
{
    info = QelAIFFInfo();
    regions.clear();
    markers.clear();
    const int64_t length = file.GetLength();
    // For a file under 4,096 bytes `head` is left unwritten, so it must not be used after an
    // answer of 0.
    if (length < kSmallestFile)
        return 0;
    file.Read(head, sizeof head, 0);
    return length;
}

int32_t FrameCount(int64_t dataLength, int32_t bytesPerFrame)
{
    // An incomplete last frame is not counted: 1,003 bytes at 4 a frame give 250. `bytesPerFrame`
    // must not be 0.
    return int32_t(std::min<int64_t>(dataLength / bytesPerFrame, kLargestFrame));
}

void TakeMarkedRegions(bool parsed, std::vector<QelRegionRec>& regions, int32_t frames)
{
    if (!parsed) {
        regions.clear();
    } else if (!regions.empty()) {
        // This overwrites the first entry, so whoever builds the list has to put a spare one
        // there. A list that parsed but is empty stays empty.
        regions[0] = QelRegionRec();
        regions[0].end = uint32_t(frames);
    }
}

void AppendMarker(std::vector<QelMarkerRec>& markers, uint32_t position, int16_t id, const std::string& name,
                  int32_t frames)
{
    // Of 1,000 frames, positions 1 to 999 make a marker. `frames` must not be negative, as the
    // cast would turn it into a very large bound.
    if (position != 0 && position < uint32_t(frames))
        markers.push_back(Marker(position, id, TCFString(name, TCFString::DefaultEncoding())));
}

std::optional<std::vector<uint8_t>> Copy(CBigFile& file, int64_t position, int64_t size, int64_t length)
{
    // `position` is that of the chunk's 8-byte header, so 20 bytes of data at position 100 need a
    // file of at least 128 bytes. An empty chunk gives an empty vector, which is not the same as
    // the refusal.
    if (size < 0 || size > kLargestCopy || position + 8 + size > length)
        return std::nullopt;
    std::vector<uint8_t> data(static_cast<size_t>(size));
    if (size > 0)
        file.Read(data.data(), int32_t(size), position + 8);
    return data;
}

void AppendRegions(std::span<const uint8_t> records, uint32_t count, platform::ByteOrder order,
                   std::vector<QelRegionRec>& regions)
{
    const bool read = order == platform::ByteOrder::kBigEndian
                          ? ReadRegions<platform::ByteOrder::kBigEndian>(records, count, regions)
                          : ReadRegions<platform::ByteOrder::kLittleEndian>(records, count, regions);
    // This also discards regions that were in the list before the call.
    if (!read)
        regions.clear();
}

void DropRegionsBeyond(std::vector<QelRegionRec>& regions, uint32_t frames)
{
    for (const QelRegionRec& region : regions)
        if (region.start > frames || region.end > frames || region.extraFrame > frames) {
            regions.clear();
            return;
        }
}

QelMarkerRec Marker(uint32_t position, int16_t id, const TCFString& name)
{
    QelMarkerRec marker;
    marker.position = position;
    marker.id = id;
    marker.kind = name.IsEmpty() ? QelMarkerRec::kNumbered : QelMarkerRec::kNamed;
    if (!name.IsEmpty())
        name.HFSUniStr(marker.name);
    return marker;
}

TCFString PascalName(std::span<const uint8_t> bytes, size_t limit)
{
    if (bytes.empty())
        return TCFString();
    // The smallest of the three wins: a length byte of 40 with 35 bytes after it and a limit of 31
    // gives 31 bytes.
    const size_t length = std::min({size_t(bytes[0]), bytes.size() - 1, limit});
    return TCFString::WithBytes(bytes.data() + 1, int64_t(length), TCFString::DefaultEncoding(), false);
}

}  // namespace SoundChunks
