/*
 * Parses a RIFF WAVE file into the place and format of its frames, its regions and its markers.
 * GetWaveInfo checks the header and walks the chunks once, keeping copies of the cue and
 * associated-data chunks. It interprets these only after the walk, because the list refers to cue
 * points by identifier and the chunks may come in either order. Cue points of purpose 'rgn '
 * become regions, the others markers. The file and region classes hand this function to their base
 * and then call Describe.
 */
#include "audio/items/CWaveFile.h"

#include "core/LException.h"
#include "core/types/CBigFile.h"
#include "core/types/UFSSpec.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

using LittleReader = platform::Reader<platform::ByteOrder::kLittleEndian>;

// Takes a literal of exactly four characters, the fifth element being the terminating null; any
// other length does not compile.
constexpr uint32_t Code(const char (&code)[5])
{
    return uint32_t(platform::FourCharCode(code));
}

// A four-character code as it stands in the file.
uint32_t CodeAt(std::span<const uint8_t> bytes)
{
    return platform::Reader<platform::ByteOrder::kBigEndian>(bytes.first(4)).U32();
}

constexpr int32_t kFormatSize = 16;
constexpr uint16_t kFormatPCM = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint32_t kRegionRecordSize = 88;
constexpr uint32_t kMostRegions = 100;
constexpr size_t kCuePointSize = 24;
constexpr size_t kLongestLabel = 31;
constexpr int32_t kHighestRate = 10'000'000;

struct SampleFormat {
    uint16_t tag;
    int16_t bits;
    uint32_t code;
    CSampleType::Type type;
};
// Tag and bit depth together are the key: 32 bits occurs both as PCM and as float. ReadFormat
// refuses a pair that is not listed.
constexpr SampleFormat kFormats[] = {
    {kFormatPCM, 8, Code("raw "), CSampleType::kUnsigned8Bit},
    {kFormatPCM, 16, Code("sowt"), CSampleType::k16Bit},
    {kFormatPCM, 24, Code("42ni"), CSampleType::k24Bit},
    {kFormatPCM, 32, Code("23ni"), CSampleType::k32Bit},
    {kFormatFloat, 32, Code("23lf"), CSampleType::kFloat32},
    {kFormatFloat, 64, Code("46lf"), CSampleType::kFloat64},
};

struct Chunks {
    bool haveFormat = false;
    bool haveData = false;
    bool damaged = false;
    int64_t dataLength = 0;
    std::optional<std::vector<uint8_t>> cues;
    std::optional<std::vector<uint8_t>> associated;  // the last 'adtl' list
};

// 'fmt ': false for a format this source does not read, which leaves `taken` as it was: the format of
// an earlier chunk must not be mixed with the fields of one that is refused.
bool ReadFormat(CBigFile& file, int64_t position, uint32_t size, int64_t length, QelWaveInfo& taken)
{
    if (size < uint32_t(kFormatSize) || position + 8 + kFormatSize > length)
        return false;
    uint8_t bytes[kFormatSize];
    file.Read(bytes, kFormatSize, position + 8);
    // Starting from `taken` keeps what this chunk does not tell, such as the dataOffset when
    // 'data' came first.
    QelWaveInfo info = taken;
    LittleReader format({bytes, sizeof bytes});
    const uint16_t tag = format.U16();
    info.channels = format.S16();
    info.sampleRate = format.S32();
    // Passes over the stored byte rate (4 bytes) and block alignment (2 bytes); the frame size is
    // worked out from channels and bits instead.
    format.Skip(6);
    info.bitsPerSample = format.S16();
    info.frameCount = 0;
    info.framesPerPacket = 1;
    // No channels would make frames of no bytes: nothing could be counted or read.
    if (info.channels < 1 || info.sampleRate < 1 || info.sampleRate > kHighestRate)
        return false;
    // Stereo at 24 bits gives 2 * 24 / 8 = 6 bytes. A depth that does not divide evenly is refused
    // by the table below.
    info.bytesPerFrame = int32_t(info.channels) * info.bitsPerSample / 8;
    for (const SampleFormat& known : kFormats)
        if (known.tag == tag && known.bits == info.bitsPerSample) {
            info.compression = known.code;
            info.sampleType = known.type;
            taken = info;
            return true;
        }
    return false;
}

void ReadRegionChunk(CBigFile& file, int64_t position, uint32_t size, int64_t length,
                     std::vector<QelRegionRec>& regions)
{
    if (size < 4 || position + 8 + int64_t(size) > length)
        return;
    uint8_t head[4];
    file.Read(head, 4, position + 8);
    const uint32_t count = LittleReader({head, 4}).U32();
    // The count is capped before it is multiplied, so the product cannot overflow. Two regions
    // need a size of exactly 2 * 88 + 4 = 180.
    if (count < 1 || count > kMostRegions || size != count * kRegionRecordSize + 4)
        return;
    std::vector<uint8_t> records(size_t(size) - 4);
    file.Read(records.data(), int32_t(records.size()), position + 12);
    SoundChunks::AppendRegions(records, count, platform::ByteOrder::kLittleEndian, regions);
}

