#include "disc/CConvertedSoundTracks.h"

#include "core/LException.h"
#include "disc/CDataSound.h"
#include "platform/Errors.h"

#include <memory>

CDataSound* CConvertedSoundTracks::NewConvertedTrack(const TFSSpec& source, const TFSSpec& copy)
{
    auto track = std::make_unique<CDataSound>();
    track->SetCachedSource(true, CSoundItemSpec(source, 0));
    track->SetTemporaryCopy(true);
    track->UseFSSpec(&copy, nullptr);
    return track.release();
}

std::optional<TFSSpec> CConvertedSoundTracks::ConvertedCopyOf(CTrackData* track)
{
    auto* sound = dynamic_cast<CDataSound*>(track);
    if (sound == nullptr || !sound->IsCachedSource())
        return std::nullopt;
    TFSSpec file;
    if (!sound->GetFSSpec(file))
        LException::Throw(kErrAssertion);
    return file;
}

void CConvertedSoundTracks::MoveCachedSourceTo(CTrackData* track, const TFSSpec* place, bool showDialog)
{
    auto* sound = dynamic_cast<CDataSound*>(track);
    if (sound == nullptr)
        LException::Throw(kErrParam);
    sound->MoveCachedSourceTo(place, showDialog);
}

void CConvertedSoundTracks::Install()
{
    static CConvertedSoundTracks tracks;
    UQTAudioConverter::SetSoundTracks(&tracks);
}
