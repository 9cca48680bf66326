/*
 * Turns a big-endian chunk file into a description of where its frames lie, how they are stored
 * and which regions and markers it names. GetAIFFInfo first looks for the FORM header, then a
 * single pass over the chunks fills in the format and the sound's position, but merely sets marker
 * and peak-region bytes aside. Those are parsed after the pass, because peak regions refer to
 * markers by id and the chunks may come in any order. Bad marker or region data costs just that
 * data, while a missing format or sound chunk refuses the file.
 */
#include "audio/items/CAiffFile.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/Extended80.h"
#include "platform/Errors.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

using BigReader = platform::Reader<platform::ByteOrder::kBigEndian>;

// The array of five is four characters and the closing zero, so a literal of any other length does
// not compile; this is why "raw " carries its space.
constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

constexpr int64_t kLargestPeakData = 65536;
// Channels 2, frame count 4, sample size 2 and rate 10 bytes make 18; the compression code adds 4.
constexpr int32_t kCommonSize = 18;
constexpr int32_t kTypedCommonSize = 22;  // with the compression code
constexpr uint32_t kRegionRecordSize = 88;
constexpr uint32_t kMostRegions = 100;
constexpr size_t kMostPeakRegions = 99;
// Number 2, name length 1 and two marker ids of 2 each make 7; the other 8 bytes are stepped over
// unread.
constexpr size_t kPeakRecordSize = 15;  // without the name's characters
constexpr double kHighestRate = 10'000'000;

// The sample type of each compression code and sample size this source reads.
struct SampleFormat {
    uint32_t code;
    int16_t bits;
    CSampleType::Type type;
};
// Code 0 stands for a 'COMM' chunk too short to hold a compression code. Both code and size must
// match, so "twos" with 8 bits, for instance, is refused. The types named "Swapped" are the
// big-endian ones; "sowt", "42ni", "23ni", "23lf" and "46lf" are stored little-endian.
constexpr SampleFormat kFormats[] = {
    {0, 8, CSampleType::kSwapped8Bit},
    {0, 16, CSampleType::kSwapped16Bit},
    {0, 24, CSampleType::kSwapped24Bit},
    {0, 32, CSampleType::kSwapped32Bit},
    {Code("NONE"), 8, CSampleType::kSwapped8Bit},
    {Code("NONE"), 16, CSampleType::kSwapped16Bit},
    {Code("NONE"), 24, CSampleType::kSwapped24Bit},
    {Code("NONE"), 32, CSampleType::kSwapped32Bit},
    {Code("twos"), 16, CSampleType::kSwapped16Bit},
    {Code("sowt"), 16, CSampleType::k16Bit},
    {Code("in24"), 24, CSampleType::kSwapped24Bit},
    {Code("42ni"), 24, CSampleType::k24Bit},
    {Code("in32"), 32, CSampleType::kSwapped32Bit},
    {Code("23ni"), 32, CSampleType::k32Bit},
    {Code("fl32"), 32, CSampleType::kSwappedFloat32},
    {Code("FL32"), 32, CSampleType::kSwappedFloat32},
    {Code("23lf"), 32, CSampleType::kFloat32},
    {Code("fl64"), 64, CSampleType::kSwappedFloat64},
    {Code("46lf"), 64, CSampleType::kFloat64},
    {Code("raw "), 8, CSampleType::kSwappedUnsigned8Bit},
};

CSampleType::Type SampleTypeOf(uint32_t code, int16_t bits)
{
    for (const SampleFormat& format : kFormats)
        if (format.code == code && format.bits == bits)
            return format.type;
    return CSampleType::kNoType;
}

bool IsCDAudioName(const TCFString& name)
{
    return name.HasSuffix(TCFString(".cdda"));
}

// What the chunk walk found.
struct Chunks {
    bool haveCommon = false;
    bool haveSound = false;
    bool damaged = false;  // a chunk the walk cannot step over: the file is refused
    int64_t dataLength = 0;
    std::optional<std::vector<uint8_t>> markers;
    std::optional<std::vector<uint8_t>> peakRegions;
};

