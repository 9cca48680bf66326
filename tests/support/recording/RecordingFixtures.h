/*
 * Supplies discs with predictable contents for recording tests. PatternDisc holds a track whose
 * data is computed from the sector number, either read by range or streamed by a PatternBuilder,
 * and SourceFault makes either way throw at a chosen sector. ImageBytesDisc serves the bytes of a
 * given image through the same disc, track and data interfaces. The pattern classes also count or
 * list the calls they get, and ExpectedImage gives the bytes to compare a result with.
 */
#pragma once

#include "builders/CBuilder.h"
#include "core/LException.h"
#include "core/types/TFSSpec.h"
#include "platform/Errors.h"
#include "recording/RecordableDisc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The bytes of sector `sector` of the test sources: different in every sector and every byte.
inline void FillSector(uint8_t* out, int64_t sector, int32_t size)
{
    // Byte 2 of sector 300 is 39300 + 14 + 1 = 39315, kept as 147. The shifted term tells sectors
    // 256 apart: without it sector 256 would equal sector 0, as 131 * 256 leaves nothing in the
    // low byte. Within a sector the values repeat every 256 bytes.
    for (int32_t i = 0; i < size; ++i)
        out[i] = uint8_t((sector * 131 + i * 7 + (sector >> 8)) & 0xFF);
}

// Holds the whole image in memory, 8192 bytes for four sectors of 2048. It matches the full
// pattern, not the stamped one.
inline std::vector<uint8_t> ExpectedImage(int64_t sectors, int32_t size = 2048)
{
    std::vector<uint8_t> bytes(size_t(sectors * size));
    for (int64_t s = 0; s < sectors; ++s)
        FillSector(bytes.data() + s * size, s, size);
    return bytes;
}

// How a test source goes wrong.
struct SourceFault {
    // Both fields are matched by equality, so a range trips a fault only if it includes that very
    // sector; -1 matches none, as sectors count from 0. If both name one sector, failAt is tested
    // first.
    int64_t failAt = -1;    // the read or build of this sector throws kErrIO
    int64_t shrinkAt = -1;  // the source ends here: a read past it throws kErrEndOfFile
};

// Only the first and last bytes of each sector as FillSector makes them, the rest zero: cheap enough
// for volumes of gigabytes.
inline void StampSector(uint8_t* out, int64_t sector, int32_t size)
{
    // A size of 1 writes just the first byte. The bytes between first and last are not touched, so
    // the caller must hand in a zeroed buffer.
    FillSector(out, sector, 1);
    uint8_t last = 0;
    FillSector(&last, sector, 1);
    // The same value FillSector would put there: in sector 1 of 2048 bytes the first byte is 131
    // and the last 131 + 2047 * 7 = 14460, kept as 124.
    out[size - 1] = uint8_t(last + (size - 1) * 7);
}

// A volume builder whose sectors are FillSector's (or StampSector's), streamed in runs of seven.
class PatternBuilder : public CBuilder {
public:
    PatternBuilder(int64_t sectors, SourceFault fault = {}, bool stamped = false)
        : fSectors(sectors), fFault(fault), fStamped(stamped)
    {
    }
    void PrepareToBuild(CProgressIndicator*) override { fPrepared = true; }
    int64_t GetNumSectors() override { return fSectors; }
    void BuildSectors(CSectorSink& sink, int64_t first, int64_t count, CProgressIndicator*) override
    {
        ++fBuilds;
        // Zeroed once for all runs: StampSector rewrites the same two bytes of each slot, so the
        // rest stays zero when the buffer is used again.
        std::vector<uint8_t> run(7 * kSectorSize);
        for (int64_t at = first; at < first + count;) {
            // The last run may be shorter: 16 sectors go out as 7, 7 and 2.
            const int64_t n = std::min<int64_t>(7, first + count - at);
            for (int64_t i = 0; i < n; ++i) {
                // Thrown before the run reaches the sink, so its earlier sectors are lost too:
                // building from 0 with failAt 10 delivers sectors 0 to 6, not 7 to 9.
                if (at + i == fFault.failAt)
                    LException::Throw(kErrIO);
                if (at + i == fFault.shrinkAt)
                    LException::Throw(kErrEndOfFile);
                if (fStamped)
                    StampSector(run.data() + i * kSectorSize, at + i, kSectorSize);
                else
                    FillSector(run.data() + i * kSectorSize, at + i, kSectorSize);
            }
            // The next run overwrites this buffer, so the span holds these sectors only until the
            // call returns.
            sink.PutSectors(std::span<const uint8_t>(run.data(), size_t(n * kSectorSize)));
            at += n;
        }
    }
    int fBuilds = 0;
    bool fPrepared = false;

private:
    int64_t fSectors = 0;
    SourceFault fFault;
    bool fStamped = false;
};

