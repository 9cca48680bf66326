/*
 * Reads Sound Designer II files, whose samples fill the data fork while format, regions and
 * markers are held as resources. A ResourceFork object opens the resource fork and makes it
 * current, and the resource lookups here work only while one is alive. ParseSound turns the three
 * format texts, and for a region its entry in the region list, into the native mode, data start
 * and frame count that the base class reads with. It keeps the marker list as raw bytes, which
 * GetMarkers decodes on each call. The static functions open the fork for themselves and need no
 * parsed reader.
 */
#include "audio/files/CSD2File.h"

#include "audio/files/CAIFFFile.h"
#include "audio/files/SoundFileKinds.h"
#include "core/LException.h"
#include "core/Log.h"
#include "core/types/CBigFile.h"
#include "core/types/CResFile.h"
#include "platform/ByteStream.h"
#include "platform/Errors.h"
#include "platform/Files.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// ParseSound and IsValidSD2File both refuse a shorter data fork: 4095 bytes fail, 4096 pass.
// Sharing the constant keeps the test and the parser in agreement.
constexpr int64_t kSmallestData = 4096;
constexpr size_t kSmallestResources = 256;
constexpr uint32_t kFramesInLastSecond = 44100;

constexpr platform::ResType kString = platform::MakeResType("STR ");
constexpr platform::ResType kRegions = platform::MakeResType("ddRL");
constexpr platform::ResType kMarkerList = platform::MakeResType("sdML");

using BigReader = platform::Reader<platform::ByteOrder::kBigEndian>;

// A 'STR ' resource's text: a length byte, then the characters.
std::optional<std::string> PascalText(int16_t id)
{
    const std::optional<std::vector<uint8_t>> bytes = UResFiles::Get1Resource(kString, id);
    if (!bytes || bytes->empty())
        return std::nullopt;
    // The length byte is not trusted beyond the resource: a 3-byte resource whose length byte says
    // 10 gives 2 characters.
    const size_t length = std::min<size_t>((*bytes)[0], bytes->size() - 1);
    return std::string(bytes->begin() + 1, bytes->begin() + 1 + int64_t(length));
}

// The resource fork is big enough, and open as the current resource file while this lives.
class ResourceFork {
public:
    explicit ResourceFork(const TFSSpec& file)
    {
        const std::string path = file.GetPOSIXPath();
        uint64_t fork = 0;
        if (platform::GetResourceForkLength(path, fork) != kNoErr || fork < kSmallestResources)
            LException::Throw(kErrBadFileFormat);
        fRefNum = UResFiles::Open(path, kFileReadPermission);
        fCurrent.emplace(fRefNum);
    }
    // The current-file setting is undone before the file is closed, so fCurrent never refers to a
    // closed reference number.
    ~ResourceFork()
    {
        fCurrent.reset();
        UResFiles::Close(fRefNum);
    }
    // A copy would close the same reference number a second time.
    ResourceFork(const ResourceFork&) = delete;
    ResourceFork& operator=(const ResourceFork&) = delete;

private:
    int16_t fRefNum = 0;
    std::optional<StCurResFile> fCurrent;
};

// The entry of the region list with that id. A list that is damaged, or whose entry ends before it starts,
// is refused rather than read as noise.
std::optional<CSD2File::RegionEntry> RegionIn(const std::vector<uint8_t>& regions, int32_t id)
{
    try {
        BigReader list(regions);
        if (list.U16() != 1)
            LException::Throw(kErrBadFileFormat);
        const uint32_t first = list.U32();
        const uint32_t entrySize = list.U32();
        // The name's length byte is at offset 30, so an entry needs at least 31 bytes. Checking
        // `first` here also keeps the unsigned subtraction below from wrapping.
        if (entrySize < 31 || first > regions.size())
            LException::Throw(kErrBadFileFormat);
        // Up to six bytes after the last entry are left out of the count. With 100 bytes, a first
        // entry at 20 and entries of 37, (100 - 20 - 6) / 37 gives 2 entries, at 20 and 57.
        const size_t count =
            (regions.size() - first - std::min<size_t>(6, regions.size() - first)) / entrySize;
        for (size_t n = 0; n < count; ++n) {
            // Every field, the name included, within the entry and the resource.
            BigReader entry(std::span<const uint8_t>(regions).subspan(first + n * entrySize, entrySize));
            entry.Skip(6);
            CSD2File::RegionEntry region;
            region.id = int32_t(entry.U32());
            region.start = entry.U32();
            region.end = entry.U32();
            if (region.id != id)
                continue;
            entry.Seek(30);
            const uint8_t length = entry.U8();
            // A name said to run past its entry is clipped at the entry's end, so it cannot take
            // in bytes of the next one.
            const std::span<const uint8_t> name = entry.Bytes(std::min<size_t>(length, entry.Remaining()));
            region.name =
                TCFString::WithBytes(name.data(), int64_t(name.size()), kCFStringEncodingMacRoman, false);
            // Checked for the matching entry only, so a reversed region elsewhere in the list does
            // no harm to this one. A region with equal start and end passes as empty. If an id
            // occurs twice, the first entry wins.
            if (region.end < region.start)
                LException::Throw(kErrBadFileFormat);
            return region;
        }
    } catch (const LException&) {
        // Reading past the end of the list or of an entry also arrives here, so callers see one
        // error code for any damage.
        LException::Throw(kErrBadFileFormat);
    }
    return std::nullopt;
}

}  // namespace

