#pragma once

#include "audio/player/CASoundPlayer.h"
#include "audio/player/IPlayerTrack.h"

#include <cstdint>

// The sectors of an audio track, numbered so that 0 is the start of the track proper and the negative
// ones are the pause before it.
class CSoundTrackData : public CSoundData {
public:
    // -50 for a track without audio data.
    explicit CSoundTrackData(IPlayerTrack* track);

    void SeekToSector(int32_t sector) override;
    void ReadSectors(char* buffer, uint32_t count) override;
    int32_t GetNumSectors() override;

private:
    IPlayerAudioData* fData = nullptr;
    int32_t fSilentSectors = 0;
};

// Plays one audio track of the disc; can preview it: its first part, then its last part.
class CTrackPlayer : public CASoundPlayer {
public:
    CTrackPlayer(IPlayerTrack* track, uint32_t deviceId);

    void ListenToMessage(int32_t message, void* param) override;
    void UseSoundOutDevice(uint32_t deviceId) override;
    void PlayerTime() override;

    virtual void SetTrack(IPlayerTrack* track);
    virtual IPlayerTrack* GetTrack() { return fTrack; }
    // Plays `head` sectors from the start, then the last `tail` sectors.
    virtual void StartPreviewing(int32_t head, int32_t tail);
    virtual void StopPreviewing();
    bool IsPreviewing() const { return fPreviewHead >= 0 && fPreviewTail >= 0; }

private:
    IPlayerTrack* fTrack = nullptr;
    int32_t fPreviewHead = -1;
    int32_t fPreviewTail = -1;
};