// Track data read by range, or built by a PatternBuilder.
class PatternData : public CRecordableTrackData {
public:
    // The fault applies to both ways of reading, but stamping to the builder alone; ReadSectors
    // gives the full pattern. Without `built` there is no builder and GetVolumeBuilder answers
    // null.
    PatternData(int64_t sectors, bool built, SourceFault fault = {}, bool stamped = false)
        : fSectors(sectors), fFault(fault),
          fBuilder(built ? std::make_unique<PatternBuilder>(sectors, fault, stamped) : nullptr)
    {
    }
    int64_t GetNumSectors() override { return fSectors; }
    int32_t GetSectorSize() override { return 2048; }
    CBuilder* GetVolumeBuilder() override { return fBuilder.get(); }
    void PrepareToWrite(CProgressIndicator* progress) override
    {
        ++fPrepares;
        if (fBuilder)
            fBuilder->PrepareToBuild(progress);
    }
    void DoneWriting() override { ++fDones; }
    void BringOnline(CProgressIndicator*) override
    {
        // Counted before the throw, so failed attempts are included.
        ++fOnline;
        if (fOffline)
            LException::Throw(kErrNoSuchVolume);
    }
    int fOnline = 0;
    bool fOffline = false;
    bool RequiresFSSpec(const TFSSpec& file) override { return file.GetPOSIXPath() == fReads; }
    std::string fReads;
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        // Sectors before a fault are already in the buffer when it throws: reading four from 3
        // with failAt 5 fills 3 and 4.
        for (int32_t i = 0; i < count; ++i) {
            if (first + i == fFault.failAt)
                LException::Throw(kErrIO);
            if (first + i == fFault.shrinkAt)
                LException::Throw(kErrEndOfFile);
            FillSector(buffer + int64_t(i) * 2048, first + i, 2048);
        }
    }
    int fPrepares = 0;
    int fDones = 0;

private:
    int64_t fSectors = 0;
    SourceFault fFault;
    std::unique_ptr<PatternBuilder> fBuilder;
};

class PatternTrack : public CRecordableTrack {
public:
    explicit PatternTrack(std::unique_ptr<PatternData> data) : fData(std::move(data)) {}
    // The track keeps ownership; the pointer is good for as long as the track lives.
    CRecordableTrackData* GetRecordableData() override { return fData.get(); }
    PatternData& Data() { return *fData; }

private:
    std::unique_ptr<PatternData> fData;
};

// A DVD data disc of one pattern track.
class PatternDisc : public CRecordableDisc {
public:
    PatternDisc(int64_t sectors, bool built, SourceFault fault = {}, bool stamped = false)
        : fTrack(std::make_unique<PatternData>(sectors, built, fault, stamped))
    {
    }
    int16_t GetNumTracks() override { return 1; }
    // Tracks count from 1, and any other number gives null.
    CRecordableTrack* NthRecordableTrack(int16_t n) override { return n == 1 ? &fTrack : nullptr; }
    int16_t GetDiscType() override { return 21; }
    int16_t GetTOCType() override { return kVideoTOC; }
    // The stages are listed in the order they are called, so a test can check the sequence as well
    // as the calls.
    void ImportMedia(CProgressIndicator*) override { fStages.push_back("import"); }
    void EncodeAndBuild(CProgressIndicator*) override { fStages.push_back("encode"); }
    PatternData& Data() { return fTrack.Data(); }
    std::vector<std::string> fStages;

private:
    PatternTrack fTrack;
};

// The sectors of an image file made by another program.
class ImageBytesData : public CRecordableTrackData {
public:
    explicit ImageBytesData(std::vector<uint8_t> bytes) : fBytes(std::move(bytes)) {}
    // A partial sector at the end is not counted: 5000 bytes make two sectors, leaving 904 out.
    int64_t GetNumSectors() override { return int64_t(fBytes.size() / 2048); }
    int32_t GetSectorSize() override { return 2048; }
    void ReadSectors(uint8_t* buffer, int64_t first, int32_t count) override
    {
        // Copies without a range check, so first and count must stay within GetNumSectors.
        std::memcpy(buffer, fBytes.data() + first * 2048, size_t(count) * 2048);
    }

private:
    std::vector<uint8_t> fBytes;
};

class ImageBytesTrack : public CRecordableTrack {
public:
    explicit ImageBytesTrack(std::vector<uint8_t> bytes) : fData(std::move(bytes)) {}
    CRecordableTrackData* GetRecordableData() override { return &fData; }

private:
    ImageBytesData fData;
};

// A disc of that image's one data track.
class ImageBytesDisc : public CRecordableDisc {
public:
    // The bytes are moved on through the track to its data, so the image is not copied on the way
    // down.
    ImageBytesDisc(std::vector<uint8_t> bytes, int16_t discType, int16_t tocType)
        : fTrack(std::move(bytes)), fDiscType(discType), fTOCType(tocType)
    {
    }
    int16_t GetNumTracks() override { return 1; }
    CRecordableTrack* NthRecordableTrack(int16_t n) override { return n == 1 ? &fTrack : nullptr; }
    int16_t GetDiscType() override { return fDiscType; }
    int16_t GetTOCType() override { return fTOCType; }

private:
    ImageBytesTrack fTrack;
    int16_t fDiscType = 0;
    int16_t fTOCType = 0;
};
