#pragma once

#include <cstdint>

// What the track player needs of an audio track's data: CD-audio sectors of 2352 bytes, counted from the
// start of the data, which may or may not begin with the pause before the track.
class IPlayerAudioData {
public:
    virtual ~IPlayerAudioData() = default;
    // The data begins with the track's pause.
    virtual bool HasPregapData() = 0;
    // The pause before the track, in sectors.
    virtual int32_t GetTrackPause() = 0;
    // Sectors of the data, the pause included when the data holds it.
    virtual void SeekTo(int32_t sector) = 0;
    // Reads `count` sectors at the current one and moves past them; throws when it cannot.
    virtual void ReadSectors(char* buffer, uint32_t count) = 0;
    // The track's own sectors, without the pause.
    virtual int32_t GetNumSectors() = 0;
};

// What the track player needs of a track of the disc: its audio data, or null for a track that has none.
class IPlayerTrack {
public:
    virtual ~IPlayerTrack() = default;
    virtual IPlayerAudioData* GetPlayerAudioData() = 0;
};
