#pragma once

#include "audio/files/UQTAudioConverter.h"

// The sound tracks that conversions make and move: the disc model's answer to the converter.
class CConvertedSoundTracks : public IConvertedSoundTracks {
public:
    CDataSound* NewConvertedTrack(const TFSSpec& source, const TFSSpec& copy) override;
    std::optional<TFSSpec> ConvertedCopyOf(CTrackData* track) override;
    void MoveCachedSourceTo(CTrackData* track, const TFSSpec* place, bool showDialog) override;

    // Makes these the tracks of every conversion; the program calls it at start-up.
    static void Install();
};