Chunks WalkChunks(CBigFile& file, int64_t length, QelWaveInfo& info, std::vector<QelRegionRec>& regions)
{
    Chunks found;
    // The first chunk follows the 12-byte RIFF header. A chunk header that ends exactly at the end
    // of the file is not read, as no data can follow it.
    for (int64_t position = 12; position + 8 < length;) {
        uint8_t header[8];
        file.Read(header, 8, position);
        const uint32_t id = CodeAt({header, 4});
        const uint32_t size = LittleReader({header + 4, 4}).U32();
        if (id == Code("fmt ")) {
            if (!ReadFormat(file, position, size, length, info)) {
                // Only a refused first format makes the file unusable; a refused later one ends
                // the walk and keeps what was found before it.
                found.damaged = !found.haveFormat;
                return found;
            }
            found.haveFormat = true;
        } else if (id == Code("data")) {
            // A 'data' chunk said to run past the file ends the walk unrecorded; without an
            // earlier one GetWaveInfo then returns false.
            if (position + 8 + int64_t(size) > length)
                return found;
            info.dataOffset = uint64_t(position + 8);
            found.dataLength = size;
            found.haveData = true;
        } else if (id == Code("cue ")) {
            if (auto copy = SoundChunks::Copy(file, position, size, length))
                found.cues = std::move(copy);
        } else if (id == Code("LIST")) {
            // Only the associated-data list tells of cue points: an information list after it must
            // not take its regions away.
            auto copy = SoundChunks::Copy(file, position, size, length);
            if (copy && copy->size() >= 4 && CodeAt(*copy) == Code("adtl"))
                found.associated = std::move(copy);
        } else if (id == Code("regn")) {
            ReadRegionChunk(file, position, size, length, regions);
        }
        // Chunks are padded to even length: one of 5 bytes at 12 puts the next at 12 + 8 + 5 + 1 =
        // 26. The 64-bit sum keeps a huge size from wrapping back to an earlier position.
        position += 8 + int64_t(size) + (size & 1);
    }
    return found;
}

// The cue points that mark frames of the 'data' chunk; false when the chunk does not parse.
bool ParseCuePoints(const std::vector<uint8_t>& data, std::vector<CWaveFile::WaveMarker>& cues)
{
    if (data.size() <= 3)
        return false;
    LittleReader list(data);
    const uint32_t count = list.U32();
    if (count == 0)
        return false;
    for (uint32_t n = 0; n < count; ++n) {
        // The count comes from the file, so each record is checked against the bytes left; too
        // large a count ends in false.
        if (list.Remaining() < kCuePointSize)
            return false;
        LittleReader point = list.Sub(kCuePointSize);
        CWaveFile::WaveMarker cue;
        cue.identifier = point.U32();
        cue.position = point.U32();
        if (CodeAt(point.Bytes(4)) == Code("data"))
            cues.push_back(cue);
    }
    return true;
}