// 'COMM': the format. False when the file's format is none this source reads.
// A chunk that is refused leaves `described` as it was: a later, damaged copy of the chunk must not
// change the channels of a format read before it.
bool ReadCommon(CBigFile& file, int64_t position, int32_t size, int64_t length, QelAIFFInfo& described)
{
    QelAIFFInfo info = described;
    const int32_t count = size > 21 ? kTypedCommonSize : kCommonSize;
    if (size < kCommonSize || position + 8 + count > length)
        return false;
    std::array<uint8_t, kTypedCommonSize> fields{};
    file.Read(fields.data(), count, position + 8);
    BigReader common(fields);
    info.channels = common.S16();
    common.Skip(4);  // the frame count: the sound data's length decides
    info.bitsPerSample = common.S16();
    // The rate sits at byte 8, after the channels, frame count and sample size. Its fraction is
    // dropped, so 44100.5 becomes 44100. The range test below is written negated so that a NaN,
    // which fails every comparison, is refused too.
    const double rate = std::trunc(GetExtended80(fields.data() + 8));
    common.Skip(10);
    info.compression = count == kTypedCommonSize ? common.U32() : 0;
    // No channels would make frames of no bytes: nothing could be counted or read.
    if (info.channels < 1 || !(rate >= 1 && rate <= kHighestRate))
        return false;
    info.sampleRate = int32_t(rate);
    // Two channels of 24 bits give 2 * 24 / 8 = 6 bytes. Odd sample sizes that would not divide
    // evenly are turned away by the table lookup that follows.
    info.bytesPerFrame = int32_t(info.channels) * info.bitsPerSample / 8;
    info.framesPerPacket = 1;
    info.sampleType = SampleTypeOf(info.compression, info.bitsPerSample);
    if (info.sampleType == CSampleType::kNoType)
        return false;
    described = info;
    return true;
}

void ReadRegionChunk(CBigFile& file, int64_t position, int32_t size, int64_t length,
                     std::vector<QelRegionRec>& regions)
{
    if (size < 4 || position + 8 + size > length)
        return;
    uint8_t head[4];
    file.Read(head, 4, position + 8);
    // The count is limited before it is multiplied, so the product cannot overflow. Three regions
    // need a chunk size of exactly 3 * 88 + 4 = 268; on a mismatch the chunk is ignored and the
    // walk goes on.
    const uint32_t count = BigReader({head, 4}).U32();
    if (count < 1 || count > kMostRegions || uint32_t(size) != count * kRegionRecordSize + 4)
        return;
    std::vector<uint8_t> records(size_t(size) - 4);
    file.Read(records.data(), int32_t(records.size()), position + 12);
    SoundChunks::AppendRegions(records, count, platform::ByteOrder::kBigEndian, regions);
}

Chunks WalkChunks(CBigFile& file, int64_t length, QelAIFFInfo& info, std::vector<QelRegionRec>& regions)
{
    Chunks found;
    // The first chunk follows the 12 bytes of "FORM", size and form type. Returning early from
    // this loop keeps what was found so far, so the caller can still accept the file if both
    // needed chunks came earlier.
    for (int64_t position = 12; position + 8 < length;) {
        uint8_t header[8];
        file.Read(header, 8, position);
        BigReader fields({header, 8});
        const uint32_t id = fields.U32();
        const int32_t size = fields.S32();
        // A negative size would step back or stand still.
        if (size < 0) {
            found.damaged = true;
            return found;
        }
        if (id == Code("COMM")) {
            if (!ReadCommon(file, position, size, length, info))
                return found;
            found.haveCommon = true;
        } else if (id == Code("SSND")) {
            // The chunk, its header included, must lie within the file.
            if (size < 8 || position + 8 + size > length)
                return found;
            // The first sample lies `offset` bytes past the chunk's two fields (writers that align
            // their sound to blocks leave filler there), and within the chunk.
            uint8_t offsetField[4];
            file.Read(offsetField, 4, position + 8);
            const uint32_t offset = BigReader({offsetField, 4}).U32();
            if (offset > uint32_t(size - 8))
                return found;
            // With the chunk at 54, a size of 1008 and an offset of 100, the sound starts at 54 +
            // 16 + 100 = 170 and is 1008 - 8 - 100 = 900 bytes long. The check above keeps that
            // length from going negative.
            info.dataOffset = uint64_t(position + 16) + offset;
            found.dataLength = size - 8 - int32_t(offset);
            found.haveSound = true;
        } else if (id == Code("MARK")) {
            if (auto copy = SoundChunks::Copy(file, position, size, length))
                found.markers = std::move(copy);
        } else if (id == Code("APPL")) {
            uint8_t signature[4];
            if (size > 4 && size <= kLargestPeakData && position + 8 + size <= length) {
                file.Read(signature, 4, position + 8);
                // Application chunks with another signature are passed over. The four signature
                // bytes are not part of the stored data, which thus starts with the region count
                // that ExtractPeakRegions expects.
                if (BigReader({signature, 4}).U32() == Code("auFM")) {
                    std::vector<uint8_t> data(size_t(size) - 4);
                    file.Read(data.data(), int32_t(data.size()), position + 12);
                    found.peakRegions = std::move(data);
                }
            }
        } else if (id == Code("regn")) {
            ReadRegionChunk(file, position, size, length, regions);
        }
        // Chunks are padded to an even length that their size leaves out: a size of 5 advances 8 +
        // 5 + 1 = 14 bytes. The sum is 64-bit, so a huge size ends the loop instead of wrapping.
        position += 8 + int64_t(size) + (size & 1);
    }
    return found;
}