CSD2File::~CSD2File() = default;

CSD2File::CoreFormat CSD2File::ReadCoreResources(const TFSSpec& file)
{
    const ResourceFork fork(file);
    const std::optional<std::string> sampleBytes = PascalText(1000);
    const std::optional<std::string> rateText = PascalText(1001);
    const std::optional<std::string> channelText = PascalText(1002);
    if (!sampleBytes || !rateText || !channelText)
        LException::Throw(kErrBadFileFormat);
    CoreFormat format;
    // Text without a leading number gives 0 and a large one is held to 32767, so the cast cannot
    // wrap. Zero is not refused here: callers must check the values, as ParseSound does with its
    // own.
    format.sampleSize = int16_t(std::clamp<long>(std::strtol(sampleBytes->c_str(), nullptr, 10), 0, 0x7FFF));
    format.sampleRate = std::strtod(rateText->c_str(), nullptr);
    format.channels = int16_t(std::clamp<long>(std::strtol(channelText->c_str(), nullptr, 10), 0, 0x7FFF));
    return format;
}

std::optional<CSD2File::RegionEntry> CSD2File::FindRegion(const TFSSpec& file, int32_t id)
{
    const ResourceFork fork(file);
    const std::optional<std::vector<uint8_t>> regions = UResFiles::Get1Resource(kRegions, 1000);
    // No region list means no such region here, whereas ParseSound fails if it was asked for a
    // region and finds no list.
    if (!regions)
        return std::nullopt;
    return RegionIn(*regions, id);
}

std::vector<CSD2File::MarkerEntry> CSD2File::ReadMarkerList(const TFSSpec& file)
{
    std::vector<MarkerEntry> markers;
    // Opening the fork is inside the try as well, so a file with a missing or too small resource
    // fork gives an empty list instead of an error.
    try {
        const ResourceFork fork(file);
        const std::optional<std::vector<uint8_t>> bytes = UResFiles::Get1Resource(kMarkerList, 1000);
        if (!bytes)
            return markers;
        BigReader list(*bytes);
        list.Seek(6);
        const uint16_t count = list.U16();
        for (uint16_t n = 0; n < count; ++n) {
            MarkerEntry marker;
            marker.kind = list.U16();
            marker.id = list.S16();
            marker.position = list.U32();
            list.Skip(8);
            const uint32_t length = list.U32();
            const std::span<const uint8_t> name = list.Bytes(length);
            marker.name =
                TCFString::WithBytes(name.data(), int64_t(name.size()), kCFStringEncodingMacRoman, false);
            markers.push_back(marker);
        }
    } catch (const LException&) {
        // A list cut short ends with the markers read before the cut.
    }
    return markers;
}

void CSD2File::ParseSound()
{
    fRegionName = TCFString();
    fMarkers.clear();
    fHasMarkers = false;
    fDataStart = 0;
    fCompression = uint32_t(platform::FourCharCode("twos"));
    const int64_t dataLength = File()->GetLength();
    if (dataLength < kSmallestData)
        LException::Throw(kErrBadFileFormat);
    // Stays open to the end of the method, since the region and marker lists are fetched from it
    // too.
    const ResourceFork fork(GetFSSpec());
    const std::optional<std::string> sampleBytes = PascalText(1000);
    const std::optional<std::string> rateText = PascalText(1001);
    const std::optional<std::string> channelText = PascalText(1002);
    if (!sampleBytes || !rateText || !channelText)
        LException::Throw(kErrBadFileFormat);
    const long bytesPerSample = std::strtol(sampleBytes->c_str(), nullptr, 10);
    const double rate = std::strtod(rateText->c_str(), nullptr);
    const long channels = std::strtol(channelText->c_str(), nullptr, 10);
    uint32_t compression = 0;
    const int32_t bits = int32_t(bytesPerSample * 8);
    // The rate test is written as a negated range so that a NaN, which strtod can return, is
    // refused too. The bounds on size and channels come before the frame size is used as a
    // divisor.
    if (bytesPerSample < 1 || bytesPerSample > 4 || channels < 1 || channels > 64 ||
        !(rate >= 1 && rate <= 1e6) || CompressionFlags(compression, bits) < 0)
        LException::Throw(kErrBadFileFormat);
    AudioStreamBasicDescription mode = CreateSoundMode(int32_t(rate), int32_t(channels), bits, 14);
    // CreateSoundMode takes a whole rate; this puts the fraction back, so "44099.5" is not left at
    // 44099.
    mode.mSampleRate = rate;
    // A partial frame at the end is dropped: 10,003 bytes at 4 a frame make 2500 frames.
    int64_t frames = dataLength / mode.mBytesPerFrame;
    if (fRegionId != 0) {
        const std::optional<std::vector<uint8_t>> regions = UResFiles::Get1Resource(kRegions, 1000);
        if (!regions)
            LException::Throw(kErrBadFileFormat);
        const std::optional<RegionEntry> region = RegionIn(*regions, fRegionId);
        if (!region)
            LException::Throw(kErrBadFileFormat);
        fRegionName = region->name;
        // For 16-bit stereo, a region from 1000 to 5000 has 4000 frames and starts at byte 4000.
        // The 64-bit product matters for late regions: frame 1,073,741,824 at 4 bytes is already
        // past 32 bits.
        frames = int64_t(region->end) - region->start;
        fDataStart = int64_t(mode.mBytesPerFrame) * region->start;
    }
    // Markers are optional, and the list is not examined here, so a damaged one does not stop the
    // sound from opening.
    if (std::optional<std::vector<uint8_t>> markers = UResFiles::Get1Resource(kMarkerList, 1000)) {
        fMarkers = std::move(*markers);
        fHasMarkers = true;
    }
    fCompression = compression;
    fDataSize = frames * mode.mBytesPerFrame;
    SetNativeMode(mode, frames);
}

