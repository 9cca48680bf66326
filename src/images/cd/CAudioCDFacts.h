#pragma once

#include "audio/files/UQTAudioConverter.h"

// What the sound converter asks about sources on an audio CD, answered from the CD's mounted volume.
class CAudioCDFacts : public IAudioCDFacts {
public:
    bool IsAudioCDVolume(int16_t volume) override;
    uint32_t DiscIDForVolume(int16_t volume) override;
    uint32_t TrackForFile(const TFSSpec& file) override;

    // Makes these the converter's answers; the program calls it at start-up.
    static void Install();
};