// The markers of a 'MARK' chunk; false when it does not parse.
bool ParseMarkers(const std::vector<uint8_t>& data, std::vector<CAiffFile::Marker>& markers)
{
    if (data.size() < 2)
        return false;
    BigReader list(data);
    const uint16_t count = list.U16();
    if (count == 0)
        return false;
    for (uint16_t n = 0; n < count; ++n) {
        if (list.Remaining() < 8)
            return false;
        // The name's length byte comes after the 2-byte id and 4-byte position. The test for 8
        // remaining bytes, the smallest possible entry, makes this index valid.
        const size_t nameLength = data[list.Position() + 6];
        // Rounds the entry up to an even size: names of 4 and of 5 characters both take 12 bytes.
        // On a failure partway, entries already read stay in the list, and the caller clears it.
        const size_t size = (7 + nameLength + 1) & ~size_t(1);
        if (size > list.Remaining())
            return false;
        BigReader entry = list.Sub(size);
        CAiffFile::Marker marker;
        marker.id = entry.S16();
        marker.position = entry.U32();
        entry.Skip(1);
        const std::span<const uint8_t> name = entry.Bytes(nameLength);
        marker.name.assign(name.begin(), name.end());
        markers.push_back(marker);
    }
    return true;
}

}  // namespace

bool CAiffFile::GetAIFFInfo(CBigFile* file, QelAIFFInfo& info, std::vector<QelRegionRec>& regions,
                            std::vector<QelMarkerRec>& markers)
{
    uint8_t head[12];
    const int64_t length = SoundChunks::Begin(*file, info, regions, markers, head);
    if (length == 0)
        return false;
    if (std::memcmp(head, "FORM", 4) != 0 ||
        (std::memcmp(head + 8, "AIFF", 4) != 0 && std::memcmp(head + 8, "AIFC", 4) != 0)) {
        if (!IsCDAudioName(file->GetName()))
            return false;
        // Without a header the whole file is taken as sound: big-endian 16-bit stereo at 44100
        // frames a second, 2 * 2 = 4 bytes a frame.
        info.compression = Code("twos");
        info.sampleType = CSampleType::kSwapped16Bit;
        info.channels = 2;
        info.bitsPerSample = 16;
        info.sampleRate = 44100;
        info.bytesPerFrame = 4;
        info.framesPerPacket = 1;
        info.frameCount = SoundChunks::FrameCount(length, 4);
        return true;
    }

    const Chunks found = WalkChunks(*file, length, info, regions);
    if (found.damaged || !found.haveCommon || !found.haveSound)
        return false;
    info.frameCount = SoundChunks::FrameCount(found.dataLength, info.bytesPerFrame);

    std::vector<Marker> fileMarkers;
    // Peak regions need markers that parsed. When both are present, ExtractPeakRegions empties the
    // region list first, so regions from a 'regn' chunk do not survive beside them, even if the
    // peak data turns out bad.
    if (found.markers && !ParseMarkers(*found.markers, fileMarkers))
        fileMarkers.clear();
    else if (found.markers && found.peakRegions)
        SoundChunks::TakeMarkedRegions(
            ExtractPeakRegions(reinterpret_cast<const char*>(found.peakRegions->data()),
                               long(found.peakRegions->size()), fileMarkers, regions),
            regions, info.frameCount);
    SoundChunks::DropRegionsBeyond(regions, uint32_t(info.frameCount));
    // Markers that bound a peak region have been removed by now, so they are not listed a second
    // time as plain markers.
    for (const Marker& marker : fileMarkers)
        SoundChunks::AppendMarker(markers, marker.position, marker.id, marker.name, info.frameCount);
    return true;
}

