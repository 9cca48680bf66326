/*
 * Turns a Sound Designer II file's resources into the layout its samples are read by, for the
 * whole data fork or for one region of it. Both ReadLayout methods start from CoreLayout, which
 * checks the format and counts the frames, and then add the markers; the region's one also
 * replaces offset, start and count with its own. Offsets are in bytes, while regions and markers
 * count frames, so the frame size links the two.
 */
#include "audio/items/CSd2FileItem.h"

#include "audio/files/CSD2File.h"
#include "audio/items/USoundItem.h"
#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "platform/Errors.h"

#include <limits>

namespace {

// The format of the file's resources as a layout of the whole data fork.
SoundFileLayout CoreLayout(const TFSSpec& file, int64_t dataLength)
{
    const CSD2File::CoreFormat format = CSD2File::ReadCoreResources(file);
    SoundFileLayout layout;
    layout.sampleType = CSd2FileItem::SampleTypeForSize(format.sampleSize);
    // The rate test is negated so that NaN fails it too. A channel count below 1 must stop here,
    // because the frame size below is a divisor.
    if (format.channels < 1 || !(format.sampleRate >= 1 && format.sampleRate <= 10'000'000))
        LException::Throw(kErrBadFileFormat);
    layout.channels = format.channels;
    layout.sampleRate = int(format.sampleRate);
    const int64_t frameSize = int64_t(layout.sampleType.GetSize()) * layout.channels;
    // A partial frame at the end is dropped: 1003 bytes of 16-bit stereo make 250 frames. The
    // limit is applied in 64 bits, before the cast could overflow.
    layout.frameCount =
        int32_t(std::min<int64_t>(dataLength / frameSize, std::numeric_limits<int32_t>::max()));
    return layout;
}

}  // namespace

CSampleType CSd2FileItem::SampleTypeForSize(int32_t sampleSize)
{
    switch (sampleSize) {
    case 1: return CSampleType::kSwapped8Bit;
    case 2: return CSampleType::kSwapped16Bit;
    case 3: return CSampleType::kSwapped24Bit;
    case 4: return CSampleType::kSwapped32Bit;
    default: LException::Throw(kErrBadFileFormat);
    }
}

std::vector<QelMarkerRec> CSd2FileItem::MarkersWithin(const TFSSpec& file, uint32_t start, uint32_t end)
{
    std::vector<QelMarkerRec> markers;
    for (const CSD2File::MarkerEntry& entry : CSD2File::ReadMarkerList(file))
        if ((entry.kind == QelMarkerRec::kNumbered || entry.kind == QelMarkerRec::kNamed) &&
            start <= entry.position && entry.position < end) {
            QelMarkerRec marker;
            // The test above guarantees position >= start, so this unsigned subtraction cannot
            // wrap. For a region 1000 to 2000, a marker at 1500 becomes 500, and one at 2000 is
            // left out.
            marker.position = entry.position - start;
            marker.kind = int16_t(entry.kind);
            marker.id = entry.id;
            entry.name.HFSUniStr(marker.name);
            markers.push_back(marker);
        }
    return markers;
}

CSd2FileItem::CSd2FileItem(const TFSSpec& file)
    : CSd2FileItem({kSd2FileItemType, kSd2FileKind, false}, file, 0)
{
    Describe(false);
}

SoundFileLayout CSd2FileItem::ReadLayout(bool)
{
    const TFSSpec file = File().GetFSSpec();
    SoundFileLayout layout = CoreLayout(file, File().GetLength());
    layout.markers = MarkersWithin(file, 0, uint32_t(std::numeric_limits<int32_t>::max()));
    return layout;
}

CSd2Region::CSd2Region(const TFSSpec& file, int32_t regionID)
    : CSd2FileItem({kSd2RegionType, kSd2RegionKind, true}, file, regionID)
{
    // Describe is called here and not in the protected base constructor: during that one a virtual
    // call would still reach CSd2FileItem's ReadLayout, not the region's.
    Describe(false);
}

SoundFileLayout CSd2Region::ReadLayout(bool update)
{
    const TFSSpec file = File().GetFSSpec();
    const int64_t dataLength = File().GetLength();
    SoundFileLayout layout = CoreLayout(file, dataLength);
    const std::optional<CSD2File::RegionEntry> region = CSD2File::FindRegion(file, GetRegionIndex());
    // On an update a missing region is only an error code for the caller; on the first read the
    // user gets a message that names the file.
    if (!region && update)
        LException::Throw(kErrRegionGone);
    if (!region)
        ReportTAErrAndThrow(kSoundFileMessages, kStrNoSuchSd2Region, GetFileName());
    const int64_t frameSize = int64_t(layout.sampleType.GetSize()) * layout.channels;
    // A region beyond the samples would fail only when its last frames are read.
    if (region->end > uint32_t(std::numeric_limits<int32_t>::max()) ||
        int64_t(region->end) * frameSize > dataLength)
        LException::Throw(kErrBadFileFormat);
    // On the first read a title the item already has goes before the region's own name; an update
    // takes the name from the file.
    layout.regionName = !update && !Title().IsEmpty() ? Title() : region->name;
    // With 16-bit stereo, a region from 1000 to 3000 starts at byte 4000 and has 2000 frames.
    layout.dataOffset = int64_t(region->start) * frameSize;
    layout.frameCount = int32_t(region->end - region->start);
    layout.startFrame = int32_t(region->start);
    layout.markers = MarkersWithin(file, region->start, region->end);
    return layout;
}
