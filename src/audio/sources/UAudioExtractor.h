#pragma once

#include "audio/sources/CCDSegmentReader.h"
#include "core/types/TFSSpec.h"

#include <cstdint>
#include <functional>

class CProgressIndicator;

// An audio track to copy into a sound file: the disc model's audio tracks implement it, and a track of an
// audio CD in a drive is one of its own (CAudioCDTrack).
class IExtractableTrack {
public:
    virtual ~IExtractableTrack() = default;
    virtual int32_t GetNumSectors() = 0;
    // Makes the track's source available (for CD audio: asks for the disc); throws 1 when it cannot be.
    virtual void BringOnline(CProgressIndicator* progress) = 0;
    // The track's next `count` sectors of 2,352 bytes, 16-bit big-endian stereo at 44,100 Hz, from the
    // first on; failures are thrown.
    virtual void ReadSectors(uint8_t* buffer, int32_t count) = 0;
    // The end of the read (for CD audio: the tray is unlocked). Never throws.
    virtual void DoneWriting() = 0;
    // Writes the titles of the track's source into the new file.
    virtual void AddMetaInfo(const TFSSpec& file) = 0;
};

// A track of an audio CD, by disc id and its index in the disc's table of contents.
class CAudioCDTrack : public IExtractableTrack {
public:
    // A disc no drive holds, or a track that is not audio: -35.
    CAudioCDTrack(uint32_t discID, int16_t trackIndex);

    int32_t GetNumSectors() override { return fReader.GetEnd() - fReader.GetStart(); }
    void BringOnline(CProgressIndicator* progress) override;
    void ReadSectors(uint8_t* buffer, int32_t count) override;
    void DoneWriting() override;
    void AddMetaInfo(const TFSSpec& file) override;

    // The track's number among the disc's audio tracks.
    int16_t GetSourceTrackNum() const { return fSourceTrackNum; }

private:
    uint32_t fDiscID = 0;
    int16_t fSourceTrackNum = 0;
    CCDSegmentReader fReader;
};

namespace UAudioExtractor {

// The string list of extraction texts and its entries; ^1 is the file's name.
constexpr int16_t kExtractionStrings = 247;
constexpr int16_t kStrExtracting = 4;
constexpr int16_t kStrExtractingCDTrack = 26;

// Writes the track's audio into an AIFF file, which is replaced only once the new one is complete; a
// failed or cancelled extraction leaves no file behind and the old one as it was. Runs on the calling
// thread, cancelled through the progress (a job on the main thread runs it on a worker that keeps the
// main loop serving). `cdTrack` chooses the progress text of a CD track.
void ExtractTrack(IExtractableTrack& track, const TFSSpec& file, CProgressIndicator* progress, bool cdTrack);

}  // namespace UAudioExtractor

namespace UAIFFWriter {

constexpr int32_t kHeaderSize = 54;
constexpr int32_t kSectorSize = 2352;

// Gives the next `count` sectors of audio into the buffer, or throws.
using SectorSource = std::function<void(uint8_t* buffer, int32_t count)>;
// Called with the finished file aside, before it takes the target's place.
using Finisher = std::function<void(const TFSSpec& aside)>;

// `sectors` sectors from `source` into a new file at `file`, behind the 54-byte AIFF header unless `raw`.
// The file is written aside in the target's folder and renamed over the target at the end; on any
// failure the aside file is removed and the failure thrown again.
void WriteAIFFFile(const SectorSource& source, const TFSSpec& file, int32_t sectors,
                   CProgressIndicator* progress, bool raw, const Finisher& finish = {});

// The header of an AIFF file of `sectors` sectors of CD audio.
void MakeHeader(uint8_t* header, int32_t sectors);

}  // namespace UAIFFWriter