bool CAiffFile::ExtractPeakRegions(const char* data, long length, std::vector<Marker>& markers,
                                   std::vector<QelRegionRec>& regions)
{
    regions.clear();
    if (length < 2)
        return false;
    BigReader records({reinterpret_cast<const uint8_t*>(data), size_t(length)});
    const uint16_t count = records.U16();
    if (count < 1 || count > kMostPeakRegions)
        return false;
    // Keeps index 0 for the whole file, so the first record becomes region 1.
    regions.push_back(QelRegionRec());
    std::vector<std::pair<int16_t, int16_t>> bounds;
    for (uint16_t n = 0; n < count; ++n) {
        // char may be signed, so the mask keeps a length of 200 from turning negative. Fewer than
        // 15 bytes left gives 0 here and fails the next test.
        const size_t nameLength =
            records.Remaining() >= kPeakRecordSize ? data[records.Position() + 2] & 0xFF : 0;
        if (records.Remaining() < kPeakRecordSize || records.Remaining() < kPeakRecordSize + nameLength) {
            regions.clear();
            return false;
        }
        BigReader record = records.Sub(kPeakRecordSize + nameLength);
        QelRegionRec region;
        region.number = record.S16();
        const TCFString name = SoundChunks::PascalName(record.Bytes(1 + nameLength));
        const int16_t startID = record.S16();
        const int16_t endID = record.S16();
        const int start = LookupMarker(markers, startID);
        const int end = LookupMarker(markers, endID);
        // A region that ends before it starts would be an item of negative length.
        if (start < 0 || end < 0 || markers[size_t(end)].position < markers[size_t(start)].position) {
            regions.clear();
            return false;
        }
        region.start = markers[size_t(start)].position;
        region.end = markers[size_t(end)].position;
        name.HFSUniStr(region.name);
        regions.push_back(region);
        // Removal waits until all records are read: neighbouring regions may share a marker, and a
        // failure must leave the marker list untouched.
        bounds.emplace_back(startID, endID);
    }
    // Each id is looked up afresh because erasing shifts the indexes. A marker shared by two
    // regions is already gone the second time, and the -1 skips it.
    for (const auto& [startID, endID] : bounds)
        for (const int16_t id : {startID, endID})
            if (const int at = LookupMarker(markers, id); at >= 0)
                markers.erase(markers.begin() + at);
    return true;
}

int CAiffFile::LookupMarker(const std::vector<Marker>& markers, int16_t id)
{
    for (size_t n = 0; n < markers.size(); ++n)
        if (markers[n].id == id)
            return int(n);
    return -1;
}

bool CAiffFile::HasAiffSuffix(const TCFString& name)
{
    return name.HasAnySuffix({".aif", ".aiff", ".aifc", ".cdda"});
}

// Describe is called here and not in the protected constructor, so a CAiffRegion, which goes
// through that one, is described once, with its own kind and index.
CAiffFile::CAiffFile(const TFSSpec& file) : CAiffFile({kAiffFileType, kAiffFileKind, false}, file, 0)
{
    Describe(false);
}

CAiffRegion::CAiffRegion(const TFSSpec& file, int32_t regionIndex)
    : CAiffFile({kAiffRegionType, kAiffRegionKind, true}, file, regionIndex)
{
    Describe(false);
}