// Labels and lengths from the associated-data list; cue points of purpose 'rgn ' become regions after
// region 0, which is left for the whole file. False when a sub-chunk runs past the list.
bool ParseAssociatedData(const std::vector<uint8_t>& list, std::vector<CWaveFile::WaveMarker>& cues,
                         std::vector<QelRegionRec>& regions)
{
    // Discards the regions a 'regn' chunk gave during the walk.
    regions.assign(1, QelRegionRec());
    for (size_t at = 4; at + 8 <= list.size();) {
        LittleReader header({list.data() + at, 8});
        const uint32_t id = CodeAt(header.Bytes(4));
        const uint32_t size = header.U32();
        // Compared by subtraction so that a huge size cannot overflow; the loop condition keeps
        // the difference from going below zero.
        if (size > list.size() - at - 8)
            return false;
        const std::span<const uint8_t> data(list.data() + at + 8, size);
        if (data.size() >= 4) {
            const int found = CWaveFile::LookupWaveMarker(cues, LittleReader(data).U32());
            // Needs 12 bytes: the cue identifier, the length and the purpose, 4 each.
            if (found >= 0 && id == Code("ltxt") && data.size() >= 12) {
                LittleReader text(data.subspan(4));
                cues[size_t(found)].length = text.U32();
                cues[size_t(found)].purpose = CodeAt(text.Bytes(4));
            } else if (found >= 0 && id == Code("labl")) {
                const std::span<const uint8_t> label = data.subspan(4);
                // The label ends at its first null, at the end of the sub-chunk or after 31 bytes,
                // whichever comes first.
                const auto end = std::find(label.begin(), label.end(), uint8_t(0));
                cues[size_t(found)].label.assign(
                    label.begin(), label.begin() + std::min<ptrdiff_t>(end - label.begin(), kLongestLabel));
            }
        }
        at += 8 + size_t(size) + (size & 1);
    }
    // Regions are made only when the whole list has been read, since a cue point's label and its
    // length come in separate sub-chunks, in either order.
    for (const CWaveFile::WaveMarker& cue : cues)
        if (cue.purpose == Code("rgn ")) {
            QelRegionRec region;
            region.number = 1;
            region.start = cue.position;
            // A region past the last frame empties the list; one that wraps around must as well.
            const uint64_t end = uint64_t(cue.position) + cue.length;
            // Position 4294967000 with length 1000 would wrap to 704, which looks like a valid
            // frame; it is held at 4294967295 instead.
            region.end = uint32_t(std::min<uint64_t>(end, std::numeric_limits<uint32_t>::max()));
            TCFString(cue.label, TCFString::DefaultEncoding()).HFSUniStr(region.name);
            regions.push_back(region);
        }
    // Keeps region cue points from being added as markers too. After an early false they stay in
    // `cues` and do become markers.
    std::erase_if(cues, [](const CWaveFile::WaveMarker& cue) { return cue.purpose == Code("rgn "); });
    return true;
}

}  // namespace

// When the result is false, `info` and `regions` may already hold part of what the walk found.
bool CWaveFile::GetWaveInfo(CBigFile* file, QelWaveInfo& info, std::vector<QelRegionRec>& regions,
                            std::vector<QelMarkerRec>& markers)
{
    uint8_t head[12];
    const int64_t length = SoundChunks::Begin(*file, info, regions, markers, head);
    if (length == 0)
        return false;
    if (std::memcmp(head, "RIFF", 4) != 0 || std::memcmp(head + 8, "WAVE", 4) != 0)
        LException::Throw(kErrNotRiffWave);

    const Chunks found = WalkChunks(*file, length, info, regions);
    if (found.damaged || !found.haveFormat || !found.haveData)
        return false;
    // Waits for the end of the walk because 'fmt ' may follow 'data', and the count needs both.
    info.frameCount = SoundChunks::FrameCount(found.dataLength, info.bytesPerFrame);

    std::vector<WaveMarker> cues;
    // A failed parse may have collected some points already; they are dropped, and the
    // associated-data list is not consulted.
    if (found.cues && !ParseCuePoints(*found.cues, cues))
        cues.clear();
    else if (found.cues && found.associated)
        SoundChunks::TakeMarkedRegions(ParseAssociatedData(*found.associated, cues, regions), regions,
                                       info.frameCount);
    // Stands after both sources of regions, the 'regn' chunk and the cue points, so that either is
    // checked.
    SoundChunks::DropRegionsBeyond(regions, uint32_t(info.frameCount));
    for (const WaveMarker& cue : cues)
        SoundChunks::AppendMarker(markers, cue.position, int16_t(cue.identifier & 0xFFFF), cue.label,
                                  info.frameCount);

    // A program that writes its 32-bit samples big-endian marks its files with its creator code.
    FInfo finder;
    // Tests the sample type rather than the bit depth, so 32-bit float files are left alone.
    if (info.sampleType == CSampleType::k32Bit &&
        UFSSpec::GetFinderInfo(file->GetFSSpec(), finder) == kNoErr && finder.fdCreator == Code("auFM")) {
        info.compression = Code("in32");
        info.sampleType = CSampleType::kSwapped32Bit;
    }
    return true;
}

// Where identifiers repeat, only the first cue point receives labels, lengths and purposes; the
// later ones stay unlabelled markers.
int CWaveFile::LookupWaveMarker(const std::vector<WaveMarker>& markers, uint32_t identifier)
{
    for (size_t n = 0; n < markers.size(); ++n)
        if (markers[n].identifier == identifier)
            return int(n);
    return -1;
}

bool CWaveFile::HasWaveSuffix(const TCFString& name)
{
    return name.HasSuffix(TCFString(".wav"));
}

CWaveFile::CWaveFile(const TFSSpec& file) : CWaveFile({kWaveFileType, kWaveFileKind, false}, file, 0)
{
    Describe(false);
}

// The protected constructor does not describe the file, so it is described once, with the region's
// kind and index already set.
CWaveRegion::CWaveRegion(const TFSSpec& file, int32_t regionIndex)
    : CWaveFile({kWaveRegionType, kWaveRegionKind, true}, file, regionIndex)
{
    Describe(false);
}
