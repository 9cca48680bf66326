#pragma once

#include "disc/CTrackData.h"

#include <cstdint>

// The data of an audio track: CD-DA sectors of 2,352 bytes, 588 stereo frames of 16-bit samples at
// 44,100 Hz each, little-endian as they lie on the disc, so that a recorder writes them unchanged.
// Besides the random access of every track's data it reads sequentially from a current sector.
class CDataAudio : public CTrackData {
public:
    static constexpr int32_t kSectorSize = 2352;
    static constexpr int32_t kFramesPerSector = 588;
    static constexpr int32_t kSampleRate = 44100;
    static constexpr int32_t kSectorsPerSecond = 75;
    // The pause a new audio track gets, in sectors.
    static constexpr int32_t kDefaultPause = 150;

    CDataAudio();
    ~CDataAudio() override;

    int32_t GetSectorSize() override { return kSectorSize; }
    uint8_t GetMode() override { return 0; }

    // Whether the sectors include the pause before the track (index 0), read from the source instead of
    // written as silence.
    virtual bool HasPregapData() { return false; }
    // Whether the user asked for the source's own pause; only data that has one can give it.
    virtual bool UserWantsPregapData() { return fWantsPregap; }
    void SetUserWantsPregapData(bool wants);

    // Sequential reading: the current sector, and `count` sectors from it on (the current sector moves
    // past them). Reading past the end throws kErrEndOfFile.
    virtual void SeekTo(int32_t sector);
    int32_t GetCurrentSector() const { return fCurrent; }
    virtual void ReadSectors(uint8_t* buffer, int32_t count);
    using CTrackData::ReadSectors;

    // The number of the track on the audio CD the data comes from; 0 for data of another source.
    virtual int16_t GetTrackNum() { return 0; }

    // Sectors of silence before and after the sound (0 to 99 each), from the track's offsets.
    void SetOffsets(uint16_t start, uint16_t end) override;
    uint16_t GetStartOffset() const { return fStartOffset; }
    uint16_t GetEndOffset() const { return fEndOffset; }

protected:
    bool fWantsPregap = false;
    int32_t fCurrent = 0;
    uint16_t fStartOffset = 0;
    uint16_t fEndOffset = 0;
};
