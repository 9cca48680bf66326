#pragma once

#include "audio/items/QelMarkerRec.h"
#include "audio/pipeline/CSampleType.h"
#include "core/types/TCFString.h"
#include "platform/ByteStream.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

class CBigFile;

// What a file-based source takes from its file's description: read whole, then put in place at once, so
// that a description that cannot be read leaves the source as it was.
struct SoundFileLayout {
    CSampleType sampleType;
    int channels = 0;
    int sampleRate = 0;
    int64_t dataOffset = 0;       // of the item's first frame (of a split pair: in the left file)
    int64_t rightDataOffset = 0;  // of a split pair: in the right file
    int32_t frameCount = 0;
    int32_t startFrame = 0;  // within the file: a region's first frame
    std::vector<QelMarkerRec> markers;
    TCFString regionName;
};

// A PCM file's description with its regions and markers, as CAiffFile::GetAIFFInfo and
// CWaveFile::GetWaveInfo read them.
struct SoundFileDescription {
    QelAIFFInfo info;
    std::vector<QelRegionRec> regions;
    std::vector<QelMarkerRec> markers;
};
using DescribeSoundFile = bool (*)(CBigFile*, QelAIFFInfo&, std::vector<QelRegionRec>&,
                                   std::vector<QelMarkerRec>&);

// The description of the file; a file the describer refuses: -208.
SoundFileDescription DescribeFile(DescribeSoundFile describe, CBigFile& file);
// The whole file.
SoundFileLayout WholeFileLayout(const SoundFileDescription& file);
// Region `index` of the list (-208 when there is no such region), named by `title` when there is one.
SoundFileLayout RegionLayout(const SoundFileDescription& file, int32_t index, const TCFString& title);
// The markers at start <= p < end, positions unchanged.
std::vector<QelMarkerRec> MarkersWithin(const std::vector<QelMarkerRec>& markers, uint32_t start,
                                        uint32_t end);

// Shared by the chunk walks of AIFF and WAVE files.
namespace SoundChunks {
// Clears the outputs and reads the file's first 12 bytes into `head`: the file's length, or 0 for a
// file too short to describe.
int64_t Begin(CBigFile& file, QelAIFFInfo& info, std::vector<QelRegionRec>& regions,
              std::vector<QelMarkerRec>& markers, uint8_t (&head)[12]);
// The frames of `dataLength` bytes, as far as a 32-bit count holds them.
int32_t FrameCount(int64_t dataLength, int32_t bytesPerFrame);
// Regions that the file's markers bound: none unless they `parsed`; else region 0, left for it, is the
// whole sound of `frames` frames.
void TakeMarkedRegions(bool parsed, std::vector<QelRegionRec>& regions, int32_t frames);
// A marker at `position` unless it stands at the start or not within the sound.
void AppendMarker(std::vector<QelMarkerRec>& markers, uint32_t position, int16_t id, const std::string& name,
                  int32_t frames);
// A chunk's data of at most 64 KiB that lies wholly within the file; nothing otherwise.
std::optional<std::vector<uint8_t>> Copy(CBigFile& file, int64_t position, int64_t size, int64_t length);
// The records of a 'regn' chunk (its count already read, `records` the bytes after it), appended; the
// first record that is out of order or out of range empties the list.
void AppendRegions(std::span<const uint8_t> records, uint32_t count, platform::ByteOrder order,
                   std::vector<QelRegionRec>& regions);
// A region list that reaches past the sound is no use at all.
void DropRegionsBeyond(std::vector<QelRegionRec>& regions, uint32_t frames);
// A marker at `position`: named when the name is not empty, else numbered.
QelMarkerRec Marker(uint32_t position, int16_t id, const TCFString& name);
// A length-prefixed name in the application's text encoding, at most `limit` bytes of it.
TCFString PascalName(std::span<const uint8_t> bytes, size_t limit = 255);
}  // namespace SoundChunks