int16_t CSD2File::GetMarkers(int16_t kinds, int16_t maxCount, uint32_t* positions) const
{
    if (!fHasMarkers || kinds == 0)
        return 0;
    const uint32_t bytesPerFrame = GetNativeMode().mBytesPerFrame;
    const int64_t start = fDataStart / bytesPerFrame;
    // Positions in the list count from the start of the file, so both bounds do too. For a region
    // from 1000 to 101000 the limit is 56900: a marker at 1000 is left out, one at 1001 is
    // returned as 1. A sound of 44,100 frames or fewer has no markers to give.
    const int64_t limit = start + GetNativeFrameCount() - kFramesInLastSecond;
    std::vector<uint32_t> kept;
    try {
        BigReader list(fMarkers);
        list.Seek(6);
        const uint16_t count = list.U16();
        // Counting stops at maxCount in stored order, before the sort, so the result is the first
        // matches in the list and not necessarily the earliest in time.
        for (uint16_t n = 0; n < count && int16_t(kept.size()) < maxCount; ++n) {
            // A reader of its own for each marker makes offsets relative to that marker, while
            // `list` steps over the 20 fixed bytes and the name: 25 bytes for a name of 5.
            BigReader marker(list.Data().subspan(list.Position()));
            const uint16_t kind = marker.U16();
            marker.Skip(2);
            const uint32_t position = marker.U32();
            marker.Seek(16);
            const uint32_t length = marker.U32();
            list.Skip(20 + size_t(length));
            // `kinds` is a bit mask: 1 asks for markers of kind 1, 2 for kind 2, and 3 for both.
            // Other kinds are passed over.
            const bool wanted = (kind == 1 && (kinds & 1)) || (kind == 2 && (kinds & 2));
            if (wanted && start < int64_t(position) && int64_t(position) < limit)
                kept.push_back(uint32_t(position - start));
        }
    } catch (const LException&) {
        // A list cut short ends with the markers read before the cut.
    }
    // A null `positions` asks for the count alone, still capped at maxCount. Otherwise the array
    // needs room for as many entries as are returned.
    if (positions) {
        std::sort(kept.begin(), kept.end());
        std::copy(kept.begin(), kept.end(), positions);
    }
    return int16_t(kept.size());
}

void CSD2File::GetDescription(TCFString& name, TCFString& kind) const
{
    name = GetName().RemoveSuffix();
    kind = TCFString(soundkinds::kList, soundkinds::kSoundDesigner);
}

// The region's name stands in for the file's, which goes into the kind text instead. fRegionName
// is filled by ParseSound and is empty before it.
void CSD2Region::GetDescription(TCFString& name, TCFString& kind) const
{
    name = fRegionName;
    kind = TCFString(soundkinds::kList, soundkinds::kSoundDesignerRegion).PlugParams(GetName());
}

bool CSD2File::IsValidSD2File(const TFSSpec& file, tSoundInfo& info, int64_t& dataSize, uint32_t& compression)
{
    info = {};
    dataSize = 0;
    compression = 0;
    try {
        {
            CBigFile probe(file, true);
            probe.Open(kFileReadPermission);
            if (probe.GetLength() < kSmallestData)
                return false;
        }
        const ResourceFork fork(file);
        // The texts need only be present at this point; their values are not looked at until a
        // file has passed these cheaper checks.
        if (!PascalText(1000) || !PascalText(1001) || !PascalText(1002))
            return false;
    } catch (...) {
        if (HandlingReadError())
            throw;  // the file may well be of this kind: it cannot be read
        LogCaughtUnlessNotOfTheKind();
        return false;
    }
    return ProbeForCDAudio<CSD2File>(file, info, dataSize, compression);
}
