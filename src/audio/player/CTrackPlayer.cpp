/*
 * Plays a track by presenting its audio data as a CSoundData, and adds a preview that skips the
 * middle. CSoundTrackData shifts sector numbers so that negative ones fall in the pause before the
 * track. CTrackPlayer does its previewing inside PlayerTime, so the skip happens only while that
 * is being called.
 */
#include "audio/player/CTrackPlayer.h"

#include "core/LException.h"
#include "platform/Errors.h"

#include <algorithm>
#include <cstring>

CSoundTrackData::CSoundTrackData(IPlayerTrack* track) : fData(track ? track->GetPlayerAudioData() : nullptr)
{
    if (!fData)
        LException::Throw(kErrParam);
}

// Sector 0 is the start of the track proper. With a pause of 150 held in the data, -150 reads from
// its sector 0; without pregap data, -150 leaves 150 silent sectors to deliver before the first
// real one.
void CSoundTrackData::SeekToSector(int32_t sector)
{
    if (fData->HasPregapData())
        sector += fData->GetTrackPause();
    fSilentSectors = 0;
    if (sector < 0) {
        fSilentSectors = -sector;
        sector = 0;
    }
    fData->SeekTo(sector);
}

void CSoundTrackData::ReadSectors(char* buffer, uint32_t count)
{
    if (fSilentSectors > 0 && !fData->HasPregapData()) {
        // One read may span both parts: with 1 silent sector left and 4 wanted, 1 is zeroed and 3
        // are read.
        const uint32_t silent = std::min(count, uint32_t(fSilentSectors));
        std::memset(buffer, 0, size_t(silent) * kCDAudioSectorSize);
        fSilentSectors -= int32_t(silent);
        buffer += size_t(silent) * kCDAudioSectorSize;
        count -= silent;
    }
    if (count > 0)
        fData->ReadSectors(buffer, count);
}

int32_t CSoundTrackData::GetNumSectors()
{
    return fData->GetNumSectors();
}

// The base is built without a source. If SetTrack then throws, the finished base is still
// destroyed properly.
CTrackPlayer::CTrackPlayer(IPlayerTrack* track, uint32_t deviceId) : CASoundPlayer(nullptr, false, deviceId)
{
    SetTrack(track);
}

void CTrackPlayer::SetTrack(IPlayerTrack* track)
{
    // The source is made first: a track it refuses leaves the player as it was.
    CSoundTrackData* source = track ? new CSoundTrackData(track) : nullptr;
    fTrack = track;
    // The player owns the wrapper and deletes it when the next one is set.
    SetSoundData(source, true);
}

void CTrackPlayer::StartPreviewing(int32_t head, int32_t tail)
{
    fPreviewHead = head;
    fPreviewTail = tail;
}

void CTrackPlayer::StopPreviewing()
{
    fPreviewHead = -1;
    fPreviewTail = -1;
}

void CTrackPlayer::PlayerTime()
{
    if (IsPreviewing()) {
        // With 1000 sectors, head 100 and tail 200, the jump goes to 800 as soon as the position
        // passes 100. On a track no longer than head plus tail, no position fits the test and it
        // plays through.
        const int32_t jump = std::max(0, GetNumFrames() - fPreviewTail);
        const int32_t position = GetFramePosition();
        if (position > fPreviewHead && position < jump)
            SetFramePosition(jump);
    }
    CASoundPlayer::PlayerTime();
}

void CTrackPlayer::ListenToMessage(int32_t message, void* param)
{
    // The jump in PlayerTime restarts this player and broadcasts its own start, which must not end
    // the preview.
    if (message == kMsgPlayerStarts && param != this)
        StopPreviewing();
    CASoundPlayer::ListenToMessage(message, param);
}

void CTrackPlayer::UseSoundOutDevice(uint32_t deviceId)
{
    StopPreviewing();
    CASoundPlayer::UseSoundOutDevice(deviceId);
}
